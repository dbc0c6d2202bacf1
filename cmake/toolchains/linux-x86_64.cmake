# 64-bit Linux host: the machine's own compilers.
# Its row of cmake/platforms.txt, which Platform.cmake reads.
get_filename_component(HOST_PLATFORM "${CMAKE_CURRENT_LIST_FILE}" NAME_WE)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
