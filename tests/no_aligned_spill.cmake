# Whether the file FILE, disassembled by OBJDUMP, moves no 256-bit or 512-bit
# vector to or from the stack by an aligned move (vmovapd, vmovaps,
# vmovdqa, vmovdqa32, vmovdqa64): 64-bit Windows keeps its stack aligned to
# 16 bytes only, and mingw-w64 GCC does not realign it for wider vectors, so
# such a move of a spilled vector faults whenever the frame falls off 32 or
# 64 bytes.  It must hold some move of a wide vector, or it was not read.
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${FILE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "${OBJDUMP} -d ${FILE} failed (${status})")
endif()
string(REGEX MATCHALL "[ \t]vmov[a-z0-9]*[ \t]+[^\n]*%[yz]mm" wide "${listing}")
list(LENGTH wide wide)
if(wide EQUAL 0)
  message(FATAL_ERROR "${FILE}: no move of a 256-bit or 512-bit vector: not read as code")
endif()
string(REGEX MATCHALL
       "[ \t]vmov(ap[sd]|dqa(32|64)?)[ \t]+[^\n]*(%[yz]mm[0-9]+[^\n]*\\(%r[sb]p\\)|\\(%r[sb]p\\)[^\n]*%[yz]mm)"
       spills "${listing}")
list(LENGTH spills count)
if(count GREATER 0)
  list(GET spills 0 first)
  message(FATAL_ERROR "${FILE}: ${count} aligned moves of wide vectors on the stack, "
                      "first:${first}")
endif()
message(STATUS "no aligned move of a wide vector on the stack beside ${wide} wide moves in ${FILE}")
