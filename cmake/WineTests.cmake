# Every ctest entry that runs a program under Wine is bounded twice: the
# runner (tools/wine-run.sh) kills the program once the entry's limit is up
# and shows where it stood (for a test program, the test it was in), and
# ctest ends the entry a minute later should the runner itself be stuck. The
# limit is twice the entry's normal time and at least a few minutes more, so
# that a machine under load (twice as slow) still passes and a hang costs
# minutes, not the CI's whole budget.
set(TOVIX_WINE_LIMIT_MARGIN_SECONDS 180)
set(TOVIX_WINE_RUNNER_GRACE_SECONDS 60)

# tovix_wine_test_limit(<test> <normal seconds>): in the test's own directory.
function(tovix_wine_test_limit test normal_seconds)
  math(EXPR limit "${normal_seconds} + ${TOVIX_WINE_LIMIT_MARGIN_SECONDS}")
  math(EXPR twice "${normal_seconds} * 2")
  if(twice GREATER limit)
    set(limit ${twice})
  endif()
  math(EXPR backstop "${limit} + ${TOVIX_WINE_RUNNER_GRACE_SECONDS}")
  # Entries run two at a time: the longest start first.
  set_tests_properties(${test} PROPERTIES TIMEOUT ${backstop} COST ${normal_seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TOVIX_WINE_TIMEOUT=${limit}")
endfunction()
