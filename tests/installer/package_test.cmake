# The SDK as its users get it:
#   1. cmake --install of the build tree into WORK/stage, and the layout it
#      gives: the library and velctl stripped, the toolchain file, the docs
#      with their examples;
#   2. the installed examples (a C and a C++ action library, a program that
#      links the library) configured with the installed toolchain file and
#      built as a project of their own, finding VelService in WORK/stage and
#      nothing of the build tree;
#   3. find_package(VelService) under toolchain files that search packages
#      in the target system's roots only, through each hint the docs give;
#   4. a consumer that is not 32-bit Windows told why, in the package's words;
#   5. velservice_add_action_library refusing entry points an action library
#      cannot work with, at configure time, with the reason.
# Inputs: BUILD, SOURCE, WORK, GENERATOR, OBJDUMP.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

set(stage ${WORK}/stage)
set(toolchain ${stage}/lib/cmake/VelService/toolchain-mingw-i686.cmake)
file(REMOVE_RECURSE ${stage} ${WORK}/examples ${WORK}/found ${WORK}/consumers ${WORK}/refused)

# ---- 1. The layout ----------------------------------------------------------
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage})
file(GLOB_RECURSE installed RELATIVE ${stage} ${stage}/*)
list(SORT installed)
file(GLOB_RECURSE docs RELATIVE ${SOURCE}/docs ${SOURCE}/docs/*)
list(TRANSFORM docs PREPEND doc/)
set(expected
    bin/VELSERVICE.dll bin/velctl.exe include/velservice.h lib/VELSERVICE.def lib/libVELSERVICE.dll.a
    lib/cmake/VelService/VelServiceCheckActionLibrary.cmake lib/cmake/VelService/VelServiceConfig.cmake
    lib/cmake/VelService/VelServiceConfigVersion.cmake lib/cmake/VelService/toolchain-mingw-i686.cmake
    ${docs})
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "cmake --install laid out\n  ${installed}\ninstead of\n  ${expected}")
endif()
# The programs as the product ships them: no debug information, no symbols.
foreach(program VELSERVICE.dll velctl.exe)
  execute_process(COMMAND ${OBJDUMP} -h -t ${stage}/bin/${program} OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_" OR NOT sections MATCHES "SYMBOL TABLE:[\r\n]+no symbols")
    message(FATAL_ERROR "bin/${program} is not stripped:\n${sections}")
  endif()
endforeach()
# The .def names every export of the source .def, decorated, with its ordinal.
file(STRINGS ${SOURCE}/res/VELSERVICE.def exports REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
file(READ ${stage}/lib/VELSERVICE.def def)
foreach(line IN LISTS exports)
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)" _ "${line}")
  if(NOT def MATCHES "\n[ \t]+${CMAKE_MATCH_1}@[0-9]+ @${CMAKE_MATCH_2}[ \t\r\n]")
    message(FATAL_ERROR "lib/VELSERVICE.def lacks ${CMAKE_MATCH_1}, decorated, with ordinal ${CMAKE_MATCH_2}:\n${def}")
  endif()
endforeach()

# ---- 2. The installed examples, against the installed SDK only ------------------
# As their CMakeLists.txt says, with the SDK's toolchain file.
run("configuring doc/examples" ${CMAKE_COMMAND} -S ${stage}/doc/examples -B ${WORK}/examples -G ${GENERATOR}
    --toolchain ${toolchain} -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_BUILD_TYPE=Release)
run("building doc/examples" ${CMAKE_COMMAND} --build ${WORK}/examples)
file(STRINGS ${WORK}/examples/CMakeCache.txt found REGEX "^VelService_DIR:")
if(NOT found STREQUAL "VelService_DIR:PATH=${stage}/lib/cmake/VelService")
  message(FATAL_ERROR "doc/examples found the package elsewhere: ${found}")
endif()
# Each action library built passed the check after its build, which refuses
# a compiler's runtime as DLLs: the C++ one links its runtime in.
foreach(file MinimalOps.dll MinimalOps.def MinimalCppOps.dll call_selftest.exe VELSERVICE.dll)
  if(NOT EXISTS ${WORK}/examples/${file})
    message(FATAL_ERROR "doc/examples built no ${file}")
  endif()
endforeach()
file(READ ${WORK}/examples/MinimalOps.def def)
if(NOT def MATCHES "EXPORTS\n    crvDoAction\n    crvInitAction\n$")
  message(FATAL_ERROR "velservice_add_action_library wrote another .def:\n${def}")
endif()

# ---- 3. find_package under the usual cross toolchain settings -------------------------
# A toolchain file as cross builds usually have it: headers, libraries and
# packages searched in the target system's roots only, each search prefix
# re-rooted under CMAKE_FIND_ROOT_PATH, where a plain CMAKE_PREFIX_PATH of
# the SDK is not found. ROOTS are the roots besides mingw-w64's.
function(write_usual_toolchain file roots)
  file(WRITE ${file} "set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${roots})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
")
endfunction()
write_usual_toolchain(${WORK}/found/sdk-as-root.cmake "${stage}")
write_usual_toolchain(${WORK}/found/sdk-inside-root.cmake "${WORK}")
write_usual_toolchain(${WORK}/found/plain.cmake "")
file(WRITE ${WORK}/found/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(Found LANGUAGES C)
find_package(VelService 1.0 REQUIRED)
")
# toolchain file | hint ("-" for none)
set(cases
    "${toolchain}|-DCMAKE_PREFIX_PATH=${stage}"
    "${toolchain}|-DVelService_ROOT=${stage}"
    "${toolchain}|-"
    "${WORK}/found/sdk-as-root.cmake|-DCMAKE_PREFIX_PATH=${stage}"
    "${WORK}/found/sdk-as-root.cmake|-DVelService_ROOT=${stage}"
    "${WORK}/found/sdk-inside-root.cmake|-DCMAKE_PREFIX_PATH=${stage}"
    "${WORK}/found/plain.cmake|-DVelService_DIR=${stage}/lib/cmake/VelService")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 case_toolchain)
  list(GET case 1 hint)
  if(hint STREQUAL "-")
    set(hint "")
  endif()
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/found/src -B ${WORK}/found/${index} -G ${GENERATOR}
                          --toolchain ${case_toolchain} ${hint}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(STRINGS ${WORK}/found/${index}/CMakeCache.txt found REGEX "^VelService_DIR:")
  if(NOT rc EQUAL 0 OR NOT found MATCHES "^VelService_DIR:[A-Z]+=${stage}/lib/cmake/VelService$")
    get_filename_component(shown ${case_toolchain} NAME)
    string(APPEND failures "\n${shown} with \"${hint}\": configuring gave ${rc}, ${found}\n${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "find_package(VelService) under a cross toolchain:${failures}")
endif()

# ---- 4. A consumer that is not 32-bit Windows --------------------------------------
# The package judges a consumer by WIN32 and CMAKE_SIZEOF_VOID_P, which a
# 64-bit Windows toolchain sets to 1 and 8: the project sets the pointer
# size itself, so that no 64-bit compiler is needed.
file(WRITE ${WORK}/consumers/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(Consumer LANGUAGES NONE)
if(POINTER_SIZE)
  set(CMAKE_SIZEOF_VOID_P \${POINTER_SIZE})
endif()
find_package(VelService 1.0 REQUIRED)
")
file(WRITE ${WORK}/consumers/windows.cmake "set(CMAKE_SYSTEM_NAME Windows)\n")
set(sentence "VELSERVICE.dll and everything built against it are 32-bit Windows code, and this configuration")
set(advice "configure with a 32-bit Windows toolchain, such as the SDK's own --toolchain ${toolchain}")
# toolchain file ("-" for the build machine's own) | pointer size | the consumer's words
set(cases
    "${WORK}/consumers/windows.cmake|8|builds 64-bit Windows code"
    "-|8|builds for Linux")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 case_toolchain)
  list(GET case 1 size)
  list(GET case 2 words)
  set(options "")
  if(NOT case_toolchain STREQUAL "-")
    set(options --toolchain ${case_toolchain})
  endif()
  string(MAKE_C_IDENTIFIER "${words}" name)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/consumers/src -B ${WORK}/consumers/${name} -G ${GENERATOR}
                          ${options} -DPOINTER_SIZE=${size} -DVelService_DIR=${stage}/lib/cmake/VelService
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  string(FIND "${flat}" "Reason given by package: ${sentence} ${words}: ${advice}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "\n${words}: configuring gave ${rc}, not the package's reason:\n${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "a consumer that is not 32-bit Windows:${failures}")
endif()

# ---- 5. Entry points that make no action library ---------------------------------
set(project "${WORK}/refused/src")
file(WRITE ${project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(Refused LANGUAGES C)
find_package(VelService 1.0 REQUIRED)
velservice_add_action_library(RefusedOps SOURCES ${stage}/doc/examples/minimal_ops.c ENTRY_POINTS \${ENTRY_POINTS})
")
foreach(case "crvDoAction|exports crvDoAction and crvInitAction, or it is never called"
             "crvDoAction,crvInitAction,crvDoActionExtra|crvDoActionExtra is no entry point of an action library")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 entries)
  list(GET case 1 reason)
  string(REPLACE "," ";" entries "${entries}")
  string(MAKE_C_IDENTIFIER "${entries}" name)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${WORK}/refused/${name} -G ${GENERATOR}
                          --toolchain ${toolchain} "-DENTRY_POINTS=${entries}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  if(rc EQUAL 0 OR NOT flat MATCHES "${reason}")
    message(FATAL_ERROR "ENTRY_POINTS ${entries}: configuring gave ${rc}, not the reason \"${reason}\":\n${out}")
  endif()
endforeach()
message(STATUS "package: the layout, the examples, the searches and the refusals are as expected")
