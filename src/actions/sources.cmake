# Action execution: the action-library loader (CDllAction), dispatch, the
# initialisation table. The rules (actions/action_rules.h) and the table
# (actions/init_table.h) are decision code over data: header only.
# Every call into an action library goes through entry_call_i686.S, the
# library's one assembly file (32-bit x86 only).
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/entry_call_i686.S
  ${CMAKE_CURRENT_LIST_DIR}/entry_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dll_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/press_depth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/init_table.cpp)
