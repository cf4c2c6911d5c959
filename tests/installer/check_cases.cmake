# The package's check of a built action library (VelServiceCheckActionLibrary.cmake)
# on a table of files: each passes, or is refused with its reason.
# Inputs: CHECK (the script), BIN and LIB (the build's folders), WORK (a
# folder for files made here), DECORATED (a DLL exporting decorated names),
# RUNTIME (a DLL importing libwinpthread-1.dll), OTHER_MACHINE (a 64-bit
# DLL; may be empty).
cmake_minimum_required(VERSION 3.25)

# SampleOps.dll cut short, as an interrupted copy leaves it: within its
# sections (the headers whole), and within its section table.
foreach(size 4096 300)
  execute_process(COMMAND head -c ${size} ${BIN}/samples/SampleOps.dll OUTPUT_FILE ${WORK}/SampleOps-${size}.dll
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not cut SampleOps.dll to ${size} bytes (${rc})")
  endif()
endforeach()

set(do_init "crvDoAction,crvInitAction")
# file | entry points | "" to pass, or words of the reason
set(cases
    "${BIN}/samples/SampleOps.dll|${do_init},crvGetActionState|"
    "${BIN}/samples/KeyPush.dll|crvDoActionEx|"
    "${BIN}/samples/KeyPush.dll|${do_init}|does not export crvDoAction under that name"
    "${BIN}/VELSERVICE.dll|${do_init}|does not export crvDoAction under that name"
    "${DECORATED}|${do_init}|it exports crvDoAction@4: the .def file or the linker left the stdcall decoration on"
    "${RUNTIME}|${do_init}|it imports a compiler's runtime as DLLs \\(libwinpthread-1.dll\\), [^:]*: link that runtime statically"
    "${WORK}/SampleOps-4096.dll|${do_init}|it is cut short: its section [^ ]+ ends at byte [0-9]+, and the file at byte 4096"
    "${WORK}/SampleOps-300.dll|${do_init}|it is cut short: it ends at byte 300, before the 4-byte field at offset [0-9]+"
    "${BIN}/velctl.exe|${do_init}|it is a program, not a DLL"
    "${LIB}/libVELSERVICE.dll.a|${do_init}|it is not a Windows program file"
    "${BIN}/no-such-library.dll|${do_init}|no such file")
if(OTHER_MACHINE)
  list(APPEND cases "${OTHER_MACHINE}|${do_init}|built for another processor \\(machine 0x8664\\)")
else()
  message(STATUS "no 64-bit DLL to show the check: that case is left out")
endif()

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
