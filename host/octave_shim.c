/* A loader shim for GNU Octave: a library under one of the host's names,
   defining nothing but the version nodes its version script names.  The
   plug-ins' host operations resolve to Octave's own definitions, found
   earlier in the process's global scope. */
typedef int host_shim_defines_no_function;
