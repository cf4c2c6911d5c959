# The CMake package as its users get it:
#   1. cmake --install of the build tree into WORK/stage, and the layout it gives;
#   2. docs/examples configured and built as a project of its own, finding
#      VelService in WORK/stage and nothing of the build tree;
#   3. velservice_add_action_library refusing entry points an action library
#      cannot work with, at configure time, with the reason.
# Inputs: BUILD, SOURCE, WORK, GENERATOR, TOOLCHAIN.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

set(stage ${WORK}/stage)
file(REMOVE_RECURSE ${stage} ${WORK}/examples ${WORK}/refused)

# ---- 1. The layout ----------------------------------------------------------
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage})
file(GLOB_RECURSE installed RELATIVE ${stage} ${stage}/*)
list(SORT installed)
set(expected
    bin/VELSERVICE.dll bin/velctl.exe include/velservice.h lib/VELSERVICE.def
    lib/cmake/VelService/VelServiceCheckActionLibrary.cmake lib/cmake/VelService/VelServiceConfig.cmake
    lib/cmake/VelService/VelServiceConfigVersion.cmake lib/libVELSERVICE.dll.a)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "cmake --install laid out\n  ${installed}\ninstead of\n  ${expected}")
endif()
# The .def names every export of the source .def, decorated, with its ordinal.
file(STRINGS ${SOURCE}/res/VELSERVICE.def exports REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
file(READ ${stage}/lib/VELSERVICE.def def)
foreach(line IN LISTS exports)
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)" _ "${line}")
  if(NOT def MATCHES "\n[ \t]+${CMAKE_MATCH_1}@[0-9]+ @${CMAKE_MATCH_2}[ \t\r\n]")
    message(FATAL_ERROR "lib/VELSERVICE.def lacks ${CMAKE_MATCH_1}, decorated, with ordinal ${CMAKE_MATCH_2}:\n${def}")
  endif()
endforeach()

# ---- 2. The examples, against the installed package only ---------------------
run("configuring docs/examples" ${CMAKE_COMMAND} -S ${SOURCE}/docs/examples -B ${WORK}/examples -G ${GENERATOR}
    --toolchain ${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_BUILD_TYPE=Release)
run("building docs/examples" ${CMAKE_COMMAND} --build ${WORK}/examples)
file(STRINGS ${WORK}/examples/CMakeCache.txt found REGEX "^VelService_DIR:")
if(NOT found STREQUAL "VelService_DIR:PATH=${stage}/lib/cmake/VelService")
  message(FATAL_ERROR "docs/examples found the package elsewhere: ${found}")
endif()
foreach(file MinimalOps.dll MinimalOps.def call_selftest.exe VELSERVICE.dll)
  if(NOT EXISTS ${WORK}/examples/${file})
    message(FATAL_ERROR "docs/examples built no ${file}")
  endif()
endforeach()
file(READ ${WORK}/examples/MinimalOps.def def)
if(NOT def MATCHES "EXPORTS\n    crvDoAction\n    crvInitAction\n$")
  message(FATAL_ERROR "velservice_add_action_library wrote another .def:\n${def}")
endif()

# ---- 3. Entry points that make no action library ---------------------------------
set(project "${WORK}/refused/src")
file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(Refused LANGUAGES C)
find_package(VelService 1.0 REQUIRED)
velservice_add_action_library(RefusedOps SOURCES ${SOURCE}/docs/examples/minimal_ops.c ENTRY_POINTS \${ENTRY_POINTS})
")
foreach(case "crvDoAction|exports crvDoAction and crvInitAction, or it is never called"
             "crvDoAction,crvInitAction,crvDoActionExtra|crvDoActionExtra is no entry point of an action library")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 entries)
  list(GET case 1 reason)
  string(REPLACE "," ";" entries "${entries}")
  string(MAKE_C_IDENTIFIER "${entries}" name)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK}/refused/${name} -G ${GENERATOR}
                          --toolchain ${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${stage} "-DENTRY_POINTS=${entries}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  if(rc EQUAL 0 OR NOT flat MATCHES "${reason}")
    message(FATAL_ERROR "ENTRY_POINTS ${entries}: configuring gave ${rc}, not the reason \"${reason}\":\n${out}")
  endif()
endforeach()
message(STATUS "package: the layout, the examples and the refusals are as expected")
