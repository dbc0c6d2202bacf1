# Every fact that differs between the host platforms: each platform's own in
# its row of cmake/platforms.txt (the row the toolchain file names in
# HOST_PLATFORM), each file format's here.  The rest of the build reads these:
#   HOST_FORMAT        ELF, PE or MACHO
#   MEX_GENERATION     interface generation bound: 730 or 700
#   MEX_SUFFIX         the host's plug-in extension
#   PLATFORM_TITLE     the platform in words, for users (release archives)
#   PLATFORM_OLDEST_OS the oldest release of the system the files load in, if any
#   MEX_EXPORTS        entry points each plug-in exports (C names)
#   MEX_ENTRY_NAME     the name under which the host looks the entry point up
#   HOST_LIBRARIES     host libraries a plug-in names (mx, mex, mat)
#   MEX_COMMANDS       the commands built for this platform, of COLLECTION_COMMANDS
#   STANDIN_HOST       whether the stand-in host and the tests run here
#   OCTAVE_HOST        whether GNU Octave here can load this platform's files
#                      (it loads plug-ins named NAME.mex), for tests/octave
#   PLATFORM_BENCH     whether the tree builds the benchmark (bench/)
#   PLATFORM_RELEASE   whether its files ship (a release archive), or it is a
#                      test tree, whose files stay in the tree (Plugin.cmake)
#   SYSTEM_NAMES       (MACHO) symbols of the system library a plug-in may bind
include("${CMAKE_CURRENT_LIST_DIR}/platforms.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PLATFORMS_TABLE}")
if(NOT HOST_PLATFORM)
  message(FATAL_ERROR "no host platform: configure with -DCMAKE_TOOLCHAIN_FILE="
                      "cmake/toolchains/NAME.cmake, NAME a row of ${PLATFORMS_TABLE}")
endif()
read_platform(${HOST_PLATFORM} _row)
set(MEX_SUFFIX .${_row_EXTENSION})
set(MEX_GENERATION ${_row_GEN})
string(REPLACE "," ";" MEX_EXPORTS "${_row_EXPORTS}")
set(MEX_ENTRY_NAME ${_row_ENTRY})
set(PLATFORM_TITLE "${_row_TITLE}")
set(PLATFORM_OLDEST_OS "${_row_OLDEST}")
set(OCTAVE_HOST ${_row_OCTAVE})
set(PLATFORM_BENCH ${_row_BENCH})
set(PLATFORM_RELEASE ${_row_RELEASE})
if(_row_STANDIN STREQUAL "no")
  set(STANDIN_HOST OFF)
else()
  set(STANDIN_HOST ON)
endif()
if(_row_COMMANDS STREQUAL "all")
  set(MEX_COMMANDS ${COLLECTION_COMMANDS})
else()
  string(REPLACE "," ";" MEX_COMMANDS "${_row_COMMANDS}")
  foreach(command IN LISTS MEX_COMMANDS)
    if(NOT command IN_LIST COLLECTION_COMMANDS)
      message(FATAL_ERROR "${HOST_PLATFORM}: ${command} (${PLATFORMS_TABLE}) is no command of help/Contents.m")
    endif()
  endforeach()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(HOST_FORMAT ELF)
  set(HOST_LIBRARIES mx mex mat)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(HOST_FORMAT PE)
  set(HOST_LIBRARIES mx mex)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(HOST_FORMAT MACHO)
  set(HOST_LIBRARIES mx mex mat)
  # What the compiler and linker ask of /usr/lib/libSystem.B.dylib: the C
  # library calls, memset's zeroing and pattern forms (x86_64 ___bzero, arm64
  # _bzero, _memset_pattern16), the stack guard, and the lazy binder of the
  # linker's stubs.
  set(SYSTEM_NAMES _memset _memset_pattern16 _bzero ___bzero _memcpy _strlen _sprintf _snprintf
      ___stack_chk_guard ___stack_chk_fail dyld_stub_binder)
else()
  message(FATAL_ERROR "no host platform for ${CMAKE_SYSTEM_NAME}")
endif()
