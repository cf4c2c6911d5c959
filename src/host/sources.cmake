# Host environment: the Windows classification (decision), COsInfo, the
# install folder, version and on-screen program.
list(APPEND vel_decide_sources ${CMAKE_CURRENT_LIST_DIR}/os_classify.cpp)
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/os_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
# Display type and user rights: the EDID rules, the display-device walk and
# the token-group decision (decision code), and the code that gathers their
# data from Windows.
list(APPEND vel_decide_sources
  ${CMAKE_CURRENT_LIST_DIR}/edid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_groups.cpp)
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_rights.cpp)
