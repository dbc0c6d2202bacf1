# Fail unless every function file NAME.oct in DIR exports GNAME, the name
# Octave installs it by, and neither exports nor imports the entry point or
# any host operation of OPERATIONS (host/operations.txt): each is hidden in
# the file, never bound to the operations of the same names that Octave's
# interpreter library exports for plug-ins, nor to another function file's.
cmake_policy(SET CMP0057 NEW)   # IN_LIST
file(GLOB files "${DIR}/*.oct")
if(NOT files)
  message(FATAL_ERROR "no function files in ${DIR}")
endif()
file(STRINGS "${OPERATIONS}" rows REGEX "^[A-Za-z]")
set(hidden mexFunction)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^[^ \t]+" name "${row}")
  list(APPEND hidden "${name}")
endforeach()
foreach(file IN LISTS files)
  get_filename_component(command "${file}" NAME_WE)
  execute_process(COMMAND "${NM}" -D "${file}" OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
  list(TRANSFORM names STRIP)
  if(NOT "G${command}" IN_LIST names)
    message(SEND_ERROR "${file} does not export G${command}")
  endif()
  foreach(name IN LISTS hidden)
    if("${name}" IN_LIST names)
      message(SEND_ERROR "${file} has ${name} among its dynamic symbols")
    endif()
  endforeach()
endforeach()
