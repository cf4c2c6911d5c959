# The package's check of a built action library (VelServiceCheckActionLibrary.cmake)
# on a table of files: each passes, or is refused with its reason, by the
# script's own rules or, given VELCTL (and the EMULATOR that runs it), by
# velctl check-library, which refuses everything the rules refuse and what
# only the doctor sees (entry points that are not WINAPI).
# Inputs: CHECK (the script), BIN and LIB (the build's folders), WORK (a
# folder for files made here), DECORATED (a DLL exporting decorated names),
# RUNTIME (a DLL importing libwinpthread-1.dll), OTHER_MACHINE (a sample
# action library marked for x86-64), VELCTL and EMULATOR (may be empty).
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
# file | entry points | "" to pass, or words of the reason by the rules | the same by velctl check-library
set(cases
    "${BIN}/samples/SampleOps.dll|${do_init},crvGetActionState||"
    "${BIN}/samples/KeyPush.dll|crvDoActionEx||"
    "${BIN}/samples/KeyPush.dll|${do_init}|does not export crvDoAction under that name|KeyPush.dll does not export crvDoAction and crvInitAction"
    "${BIN}/VELSERVICE.dll|${do_init}|does not export crvDoAction under that name|VELSERVICE.dll does not export crvDoAction and crvInitAction"
    "${DECORATED}|${do_init}|it exports crvDoAction@4: the .def file or the linker left the stdcall decoration on|decorated_ops.dll exports crvDoAction@4 instead of crvDoAction and crvInitAction@4 instead of crvInitAction: the names are decorated"
    "${RUNTIME}|${do_init}|it imports a compiler's runtime as DLLs \\(libwinpthread-1.dll\\), [^:]*: link that runtime statically|runtime_ops.dll needs libwinpthread-1.dll, which the loader finds neither beside it, beside the program nor in the system folder: the load fails"
    "${WORK}/SampleOps-4096.dll|${do_init}|it is cut short: its section [^ ]+ ends at byte [0-9]+, and the file at byte 4096|SampleOps-4096.dll is cut short: its sections run past the end of the file"
    "${WORK}/SampleOps-300.dll|${do_init}|it is cut short: it ends at byte 300, before the 4-byte field at offset [0-9]+|SampleOps-300.dll is not a Windows library \\(no PE image in it\\)"
    "${BIN}/velctl.exe|${do_init}|it is a program, not a DLL|velctl.exe is a program, not a DLL"
    "${LIB}/libVELSERVICE.dll.a|${do_init}|it is not a Windows program file|libVELSERVICE.dll.a is not a Windows library"
    "${BIN}/fakes/fake_action_cdecl.dll|${do_init},crvGetActionState||crvDoAction of [^ ]+fake_action_cdecl.dll does not use the WINAPI calling convention: its code returns with ret"
    "${BIN}/no-such-library.dll|${do_init}|no such file|no such file"
    "${OTHER_MACHINE}|${do_init}|built for another processor \\(machine 0x8664\\)|SampleOps-x86-64.dll is [^:]*x64")

# Which check the message says ran.
if(VELCTL)
  set(column 3)
  set(passed "velctl check-library judged it usable")
  set(refused "\\(velctl check-library\\)")
else()
  set(column 2)
  set(passed "the package's own rules passed it")
  set(refused "\\(the package's own rules, as no velctl.exe was given\\)")
endif()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 entries)
  list(GET fields ${column} reason)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DENTRY_POINTS=${entries} "-DVELCTL=${VELCTL}"
                          "-DEMULATOR=${EMULATOR}" -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  get_filename_component(name "${file}" NAME)
  if(reason STREQUAL "")
    if(NOT rc EQUAL 0 OR NOT flat MATCHES "${passed}")
      string(APPEND failures "\n${name} (${entries}): expected to pass (\"${passed}\"), got ${rc}: ${flat}")
    endif()
  elseif(rc EQUAL 0 OR NOT flat MATCHES "${reason}" OR (NOT reason STREQUAL "no such file" AND NOT flat MATCHES "${refused}"))
    string(APPEND failures "\n${name} (${entries}): expected the reason \"${reason}\", got ${rc}: ${flat}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the action-library check:${failures}")
endif()
