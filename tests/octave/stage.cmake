# Stage the files of DIST_DIR for GNU Octave in STAGE_DIR: NAME.mex links to
# dist/NAME${MEX_SUFFIX} (the file itself, byte for byte) and NAME.m to its
# help file, for every command with a help file in HELP_DIR whose files exist.
file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
file(GLOB helps "${HELP_DIR}/*.m")
foreach(help IN LISTS helps)
  get_filename_component(name "${help}" NAME_WE)
  if(EXISTS "${DIST_DIR}/${name}${MEX_SUFFIX}")
    file(CREATE_LINK "${DIST_DIR}/${name}${MEX_SUFFIX}" "${STAGE_DIR}/${name}.mex" SYMBOLIC)
    message(STATUS "staged ${name}.mex")
  endif()
  if(EXISTS "${DIST_DIR}/${name}.m")
    file(CREATE_LINK "${DIST_DIR}/${name}.m" "${STAGE_DIR}/${name}.m" SYMBOLIC)
  endif()
endforeach()
