/* The Octave binding's one entry (arrays.cc): a call of the command linked
   into this function file, with Octave's arguments, as a function of
   Octave's own. */
#ifndef OCTAVE_BINDING_H
#define OCTAVE_BINDING_H

#include <octave/oct.h>

namespace octave_binding {

/* Runs the command's entry point on args with nargout outputs asked for; its
   errors carry the prefix "name: ", as Octave gives a plug-in's. */
octave_value_list Call(const char *name, const octave_value_list &args, int nargout);

}

#endif
