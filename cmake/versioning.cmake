# Every program and library the package ships carries a version block made
# from the project's one version (project(VERSION) in the top-level
# CMakeLists.txt), through vel_version.h:
#   res/VELSERVICE.rc    the library's own block
#   res/version_block.rc the block of every other file, included by the
#                        file's own small .rc (velctl.rc, key_push.rc ...)
#
# The package's tests and the walkthrough also need the same sources at
# other versions (a next release, a rebuild): vel_add_version_variant makes
# a copy of a program or library whose version block is another version's,
# from the original's own object files, with only its resources compiled
# again.

# vel_write_version_header(DIR VERSION)
# DIR/vel_version.h for VERSION (four numbers, "1.0.1.1").
function(vel_write_version_header dir version)
  string(REPLACE "." ";" numbers "${version}")
  list(LENGTH numbers count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "vel_write_version_header: ${version} is not four numbers")
  endif()
  list(GET numbers 0 PROJECT_VERSION_MAJOR)
  list(GET numbers 1 PROJECT_VERSION_MINOR)
  list(GET numbers 2 PROJECT_VERSION_PATCH)
  list(GET numbers 3 PROJECT_VERSION_TWEAK)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.h.in ${dir}/vel_version.h @ONLY)
endfunction()

# The project's own version header, which every version block includes.
set(VEL_VERSION_DIR ${PROJECT_BINARY_DIR}/src)
vel_write_version_header(${VEL_VERSION_DIR} ${PROJECT_VERSION})

# vel_version_block(TARGET RC)
# Adds TARGET's version block, the file RC (which includes
# res/version_block.rc), with the project's version.
function(vel_version_block target rc)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/res>
                                               $<$<COMPILE_LANGUAGE:RC>:${VEL_VERSION_DIR}>)
endfunction()

# vel_add_version_variant(TARGET ORIGINAL VERSION_DIR OUTPUT_DIR)
# TARGET: ORIGINAL (an executable or a shared library) linked again from its
# own objects and libraries, its resources compiled with VERSION_DIR's
# vel_version.h, under the original's file name in OUTPUT_DIR.
function(vel_add_version_variant target original version_dir output_dir)
  get_target_property(type ${original} TYPE)
  get_target_property(source_dir ${original} SOURCE_DIR)
  get_target_property(sources ${original} SOURCES)
  set(again "")
  foreach(source IN LISTS sources)
    # Resources and the module-definition file are inputs of the link of
    # their own; every other source is taken as the original's object.
    if(source MATCHES "\\.(rc|def)$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      list(APPEND again ${source})
    endif()
  endforeach()
  set(objects "$<FILTER:$<TARGET_OBJECTS:${original}>,EXCLUDE,\\.rc\\.res$>")
  if(type STREQUAL "EXECUTABLE")
    add_executable(${target} ${objects} ${again})
  elseif(type STREQUAL "SHARED_LIBRARY")
    add_library(${target} SHARED ${objects} ${again})
  else()
    message(FATAL_ERROR "vel_add_version_variant: ${original} is a ${type}")
  endif()
  foreach(property IN ITEMS LINK_LIBRARIES LINK_OPTIONS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS PREFIX OUTPUT_NAME)
    get_target_property(value ${original} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")  # an empty PREFIX counts
      set_property(TARGET ${target} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(name ${original} OUTPUT_NAME)
  if(NOT name)
    set_property(TARGET ${target} PROPERTY OUTPUT_NAME ${original})
  endif()
  # The variant's version header before the project's own.
  target_include_directories(${target} BEFORE PRIVATE $<$<COMPILE_LANGUAGE:RC>:${version_dir}>)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${output_dir}
                                             ARCHIVE_OUTPUT_DIRECTORY ${output_dir}/lib)
  foreach(rc IN LISTS again)
    if(rc MATCHES "\\.rc$")
      set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${version_dir}/vel_version.h)
    endif()
  endforeach()
  add_dependencies(${target} ${original})
endfunction()
