# Game.exe started where there is no game: it must say so in a message box
# and end with exit code 1 (a start-up error), not crash, not wait for ever
# and not claim success. Run by ctest with -DEMULATOR (the Wine runner),
# -DGAME (the program) and -DANSWER (the box answerer, which closes the box
# as the player would and prints what it said).
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${EMULATOR}" "${ANSWER}" "${GAME}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result
                OUTPUT_VARIABLE said)
message(STATUS "${said}")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "Game.exe without a data folder ended with '${result}', not 1")
endif()
if(NOT said MATCHES "box: Error! \\| [^\n]*data folder")
  message(FATAL_ERROR "Game.exe without a data folder showed no box naming the missing folder: '${said}'")
endif()
