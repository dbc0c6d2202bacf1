# The release manifest of this tree: the collection's name and version, the
# platform's plug-in extension and interface generation (730 is written 7.3),
# and the files of dist/ that the platform's archive holds (each command's
# plug-in and help file).  package/release.sh
# lays the archives out from these manifests and dist/, never rebuilding a file.
string(SUBSTRING "${MEX_SUFFIX}" 1 -1 _extension)
string(REGEX REPLACE "^([0-9])([0-9])0$" "\\1.\\2" _generation "${MEX_GENERATION}")
set(_manifest "name ${PROJECT_NAME}\nversion ${PROJECT_VERSION}\nextension ${_extension}\ngeneration ${_generation}\ntitle ${PLATFORM_TITLE}\ndist ${DIST_DIR}\n")
foreach(command IN LISTS MEX_COMMANDS)
  string(APPEND _manifest "file ${command}${MEX_SUFFIX}\nfile ${command}.m\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/release-manifest.txt" CONTENT "${_manifest}")
