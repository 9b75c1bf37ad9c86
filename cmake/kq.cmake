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

# kq_library(NAME [GLOB_DIR dir] [EXCLUDE regex...] DEPS lib...)
# A static library of every .cpp in the folder (main.cpp excluded), or an
# interface library while the folder has no sources yet.
function(kq_library name)
  cmake_parse_arguments(L "" "" "EXCLUDE;DEPS;DEFS" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER src EXCLUDE REGEX "/main\\.cpp$")
  foreach(rx IN LISTS L_EXCLUDE)
    list(FILTER src EXCLUDE REGEX "${rx}")
  endforeach()
  if(src)
    add_library(${name} STATIC ${src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
    if(L_DEFS)
      target_compile_definitions(${name} PUBLIC ${L_DEFS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# kq_program(NAME main.cpp LIBS lib...): a program in build/, if its main exists.
function(kq_program name main)
  cmake_parse_arguments(P "" "" "LIBS;DEFS" ${ARGN})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${main})
    add_executable(${name} ${main})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    if(P_DEFS)
      target_compile_definitions(${name} PRIVATE ${P_DEFS})
    endif()
  endif()
endfunction()

# kq_tests_here(NAME LIBS lib...): one test program of every .cpp in the folder.
function(kq_tests_here name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(src)
    kq_test(${name} ${src} LIBS ${T_LIBS})
  endif()
endfunction()
