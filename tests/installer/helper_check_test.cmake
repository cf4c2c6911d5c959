# The check after every build of velservice_add_action_library, in a
# project of its own against the installed SDK, cross-built with the
# emulator that runs the SDK's velctl.exe (the build's Wine): a library
# whose build passes is judged by velctl check-library, and a library whose
# entry points are __cdecl, which the script's own rules cannot see, fails
# its build with check-library's reason.
# Inputs: STAGE (the installed SDK), WORK, GENERATOR, EMULATOR (the
# emulator's words, separated by "|").
cmake_minimum_required(VERSION 3.25)

set(project ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${project}/cdecl_ops.c "#include <windows.h>
#include \"velservice.h\"
/* Entry points without WINAPI: __cdecl functions that leave their argument on the caller's stack. */
HRESULT crvDoAction(PadRegButtonData* record) { return record != NULL ? S_OK : E_INVALIDARG; }
HRESULT crvInitAction(DWORD dwActionID) { return dwActionID != 0 ? S_OK : E_INVALIDARG; }
")
file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(HelperCheck LANGUAGES C)
find_package(VelService 1.0 REQUIRED)
velservice_add_action_library(MinimalOps SOURCES ${STAGE}/doc/examples/minimal_ops.c LIBRARIES user32)
velservice_add_action_library(CdeclOps SOURCES cdecl_ops.c)
")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK}/build -G ${GENERATOR}
                        --toolchain ${STAGE}/lib/cmake/VelService/toolchain-mingw-i686.cmake
                        "-DCMAKE_CROSSCOMPILING_EMULATOR=${emulator}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the project failed (${rc}):\n${out}")
endif()

# target | expected to build | words of its build's output
set(cases
    "MinimalOps|1|MinimalOps.dll: velctl check-library judged it usable as an action library"
    "CdeclOps|0|CdeclOps.dll is not an action library VELSERVICE.dll can load \\(velctl check-library\\): crvDoAction of [^ ]+CdeclOps.dll does not use the WINAPI calling convention: its code returns with ret")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 builds)
  list(GET fields 2 words)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${target} -- -v
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  if(builds AND NOT rc EQUAL 0)
    string(APPEND failures "\n${target}: the build failed (${rc}):\n${out}")
  elseif(NOT builds AND rc EQUAL 0)
    string(APPEND failures "\n${target}: the build passed:\n${out}")
  elseif(NOT flat MATCHES "${words}")
    string(APPEND failures "\n${target}: the output lacks \"${words}\":\n${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "velservice_add_action_library's check through velctl:${failures}")
endif()
message(STATUS "helper check: velctl check-library passed MinimalOps.dll and refused CdeclOps.dll")
