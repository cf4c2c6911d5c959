# Action execution: the action-library loader (CDllAction), dispatch, the
# initialisation table. The rules (actions/action_rules.h) and the table
# (actions/init_table.h) are decision code over data: header only.
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/dll_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/init_table.cpp)
