# The CMake package of VELSERVICE.dll, the VEL Database Handler:
#
#   find_package(VelService 1.0 REQUIRED)
#
# gives
#   VelService::VELSERVICE   the library, for programs that call its exports:
#                            the header, the import library and the DLL
#   VelService::Headers      the header velservice.h alone
#   velservice_add_action_library(NAME SOURCES ... [ENTRY_POINTS ...] [LIBRARIES ...])
#                            builds an action library: a 32-bit Windows DLL
#                            that exports its entry points under their
#                            undecorated names, checked after every build
#                            by velctl check-library where it can run
#
# The library and everything built against it are 32-bit Windows code: use
# a 32-bit Windows toolchain (mingw-w64 for i686, or MSVC for x86), such as
# toolchain-mingw-i686.cmake beside this file, which also makes the SDK a
# root of the target system, so that this package is found under its
# CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY.
cmake_minimum_required(VERSION 3.21)

# A consumer that is not 32-bit Windows is told so in the package's own
# words (the version file leaves the judgement to this file).
if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  if(NOT WIN32)
    set(_velservice_consumer "this configuration builds for ${CMAKE_SYSTEM_NAME}")
  elseif(CMAKE_SIZEOF_VOID_P)
    math(EXPR _velservice_bits "${CMAKE_SIZEOF_VOID_P} * 8")
    set(_velservice_consumer "this configuration builds ${_velservice_bits}-bit Windows code")
  else()
    set(_velservice_consumer "this configuration enables no C or C++ compiler")
  endif()
  set(VelService_FOUND FALSE)
  string(CONCAT VelService_NOT_FOUND_MESSAGE
      "VELSERVICE.dll and everything built against it are 32-bit Windows code, and ${_velservice_consumer}: "
      "configure with a 32-bit Windows toolchain, such as the SDK's own "
      "--toolchain ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake (mingw-w64 for i686), "
      "or MSVC for x86 (-A Win32)")
  unset(_velservice_consumer)
  unset(_velservice_bits)
  return()
endif()

get_filename_component(_velservice_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET VelService::Headers)
  add_library(VelService::Headers INTERFACE IMPORTED)
  set_target_properties(VelService::Headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_velservice_prefix}/include")
endif()

# The import library: mingw-w64's from the package; a Microsoft linker's is
# made once from lib/VELSERVICE.def (docs/binary-interface.md):
#   lib /def:VELSERVICE.def /machine:x86 /out:VELSERVICE.lib
if(MSVC)
  set(_velservice_implib "${_velservice_prefix}/lib/VELSERVICE.lib")
else()
  set(_velservice_implib "${_velservice_prefix}/lib/libVELSERVICE.dll.a")
endif()
if(NOT TARGET VelService::VELSERVICE)
  if(EXISTS "${_velservice_implib}")
    add_library(VelService::VELSERVICE SHARED IMPORTED)
    set_target_properties(VelService::VELSERVICE PROPERTIES
      IMPORTED_LOCATION "${_velservice_prefix}/bin/VELSERVICE.dll"
      IMPORTED_IMPLIB "${_velservice_implib}"
      INTERFACE_LINK_LIBRARIES VelService::Headers)
  else()
    message(WARNING "VelService: no import library ${_velservice_implib}, so no target VelService::VELSERVICE; "
                    "make it in ${_velservice_prefix}/lib with: lib /def:VELSERVICE.def /machine:x86 /out:VELSERVICE.lib")
  endif()
endif()

