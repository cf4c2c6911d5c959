# Firmware and hardware queries: the firmware bridge client, the key table,
# the wireless state and the small platform queries.
include(${CMAKE_CURRENT_LIST_DIR}/crvcallbios.cmake)
vel_compile_bridge_idl(${CMAKE_CURRENT_BINARY_DIR}/platform)
# The generated header includes bridge_automation.h from its own folder.
include_directories(${CMAKE_CURRENT_BINARY_DIR}/platform)

list(APPEND vel_decide_sources
  ${CMAKE_CURRENT_LIST_DIR}/radio_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_rules.cpp)
list(APPEND vel_impl_sources
  ${VEL_BRIDGE_HEADER}
  ${VEL_BRIDGE_IIDS}
  ${CMAKE_CURRENT_LIST_DIR}/client_crvwmiex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_table_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wireless_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_exports.cpp)
