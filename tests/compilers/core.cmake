# Build a core test (tests/NAME_core_test.cpp with its command's source, on
# plain memory) with the compiler CXX at -O2, as a user's build compiles the
# source, and run it: it takes every vector width through its paths, not
# only the one this machine picks.  Arguments, lists joined by commas: CXX,
# SOURCES, INCLUDES, DEFINES, LIBRARIES (GoogleTest's), OUT.
foreach(list SOURCES INCLUDES DEFINES LIBRARIES)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
list(TRANSFORM INCLUDES PREPEND -I)
list(TRANSFORM DEFINES PREPEND -D)
execute_process(COMMAND "${CXX}" -std=c++14 -O2 -ffp-contract=off ${DEFINES} ${INCLUDES} ${SOURCES}
                        ${LIBRARIES} -o "${OUT}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