# velservice_add_action_library(NAME SOURCES src... [ENTRY_POINTS name...] [LIBRARIES lib...])
#
# Builds NAME.dll, an action library: a DLL that exports the entry points
# crvExecAction, velInitActions, velGetActionState and crvExecActionEx call,
# WINAPI (stdcall) functions exported under their undecorated names
# (crvDoAction, not _crvDoAction@4), from a module-definition file written
# here. ENTRY_POINTS defaults to crvDoAction and crvInitAction, which every
# action library needs (add crvGetActionState for actions with a state); a
# key-push library exports crvDoActionEx alone. After every build the DLL is
# checked (VelServiceCheckActionLibrary.cmake): by the SDK's velctl
# check-library on a Windows build machine or, in a cross build, through
# CMAKE_CROSSCOMPILING_EMULATOR (wine); otherwise by the script's own rules,
# a whole 32-bit x86 PE DLL that exports each entry point by its exact name
# and imports no DLL of a compiler's runtime. LIBRARIES are linked besides
# the header; the library needs no import library of VELSERVICE.dll, and
# links the compiler's runtime statically, as the product's own files do, so
# that it depends on system DLLs only (with mingw-w64's posix thread model a
# C++ library would otherwise import libwinpthread-1.dll, which no Windows
# folder holds).
function(velservice_add_action_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;ENTRY_POINTS;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velservice_add_action_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "velservice_add_action_library(${name}): no SOURCES")
  endif()
  if(NOT arg_ENTRY_POINTS)
    set(arg_ENTRY_POINTS crvDoAction crvInitAction)
  endif()
  foreach(entry IN LISTS arg_ENTRY_POINTS)
    if(NOT entry MATCHES "^(crvDoAction|crvInitAction|crvGetActionState|crvDoActionEx)$")
      message(FATAL_ERROR "velservice_add_action_library(${name}): ${entry} is no entry point of an action library "
                          "(crvDoAction, crvInitAction, crvGetActionState, crvDoActionEx)")
    endif()
  endforeach()
  # The library calls a library that lacks crvDoAction or crvInitAction for
  # nothing; the key-push library is the one that needs crvDoActionEx alone.
  set(key_push FALSE)
  if(arg_ENTRY_POINTS STREQUAL "crvDoActionEx")
    set(key_push TRUE)
  endif()
  if(NOT key_push AND (NOT "crvDoAction" IN_LIST arg_ENTRY_POINTS OR NOT "crvInitAction" IN_LIST arg_ENTRY_POINTS))
    message(FATAL_ERROR "velservice_add_action_library(${name}): an action library exports crvDoAction and "
                        "crvInitAction, or it is never called; a key-push library exports crvDoActionEx alone")
  endif()

  set(def "${CMAKE_CURRENT_BINARY_DIR}/${name}.def")
  set(text "; Written by velservice_add_action_library: the entry points, undecorated.\nLIBRARY ${name}\nEXPORTS\n")
  foreach(entry IN LISTS arg_ENTRY_POINTS)
    string(APPEND text "    ${entry}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${def}" CONTENT "${text}" @ONLY)

  add_library(${name} SHARED ${arg_SOURCES} "${def}")
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE VelService::Headers ${arg_LIBRARIES})
  if(CMAKE_C_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The .def names the entry points undecorated; the linker matches them
    # to the stdcall symbols (_crvDoAction@4). -static takes the thread
    # library (winpthread) from its archive too, which -static-libgcc and
    # -static-libstdc++ alone leave as libwinpthread-1.dll.
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup -static -static-libgcc
                                        $<$<LINK_LANGUAGE:CXX>:-static-libstdc++>)
  elseif(MSVC)
    # The C and C++ runtime linked in, not vcruntime140.dll and its kin.
    set_target_properties(${name} PROPERTIES MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  string(REPLACE ";" "," entries "${arg_ENTRY_POINTS}")
  # The check after every build is velctl check-library, the doctor's own
  # judgement, where the SDK's velctl.exe can run: on a Windows build
  # machine, or through the cross build's emulator (wine); elsewhere the
  # check script's own rules (VelServiceCheckActionLibrary.cmake).
  get_filename_component(sdk "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../.." ABSOLUTE)
  set(emulator "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    string(JOIN "|" emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DFILE=$<TARGET_FILE:${name}>" "-DENTRY_POINTS=${entries}"
            "-DVELCTL=${sdk}/bin/velctl.exe" "-DEMULATOR=${emulator}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VelServiceCheckActionLibrary.cmake"
    VERBATIM)
endfunction()
