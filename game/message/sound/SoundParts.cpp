// The sound manager's shared pieces: entry fields, state fields, bounds and
// the file reading.
#include <algorithm>
#include <climits>
#include <cmath>

#include "TvFile.h"
#include "TvHandle.h"
#include "TvSound.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "message/sound/SoundManagerParts.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameIni.h"

using namespace Tovix;

namespace {

// SEandBGM: 1 sound effects only, 2 BGM and BGS only, 3 all.
constexpr int32_t SOUND_SETTING_EFFECTS = 1;
constexpr int32_t SOUND_SETTING_MUSIC = 2;
constexpr int32_t SOUND_SETTING_ALL = 3;
constexpr int32_t VOLUME_255_MAX = 255;
// A file name in a message keeps at most this many bytes.
constexpr size_t MESSAGE_NAME_BYTES = 200;
constexpr const char* CUT_MARK = "...";
// The master volumes of the system state: BGM (and movie pictures), then
// BGS and sound effects.
constexpr int32_t MASTER_BGM = 0;
constexpr int32_t MASTER_BGS_AND_SE = 1;
constexpr int32_t LOAD_DATA_DECODED = 0;
constexpr int32_t LOAD_DATA_COMPRESSED = 2;

// Saturates instead of wrapping: a result of 3000000000 becomes INT32_MAX.
int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t SoundField(int32_t category, int32_t entry, int32_t field) {
    return GetDatabaseInt(SystemDatabase, SoundType(category), entry, field);
}

std::string SoundFileName(int32_t category, int32_t entry) {
    return GetDatabaseString(SystemDatabase, SoundType(category), entry, SOUND_FIELD_FILE);
}

int32_t SoundDataCount(int32_t category) { return GetDatabaseDataCount(SystemDatabase, SoundType(category)); }

int32_t SoundPoolBase(int32_t category) { return RuntimeState.SoundPoolBase[category]; }

int32_t BgmMasterVolume() { return SystemState.Volumes[MASTER_BGM]; }
int32_t BgsMasterVolume() { return SystemState.Volumes[MASTER_BGS_AND_SE]; }
int32_t SeMasterVolume() { return SystemState.Volumes[MASTER_BGS_AND_SE]; }

// Returns a reference, so callers both read and assign the volume through it. Each kind other than
// BGS shares element 0, so callers check the kind first.
int32_t& CurrentSoundVolume(int32_t kind) { return RuntimeState.CurrentSoundVolumes[kind == SOUND_KIND_BGS ? 1 : 0]; }

bool SoundCategoryEnabled(int32_t category) {
    if (SEandBGM == SOUND_SETTING_ALL) return true;
    // With one half switched off, effects need the value 1, and BGM and BGS both need the value 2.
    return category == SOUND_KIND_SE ? SEandBGM == SOUND_SETTING_EFFECTS : SEandBGM == SOUND_SETTING_MUSIC;
}

int32_t EntryHandle(const Game_SoundManager& manager, int32_t category, int32_t entry) {
    if (!IsSoundCategory(category)) return 0;
    // Looked up with find, because operator[] would add an entry for each number asked about. The
    // answer 0 covers both an absent entry and one whose sound was dropped.
    const auto found = manager.EntryHandles[category].find(entry);
    return found != manager.EntryHandles[category].end() ? found->second : 0;
}

int32_t BaseFrequencyOf(const Game_SoundManager& manager, int32_t handle) {
    const auto found = manager.BaseFrequency.find(handle);
    return found != manager.BaseFrequency.end() ? found->second : 0;
}

// Entries beyond the table (a pool slot of a grown type, or a number past
// the data) count as sampled.
int32_t BgmKindAt(const Game_SoundManager& manager, int32_t entry) {
    return entry >= 0 && size_t(entry) < manager.BgmKind.size() ? manager.BgmKind[size_t(entry)] : 0;
}

void SetBgmKind(Game_SoundManager& manager, int32_t entry, int32_t kind) {
    if (entry < 0) return;
    // New entries between the old end and this one are filled with 0, the same kind BgmKindAt
    // reports for numbers past the table.
    if (size_t(entry) >= manager.BgmKind.size()) manager.BgmKind.resize(size_t(entry) + 1, 0);
    manager.BgmKind[size_t(entry)] = kind;
}

void ForgetSound(Game_SoundManager& manager, int32_t handle) {
    manager.BaseFrequency.erase(handle);
    manager.LoopStartSamples.erase(handle);
    manager.LoopEndSamples.erase(handle);
}

// Removes the handle and what is stored under it, but not the references to it in EntryHandles or
// SoundNameCache. The caller clears those, as DropCachedFile does, or a later lookup would return
// a deleted handle.
void DeleteSound(Game_SoundManager& manager, int32_t handle) {
    if (handle == 0) return;
    Handle_Delete(handle);
    ForgetSound(manager, handle);
}

// One is added in 64 bits, so INT32_MAX cannot overflow. A fade of 0 gives 1 and 30 gives 31,
// while -1 and below give 0.
int32_t FadeCount(int32_t fade) { return int32_t(std::clamp<int64_t>(int64_t(fade) + 1, 0, INT32_MAX)); }

void SetFadeCounts(Game_SoundManager& manager, int32_t kind, int32_t fade) {
    manager.FadeFramesLeft[kind] = manager.FadeFramesTotal[kind] = FadeCount(fade);
}

// The product is taken in 64 bits and the division drops the fraction: 33 at 50 percent gives 16.
// Small nonzero volumes can therefore become 0, which some callers raise to 1.
int32_t PercentOf(int64_t a, int64_t b) { return Clamp32(a * b / 100); }

// A volume above 102 % of the 255 scale would wrap inside the library's
// channel volumes; below 0 is silence.
void SetSoundVolume255(double volume, int32_t handle) {
    // NaN is tested first because clamp would let it through, and converting it to int is
    // undefined.
    const double bounded = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, double(VOLUME_255_MAX));
    SoundHandle_SetVolume255(int(bounded), handle);
}

