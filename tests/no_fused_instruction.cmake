# Whether the object OBJECT, disassembled by OBJDUMP (llvm-objdump, which
# reads every format and processor built here), holds no fused multiply-add
# or multiply-subtract: Arm's fmadd, fmsub, fnmadd, fnmsub, fmla, fmls, x86's
# vfmadd..., vfmsub..., vfnmadd..., vfnmsub....  It must hold some floating
# multiply (fmul, mulsd, mulpd and their AVX forms), or it was not read.
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${OBJECT}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "${OBJDUMP} -d ${OBJECT} failed (${status})")
endif()
string(REGEX MATCHALL "[ \t](fmul|v?mul[sp]d)[ \t]" multiplies "${listing}")
list(LENGTH multiplies multiplies)
if(multiplies EQUAL 0)
  message(FATAL_ERROR "${OBJECT}: no floating multiply in its disassembly: not read as code")
endif()
string(REGEX MATCHALL "[ \t](v?fn?m(add|sub)[0-9a-z.]*|fml[as])[ \t]" fused "${listing}")
list(LENGTH fused count)
if(count GREATER 0)
  string(REGEX REPLACE "[ \t]" "" fused "${fused}")
  list(REMOVE_DUPLICATES fused)
  message(FATAL_ERROR "${OBJECT}: ${count} fused multiply-add instructions (${fused}) "
                      "beside ${multiplies} multiplies")
endif()
message(STATUS "no fused multiply-add beside ${multiplies} multiplies in ${OBJECT}")
