# Quick menu: its rules (decision) and the platform-family checks.
list(APPEND vel_decide_sources ${CMAKE_CURRENT_LIST_DIR}/menu_rules.cpp)
list(APPEND vel_impl_sources ${CMAKE_CURRENT_LIST_DIR}/platform_family.cpp)
