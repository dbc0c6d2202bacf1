# What every command of help/Contents.m and every row of cmake/platforms.txt
# must come with, held at configure time in every tree: a missing piece stops
# the configuration with a message naming it.  Each command:
#   NAME/NAME.cpp              its one source file
#   NAME/NAME.hpp              the declarations of its core, where a core
#                              test (tests/NAME_core_test.cpp) calls them
#   help/NAME.m                its help, first line "%NAME  PURPOSE" with the
#                              purpose of Contents.m
#   tests/NAME_test.cpp        its case table through the stand-in host
#   tests/octave/test_NAME.m   its Octave suite
#   fuzz/NAME_fuzz.cpp         its fuzzer, and in a tree that builds the
#                              fuzzers (FUZZERS) its seeds in fuzz/corpus/NAME/
# and a benchmark section bench/NAME_bench.cpp, where there is one, has its
# place in bench/main.cpp (BENCH_NAME).  Each platform row: its toolchain
# file cmake/toolchains/NAME.cmake.
set(_missing "")
foreach(command IN LISTS COLLECTION_COMMANDS)
  foreach(file IN ITEMS "${command}/${command}.cpp" "help/${command}.m" "tests/${command}_test.cpp"
                        "tests/octave/test_${command}.m" "fuzz/${command}_fuzz.cpp")
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${file}")
      list(APPEND _missing "${file} (the command ${command} of help/Contents.m)")
    endif()
  endforeach()
  if(EXISTS "${CMAKE_SOURCE_DIR}/tests/${command}_core_test.cpp"
     AND NOT EXISTS "${CMAKE_SOURCE_DIR}/${command}/${command}.hpp")
    list(APPEND _missing "${command}/${command}.hpp (the declarations tests/${command}_core_test.cpp calls)")
  endif()
  file(GLOB _seeds "${CMAKE_SOURCE_DIR}/fuzz/corpus/${command}/*")
  if(FUZZERS AND NOT _seeds)
    list(APPEND _missing "fuzz/corpus/${command}/ (the seeds of fuzz/${command}_fuzz.cpp)")
  endif()
  set(_help "${CMAKE_SOURCE_DIR}/help/${command}.m")
  if(EXISTS "${_help}")
    file(STRINGS "${_help}" _first LIMIT_COUNT 1)
    string(TOUPPER "${command}" _upper)
    if(NOT _first STREQUAL "%${_upper}  ${COMMAND_PURPOSE_${command}}")
      list(APPEND _missing "help/${command}.m's first line '%${_upper}  ${COMMAND_PURPOSE_${command}}' (its purpose in help/Contents.m), not '${_first}'")
    endif()
  endif()
  if(EXISTS "${CMAKE_SOURCE_DIR}/bench/${command}_bench.cpp")
    file(STRINGS "${CMAKE_SOURCE_DIR}/bench/main.cpp" _section REGEX "^#ifdef BENCH_${command}$")
    if(NOT _section)
      list(APPEND _missing "bench/main.cpp's section of ${command} (#ifdef BENCH_${command}: the declarations of bench/${command}_bench.cpp and its row of sections)")
    endif()
  endif()
endforeach()
list_platforms(_rows)
foreach(row IN LISTS _rows)
  if(NOT EXISTS "${CMAKE_SOURCE_DIR}/cmake/toolchains/${row}.cmake")
    list(APPEND _missing "cmake/toolchains/${row}.cmake (the platform ${row} of cmake/platforms.txt)")
  endif()
endforeach()
if(_missing)
  list(JOIN _missing "\n  " _missing)
  message(FATAL_ERROR "missing:\n  ${_missing}")
endif()
