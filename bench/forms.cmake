# Editing command benchmarks: the search walk and the checksum over a 64 MiB
# buffer (target: 1 GB/s or more each).
add_executable(bench_forms_scan ${CMAKE_CURRENT_LIST_DIR}/forms_scan.cpp)
target_link_libraries(bench_forms_scan PRIVATE editor_session)
