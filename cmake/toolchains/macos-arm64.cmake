# 64-bit Arm macOS host: macos.cmake, for arm64.
# Its row of cmake/platforms.txt, which Platform.cmake and macos.cmake read.
get_filename_component(HOST_PLATFORM "${CMAKE_CURRENT_LIST_FILE}" NAME_WE)
set(CMAKE_SYSTEM_PROCESSOR arm64)
include("${CMAKE_CURRENT_LIST_DIR}/macos.cmake")
