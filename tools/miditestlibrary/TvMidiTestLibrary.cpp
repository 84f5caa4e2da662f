// The MIDI test library as a Windows DLL (never part of the player): the
// recording functions exported under the player library's entry-point
// names, without decoration. Each call is also appended as a line to the
// file that the environment variable TOVIX_MIDI_TEST_LOG names, or to
// "MidiTestCalls.txt" in the current folder. It exports only the entry
// points the game calls, so the game's look-up also meets names it lacks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MidiRecorder.h"

namespace {

void AppendLine(const std::string& line) {
    const char* named = std::getenv("TOVIX_MIDI_TEST_LOG");
    FILE* file = std::fopen(named != nullptr && named[0] != 0 ? named : "MidiTestCalls.txt", "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

struct SinkSetUp {
    SinkSetUp() { SetMidiRecordSink(AppendLine); }
} SetUpSink;

}  // namespace

#define TV_MIDI_EXPORT extern "C" __declspec(dllexport)

TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4OpenDevice(int32_t device, int32_t option) { return RecordOpenDevice(device, option); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4AddListFromMemory(const void* bytes, int32_t byteCount, int32_t option, int32_t item) {
    return RecordAddListFromMemory(bytes, byteCount, option, item);
}
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4DeleteListItem(int32_t item) { return RecordDeleteListItem(item); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4Play(int32_t option, int32_t item, int32_t startMs, int32_t fadeInMs, int32_t keyShift) {
    return RecordPlay(option, item, startMs, fadeInMs, keyShift);
}
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4Stop(int32_t fadeOutMs) { return RecordStop(fadeOutMs); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4Pause() { return RecordPause(); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4Restart() { return RecordRestart(); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4SetMasterTempo(float tempo) { return RecordSetMasterTempo(tempo); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4SetMasterVolume(int32_t volume) { return RecordSetMasterVolume(volume); }
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4GetPlayerStatus(void* status, int32_t byteCount) {
    return RecordGetPlayerStatus(status, byteCount);
}
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4GetSmfInformation(void* information, int32_t byteCount, int32_t item) {
    return RecordGetSmfInformation(information, byteCount, item);
}
TV_MIDI_EXPORT int32_t TV_MIDI_CALL GGS4ClearList() { return RecordClearList(); }
