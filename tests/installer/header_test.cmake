# velservice.h in every language standard it supports: header_check.c
# compiles as C89, C99, C11, C++98 and C++17 with -Wall -Wextra -pedantic and
# not one diagnostic, and in each of them an assertion of the header's kind
# that does not hold stops the compilation with an error that names it: its
# message where the standard has a static assertion, else the array named
# after its line.
# Inputs: CC, CXX (the cross compilers), INCLUDE (the header's folder), SOURCE.
cmake_minimum_required(VERSION 3.25)

# The failing assertion's line.
file(STRINGS ${SOURCE} lines)
set(line 0)
set(assertion_line "")
foreach(text IN LISTS lines)
  math(EXPR line "${line} + 1")
  if(text MATCHES "^VEL_STATIC_ASSERT\\(sizeof\\(PadButton\\) == 9")
    set(assertion_line ${line})
  endif()
endforeach()
if(NOT assertion_line)
  message(FATAL_ERROR "${SOURCE} holds no failing assertion to compile")
endif()

set(failures "")
foreach(mode c:c89 c:c99 c:c11 c++:c++98 c++:c++17)
  string(REPLACE ":" ";" mode "${mode}")
  list(GET mode 0 language)
  list(GET mode 1 standard)
  if(language STREQUAL "c")
    set(compiler ${CC})
  else()
    set(compiler ${CXX})
  endif()
  set(compile ${compiler} -x ${language} -std=${standard} -pedantic -Wall -Wextra -fsyntax-only -I${INCLUDE} ${SOURCE})

  execute_process(COMMAND ${compile} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    string(APPEND failures "\n${standard}: the header gave (${rc}):\n${out}")
  endif()

  execute_process(COMMAND ${compile} -DVEL_BREAK_LAYOUT RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0 OR NOT out MATCHES "error: [^\n]*(PadButton is 9 bytes|vel_layout_assertion_${assertion_line}[^0-9])")
    string(APPEND failures "\n${standard}: a false layout assertion at line ${assertion_line} gave ${rc}, "
                           "not an error that names it:\n${out}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "velservice.h:${failures}")
endif()
