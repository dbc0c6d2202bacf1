/* Link names of the Octave-native build: each command's function file links
   the host operations in itself (operations.cc over arrays.cc), so they and
   the command's entry point stay hidden inside that file. None is exported,
   none binds to the operations of the same names that Octave's interpreter
   library serves to plug-ins over its own arrays, and no command's file binds
   to another's. Sizes and indices are as wide as a pointer, as in Octave's
   own builds. */
#define MEX_GENERATION 730
#if defined(_WIN32)
#define HOST_API extern "C"
#define MEX_ENTRY extern "C"
#else
#define HOST_API extern "C" __attribute__((visibility("hidden")))
#define MEX_ENTRY extern "C" __attribute__((visibility("hidden")))
#endif
