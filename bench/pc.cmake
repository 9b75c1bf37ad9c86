# Machine model and serial driver over a pseudo-terminal: line-rate time of
# 64 KiB each way at 38400 baud, and CPU use while the line is idle.
add_executable(bench_pc_line ${CMAKE_CURRENT_LIST_DIR}/pc_line.cpp)
target_link_libraries(bench_pc_line PRIVATE terminal pc_double)
