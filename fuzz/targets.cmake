# libFuzzer targets (clang only; built by fuzz/run).
add_executable(reader_fuzz ${CMAKE_SOURCE_DIR}/fuzz/reader_fuzz.cpp)
target_link_libraries(reader_fuzz PRIVATE editor_session)
target_link_options(reader_fuzz PRIVATE -fsanitize=fuzzer)
set_target_properties(reader_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

add_executable(telnet_fuzz ${CMAKE_SOURCE_DIR}/fuzz/telnet_fuzz.cpp)
target_link_libraries(telnet_fuzz PRIVATE net)
target_link_options(telnet_fuzz PRIVATE -fsanitize=fuzzer)
set_target_properties(telnet_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

add_executable(keydecode_fuzz ${CMAKE_SOURCE_DIR}/fuzz/keydecode_fuzz.cpp)
target_link_libraries(keydecode_fuzz PRIVATE winkit)
target_link_options(keydecode_fuzz PRIVATE -fsanitize=fuzzer)
set_target_properties(keydecode_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

add_executable(hexline_fuzz ${CMAKE_SOURCE_DIR}/fuzz/hexline_fuzz.cpp)
target_link_libraries(hexline_fuzz PRIVATE editor_transfer)
target_link_options(hexline_fuzz PRIVATE -fsanitize=fuzzer)
set_target_properties(hexline_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)

add_executable(hexwrite_fuzz ${CMAKE_SOURCE_DIR}/fuzz/hexwrite_fuzz.cpp)
target_link_libraries(hexwrite_fuzz PRIVATE editor_transfer)
target_link_options(hexwrite_fuzz PRIVATE -fsanitize=fuzzer)
set_target_properties(hexwrite_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
