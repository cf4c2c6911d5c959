# Quick menu: its rules (decision), the platform-family checks, the default
# list and the user's menu.
list(APPEND vel_decide_sources ${CMAKE_CURRENT_LIST_DIR}/menu_rules.cpp)
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/platform_family.cpp
  ${CMAKE_CURRENT_LIST_DIR}/default_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quick_menu.cpp)
