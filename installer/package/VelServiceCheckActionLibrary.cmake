# Checks an action library as VELSERVICE.dll will load it:
#   cmake -DFILE=MyOps.dll -DENTRY_POINTS=crvDoAction,crvInitAction
#         [-DVELCTL=SDK/bin/velctl.exe [-DEMULATOR=wine]] -P VelServiceCheckActionLibrary.cmake
#
# With VELCTL, the check is velctl check-library FILE: the doctor's whole
# judgement of the library (its image, its entry points under their exact
# names and the calling convention their code shows, every library it needs
# found where the loader looks, the exports it forwards), run directly on a
# Windows build machine, or through EMULATOR (a command, its words separated
# by "|", such as the build's CMAKE_CROSSCOMPILING_EMULATOR: wine) on
# another. When velctl cannot run there, or gives no verdict, the rules
# below check the file instead: those the file alone shows, on any build
# machine. The file must be a whole PE32 DLL for 32-bit x86 (no section
# reaching past its end), export every entry point under its exact,
# undecorated name, and import no DLL of a compiler's runtime
# (libwinpthread-1.dll, libstdc++-6.dll, vcruntime140.dll ...), which no
# Windows folder holds. The message says which check ran; the check fails
# with the reason.
cmake_minimum_required(VERSION 3.21)

