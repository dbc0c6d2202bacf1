# Fail unless every plug-in file in DIR lists exactly the names of EXPORTS
# (names joined by commas) as its defined dynamic symbols (NM -D
# --defined-only).
file(GLOB files "${DIR}/*.mex")
if(NOT files)
  message(FATAL_ERROR "no plug-in files in ${DIR}")
endif()
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
list(SORT EXPORTS)
foreach(file IN LISTS files)
  execute_process(COMMAND "${NM}" -D --defined-only "${file}" OUTPUT_VARIABLE listing
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
  list(TRANSFORM names STRIP)
  list(SORT names)
  if(NOT names STREQUAL EXPORTS)
    message(SEND_ERROR "${file} exports ${names}, not ${EXPORTS}")
  endif()
endforeach()
