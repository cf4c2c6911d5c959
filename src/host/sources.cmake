# Host environment: the Windows classification (decision), COsInfo, the
# install folder, version and on-screen program.
list(APPEND vel_decide_sources ${CMAKE_CURRENT_LIST_DIR}/os_classify.cpp)
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/os_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
