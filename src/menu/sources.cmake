# Quick menu: the platform-family checks.
list(APPEND vel_impl_sources ${CMAKE_CURRENT_LIST_DIR}/platform_family.cpp)
