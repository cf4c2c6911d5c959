# tray
# Tray control: named events and the tray icon's switches.
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/crv_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys_tray_utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_exports.cpp)
