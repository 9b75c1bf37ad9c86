# Load and save benchmarks: the reader and the writer against objcopy and
# srec_cat, side by side (bench/transfer.sh).
add_executable(bench_transfer ${CMAKE_CURRENT_LIST_DIR}/transfer_io.cpp)
target_link_libraries(bench_transfer PRIVATE editor_session)
