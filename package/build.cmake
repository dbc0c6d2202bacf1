# Build the commands as the Octave package builds them: package/Makefile
# (mkoctfile --mex with the host's flags) over copies of their sources, with
# the compiler CXX (mkoctfile's own when empty).  Into OUT:
#   src/      the sources, the Makefile and the files built
#   stage/    NAME.mex and its help file NAME.m, as a folder of the package
#   compare/  ready_NAME.mex, the ready-built dist/NAME${MEX_SUFFIX}, beside
#             package_NAME.mex, the one just built
# Arguments: CXX, MKOCTFILE, MAKE, SOURCE_DIR, COMMANDS (joined by commas),
# DIST_DIR, MEX_SUFFIX, OUT.
file(REMOVE_RECURSE "${OUT}")
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
file(MAKE_DIRECTORY "${OUT}/src" "${OUT}/stage" "${OUT}/compare")
file(COPY "${SOURCE_DIR}/package/Makefile" DESTINATION "${OUT}/src")
foreach(name IN LISTS COMMANDS)
  file(COPY "${SOURCE_DIR}/${name}/${name}.cpp" DESTINATION "${OUT}/src")
endforeach()

set(compiler "")
if(CXX)
  set(compiler "CXX=${CXX}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${compiler} "${MAKE}" -C "${OUT}/src" "MKOCTFILE=${MKOCTFILE}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package's build with ${CXX} failed (${status})")
endif()

foreach(name IN LISTS COMMANDS)
  file(COPY "${OUT}/src/${name}.mex" "${SOURCE_DIR}/help/${name}.m" DESTINATION "${OUT}/stage")
  file(CREATE_LINK "${DIST_DIR}/${name}${MEX_SUFFIX}" "${OUT}/compare/ready_${name}.mex" SYMBOLIC)
  file(CREATE_LINK "${OUT}/stage/${name}.mex" "${OUT}/compare/package_${name}.mex" SYMBOLIC)
endforeach()
