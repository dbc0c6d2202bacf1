# 64-bit Intel macOS host (.mexmaci64), macOS 10.13 and later.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MACOS_TRIPLE x86_64-apple-macos10.13)
include("${CMAKE_CURRENT_LIST_DIR}/macos.cmake")
