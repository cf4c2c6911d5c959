# Settings store: CcrvReg, action values and parameters, action records.
# The key paths and the text rules (store/action_keys.h) are decision code in
# templates over the character type: header only.
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/crv_reg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/action_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/action_record.cpp)
