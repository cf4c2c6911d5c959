# The Windows Installer package, built by make_msi.py with wixl:
#   msi       build/installer/CorvaneVel-VERSION.msi, this release
#   msi_next  build/installer/next/CorvaneVel-NEXT.msi, the same sources as
#             the next release (the third number of the version one higher),
#             for the upgrade tests and the walkthrough
# The package's time is SOURCE_DATE_EPOCH, else the last commit's (the
# package is built again after a commit). Given VEL_SIGN_PKCS12 and
# VEL_SIGN_PASSWORD_FILE, its programs, libraries and the package itself are
# signed with osslsigncode; without them it is unsigned.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VEL_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "the Python that builds the MSI")
find_program(VEL_WIXL wixl)
find_program(VEL_MSIBUILD msibuild)
find_program(VEL_MSIINFO msiinfo)
find_program(VEL_OSSLSIGNCODE osslsigncode)
# The package's programs are stripped by the cross toolchain's strip, as the
# SDK's are (CMAKE_STRIP, which installer/CMakeLists.txt requires).
if(NOT VEL_WIXL OR NOT VEL_MSIBUILD OR NOT VEL_MSIINFO)
  message(FATAL_ERROR "wixl, msibuild and msiinfo (Debian's wixl and msitools) build the MSI: run scripts/setup.sh")
endif()
set(VEL_SIGN_PKCS12 "" CACHE FILEPATH "The certificate and key (PKCS#12) the package and its files are signed with")
set(VEL_SIGN_PASSWORD_FILE "" CACHE FILEPATH "The file holding VEL_SIGN_PKCS12's password")
# (The values the releases' rule reads are cached: tests/ adds a release too.)
set(vel_sign_options "")
if(VEL_SIGN_PKCS12)
  if(NOT VEL_SIGN_PASSWORD_FILE OR NOT VEL_OSSLSIGNCODE)
    message(FATAL_ERROR "signing with VEL_SIGN_PKCS12 takes VEL_SIGN_PASSWORD_FILE and osslsigncode (scripts/setup.sh)")
  endif()
  set(vel_sign_options --sign-pkcs12 ${VEL_SIGN_PKCS12} --sign-password-file ${VEL_SIGN_PASSWORD_FILE}
                       --osslsigncode ${VEL_OSSLSIGNCODE})
endif()
set(VEL_SIGN_OPTIONS "${vel_sign_options}" CACHE INTERNAL "make_msi.py's signing options")
# A commit changes the package's time: its build depends on the branch's log.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
                OUTPUT_VARIABLE vel_git_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE vel_git_rc)
if(NOT vel_git_rc EQUAL 0 OR NOT EXISTS "${vel_git_log}")
  set(vel_git_log "")
endif()
set(VEL_GIT_LOG "${vel_git_log}" CACHE INTERNAL "the branch's log, which a commit changes")

# VelSetup.dll: the package's custom actions (setup/vel_setup.cpp), built
# without the C++ exception runtime, as the library is.
add_library(VelSetup SHARED setup/vel_setup.cpp setup/log_folder.cpp setup/VelSetup.def)
vel_version_block(VelSetup setup/vel_setup.rc)
set_target_properties(VelSetup PROPERTIES PREFIX "" OUTPUT_NAME VelSetup RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/setup)
# Of the library's code it uses what src/ shares with its tools: the install
# folder's and the log folder's rules, the resource owners (vel_shared).
# (-lmsi: "msi" alone would name the package's target.)
target_link_libraries(VelSetup PRIVATE vel_shared -lmsi advapi32)
target_compile_options(VelSetup PRIVATE -fno-exceptions)
target_link_options(VelSetup PRIVATE -Wl,--enable-stdcall-fixup)

# Every release has a ProductCode of its own, made from the first three
# numbers of its version (those Windows Installer compares) in the
# UpgradeCode's namespace: a build at the same version always has the same.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/host/install_lookup.h vel_upgrade_line REGEX "kUpgradeCode\\[\\]")
if(NOT vel_upgrade_line MATCHES "\\{([0-9A-Fa-f-]+)\\}")
  message(FATAL_ERROR "src/host/install_lookup.h holds no kUpgradeCode")
endif()
set(VEL_UPGRADE_CODE "{${CMAKE_MATCH_1}}" CACHE INTERNAL "the UpgradeCode of every release")

# The files the package ships besides VELSERVICE.dll, each with the version
# block of its release.
set(VEL_PACKAGE_TARGETS velctl SampleOps KeyPush VelOv VelSetup CACHE INTERNAL "the package's files besides the DLL")

