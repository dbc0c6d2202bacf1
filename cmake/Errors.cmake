# error_table(NAME): the C++ header of NAME/errors.txt, the table of every
# error the command raises, for its tests and fuzzer to include as
# NAME_errors.hpp (from ERROR_TABLE_DIR).  Each row NAME ID MESSAGE becomes
#   kNAME, the message (a printf format where it holds %d), and kNAMEId,
#   the identifier ("" for "-"),
# and kTable lists them all, in namespace NAME_errors.  A missing table, or a
# row not of that form, stops the configuration naming it.
set(ERROR_TABLE_DIR "${CMAKE_BINARY_DIR}/errors")

function(error_table command)
  set(table "${CMAKE_SOURCE_DIR}/${command}/errors.txt")
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "${command}/errors.txt is missing: every command has its table of errors "
                        "(a name, the identifier or -, the message, a row each)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" rows)
  set(constants "")
  set(entries "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^#" OR row STREQUAL "")
      continue()
    endif()
    if(NOT row MATCHES "^([A-Z][A-Za-z0-9]*) +([^ ]+) +([^ ].*)$")
      message(FATAL_ERROR "${command}/errors.txt: not 'Name identifier message': ${row}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(id "${CMAKE_MATCH_2}")
    set(text "${CMAKE_MATCH_3}")
    if(id STREQUAL "-")
      set(id "")
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND constants "const char *const k${name} = \"${text}\";\n"
                            "const char *const k${name}Id = \"${id}\";\n")
    string(APPEND entries "    {\"${name}\", k${name}Id, k${name}},\n")
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "${command}/errors.txt has no row")
  endif()
  string(TOUPPER "${command}_ERRORS_HPP" guard)
  file(CONFIGURE OUTPUT "${ERROR_TABLE_DIR}/${command}_errors.hpp" @ONLY CONTENT
"// Made by cmake/Errors.cmake from @command@/errors.txt: every error the
// command raises, exactly as it raises it.
#ifndef @guard@
#define @guard@

namespace @command@_errors {

const char *const kCommand = \"@command@\";
@constants@
struct Entry {
    const char *name, *id, *message;
};

const Entry kTable[] = {
@entries@};

}   // namespace @command@_errors

#endif
")
endfunction()
