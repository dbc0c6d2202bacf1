/* One command as a function of Octave's own: the file generated for it
   (gateway_source.m) defines OCTAVE_BINDING_COMMAND, the command's name, and
   OCTAVE_BINDING_HELP, the text of its help file, then includes this. */
#include <octave/oct.h>

#include "binding.h"

#define OCTAVE_BINDING_TEXT(name) #name
#define OCTAVE_BINDING_NAME(name) OCTAVE_BINDING_TEXT(name)

DEFUN_DLD(OCTAVE_BINDING_COMMAND, args, nargout, OCTAVE_BINDING_HELP)
{
    return octave_binding::Call(OCTAVE_BINDING_NAME(OCTAVE_BINDING_COMMAND), args, nargout);
}
