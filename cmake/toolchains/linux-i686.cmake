# 32-bit Linux host: the machine's compilers with -m32 (g++-multilib).
# Floating point on SSE2, not the x87 unit, so that doubles are rounded to
# double after every operation, as on every other platform.
# Its row of cmake/platforms.txt, which Platform.cmake reads.
get_filename_component(HOST_PLATFORM "${CMAKE_CURRENT_LIST_FILE}" NAME_WE)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
