/*
 * Binds a MIDI player library at run time and forwards the game's music calls to it. Loading looks
 * up a list of names and writes the addresses that have a place into one shared table of function
 * pointers. The wrappers test their own pointer in that table at every call, so they may run
 * before a load or after a clear. The library's results are dropped, so callers do not learn of a
 * failed call.
 */
#include "message/sound/MidiLibrary.h"

#include <cstring>
#include <iterator>

#include "TvSharedLibrary.h"
#include "common/GameText.h"

Game_MidiEntries MidiEntries = {};

namespace {

constexpr int32_t LIST_OPTION = 1;
constexpr int32_t PLAY_OPTION = 1;
constexpr int32_t OPEN_OPTION = 0;
// The status record and its play position; the file record and its length.
constexpr int32_t STATUS_BYTES = 20;
constexpr size_t STATUS_POSITION_AT = 8;
constexpr int32_t SMF_INFORMATION_BYTES = 36;
constexpr size_t SMF_LENGTH_AT = 4;

bool MarkerMade = false;

// Every entry the library is known by, looked up when it loads; the game
// keeps the ones it calls (the others have no place).
struct MidiEntryName {
    const char* Name;
    void* Place;  // the entry's function pointer, or null
};

// Gives the address of the table member itself, not of the function it points to, so the name list
// stays right when the table is emptied and filled again.
template <typename Entry>
void* PlaceOf(Entry& entry) {
    static_assert(sizeof(Entry) == sizeof(void*), "an entry point is one address");
    return &entry;
}

const MidiEntryName ENTRY_NAMES[] = {
    {"GGS4OpenDevice", PlaceOf(MidiEntries.OpenDevice)},
    {"GGS4CloseDevice", nullptr},
    {"GGS4AddDlsW", nullptr},
    {"GGS4AddDlsA", nullptr},
    {"GGS4Play", PlaceOf(MidiEntries.Play)},
    {"GGS4Stop", PlaceOf(MidiEntries.Stop)},
    {"GGS4Pause", PlaceOf(MidiEntries.Pause)},
    {"GGS4Restart", PlaceOf(MidiEntries.Restart)},
    {"GGS4SetMasterTempo", PlaceOf(MidiEntries.SetMasterTempo)},
    {"GGS4SetMasterVolume", PlaceOf(MidiEntries.SetMasterVolume)},
    {"GGS4SetMasterPitch", nullptr},
    {"GGS4GetPlayerStatus", PlaceOf(MidiEntries.GetPlayerStatus)},
    {"GGS4AddListFromFileW", nullptr},
    {"GGS4AddListFromFileA", nullptr},
    {"GGS4AddListFromMemory", PlaceOf(MidiEntries.AddListFromMemory)},
    {"GGS4DeleteListItem", PlaceOf(MidiEntries.DeleteListItem)},
    {"GGS4ClearList", PlaceOf(MidiEntries.ClearList)},
    {"GGS4EnumList", nullptr},
    {"GGS4GetSmfInformation", PlaceOf(MidiEntries.GetSmfInformation)},
};

// Copied byte by byte because the record has no promised alignment. The caller keeps at + 4 within
// the record: 8 + 4 = 12 of the 20 status bytes, 4 + 4 = 8 of the 36 file bytes.
int32_t FieldAt(const uint8_t* record, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

}  // namespace

bool LoadMidiPlayerLibrary(const std::string& path) {
    void* module = Tovix::SharedLibrary_Load(Utf8ToWide(path.c_str()));
    // Returning before the clear leaves the table as it was when the load fails.
    if (module == nullptr) return false;
    ClearMidiEntries();
    for (const MidiEntryName& entry : ENTRY_NAMES) {
        void* found = Tovix::SharedLibrary_FindEntry(module, entry.Name);
        // A null result is copied too and switches that wrapper off. The copy moves the raw
        // address into a function pointer whose type the list does not know.
        if (entry.Place != nullptr) std::memcpy(entry.Place, &found, sizeof found);
    }
    return true;
}

void ClearMidiEntries() { MidiEntries = {}; }

void EnsureMidiMarker() { MarkerMade = true; }
bool MidiMarkerMade() { return MarkerMade; }

void MidiOpenDevice(int32_t device) {
    if (MidiEntries.OpenDevice) MidiEntries.OpenDevice(device, OPEN_OPTION);
}

void MidiAddListFromMemory(const void* bytes, int32_t byteCount, int32_t item) {
    if (MidiEntries.AddListFromMemory) MidiEntries.AddListFromMemory(bytes, byteCount, LIST_OPTION, item);
}

void MidiDeleteListItem(int32_t item) {
    if (MidiEntries.DeleteListItem) MidiEntries.DeleteListItem(item);
}

void MidiPlay(int32_t item, int32_t startMs, int32_t keyShift) {
    if (MidiEntries.Play) MidiEntries.Play(PLAY_OPTION, item, startMs, 0, keyShift);
}

void MidiStop() {
    if (MidiEntries.Stop) MidiEntries.Stop(0);
}

void MidiPause() {
    if (MidiEntries.Pause) MidiEntries.Pause();
}

void MidiRestart() {
    if (MidiEntries.Restart) MidiEntries.Restart();
}

// Takes a factor, not a percent: 100 percent times TEMPO_FACTOR is about 1.0.
void MidiSetMasterTempo(float tempo) {
    if (MidiEntries.SetMasterTempo) MidiEntries.SetMasterTempo(tempo);
}

void MidiSetMasterVolume(int32_t volume) {
    if (MidiEntries.SetMasterVolume) MidiEntries.SetMasterVolume(volume);
}

void MidiClearList() {
    if (MidiEntries.ClearList) MidiEntries.ClearList();
}

int32_t MidiPlayPositionMs() {
    // Zeroed first, so a call that fills in nothing gives position 0.
    uint8_t status[STATUS_BYTES] = {};
    if (!MidiEntries.GetPlayerStatus) return 0;
    MidiEntries.GetPlayerStatus(status, STATUS_BYTES);
    return FieldAt(status, STATUS_POSITION_AT);
}

int32_t MidiLengthMs(int32_t item) {
    uint8_t information[SMF_INFORMATION_BYTES] = {};
    if (!MidiEntries.GetSmfInformation) return 0;
    MidiEntries.GetSmfInformation(information, SMF_INFORMATION_BYTES, item);
    return FieldAt(information, SMF_LENGTH_AT);
}
