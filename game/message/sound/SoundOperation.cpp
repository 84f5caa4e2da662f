// Sounds named by file: a request is loaded into one of ten rotating pool
// entries at the end of its category's database type and played by entry;
// a request for the BGM or BGS that already plays changes only its volume
// and tempo. Also the volume and tempo changes that scripts and the map
// make from outside.
#include <algorithm>
#include <climits>

#include "TvSound.h"
#include "data/DataHooks.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/DatabaseEntries.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "message/sound/SoundManagerParts.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

using namespace Tovix;

namespace {

constexpr std::string_view RESET_NAME = "INITIALIZE";
// The moves a script's volume write and a new master volume make.
constexpr int32_t VOLUME_WRITE_FADE_FRAMES = 3;

int32_t PoolSlotIndex(int32_t category) {
    const int32_t next = RuntimeState.SoundPoolNext[category];
    return ((next % SOUND_POOL_SLOTS) + SOUND_POOL_SLOTS) % SOUND_POOL_SLOTS;
}

// Fewer than ten entries of the type at start-up leave no pool: the
// request is refused rather than writing below entry 0.
void ReportNoPool(int32_t category) {
    ShowSoundError(LookupMessageText(u"音声ファイル読み込みエラー"),
                   FillMessage(LookupMessageText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ名指定で使う予約枠がありません（ｼｽﾃﾑDBﾀｲﾌﾟ%dのデータが10個未満です）"),
                               {MessageNumber(SoundType(category))}),
                   DataHooks.EventLocation());
}

void Reset(Game_SoundManager& m) {
    PlayOrStopSound(m, SOUND_KIND_BGM, -1, 0, 0, -1);
    PlayOrStopSound(m, SOUND_KIND_BGS, -1, 0, 0, -1);
    ResizeSoundTables(m);
}

int32_t& TargetVolume(Game_SoundManager& m, int32_t kind) { return kind == SOUND_KIND_BGS ? m.BgsVolume : m.BgmVolume; }
int32_t& FadeInVolume(Game_SoundManager& m, int32_t kind) {
    return kind == SOUND_KIND_BGS ? m.BgsFadeInVolume : m.BgmFadeInVolume;
}
int32_t& FadeOutVolume(Game_SoundManager& m, int32_t kind) {
    return kind == SOUND_KIND_BGS ? m.BgsFadeOutVolume : m.BgmFadeOutVolume;
}
int32_t MasterVolume(int32_t kind) { return kind == SOUND_KIND_BGS ? BgsMasterVolume() : BgmMasterVolume(); }

// The sound that plays changes to the request's volume over the fade.
void MoveToRequestedVolume(Game_SoundManager& m, int32_t kind, int32_t fade, int32_t volume) {
    m.FadeFramesLeft[kind] = m.FadeFramesTotal[kind] = std::max(FadeCount(fade), 1);
    FadeOutVolume(m, kind) = FadeInVolume(m, kind) = TargetVolume(m, kind);
    TargetVolume(m, kind) = PercentOf(volume, MasterVolume(kind));
}

// The tempo of the BGM or BGS that plays; returns the tempo in effect (a
// sampled sound refuses a tempo of 0 or below and keeps its own frequency,
// as its database entry would).
int32_t ApplyTempo(Game_SoundManager& m, int32_t kind, int32_t tempo) {
    int32_t inEffect = tempo;
    if (kind == SOUND_KIND_BGM && m.BgmIsMidi) {
        MidiSetMasterTempo(float(tempo) * TEMPO_FACTOR);
    } else {
        const int32_t handle = kind == SOUND_KIND_BGS ? m.BgsHandle : m.BgmHandle;
        SoundHandle_SetFrequency(TempoFrequency(BaseFrequencyOf(m, handle), tempo, &inEffect), handle);
    }
    (kind == SOUND_KIND_BGS ? m.BgsTempo : m.BgmTempo) = inEffect;
    return inEffect;
}

bool IsPlayingBgm(const Game_SoundManager& m, const Game_SoundRequest& request, int32_t handle) {
    if (m.BgmIsMidi) return request.File == SystemState.BgmFileName;
    return handle != 0 && handle == m.BgmHandle;
}

// The named BGM or BGS already plays: only its volume and tempo change (a
// MIDI BGM may restart at a position).
int32_t ChangePlayingSound(Game_SoundManager& m, int32_t kind, int32_t fade, int32_t startPosition,
                           const Game_SoundRequest& request) {
    MoveToRequestedVolume(m, kind, fade, request.Volume);
    const int32_t tempo = ApplyTempo(m, kind, request.Tempo);
    if (kind == SOUND_KIND_BGM && m.BgmIsMidi && startPosition != 0) {
        MidiStop();
        MidiPlay(m.MidiCurrentItem, startPosition, 0);
    }
    int32_t* settings = kind == SOUND_KIND_BGS ? SystemState.BgsValues : SystemState.BgmValues;
    settings[0] = request.Volume;
    settings[1] = tempo;
    return SOUND_OPERATION_DONE;
}

void WritePoolEntry(int32_t category, int32_t slot, const Game_SoundRequest& request) {
    const int32_t type = SoundType(category);
    SetDatabaseString(SystemDatabase, type, slot, SOUND_FIELD_FILE, request.File);
    SetDatabaseInt(SystemDatabase, type, slot, SOUND_FIELD_VOLUME, request.Volume);
    SetDatabaseInt(SystemDatabase, type, slot, SOUND_FIELD_TEMPO, request.Tempo);
    if (category != SOUND_KIND_SE) SetDatabaseInt(SystemDatabase, type, slot, SOUND_FIELD_LOOP, request.Loop);
}

// An effect still playing from the slot's previous sound plays to its end.
void KeepPlayingEffect(Game_SoundManager& m, int32_t slot) {
    const int32_t previous = EntryHandle(m, SOUND_KIND_SE, slot);
    if (previous == 0 || SoundHandle_IsPlaying(previous) != 1) return;
    auto& kept = m.SeKeepHandles;
    if (std::find(kept.begin(), kept.end(), previous) == kept.end()) kept.push_back(previous);
}

// Only the newest pool entry keeps its file name in the database.
int32_t RotatePool(int32_t category, int32_t slot) {
    const int32_t index = PoolSlotIndex(category);
    const int32_t previous = SoundPoolBase(category) + (index + SOUND_POOL_SLOTS - 1) % SOUND_POOL_SLOTS;
    SetDatabaseString(SystemDatabase, SoundType(category), previous, SOUND_FIELD_FILE, "");
    RuntimeState.SoundPoolNext[category] = (index + 1) % SOUND_POOL_SLOTS;
    return slot;
}

// A file loaded afresh (a start position asks for a new handle): its
// cached handles go.
void DropCachedFile(Game_SoundManager& m, const std::string& path) {
    for (auto& cache : SoundNameCache) {
        const auto found = cache.find(path);
        if (found == cache.end()) continue;
        DeleteSound(m, found->second);
        cache.erase(found);
    }
}

int32_t ReadNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    return int32_t(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool ParseSoundRequestText(const std::string& name, Game_SoundRequest* request) {
    std::string text = name;
    std::erase(text, '\r');
    const size_t first = text.find('\n');
    if (text.empty() || first == 0 || first == 1) return false;
    request->File = text.substr(0, first);
    if (first == std::string::npos) return true;
    const size_t second = text.find('\n', first + 1);
    request->Volume = ReadNumber(std::string_view(text).substr(first + 1, second - first - 1));
    if (second == std::string::npos) return true;
    const size_t third = text.find('\n', second + 1);
    // A blank tempo line means the ordinary tempo, not a frequency of 0.
    const int32_t tempo = ReadNumber(std::string_view(text).substr(second + 1, third - second - 1));
    request->Tempo = tempo == 0 ? 100 : tempo;
    if (third == std::string::npos) return true;
    request->Loop = ReadNumber(std::string_view(text).substr(third + 1));
    return true;
}

int32_t RunSoundOperation(Game_SoundManager& manager, int32_t category, int32_t fade, int32_t loop, int32_t volume,
                          int32_t tempo, int32_t startPosition, const std::string& name) {
    if (name == RESET_NAME) {
        Reset(manager);
        return SOUND_OPERATION_DONE;
    }
    if (!IsSoundCategory(category)) return SOUND_OPERATION_UNUSABLE;
    RuntimeState.SoundOperationVolume = volume;
    if (SoundPoolBase(category) < 0) {
        ReportNoPool(category);
        return SOUND_OPERATION_UNUSABLE;
    }
    const int32_t slot = SoundPoolBase(category) + PoolSlotIndex(category);
    if (SoundDataCount(category) <= slot) CheckDatabaseType(SystemDatabase, SoundType(category), slot + 1);
    Game_SoundRequest request;
    request.Volume = volume;
    request.Tempo = tempo;
    request.Loop = loop;
    if (!ParseSoundRequestText(name, &request)) return SOUND_OPERATION_UNUSABLE;
    RuntimeState.SoundOperationVolume = request.Volume;
    const std::string path = SoundFullPath(request.File);
    if (startPosition != 0) DropCachedFile(manager, path);
    LoadSoundFile(manager, category, slot, request.File);
    // A file that did not load stays cached as "no sound" until the caches
    // are emptied.
    const int32_t handle = SoundNameCache[NameCacheOf(category)].try_emplace(path, 0).first->second;
    if (category == SOUND_KIND_BGM && IsPlayingBgm(manager, request, handle)) {
        return ChangePlayingSound(manager, category, fade, startPosition, request);
    }
    if (category == SOUND_KIND_BGS && handle == manager.BgsHandle) {
        return ChangePlayingSound(manager, category, fade, startPosition, request);
    }
    if (category == SOUND_KIND_SE) KeepPlayingEffect(manager, slot);
    manager.EntryHandles[category][slot] = handle;
    WritePoolEntry(category, slot, request);
    return RotatePool(category, slot);
}

void SetSoundVolumeSetting(Game_SoundManager& manager, int32_t kind, int32_t percent) {
    if (kind != SOUND_KIND_BGM && kind != SOUND_KIND_BGS) return;
    if (manager.FadeFramesLeft[kind] == FADE_NONE) {
        manager.FadeFramesLeft[kind] = manager.FadeFramesTotal[kind] = VOLUME_WRITE_FADE_FRAMES;
    }
    FadeInVolume(manager, kind) = TargetVolume(manager, kind);
    TargetVolume(manager, kind) = PercentOf(percent, MasterVolume(kind));
    CurrentSoundVolume(kind) = percent;
}

void SetSoundTempo(Game_SoundManager& manager, int32_t kind, int32_t percent) {
    if (kind != SOUND_KIND_BGM && kind != SOUND_KIND_BGS) return;
    ApplyTempo(manager, kind, percent);
}

int32_t SoundTempo(const Game_SoundManager& manager, int32_t kind) {
    return kind == SOUND_KIND_BGS ? manager.BgsTempo : manager.BgmTempo;
}

void ApplyMasterVolume(Game_SoundManager& manager, int32_t kind, int32_t percent) {
    if (kind != SOUND_KIND_BGM && kind != SOUND_KIND_BGS) return;
    TargetVolume(manager, kind) = PercentOf(CurrentSoundVolume(kind), std::max(percent, 0));
    if (manager.FadeFramesLeft[kind] != FADE_NONE) return;
    manager.FadeFramesTotal[kind] = 1;
    manager.FadeFramesLeft[kind] = 0;
}

void ApplyMapSoundVolume(Game_SoundManager& manager, int32_t kind, bool fromOperation) {
    if (kind != SOUND_KIND_BGM && kind != SOUND_KIND_BGS) return;
    if (fromOperation) CurrentSoundVolume(kind) = RuntimeState.SoundOperationVolume;
    TargetVolume(manager, kind) = PercentOf(CurrentSoundVolume(kind), MasterVolume(kind));
    manager.FadeFramesTotal[kind] = 1;
    manager.FadeFramesLeft[kind] = 0;
}

namespace {

// The sampled sound of the kind that plays, 0 for none (and for MIDI).
int32_t PlayingHandle(const Game_SoundManager& m, int32_t kind) {
    if (kind == SOUND_KIND_BGS) return SystemState.CurrentBgsId == -1 ? 0 : m.BgsHandle;
    return SystemState.CurrentBgmId == -1 || m.BgmIsMidi ? 0 : m.BgmHandle;
}

int32_t NonNegative(int64_t ms) { return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX)); }

bool MidiBgmPlays(const Game_SoundManager& m, int32_t kind) {
    return kind == SOUND_KIND_BGM && SystemState.CurrentBgmId != -1 && m.BgmIsMidi;
}

}  // namespace

int32_t SoundPlayPositionMs(const Game_SoundManager& manager, int32_t kind) {
    if (MidiBgmPlays(manager, kind)) return MidiPlayPositionMs();
    const int32_t handle = PlayingHandle(manager, kind);
    return handle != 0 ? NonNegative(SoundHandle_GetPlayTimeMs(handle)) : 0;
}

int32_t SoundLengthMs(const Game_SoundManager& manager, int32_t kind) {
    if (MidiBgmPlays(manager, kind)) return MidiLengthMs(manager.MidiCurrentItem);
    const int32_t handle = PlayingHandle(manager, kind);
    return handle != 0 ? NonNegative(SoundHandle_GetLengthMs(handle)) : 0;
}
