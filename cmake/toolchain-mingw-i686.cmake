# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix thread
# model): the product's build uses it, and cmake --install puts it into the
# SDK (lib/cmake/VelService/) for programs and action libraries built
# against VelService:
#   cmake -S SRC -B BUILD --toolchain SDK/lib/cmake/VelService/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VEL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${VEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VEL_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the target system's roots only,
# never from the build machine's own; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# In an installed SDK this file sits beside VelServiceConfig.cmake: the SDK
# is then one of the target system's roots, so find_package(VelService) finds
# it with no hint, and also through CMAKE_PREFIX_PATH or VelService_ROOT
# naming the SDK (a prefix inside a root is searched as it is, not re-rooted).
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/VelServiceConfig.cmake")
  get_filename_component(_velservice_sdk "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_velservice_sdk}")
  unset(_velservice_sdk)
endif()
