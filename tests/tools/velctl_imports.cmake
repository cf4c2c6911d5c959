# velctl.exe's start loads no library that only some commands use: the
# libraries tools/velctl/CMakeLists.txt delays (tools/velctl/delayed/) and
# Windows Installer's are not in its import table, and each delayed
# function is there, as the code that loads its library on the first call.
#   cmake -DOBJDUMP=... -DNM=... -DPROGRAM=velctl.exe -DDELAYED=dir -P velctl_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imported "${headers}")
file(GLOB defs ${DELAYED}/*.def)
set(late msi)
foreach(def IN LISTS defs)
  get_filename_component(dll ${def} NAME_WE)
  list(APPEND late ${dll})
endforeach()
foreach(dll IN LISTS late)
  string(TOLOWER "${imported}" names)
  if(names MATCHES "dll name: ${dll}\\.dll")
    message(FATAL_ERROR "velctl.exe imports ${dll}.dll at its start:\n${imported}")
  endif()
endforeach()
# A delayed function the linker dropped the loading code of is left as an
# absolute 0, and a call to it jumps there.
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols)
foreach(def IN LISTS defs)
  file(STRINGS ${def} functions REGEX "^[A-Za-z_][A-Za-z0-9_]*@[0-9]+$")
  foreach(function IN LISTS functions)
    if(NOT symbols MATCHES "[0-9a-f]+ T _${function}[\r\n]")
      message(FATAL_ERROR "velctl.exe has no code for its delayed ${function} (${def})")
    endif()
  endforeach()
endforeach()
