# Shared helpers: status codes, bounded text operations, resource owners, formatting.
list(APPEND vel_impl_sources ${CMAKE_CURRENT_LIST_DIR}/format.cpp)
