# Network line through kq9sim --rfc2217 on the loopback: line-rate time of
# 64 KiB each way at 38400 baud, and CPU use while the line is idle.
add_executable(bench_net_line ${CMAKE_CURRENT_LIST_DIR}/net_line.cpp)
target_link_libraries(bench_net_line PRIVATE terminal)
add_dependencies(bench_net_line kq9sim)
