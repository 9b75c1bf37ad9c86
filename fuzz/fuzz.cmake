# Given to CMake as CMAKE_PROJECT_INCLUDE by fuzz/run: once the whole tree is
# defined, the fuzz targets are added on top of its libraries.
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL include [[${CMAKE_CURRENT_LIST_DIR}/targets.cmake]])")