if(NOT DEFINED FILE OR NOT DEFINED ENTRY_POINTS)
  message(FATAL_ERROR "usage: cmake -DFILE=library.dll -DENTRY_POINTS=crvDoAction,crvInitAction "
                      "[-DVELCTL=velctl.exe [-DEMULATOR=wine]] -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
string(REPLACE "," ";" ENTRY_POINTS "${ENTRY_POINTS}")
get_filename_component(shown "${FILE}" NAME)
if(NOT EXISTS "${FILE}" OR IS_DIRECTORY "${FILE}")
  message(FATAL_ERROR "${shown}: no such file")
endif()
file(SIZE "${FILE}" file_size)

# ---- velctl check-library ---------------------------------------------------------
# Why velctl did not give the verdict, for the message of the rules below.
set(velctl_absent "")
if(NOT VELCTL)
  set(velctl_absent "no velctl.exe was given")
elseif(NOT EXISTS "${VELCTL}")
  set(velctl_absent "${VELCTL} is not there")
elseif(NOT EMULATOR AND NOT CMAKE_HOST_WIN32)
  string(CONCAT velctl_absent "velctl.exe cannot run on this build machine without an emulator "
                "(set CMAKE_CROSSCOMPILING_EMULATOR, to wine for example)")
else()
  string(REPLACE "|" ";" runner "${EMULATOR}")
  list(APPEND runner "${VELCTL}")
  if(ENTRY_POINTS STREQUAL "crvDoActionEx")
    set(role keypush)
  elseif("crvGetActionState" IN_LIST ENTRY_POINTS)
    set(role state)
  else()
    set(role action)
  endif()
  # The file by its name, from its own folder: an emulator takes the folder
  # it starts in as it maps it, whatever the build machine's paths look like.
  get_filename_component(folder "${FILE}" DIRECTORY)
  execute_process(COMMAND ${runner} --json check-library --role ${role} -- "${shown}"
                  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 600)
  set(usable "")
  if(rc EQUAL 0 OR rc EQUAL 1)
    string(JSON usable ERROR_VARIABLE json_error GET "${out}" usable)
  endif()
  if(usable STREQUAL "ON" OR usable STREQUAL "OFF")
    if(usable)
      message(STATUS "${shown}: velctl check-library judged it usable as an action library")
      return()
    endif()
    string(JSON count LENGTH "${out}" problems)
    set(reason "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last})
      string(JSON text GET "${out}" problems ${i} text)
      string(JSON mend ERROR_VARIABLE no_mend GET "${out}" problems ${i} mend)
      string(APPEND reason "\n  ${text}.")
      if(NOT no_mend AND NOT mend STREQUAL "" AND NOT mend STREQUAL "NOTFOUND")
        string(APPEND reason "\n  To mend: ${mend}.")
      endif()
    endforeach()
    message(FATAL_ERROR "${shown} is not an action library VELSERVICE.dll can load (velctl check-library):${reason}")
  endif()
  string(STRIP "${err}" err)
  if(err)
    set(err ": ${err}")
  endif()
  set(velctl_absent "velctl check-library gave no verdict (exit ${rc}${err})")
endif()

# Stops the check with the reason, given in one or more pieces.
function(fail)
  string(CONCAT reason ${ARGV})
  message(FATAL_ERROR "${shown} is not an action library VELSERVICE.dll can load (the package's own rules, as "
                      "${velctl_absent}): ${reason}")
endfunction()

# An unsigned little-endian number of `bytes` bytes at `offset` (an expression).
function(read_uint out offset bytes)
  math(EXPR offset "${offset}")  # file(READ) takes a decimal number
  math(EXPR end "${offset} + ${bytes}")
  if(offset LESS 0 OR end GREATER file_size)
    fail("it is cut short: it ends at byte ${file_size}, before the ${bytes}-byte field at offset ${offset}")
  endif()
  file(READ "${FILE}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(value 0)
  math(EXPR last "${bytes} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The NUL-terminated ASCII text at `offset`, of at most `limit` bytes (an
# export's or a DLL's name: 255 bytes at most; a section's: 8).
function(read_text out offset limit)
  file(READ "${FILE}" hex OFFSET ${offset} LIMIT ${limit} HEX)
  string(LENGTH "${hex}" length)
  set(text "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    if(byte STREQUAL "00")
      break()
    endif()
    math(EXPR code "0x${byte}")
    string(ASCII ${code} char)
    string(APPEND text "${char}")
    math(EXPR at "${at} + 2")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ---- The headers ----------------------------------------------------------------
read_uint(mz 0 2)
if(NOT mz EQUAL 0x5A4D)
  fail("it is not a Windows program file (no MZ header)")
endif()
read_uint(pe 0x3C 4)
read_uint(signature ${pe} 4)
if(NOT signature EQUAL 0x4550)
  fail("it has no PE header")
endif()
read_uint(machine "${pe} + 4" 2)
if(NOT machine EQUAL 0x14C)
  math(EXPR machine "${machine}" OUTPUT_FORMAT HEXADECIMAL)
  fail("it is built for another processor (machine ${machine}), not 32-bit x86 (0x14c): the product's programs are 32-bit")
endif()
read_uint(sections "${pe} + 6" 2)
read_uint(optional_size "${pe} + 20" 2)
read_uint(characteristics "${pe} + 22" 2)
math(EXPR is_dll "${characteristics} & 0x2000")
if(is_dll EQUAL 0)
  fail("it is a program, not a DLL")
endif()
math(EXPR optional "${pe} + 24")
read_uint(magic ${optional} 2)
if(NOT magic EQUAL 0x10B)
  fail("it is not a PE32 image")
endif()
read_uint(directories "${optional} + 92" 4)

# ---- The sections: all of each in the file ----------------------------------------
# Windows maps at most 96 sections; a section whose bytes reach past the
# file's end is a file cut short (an interrupted copy or download).
if(sections EQUAL 0 OR sections GREATER 96)
  fail("its header counts ${sections} sections, where a Windows image has 1 to 96: the file is damaged")
endif()
math(EXPR section_table "${optional} + ${optional_size}")
math(EXPR last_section "${sections} - 1")
foreach(i RANGE 0 ${last_section})
  math(EXPR header "${section_table} + ${i} * 40")
  read_uint(raw_size "${header} + 16" 4)
  read_uint(raw_pointer "${header} + 20" 4)
  math(EXPR raw_end "${raw_pointer} + ${raw_size}")
  if(raw_size GREATER 0 AND raw_end GREATER file_size)
    read_text(section_name ${header} 8)
    fail("it is cut short: its section ${section_name} ends at byte ${raw_end}, and the file at byte ${file_size}")
  endif()
endforeach()

# Where an RVA lies in the file, from the section table; `what` names the
# table that points there.
function(rva_to_offset out rva what)
  foreach(i RANGE 0 ${last_section})
    math(EXPR header "${section_table} + ${i} * 40")
    read_uint(virtual_size "${header} + 8" 4)
    read_uint(virtual_address "${header} + 12" 4)
    read_uint(raw_size "${header} + 16" 4)
    read_uint(raw_pointer "${header} + 20" 4)
    if(virtual_size LESS raw_size)
      set(virtual_size ${raw_size})
    endif()
    math(EXPR end "${virtual_address} + ${virtual_size}")
    if(NOT rva LESS virtual_address AND rva LESS end)
      math(EXPR offset "${rva} - ${virtual_address} + ${raw_pointer}")
      set(${out} ${offset} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  fail("its ${what} points outside its sections")
endfunction()

# ---- The exports: every entry point under its exact name --------------------------
# Data directory 0, the export table.
set(export_rva 0)
if(directories GREATER 0)
  read_uint(export_rva "${optional} + 96" 4)
endif()
if(export_rva EQUAL 0)
  fail("it exports nothing")
endif()
rva_to_offset(exports ${export_rva} "export table")
read_uint(name_count "${exports} + 24" 4)
read_uint(names_rva "${exports} + 32" 4)
math(EXPR names_bytes "${name_count} * 4")
if(names_bytes GREATER file_size)
  fail("its export table counts ${name_count} names, more than the file can hold: the file is damaged")
endif()
set(exported "")
if(name_count GREATER 0)
  rva_to_offset(names ${names_rva} "export table")
  math(EXPR last "${name_count} - 1")
  foreach(i RANGE 0 ${last})
    read_uint(name_rva "${names} + ${i} * 4" 4)
    rva_to_offset(name_offset ${name_rva} "export table")
    read_text(name ${name_offset} 256)
    list(APPEND exported "${name}")
  endforeach()
endif()

foreach(entry IN LISTS ENTRY_POINTS)
  if(NOT entry IN_LIST exported)
    set(decorated "")
    foreach(name IN LISTS exported)
      if(name MATCHES "^_?${entry}@[0-9]+$")
        set(decorated " (it exports ${name}: the .def file or the linker left the stdcall decoration on)")
      endif()
    endforeach()
    fail("it does not export ${entry} under that name${decorated}")
  endif()
endforeach()

# ---- The imports: no DLL of a compiler's runtime --------------------------------------
# Data directory 1, the import table: one 20-byte descriptor per DLL, the
# DLL's name at offset 12, its address table at 16, up to one whose name or
# address table is 0 (where the Windows loader stops). A DLL imports tens of
# DLLs; more than 256 descriptors is no import table.
set(imported "")
set(import_rva 0)
if(directories GREATER 1)
  read_uint(import_rva "${optional} + 104" 4)
endif()
if(NOT import_rva EQUAL 0)
  rva_to_offset(descriptor ${import_rva} "import table")
  foreach(count RANGE 1 257)
    read_uint(dll_rva "${descriptor} + 12" 4)
    read_uint(thunks_rva "${descriptor} + 16" 4)
    if(dll_rva EQUAL 0 OR thunks_rva EQUAL 0)
      break()
    endif()
    if(count GREATER 256)
      fail("its import table lists more than 256 DLLs: the file is damaged")
    endif()
    rva_to_offset(dll_offset ${dll_rva} "import table")
    read_text(dll ${dll_offset} 256)
    list(APPEND imported "${dll}")
    math(EXPR descriptor "${descriptor} + 20")
  endforeach()
endif()

# The runtimes of the compilers that build Windows DLLs, which come as DLLs
# beside a program and never with Windows: GCC's (mingw-w64: winpthread,
# libgcc, libstdc++ and its kin), LLVM's libc++ and libunwind, and the
# redistributable C and C++ runtimes of Microsoft's compilers (msvcrt.dll
# and ucrtbase.dll, which Windows provides, are not among them).
set(runtime_dlls
    "^libwinpthread-[0-9]+\\.dll$" "^libgcc_s_[a-z0-9_-]+\\.dll$" "^libstdc\\+\\+-[0-9]+\\.dll$"
    "^lib(ssp|gomp|atomic|quadmath|gfortran|objc)-[0-9]+\\.dll$" "^lib(c\\+\\+|unwind)\\.dll$"
    "^msvc[pr](7[01]|80|90|1[0-4]0)(_[a-z0-9]+)?d?\\.dll$" "^vcruntime[0-9]+(_[0-9]+)?d?\\.dll$"
    "^(concrt|vcomp|vccorlib)[0-9]+d?\\.dll$" "^ucrtbased\\.dll$")
set(runtimes "")
foreach(dll IN LISTS imported)
  string(TOLOWER "${dll}" lower)
  foreach(pattern IN LISTS runtime_dlls)
    if(lower MATCHES "${pattern}")
      list(APPEND runtimes "${dll}")
      break()
    endif()
  endforeach()
endforeach()
if(runtimes)
  list(JOIN runtimes ", " runtimes)
  fail("it imports a compiler's runtime as DLLs (${runtimes}), which Windows does not provide and the product "
       "does not install: link that runtime statically (velservice_add_action_library does: -static -static-libgcc "
       "-static-libstdc++ with mingw-w64, the static runtime with MSVC)")
endif()

message(STATUS "${shown}: the package's own rules passed it (${velctl_absent}); whether the product would load it "
               "where it is installed is velctl check-library's and velctl doctor's judgement")
