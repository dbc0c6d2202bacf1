# 64-bit macOS hosts, shared by macos-x86_64.cmake and macos-arm64.cmake,
# which set HOST_PLATFORM and CMAKE_SYSTEM_PROCESSOR first.  Debian's clang
# and ld64.lld build loadable bundles without an SDK: the C library's few
# declarations come from macos-include/, and every library a plug-in binds
# (the host's and the system's) from text stubs that the build writes
# (host/tbd.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/../platforms.cmake")
read_platform(${HOST_PLATFORM} _macos)
set(CMAKE_SYSTEM_NAME Darwin)
# The kernel of the oldest macOS the files load in: Darwin 17 is 10.13, 20 is 11.
if(_macos_OLDEST MATCHES "^10\\.([0-9]+)")
  math(EXPR _kernel "${CMAKE_MATCH_1} + 4")
else()
  string(REGEX MATCH "^[0-9]+" _kernel "${_macos_OLDEST}")
  math(EXPR _kernel "${_kernel} + 9")
endif()
set(CMAKE_SYSTEM_VERSION ${_kernel}.0)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# The target's oldest macOS reaches the linker as -platform_version.
set(CMAKE_C_COMPILER_TARGET ${CMAKE_SYSTEM_PROCESSOR}-apple-macos${_macos_OLDEST})
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_SYSTEM_PROCESSOR}-apple-macos${_macos_OLDEST})

# No SDK: keep CMake's Darwin modules from looking for one, and the compiler
# from reading this machine's own C headers in /usr/include.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(_flags "-nostdlibinc -isystem ${CMAKE_CURRENT_LIST_DIR}/macos-include")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_flags}")

# ld64.lld (the driver passes -platform_version from the target triple);
# no default libraries and no search of this machine's /usr/lib (-Z): the
# only libraries are the text stubs, linked by path (host/tbd.cmake).  The
# driver links with the compile flags too, where -nostdlibinc has no use.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld -nostdlib -Wl,-Z -Wno-unused-command-line-argument")
endforeach()
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
