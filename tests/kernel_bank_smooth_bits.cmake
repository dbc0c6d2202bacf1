# The same bits in every tree (included by tests/CMakeLists.txt): the core on
# the fixed cases of kernel_bank_smooth_bits.cpp, each output's digest held
# to the one committed table kernel_bank_smooth_bits.txt, whose rows the test
# takes as arguments.  Every tree that builds the command runs it, so equal
# tables mean equal bits on every processor, compiler and vector width.
#
# It runs twice: with the core as this tree builds it, and with the core
# built without -ffp-contract=off (and on x86 with FMA instructions on), as
# a user's own build may compile the source: GCC fuses multiplies and adds
# by default, Clang within an expression, so there the source alone must
# keep them apart.  The disassembly of that second core must hold no fused
# multiply-add either, wherever the cases reach or not.
set(_table "${CMAKE_CURRENT_SOURCE_DIR}/kernel_bank_smooth_bits.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_table}")
file(STRINGS "${_table}" _rows REGEX "^[^#]")
list(TRANSFORM _rows REPLACE "^([^ ]+) +([0-9a-f]+)$" "\\1=\\2")

set(_source "${CMAKE_SOURCE_DIR}/kernel_bank_smooth/kernel_bank_smooth.cpp")
add_library(kernel_bank_smooth_contracting OBJECT "${_source}")
target_include_directories(kernel_bank_smooth_contracting PRIVATE ${HOST_INCLUDE_DIR})
target_compile_definitions(kernel_bank_smooth_contracting PRIVATE
                           MEX_GENERATION=${MEX_GENERATION} HOST_BUILD)
get_target_property(_options kernel_bank_smooth_contracting COMPILE_OPTIONS)
list(REMOVE_ITEM _options -ffp-contract=off)
set(_fma OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i686|x86)$")
  list(APPEND _options -mfma)   # Arm has fused instructions always
  set(_fma ON)
endif()
set_property(TARGET kernel_bank_smooth_contracting PROPERTY COMPILE_OPTIONS "${_options}")

# bits_test(TEST PROGRAM CORE...): PROGRAM, the cases with the core CORE, as TEST.
function(bits_test test program)
  add_executable(${program} kernel_bank_smooth_bits.cpp plain_host.cpp ${ARGN})
  target_include_directories(${program} PRIVATE ${HOST_INCLUDE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${program} PRIVATE MEX_GENERATION=${MEX_GENERATION} HOST_BUILD)
  target_link_libraries(${program} PRIVATE kernel_bank_smooth_header reference gtest)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${STANDIN_RUN_DIR}")
  if(HOST_FORMAT STREQUAL "PE")
    target_link_options(${program} PRIVATE -static)
  endif()
  add_test(NAME ${TEST_PREFIX}${test} COMMAND ${program} ${_rows})
  set_tests_properties(${TEST_PREFIX}${test} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}")
endfunction()

bits_test(kernel_bank_smooth_bits kernel_bank_smooth_bits "${_source}")
if(NOT PORTABLE_VECTORS)
  # Every path again by its portable primitives, on any processor.
  bits_test(kernel_bank_smooth_bits/portable kernel_bank_smooth_bits_portable "${_source}")
  target_compile_definitions(kernel_bank_smooth_bits_portable PRIVATE PORTABLE_VECTORS)
endif()
bits_test(kernel_bank_smooth_bits/contracting kernel_bank_smooth_bits_contracting
          $<TARGET_OBJECTS:kernel_bank_smooth_contracting>)
if(_fma)
  # A processor without FMA cannot run that core: the test says so and skips.
  target_compile_definitions(kernel_bank_smooth_bits_contracting PRIVATE CORE_USES_FMA)
  set_tests_properties(${TEST_PREFIX}kernel_bank_smooth_bits/contracting PROPERTIES
                       SKIP_REGULAR_EXPRESSION "no FMA here")
endif()

find_program(LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
add_test(NAME ${TEST_PREFIX}kernel_bank_smooth_bits/no_fused_instruction
  COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${LLVM_OBJDUMP}"
          "-DOBJECT=$<TARGET_OBJECTS:kernel_bank_smooth_contracting>"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/no_fused_instruction.cmake")

# The 64-bit Windows file: no spilled wide vector moved by an aligned move.
if(HOST_FORMAT STREQUAL "PE" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME ${TEST_PREFIX}kernel_bank_smooth_bits/no_aligned_spill
    COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${LLVM_OBJDUMP}"
            "-DFILE=$<TARGET_FILE:kernel_bank_smooth>"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/no_aligned_spill.cmake")
endif()

# The 32-bit x86 tree: a build that would compute with the x87 unit, as a
# plain -m32 build does, stops and names the flags that make it SSE2.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i686|x86)$")
  set(_includes ${HOST_INCLUDE_DIR})
  list(TRANSFORM _includes PREPEND -I)
  add_test(NAME ${TEST_PREFIX}kernel_bank_smooth_bits/no_x87_build
    COMMAND ${CMAKE_CXX_COMPILER} -m32 -mfpmath=387 -std=c++14 -fsyntax-only ${_includes}
            -DMEX_GENERATION=${MEX_GENERATION} "${_source}")
  set_tests_properties(${TEST_PREFIX}kernel_bank_smooth_bits/no_x87_build PROPERTIES
                       PASS_REGULAR_EXPRESSION "error: .*build it with -msse2 -mfpmath=sse")
endif()
