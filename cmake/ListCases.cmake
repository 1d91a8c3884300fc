# cmake -DEXECUTABLE=<GoogleTest executable> -P ListCases.cmake : writes the cases it declares
# (its --gtest_list_tests) beside it, as <executable>.cases, once each time it is linked, so that
# test_entries reads them instead of starting every executable again on every run.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${EXECUTABLE}.cases)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}): ${errors}")
endif()
file(WRITE ${EXECUTABLE}.cases "${listing}")
