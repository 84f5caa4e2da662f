# The replay of the Japanese copy plays through the recording MIDI library:
# it opened the device and played map 2's MIDI BGM. The English game asks
# for no library, so its replay made no call.
#   cmake -DMIDI_CALLS=<midi.txt> -DNO_MIDI_CALLS=<midi.txt> -P CheckMidiCalls.cmake
file(READ "${MIDI_CALLS}" calls)
foreach(call "OpenDevice" "Play")
  if(NOT calls MATCHES "(^|\n)${call}")
    message(FATAL_ERROR "${MIDI_CALLS} holds no ${call} call:\n${calls}")
  endif()
endforeach()
file(READ "${NO_MIDI_CALLS}" none)
if(NOT none STREQUAL "")
  message(FATAL_ERROR "the game that wants no MIDI library made MIDI calls (${NO_MIDI_CALLS}):\n${none}")
endif()
