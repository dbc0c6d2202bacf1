# find_package(GoogleTest): the sources of GoogleTest, which every tree
# builds with its own toolchain (a cross tree cannot link the machine's
# prebuilt libraries, and Debian's GTestConfig.cmake is for x86-64 alone);
# Debian's googletest package installs them in /usr/src/googletest.
#   GoogleTest_SOURCE_DIR   the folder whose CMakeLists.txt builds gtest and gtest_main
find_path(GoogleTest_SOURCE_DIR NAMES googletest/include/gtest/gtest.h
          HINTS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GoogleTest
  REASON_FAILURE_MESSAGE "the tests need GoogleTest's sources (Debian: googletest, which tools/install-deps.sh installs)"
  REQUIRED_VARS GoogleTest_SOURCE_DIR)
