# The release manifest of this tree, build/PLATFORM/release-manifest.txt: all
# that package/release.sh and the release tests know of the collection and of
# this platform, one "key value" a line.
#   name, summary, version, date   the collection (help/Contents.m)
#   command NAME PURPOSE           each of its commands, in Contents.m's order
#   platform, title, extension     this platform's row of cmake/platforms.txt,
#   generation, oldest-os, export  with the generation written as the host
#                                  writes it (730 is 7.3), oldest-os where
#                                  the table gives one
#   release                        yes, or no for a test tree, whose
#                                  files no release holds
#   format, processor              the file format and the processor
#   compiler ID VERSION            the C++ compiler that builds the files
#   contents                       this platform's Contents.m (its own commands)
#   dist, file                     where the files are, and each file of dist/
#                                  that the platform's archive holds (each
#                                  command's plug-in and help file)
# package/release.sh lays the archives out from these manifests and dist/,
# never rebuilding a file.
string(SUBSTRING "${MEX_SUFFIX}" 1 -1 _extension)
string(REGEX REPLACE "^([0-9])([0-9])0$" "\\1.\\2" _generation "${MEX_GENERATION}")
string(CONCAT _manifest "name ${PROJECT_NAME}\nsummary ${COLLECTION_TITLE}\n"
       "version ${PROJECT_VERSION}\ndate ${COLLECTION_DATE}\n")
foreach(command IN LISTS COLLECTION_COMMANDS)
  string(APPEND _manifest "command ${command} ${COMMAND_PURPOSE_${command}}\n")
endforeach()
string(APPEND _manifest "platform ${HOST_PLATFORM}\ntitle ${PLATFORM_TITLE}\nextension ${_extension}\n"
       "generation ${_generation}\n")
if(PLATFORM_OLDEST_OS)
  string(APPEND _manifest "oldest-os ${PLATFORM_OLDEST_OS}\n")
endif()
foreach(export IN LISTS MEX_EXPORTS)
  if(export STREQUAL "mexFunction")
    set(export ${MEX_ENTRY_NAME})
  endif()
  string(APPEND _manifest "export ${export}\n")
endforeach()
string(APPEND _manifest "release ${PLATFORM_RELEASE}\nformat ${HOST_FORMAT}\nprocessor ${CMAKE_SYSTEM_PROCESSOR}\n"
       "compiler ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")

# This platform's Contents.m: the collection's lines and those of its commands.
set(_contents "${CONTENTS_HEAD}\n${CONTENTS_RELEASE}\n")
foreach(command IN LISTS COLLECTION_COMMANDS)
  if(command IN_LIST MEX_COMMANDS)
    string(APPEND _contents "${CONTENTS_LINE_${command}}\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/Contents.m" CONTENT "${_contents}" @ONLY)
string(APPEND _manifest "contents ${CMAKE_BINARY_DIR}/Contents.m\ndist ${DIST_DIR}\n")

foreach(command IN LISTS MEX_COMMANDS)
  string(APPEND _manifest "file ${command}${MEX_SUFFIX}\nfile ${command}.m\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/release-manifest.txt" CONTENT "${_manifest}" @ONLY)