# vel_add_release(TARGET VERSION OUTPUT)
# The package OUTPUT of the build's sources at VERSION, made by the target
# TARGET: of the build's own files at the project's version, otherwise of
# copies of them whose version blocks carry VERSION (made in OUTPUT's folder).
# Its ProductCode is the target's property VEL_PRODUCT_CODE, the file of
# make_msi.py's arguments (all but --work, --out and signing) VEL_MSI_ARGUMENTS.
function(vel_add_release target version output)
  get_filename_component(folder ${output} DIRECTORY)
  string(REGEX MATCH "[0-9A-F-]+" namespace "${VEL_UPGRADE_CODE}")
  string(REPLACE "." ";" numbers "${version}")
  list(SUBLIST numbers 0 3 release)
  list(JOIN release "." release)
  string(UUID product_code NAMESPACE ${namespace} NAME "ProductCode ${release}" TYPE SHA1 UPPER)
  set(product_code "{${product_code}}")
  if(version STREQUAL PROJECT_VERSION)
    set(dll VELSERVICE)
    set(files ${VEL_PACKAGE_TARGETS})
  else()
    vel_write_version_header(${folder}/version ${version})
    set(dll VELSERVICE_${target})
    vel_add_service_dll(${dll} ${folder}/version)
    set_target_properties(${dll} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}/bin ARCHIVE_OUTPUT_DIRECTORY ${folder}/lib)
    add_dependencies(${dll} VELSERVICE)
    set(files "")
    foreach(original IN LISTS VEL_PACKAGE_TARGETS)
      vel_add_version_variant(${original}_${target} ${original} ${folder}/version ${folder}/bin)
      list(APPEND files ${original}_${target})
    endforeach()
  endif()
  list(GET files 0 velctl)
  list(GET files 1 sample_ops)
  list(GET files 2 key_push)
  list(GET files 3 on_screen)
  list(GET files 4 setup)
  set(here ${PROJECT_SOURCE_DIR}/installer)
  file(GLOB docs ${PROJECT_SOURCE_DIR}/docs/*.md)
  # The package's inputs, one argument a line, in a file of their own that
  # the tests build the same package again from (make_msi.py @FILE).
  set(inputs --wxs ${here}/Vel.wxs --version ${version} --product-code ${product_code}
      --dll $<TARGET_FILE:${dll}> --velctl $<TARGET_FILE:${velctl}> --sample-ops $<TARGET_FILE:${sample_ops}>
      --key-push $<TARGET_FILE:${key_push}> --on-screen $<TARGET_FILE:${on_screen}> --setup $<TARGET_FILE:${setup}>
      --reg ${PROJECT_SOURCE_DIR}/stand-ins/product/sample-product.reg --idl ${PROJECT_SOURCE_DIR}/res/VELSERVICE.idl
      --install-lookup ${PROJECT_SOURCE_DIR}/src/host/install_lookup.h --docs ${PROJECT_SOURCE_DIR}/docs
      --source-dir ${PROJECT_SOURCE_DIR} --wixl ${VEL_WIXL} --msibuild ${VEL_MSIBUILD} --msiinfo ${VEL_MSIINFO}
      --strip ${CMAKE_STRIP})
  list(JOIN inputs "\n" lines)
  set(arguments ${CMAKE_BINARY_DIR}/installer/work/${target}.arguments)
  file(GENERATE OUTPUT ${arguments} CONTENT "${lines}\n")
  add_custom_command(OUTPUT ${output}
    COMMAND ${VEL_PYTHON} ${here}/make_msi.py @${arguments} --work ${CMAKE_BINARY_DIR}/installer/work/${target}
            ${VEL_SIGN_OPTIONS} --out ${output}
    DEPENDS ${here}/make_msi.py ${here}/Vel.wxs ${PROJECT_SOURCE_DIR}/stand-ins/product/sample-product.reg
            ${PROJECT_SOURCE_DIR}/res/VELSERVICE.idl ${PROJECT_SOURCE_DIR}/src/host/install_lookup.h ${docs}
            ${VEL_GIT_LOG} ${arguments} ${dll} ${files}
    COMMENT "Building the Windows Installer package ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES VEL_PRODUCT_CODE ${product_code} VEL_MSI_ARGUMENTS ${arguments})
endfunction()

set(VEL_MSI ${CMAKE_BINARY_DIR}/installer/CorvaneVel-${PROJECT_VERSION}.msi CACHE INTERNAL "the product's MSI")
vel_add_release(msi ${PROJECT_VERSION} ${VEL_MSI})

math(EXPR vel_next_patch "${PROJECT_VERSION_PATCH} + 1")
set(VEL_NEXT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${vel_next_patch}.${PROJECT_VERSION_TWEAK}
    CACHE INTERNAL "the next release's version")
set(VEL_NEXT_MSI ${CMAKE_BINARY_DIR}/installer/next/CorvaneVel-${VEL_NEXT_VERSION}.msi CACHE INTERNAL "the next release's MSI")
vel_add_release(msi_next ${VEL_NEXT_VERSION} ${VEL_NEXT_MSI})
