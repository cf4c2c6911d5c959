# The package's check of a built action library (VelServiceCheckActionLibrary.cmake)
# on a table of files: each passes, or is refused with its reason.
# Inputs: CHECK (the script), BIN and LIB (the build's folders), DECORATED (a
# DLL exporting decorated names), OTHER_MACHINE (a sample action library
# marked for x86-64).
cmake_minimum_required(VERSION 3.25)

set(do_init "crvDoAction,crvInitAction")
# file | entry points | "" to pass, or words of the reason
set(cases
    "${BIN}/samples/SampleOps.dll|${do_init},crvGetActionState|"
    "${BIN}/samples/KeyPush.dll|crvDoActionEx|"
    "${BIN}/samples/KeyPush.dll|${do_init}|does not export crvDoAction under that name"
    "${BIN}/VELSERVICE.dll|${do_init}|does not export crvDoAction under that name"
    "${DECORATED}|${do_init}|it exports crvDoAction@4: the .def file or the linker left the stdcall decoration on"
    "${BIN}/velctl.exe|${do_init}|it is a program, not a DLL"
    "${LIB}/libVELSERVICE.dll.a|${do_init}|it is not a Windows program file"
    "${BIN}/no-such-library.dll|${do_init}|no such file"
    "${OTHER_MACHINE}|${do_init}|built for another processor \\(machine 0x8664\\)")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 entries)
  list(LENGTH fields count)
  set(reason "")
  if(count GREATER 2)
    list(GET fields 2 reason)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DENTRY_POINTS=${entries} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  get_filename_component(name "${file}" NAME)
  if(reason STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failures "\n${name} (${entries}): refused, expected to pass: ${flat}")
    endif()
  elseif(rc EQUAL 0 OR NOT flat MATCHES "${reason}")
    string(APPEND failures "\n${name} (${entries}): expected the reason \"${reason}\", got ${rc}: ${flat}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the action-library check:${failures}")
endif()
