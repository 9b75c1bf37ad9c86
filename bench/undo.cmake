# Undo of a 512 MiB fill and of an insert at 0 to the buffer's limit; the
# recovery record's cost a typed key and its size.
add_executable(bench_undo ${CMAKE_CURRENT_LIST_DIR}/undo.cpp)
target_link_libraries(bench_undo PRIVATE editor_session)
