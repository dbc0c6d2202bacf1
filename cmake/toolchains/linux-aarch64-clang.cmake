# 64-bit Arm Linux built by Clang, a test tree (release no): Debian's clang
# for the aarch64-linux-gnu target, against the cross C and C++ libraries of
# the GCC tree (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross), whose
# programs run under qemu-aarch64 as there.
include("${CMAKE_CURRENT_LIST_DIR}/linux-aarch64.cmake")
# Its own row of cmake/platforms.txt, which Platform.cmake reads.
get_filename_component(HOST_PLATFORM "${CMAKE_CURRENT_LIST_FILE}" NAME_WE)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
