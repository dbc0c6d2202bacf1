# 64-bit Arm macOS host (.mexmaca64), macOS 11 and later.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(MACOS_TRIPLE arm64-apple-macos11)
include("${CMAKE_CURRENT_LIST_DIR}/macos.cmake")
