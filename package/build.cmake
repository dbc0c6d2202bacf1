# Build the commands as the Octave package builds them: package/Makefile
# (each command a function of Octave's own, NAME.oct, through the Octave
# binding) over the package's layout of the sources, with the compiler CXX
# (mkoctfile's own when empty) and every warning an error.  Into OUT:
#   src/      the sources as the package holds them, the Makefile and the
#             files built
#   inst/     the help files, which give each function its help
#   stage/    NAME.oct and its help file NAME.m, as a folder of the package
#   compare/  ready_NAME.mex, the ready-built dist/NAME${MEX_SUFFIX}, beside
#             NAME.oct, the function just built
# Arguments: CXX, MKOCTFILE, OCTAVE (octave-cli), MAKE, SOURCE_DIR, COMMANDS
# (joined by commas), DIST_DIR, MEX_SUFFIX, OUT.
file(REMOVE_RECURSE "${OUT}")
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
file(MAKE_DIRECTORY "${OUT}/src/host" "${OUT}/inst" "${OUT}/stage" "${OUT}/compare")
file(COPY "${SOURCE_DIR}/package/Makefile" DESTINATION "${OUT}/src")
file(COPY "${SOURCE_DIR}/host/mex.h" DESTINATION "${OUT}/src/host")
file(COPY "${SOURCE_DIR}/octave_binding" DESTINATION "${OUT}/src")
foreach(name IN LISTS COMMANDS)
  file(COPY "${SOURCE_DIR}/${name}/${name}.cpp" DESTINATION "${OUT}/src")
  file(COPY "${SOURCE_DIR}/help/${name}.m" DESTINATION "${OUT}/inst")
endforeach()

set(compiler "")
if(CXX)
  set(compiler "CXX=${CXX}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${compiler} "${MAKE}" -C "${OUT}/src"
                        "MKOCTFILE=${MKOCTFILE}" "OCTAVE=${OCTAVE}" "WARNINGS=-Wall -Wextra -Werror"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package's build with ${CXX} failed (${status})")
endif()

foreach(name IN LISTS COMMANDS)
  file(COPY "${OUT}/src/${name}.oct" "${SOURCE_DIR}/help/${name}.m" DESTINATION "${OUT}/stage")
  file(CREATE_LINK "${DIST_DIR}/${name}${MEX_SUFFIX}" "${OUT}/compare/ready_${name}.mex" SYMBOLIC)
  file(CREATE_LINK "${OUT}/stage/${name}.oct" "${OUT}/compare/${name}.oct" SYMBOLIC)
endforeach()
