# libFuzzer targets (clang only; built by fuzz/run).
# kq_fuzz(NAME LIB): fuzz/NAME_fuzz.cpp against LIB, built as fuzz/NAME_fuzz.
function(kq_fuzz name lib)
  add_executable(${name}_fuzz ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE ${lib})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

kq_fuzz(reader editor_session)
kq_fuzz(telnet net)
kq_fuzz(keydecode winkit)
kq_fuzz(hexline editor_transfer)
kq_fuzz(hexwrite editor_transfer)
