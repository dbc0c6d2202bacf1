# Every fact that differs between the host platforms, in one place.  The
# toolchain file picks the platform; the rest of the build reads these:
#   HOST_FORMAT      ELF, PE or MACHO
#   MEX_GENERATION   interface generation bound: 730 or 700
#   MEX_SUFFIX       the host's plug-in extension
#   PLATFORM_TITLE   the platform in words, for users (release archives)
#   MEX_EXPORTS      entry points each plug-in exports (C names)
#   MEX_ENTRY_NAME   the name under which the host looks the entry point up
#   HOST_LIBRARIES   host libraries a plug-in names (mx, mex, mat)
#   MEX_COMMANDS     the commands built for this platform
#   STANDIN_HOST     whether the stand-in host and the tests run here
#   OCTAVE_HOST      whether GNU Octave here can load this platform's files
#                    (it loads plug-ins named NAME.mex), for tests/octave
#   SYSTEM_NAMES     (MACHO) symbols of the system library a plug-in may bind
set(MEX_EXPORTS mexFunction)
set(MEX_ENTRY_NAME mexFunction)
set(MEX_GENERATION 730)
set(STANDIN_HOST ON)
set(OCTAVE_HOST OFF)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(HOST_FORMAT ELF)
  set(HOST_LIBRARIES mx mex mat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MEX_SUFFIX .mexa64)
    set(PLATFORM_TITLE "64-bit Linux")
    set(MEX_COMMANDS island_labels dataaddr kernel_bank_smooth)
    set(OCTAVE_HOST ON)
  else()
    set(MEX_SUFFIX .mexglx)
    set(PLATFORM_TITLE "32-bit Linux")
    set(MEX_GENERATION 700)
    list(APPEND MEX_EXPORTS mexVersion)
    set(MEX_COMMANDS kernel_bank_smooth)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(HOST_FORMAT PE)
  set(HOST_LIBRARIES mx mex)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MEX_SUFFIX .mexw64)
    set(PLATFORM_TITLE "64-bit Windows")
    set(MEX_COMMANDS island_labels dataaddr kernel_bank_smooth)
  else()
    set(MEX_SUFFIX .mexw32)
    set(PLATFORM_TITLE "32-bit Windows")
    # The 32-bit host looks the entry point up by its decorated name.
    set(MEX_ENTRY_NAME _mexFunction)
    set(MEX_COMMANDS dataaddr)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(HOST_FORMAT MACHO)
  set(HOST_LIBRARIES mx mex mat)
  set(STANDIN_HOST OFF)   # no macOS loader here: files are checked, not run
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm64")
    set(MEX_SUFFIX .mexmaca64)
    set(PLATFORM_TITLE "64-bit Arm macOS")
  else()
    set(MEX_SUFFIX .mexmaci64)
    set(PLATFORM_TITLE "64-bit Intel macOS")
  endif()
  set(MEX_COMMANDS island_labels dataaddr kernel_bank_smooth)
  # What the compiler and linker ask of /usr/lib/libSystem.B.dylib: the C
  # library calls, memset's zeroing and pattern forms (x86_64 ___bzero, arm64
  # _bzero, _memset_pattern16), the stack guard, and the lazy binder of the
  # linker's stubs.
  set(SYSTEM_NAMES _memset _memset_pattern16 _bzero ___bzero _memcpy _strlen _sprintf _snprintf
      ___stack_chk_guard ___stack_chk_fail dyld_stub_binder)
else()
  message(FATAL_ERROR "no host platform for ${CMAKE_SYSTEM_NAME}")
endif()
