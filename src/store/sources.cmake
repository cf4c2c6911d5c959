# Settings store: CcrvReg, action values and parameters, action records.
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/crv_reg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_exports.cpp)
