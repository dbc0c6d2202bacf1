# GNU Octave as a host of this platform's files (its row says octave yes),
# for the tests and the benchmark that run there; included by the top level.
#   OCTAVE_CLI          octave-cli, or OCTAVE_CLI-NOTFOUND with OCTAVE_TESTS off
#   OCTAVE_SHIM_DIR     loader shims under the host libraries' names: Octave
#                       supplies every host operation itself (its liboctinterp
#                       exports them), but the files also name libmx.so,
#                       libmex.so and libmat.so and need version nodes of
#                       them, which these give, with no functions
#   OCTAVE_ENVIRONMENT  the environment that loads the shims
#   PACKAGE_BUILD       the command line of package/build.cmake, the
#                       package's build by mkoctfile, less its OUT and CXX
# Without octave-cli this tree cannot run them: configuring fails, unless
# they are turned off, which configuring says as well.
option(OCTAVE_TESTS "the tests and the benchmark cases that run in GNU Octave (octave-cli)" ON)
if(NOT OCTAVE_TESTS)
  message(WARNING "OCTAVE_TESTS is OFF: ${PLATFORM_NAME} runs no Octave, release, "
                  "crash-proof, gallery or compiler tests, nor the benchmark's Octave case")
  set(OCTAVE_CLI OCTAVE_CLI-NOTFOUND)
  return()
endif()
find_program(OCTAVE_CLI octave-cli)
if(NOT OCTAVE_CLI)
  message(FATAL_ERROR "octave-cli not found: the Octave, release, crash-proof and gallery tests "
                      "of ${PLATFORM_NAME} need GNU Octave (tools/install-deps.sh installs it, "
                      "Debian's octave).  To build without them, configure with -DOCTAVE_TESTS=OFF.")
endif()
find_program(MKOCTFILE mkoctfile)
find_program(MAKE_PROGRAM NAMES make gmake)
if(NOT MKOCTFILE OR NOT MAKE_PROGRAM)
  message(FATAL_ERROR "mkoctfile and make are needed for the package's builds (tools/install-deps.sh)")
endif()

set(OCTAVE_SHIM_DIR "${CMAKE_BINARY_DIR}/tests/octave/shim")
set(OCTAVE_ENVIRONMENT "LD_LIBRARY_PATH=${OCTAVE_SHIM_DIR}")
foreach(lib IN LISTS HOST_LIBRARIES)
  add_library(octave_shim_${lib} SHARED "${CMAKE_CURRENT_LIST_DIR}/octave_shim.c")
  set_target_properties(octave_shim_${lib} PROPERTIES OUTPUT_NAME ${lib}
    LIBRARY_OUTPUT_DIRECTORY "${OCTAVE_SHIM_DIR}")
  if(HOST_VERSIONS_${lib})
    set(_map "")
    foreach(v IN LISTS HOST_VERSIONS_${lib})
      string(APPEND _map "${v} { };\n")
    endforeach()
    file(CONFIGURE OUTPUT "${HOST_GEN_DIR}/octave_shim_${lib}.map" CONTENT "${_map}")
    target_link_options(octave_shim_${lib} PRIVATE
      "LINKER:--version-script=${HOST_GEN_DIR}/octave_shim_${lib}.map")
  endif()
endforeach()

# The command names are joined by commas, a list that survives the command line.
list(JOIN MEX_COMMANDS "," _commands)
set(PACKAGE_BUILD "${CMAKE_COMMAND}" "-DMKOCTFILE=${MKOCTFILE}" "-DMAKE=${MAKE_PROGRAM}"
    "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DCOMMANDS=${_commands}" "-DDIST_DIR=${DIST_DIR}"
    "-DMEX_SUFFIX=${MEX_SUFFIX}" "-DOCTAVE=${OCTAVE_CLI}")
