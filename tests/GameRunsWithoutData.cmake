# Game.exe started where there is no game: it must report that and end with
# exit code 1 (a start-up error), not crash and not claim success. Run by
# ctest with -DEMULATOR (the Wine runner) and -DGAME (the program).
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${EMULATOR}" "${GAME}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "Game.exe without a data folder ended with '${result}', not 1")
endif()
