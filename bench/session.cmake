# One pass of ROMPAD's key loop for a one-row motion, under the headless presenter.
add_executable(bench_session ${CMAKE_CURRENT_LIST_DIR}/session_keypass.cpp)
target_link_libraries(bench_session PRIVATE editor_session)
