# The disassembler's listing of one built file, every instruction on one
# line with all its bytes: -DOBJDUMP=... -DIN=file -DOUT=listing.
execute_process(COMMAND ${OBJDUMP} -d --insn-width=16 ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${IN} failed (${rc})")
endif()
