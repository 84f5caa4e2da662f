/*
 * Turns each MIDI entry point into a function that logs its name and arguments and returns 0
 * whatever it was given. The lines go through Record into one process-wide list and on to the
 * sink, if one is set; neither is locked. The two information queries also write a fixed number
 * into the caller's buffer. Nothing here empties the list, not even RecordClearList.
 */
#include "MidiRecorder.h"

#include <cstdio>
#include <cstring>

namespace {

// What the status queries report: the position and the length in ms.
constexpr int32_t REPORTED_POSITION_MS = 1234;
constexpr int32_t REPORTED_LENGTH_MS = 56789;
// Byte offsets in the caller's records at which PutField stores the reported numbers.
constexpr size_t STATUS_POSITION_AT = 8;
constexpr size_t SMF_LENGTH_AT = 4;

// Set up before any constructor of a static object runs, so a sink installed by such a constructor
// is not reset to null.
void (*RecordSink)(const std::string& line) = nullptr;

void Record(const std::string& line) {
    // The list comes first, so a sink that reads it already finds the new line.
    MidiRecordedCalls().push_back(line);
    if (RecordSink != nullptr) RecordSink(line);
}

// Puts a space before each number, so the result joins straight onto a name: {1, 2} gives " 1 2".
std::string Numbers(std::initializer_list<int64_t> values) {
    std::string text;
    for (const int64_t value : values) text += " " + std::to_string(value);
    return text;
}

// A short fingerprint of the bytes handed over (FNV-1a).
uint32_t Fingerprint(const void* bytes, int32_t byteCount) {
    // Null bytes or a count of 0 or less leave this start value, logged as 811c9dc5.
    uint32_t hash = 2166136261u;
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; data != nullptr && i < byteCount; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Writes the field only if it fits whole: offset 8 needs a byteCount of at least 12. The sign is
// tested before the cast, which would turn a negative count into a huge one.
void PutField(void* record, int32_t byteCount, size_t at, int32_t value) {
    if (record != nullptr && byteCount >= 0 && size_t(byteCount) >= at + sizeof value) {
        std::memcpy(static_cast<uint8_t*>(record) + at, &value, sizeof value);
    }
}

}  // namespace

std::vector<std::string>& MidiRecordedCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void SetMidiRecordSink(void (*sink)(const std::string& line)) { RecordSink = sink; }

int32_t TV_MIDI_CALL RecordOpenDevice(int32_t device, int32_t option) {
    Record("OpenDevice" + Numbers({device, option}));
    return 0;
}

int32_t TV_MIDI_CALL RecordAddListFromMemory(const void* bytes, int32_t byteCount, int32_t option, int32_t item) {
    char fingerprint[16];
    std::snprintf(fingerprint, sizeof fingerprint, "%08x", unsigned(Fingerprint(bytes, byteCount)));
    Record("AddListFromMemory" + Numbers({byteCount, option, item}) + " " + fingerprint);
    return 0;
}

int32_t TV_MIDI_CALL RecordDeleteListItem(int32_t item) {
    Record("DeleteListItem" + Numbers({item}));
    return 0;
}

int32_t TV_MIDI_CALL RecordPlay(int32_t option, int32_t item, int32_t startMs, int32_t fadeInMs, int32_t keyShift) {
    Record("Play" + Numbers({option, item, startMs, fadeInMs, keyShift}));
    return 0;
}

int32_t TV_MIDI_CALL RecordStop(int32_t fadeOutMs) {
    Record("Stop" + Numbers({fadeOutMs}));
    return 0;
}

int32_t TV_MIDI_CALL RecordPause() {
    Record("Pause");
    return 0;
}

int32_t TV_MIDI_CALL RecordRestart() {
    Record("Restart");
    return 0;
}

int32_t TV_MIDI_CALL RecordSetMasterTempo(float tempo) {
    char text[32];
    // Two decimals keep the line stable: 1.5 gives "SetMasterTempo 1.50".
    std::snprintf(text, sizeof text, "SetMasterTempo %.2f", double(tempo));
    Record(text);
    return 0;
}

int32_t TV_MIDI_CALL RecordSetMasterVolume(int32_t volume) {
    Record("SetMasterVolume" + Numbers({volume}));
    return 0;
}

// A null or too small buffer is left untouched, yet the call is logged and returns 0.
int32_t TV_MIDI_CALL RecordGetPlayerStatus(void* status, int32_t byteCount) {
    Record("GetPlayerStatus" + Numbers({byteCount}));
    PutField(status, byteCount, STATUS_POSITION_AT, REPORTED_POSITION_MS);
    return 0;
}

int32_t TV_MIDI_CALL RecordGetSmfInformation(void* information, int32_t byteCount, int32_t item) {
    Record("GetSmfInformation" + Numbers({byteCount, item}));
    PutField(information, byteCount, SMF_LENGTH_AT, REPORTED_LENGTH_MS);
    return 0;
}

int32_t TV_MIDI_CALL RecordClearList() {
    Record("ClearList");
    return 0;
}

void FillRecordingMidiEntries(Game_MidiEntries& entries) {
    // Filled by position, so the order must follow the members of Game_MidiEntries. Pause, Restart
    // and ClearList share one signature, so the compiler would not notice them swapped.
    entries = {RecordOpenDevice,      RecordAddListFromMemory, RecordDeleteListItem,  RecordPlay,
               RecordStop,            RecordPause,             RecordRestart,         RecordSetMasterTempo,
               RecordSetMasterVolume, RecordGetPlayerStatus,   RecordGetSmfInformation, RecordClearList};
}
