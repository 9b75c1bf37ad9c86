# KQ_BUILD_VERSION: the project's version and, in a git checkout, the
# commit the build was configured from ("1.0.0 (git 1a2b3c4)").
set(KQ_BUILD_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE kq_git
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE kq_git_result)
  if(kq_git_result EQUAL 0 AND kq_git)
    set(KQ_BUILD_VERSION "${PROJECT_VERSION} (git ${kq_git})")
  endif()
endif()
