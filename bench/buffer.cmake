# Edit buffer benchmarks: fillbuf throughput, neighbour access, and the spill
# (compared with cp by bench/buffer_spill.sh).
find_package(benchmark REQUIRED)
add_executable(bench_buffer_read ${CMAKE_CURRENT_SOURCE_DIR}/buffer_read.cpp)
target_link_libraries(bench_buffer_read PRIVATE editor_buffer editor_view benchmark::benchmark)
add_executable(bench_buffer_spill ${CMAKE_CURRENT_SOURCE_DIR}/buffer_spill.cpp)
target_link_libraries(bench_buffer_spill PRIVATE editor_buffer editor_view)
add_executable(bench_buffer_store ${CMAKE_CURRENT_SOURCE_DIR}/buffer_store.cpp)
target_link_libraries(bench_buffer_store PRIVATE editor_buffer editor_view benchmark::benchmark)
