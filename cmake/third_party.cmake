# Header-only libraries from Debian's packages, used by the cross build:
# CLI11 (libcli11-dev) for velctl's command line and nlohmann/json
# (nlohmann-json3-dev) where the tests parse velctl's JSON. Both install
# under /usr/include beside the build machine's own system headers, which a
# mingw-w64 build must never see; so each library's folder alone is linked
# into an include folder of the build tree.
set(VEL_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${VEL_THIRD_PARTY_INCLUDE})
foreach(library IN ITEMS CLI nlohmann)
  set(header_dir /usr/include/${library})
  if(NOT EXISTS ${header_dir})
    message(FATAL_ERROR "No ${header_dir}: run scripts/setup.sh (libcli11-dev, nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK ${header_dir} ${VEL_THIRD_PARTY_INCLUDE}/${library} SYMBOLIC)
endforeach()

add_library(vel_cli11 INTERFACE)
target_include_directories(vel_cli11 SYSTEM INTERFACE ${VEL_THIRD_PARTY_INCLUDE})
add_library(vel_json INTERFACE)
target_include_directories(vel_json SYSTEM INTERFACE ${VEL_THIRD_PARTY_INCLUDE})