// A tempo of 150 on a base of 44100 gives 66150. A tempo of 0 or below gives -1 for the frequency
// and reports 100 as the tempo in effect.
int32_t TempoFrequency(int32_t baseFrequency, int32_t tempo, int32_t* tempoInEffect) {
    if (tempo <= 0) {
        *tempoInEffect = 100;
        return -1;
    }
    *tempoInEffect = tempo;
    return PercentOf(baseFrequency, tempo);
}

// False means only that the file could not be opened. With a null buffer the call just tests for
// the file's presence.
bool ReadSoundFile(const std::string& path, std::vector<uint8_t>* bytes) {
    const HANDLE_ID file = File_OpenRead(path.c_str(), 0);
    if (file <= 0) return false;
    if (bytes == nullptr) {
        File_Close(file);
        return true;
    }
    const int64_t size = File_GetOpenSize(file, path.c_str());
    bytes->assign(size_t(std::clamp<int64_t>(size, 0, INT32_MAX)), 0);
    // A failed read returns a negative count, which the resize below turns into an empty buffer. A
    // short read keeps just the bytes received, and both cases still return true.
    const int64_t read = bytes->empty() ? 0 : File_Read(bytes->data(), int64_t(bytes->size()), file);
    bytes->resize(size_t(std::max<int64_t>(read, 0)));
    File_Close(file);
    return true;
}

// These settings belong to the library and not to a handle, so they have to be set before the load
// they are meant for.
void SetSoundLoadSettings(int32_t category) {
    const bool sampledEffect = category == SOUND_KIND_SE;
    SoundLoad_SetIgnoreLoopTags(sampledEffect ? 1 : 0);
    SoundLoad_SetDataType(sampledEffect ? LOAD_DATA_DECODED : LOAD_DATA_COMPRESSED);
}

std::string NameForMessage(const std::string& name) {
    if (name.size() <= MESSAGE_NAME_BYTES) return name;
    // The name is longer than 200 bytes here, so index 200 can be read. If a three-byte character
    // fills bytes 199 to 201, the cut moves back to 199 and the whole character is left out.
    size_t end = MESSAGE_NAME_BYTES;
    // Cut before a whole character: never between the bytes of one.
    while (end > 0 && (uint8_t(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end) + CUT_MARK;
}

void ShowSoundError(const std::string& heading, const std::string& message, const std::string& location) {
    ShowErrorWindow(heading.c_str(), message.c_str(), location.c_str());
}
