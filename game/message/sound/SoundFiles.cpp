// Sound files of the game data: loads by file name into the name cache (or,
// for a MIDI BGM, into the MIDI library's list), the loop tags of a BGM
// file, and the MIDI list of the database's BGM entries.
#include <algorithm>
#include <climits>
#include <cstring>

#include "TvSound.h"
#include "data/DataHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "message/sound/SoundManagerParts.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"

using namespace Tovix;

namespace {

constexpr int32_t BGM_KIND_MISSING = -1;
// Loop tags are looked for in the file's first bytes only.
constexpr size_t LOOP_TAG_SEARCH_BYTES = 1000;
constexpr std::string_view LOOP_START_TAG = "LOOPSTART=";
constexpr std::string_view LOOP_LENGTH_TAG = "LOOPLENGTH=";
constexpr size_t MIDI_NAME_MIN_BYTES = 5;
constexpr size_t MIDI_EXTENSION_BYTES = 4;

bool TagAt(const uint8_t* image, size_t bytes, size_t at, std::string_view tag) {
    return bytes - at >= tag.size() && std::memcmp(image + at, tag.data(), tag.size()) == 0;
}

// The digits right after the tag (no sign, no blanks), as far as the image
// goes; a number too large for the sample count stays at its largest.
int64_t DigitsAfter(const uint8_t* image, size_t bytes, size_t at) {
    int64_t value = 0;
    for (; at < bytes && image[at] >= '0' && image[at] <= '9'; ++at) {
        value = std::min<int64_t>(value * 10 + (image[at] - '0'), INT32_MAX);
    }
    return value;
}

void ReportImageName(const std::string& path) {
    ShowSoundError(LookupMessageText(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                   FillMessage(LookupMessageText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"),
                               {NameForMessage(path)}),
                   DataHooks.EventLocation());
}

void ReportMissingSoundFile(const std::string& path) {
    if (path.empty()) return;
    ShowSoundError(LookupMessageText(u"音声ファイル読み込みエラー"),
                   FillMessage(LookupMessageText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), {NameForMessage(path)}), "");
}

void ReportMissingMidiEntry(int32_t entry, const std::string& name) {
    ShowSoundError(LookupMessageText(u"MIDI読み込みエラー"),
                   FillMessage(LookupMessageText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"),
                               {MessageNumber(SoundType(SOUND_KIND_BGM)), MessageNumber(entry), NameForMessage(name)}),
                   "");
}

int32_t MidiByteCount(const std::vector<uint8_t>& bytes) {
    return int32_t(std::min<size_t>(bytes.size(), size_t(INT32_MAX)));
}

}  // namespace

std::string SoundFullPath(const std::string& name) { return GameFolder + name; }

bool IsMidiSoundName(const std::string& path) {
    if (path.size() < MIDI_NAME_MIN_BYTES) return false;
    for (const size_t back : {MIDI_EXTENSION_BYTES + 1, MIDI_EXTENSION_BYTES}) {
        const std::string_view tail = std::string_view(path).substr(path.size() - back, MIDI_EXTENSION_BYTES);
        if (tail == ".mid" || tail == ".MID") return true;
    }
    return false;
}

bool IsImageSoundName(const std::string& path) {
    for (const char* extension : {".png", ".PNG", ".jpg", ".JPG"}) {
        if (path.find(extension) != std::string::npos) return true;
    }
    return false;
}

void LoadSoundFile(Game_SoundManager& manager, int32_t category, int32_t entry, const std::string& name) {
    if (!IsSoundCategory(category)) return;
    const std::string path = SoundFullPath(name);
    const bool midi = category == SOUND_KIND_BGM && IsMidiSoundName(path);
    if (category == SOUND_KIND_BGM) SetBgmKind(manager, entry, midi ? BGM_KIND_MIDI : BGM_KIND_SAMPLED);
    // MIDI files are not cached: every load hands the file to the library.
    if (!midi && SoundNameCache[NameCacheOf(category)].count(path) != 0) return;
    if (IsImageSoundName(path)) ReportImageName(path);
    std::vector<uint8_t> bytes;
    if (!ReadSoundFile(path, &bytes)) return ReportMissingSoundFile(path);
    SetSoundLoadSettings(category);
    if (midi) return MidiAddListFromMemory(bytes.data(), MidiByteCount(bytes), entry + 1);
    if (category == SOUND_KIND_BGM) MidiDeleteListItem(entry + 1);
    const int32_t handle = SoundHandle_LoadFromMemory(bytes.data(), bytes.size(), PLAY_BUFFERS, -1);
    if (handle == -1) return;
    SoundNameCache[NameCacheOf(category)][path] = handle;
    manager.BaseFrequency[handle] = SoundHandle_GetFrequency(handle);
    if (category == SOUND_KIND_BGM) ReadLoopTags(manager, handle, bytes.data(), bytes.size());
}

void ReadLoopTags(Game_SoundManager& manager, int32_t handle, const uint8_t* image, size_t bytes) {
    int64_t start = 0, length = 0;
    const size_t searched = std::min(bytes, LOOP_TAG_SEARCH_BYTES);
    for (size_t at = 0; at < searched; ++at) {
        if (image[at] != 'L') continue;
        if (TagAt(image, bytes, at, LOOP_START_TAG)) start = DigitsAfter(image, bytes, at + LOOP_START_TAG.size());
        else if (TagAt(image, bytes, at, LOOP_LENGTH_TAG)) length = DigitsAfter(image, bytes, at + LOOP_LENGTH_TAG.size());
    }
    manager.LoopStartSamples.erase(handle);
    manager.LoopEndSamples.erase(handle);
    if (start != 0) manager.LoopStartSamples[handle] = int32_t(start);
    if (length != 0) manager.LoopEndSamples[handle] = int32_t(std::min<int64_t>(start + length, INT32_MAX));
}

void PreloadMidiEntry(Game_SoundManager& manager) {
    if (manager.BgmKind.empty()) SizeSoundTables(manager);
    // Only entries the database holds are read: the pool base was set when
    // the game started, and the database may hold fewer entries now.
    const int32_t below = std::min(SoundPoolBase(SOUND_KIND_BGM), SoundDataCount(SOUND_KIND_BGM));
    for (int32_t entry = 0; entry < below; ++entry) {
        const std::string name = SoundFileName(SOUND_KIND_BGM, entry);
        if (!IsMidiSoundName(SoundFullPath(name))) continue;
        std::vector<uint8_t> bytes;
        // Without the MIDI library the file is only looked for.
        if (!ReadSoundFile(SoundFullPath(name), MidiAvailable ? &bytes : nullptr)) {
            ReportMissingMidiEntry(entry, name);
            SetBgmKind(manager, entry, BGM_KIND_MISSING);
            continue;
        }
        if (MidiAvailable) MidiAddListFromMemory(bytes.data(), MidiByteCount(bytes), entry + 1);
        SetBgmKind(manager, entry, BGM_KIND_MIDI);
    }
    manager.MidiListReady = true;
}
