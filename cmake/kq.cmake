# kq_test(NAME source... LIBS lib...)
# A GoogleTest executable in build/tests/, registered with CTest.
function(kq_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KQ_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KQ_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
