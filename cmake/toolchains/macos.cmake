# 64-bit macOS hosts, shared by macos-x86_64.cmake and macos-arm64.cmake,
# which set MACOS_TRIPLE first.  Debian's clang and ld64.lld build loadable
# bundles without an SDK: the C library's few declarations come from
# macos-include/, and every library a plug-in binds (the host's and the
# system's) from text stubs that the build writes (host/tbd.cmake).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 17.0)   # the kernel of the oldest host, macOS 10.13
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${MACOS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MACOS_TRIPLE})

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
