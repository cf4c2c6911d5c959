# Builds the import library of VELSERVICE.dll.
# The DLL exports WINAPI functions under undecorated names (crvTest), while a
# caller compiled against include/velservice.h refers to the decorated symbol
# (_crvTest@4). The import library must map the one to the other: read each
# export's decorated name off the DLL's symbol table, write a decorated
# module-definition file and let dlltool (--kill-at) build the library.
# Inputs: NM, DLLTOOL, DEF, DLL, IMPLIB, WORK.
execute_process(COMMAND ${NM} --defined-only ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_implib: ${NM} failed on ${DLL}")
endif()

file(STRINGS ${DEF} def_lines)
set(out "LIBRARY VELSERVICE.dll\nEXPORTS\n")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    string(REGEX MATCH "[ \t]_${name}@[0-9]+" decorated "${symbols}")
    if(decorated STREQUAL "")
      message(FATAL_ERROR "make_implib: no WINAPI symbol for the export ${name} in ${DLL}")
    endif()
    string(SUBSTRING "${decorated}" 2 -1 decorated)
    set(private "")
    if(line MATCHES "PRIVATE")
      set(private " PRIVATE")
    endif()
    string(APPEND out "    ${decorated} @${ordinal}${private}\n")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/VELSERVICE.decorated.def "${out}")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${WORK}/VELSERVICE.decorated.def
                        --dllname VELSERVICE.dll --output-lib ${IMPLIB}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_implib: ${DLLTOOL} failed")
endif()
