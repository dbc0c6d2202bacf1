# 64-bit Linux host built by clang: the tree of the sanitizer runs
# and the fuzzers (tools/asan.sh, tools/fuzz.sh), never the deliverables.
include("${CMAKE_CURRENT_LIST_DIR}/linux-x86_64.cmake")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
