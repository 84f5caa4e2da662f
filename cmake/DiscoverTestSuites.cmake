# Read by ctest when it starts (a directory's TEST_INCLUDE_FILES): lists the
# test program's suites and adds one ctest test a suite, each run in a fresh
# process. Expects TOVIX_TEST_PROGRAM and TOVIX_TEST_DIR, set by the generated
# file that includes this one.
#
# A process a suite rather than a test: under the sanitizers a process start
# costs more than most tests, while a suite's tests were written together and
# a whole suite still never sees the state another suite left behind.
if(NOT EXISTS "${TOVIX_TEST_PROGRAM}")
  add_test(TovixTestsMissing "${TOVIX_TEST_PROGRAM}")
  return()
endif()
execute_process(
  COMMAND "${TOVIX_TEST_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${TOVIX_TEST_DIR}"
  OUTPUT_VARIABLE tovix_listing
  RESULT_VARIABLE tovix_listing_result
  TIMEOUT 60)
if(NOT tovix_listing_result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TOVIX_TEST_PROGRAM} failed (${tovix_listing_result}):\n${tovix_listing}")
endif()
string(REPLACE "\n" ";" tovix_listing_lines "${tovix_listing}")
foreach(tovix_line IN LISTS tovix_listing_lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0."),
  # test lines are indented.
  if(tovix_line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(tovix_suite "${CMAKE_MATCH_1}")
    add_test("${tovix_suite}" "${TOVIX_TEST_PROGRAM}" --gtest_brief=1 "--gtest_filter=${tovix_suite}.*")
    set_tests_properties("${tovix_suite}" PROPERTIES
      WORKING_DIRECTORY "${TOVIX_TEST_DIR}"
      # A hanging suite fails on its own instead of holding the run (the
      # slowest suite takes about 15 s under the sanitizers).
      TIMEOUT 300)
  endif()
endforeach()
