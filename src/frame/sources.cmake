# Library frame: module object and start-up, the frame's exports, error log;
# the judgement of the log's folder is decision code.
list(APPEND vel_decide_sources ${CMAKE_CURRENT_LIST_DIR}/log_folder.cpp)
list(APPEND vel_impl_sources
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_exports.cpp)
