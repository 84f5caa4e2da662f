// The sound manager's record: construction, the end, sizing from the
// database, and the releases of cached sounds.
#include "message/sound/SoundManager.h"

#include <algorithm>

#include "TvSound.h"
#include "message/sound/SoundManagerParts.h"

using namespace Tovix;

Game_SoundManager SoundManager;
std::map<std::string, int32_t> SoundNameCache[2];

namespace {

// Beyond the BGM entries, kinds are kept for twenty more (the pool slots a
// test-play reload may add); 19 without a BGM type.
constexpr int32_t BGM_KIND_SPARE = 20;

void ClearNameCaches() {
    for (auto& cache : SoundNameCache) cache.clear();
}

// Removes every name-cache entry of the category that holds the handle.
void ForgetCachedNames(int32_t category, int32_t handle) {
    std::erase_if(SoundNameCache[NameCacheOf(category)], [handle](const auto& entry) { return entry.second == handle; });
}

bool IsQueued(const Game_SoundManager& manager, int32_t handle) {
    return std::find(manager.SeQueueHandles.begin(), manager.SeQueueHandles.end(), handle) !=
           manager.SeQueueHandles.end();
}

// Whether StopAllSounds(false) keeps the sound: it plays (or is no valid
// handle), or a sound effect is still queued.
bool KeptWhileBusy(const Game_SoundManager& manager, int32_t category, int32_t handle) {
    if (SoundHandle_IsPlaying(handle) != 0) return true;
    return category == SOUND_KIND_SE && IsQueued(manager, handle);
}

void ReleaseIdleEntries(Game_SoundManager& manager, int32_t category, bool all) {
    const int32_t count = SoundDataCount(category);
    std::map<int32_t, int32_t>& table = manager.EntryHandles[category];
    for (auto it = table.begin(); it != table.end() && it->first < count; ++it) {
        const int32_t handle = it->second;
        if (it->first < 0 || handle == 0) continue;
        if (!all && KeptWhileBusy(manager, category, handle)) continue;
        DeleteSound(manager, handle);
        it->second = 0;
        ForgetCachedNames(category, handle);
    }
}

void ForgetCurrentSounds(Game_SoundManager& manager) {
    manager.FadingBgmHandle = manager.BgmHandle = manager.FadingBgsHandle = manager.BgsHandle = 0;
    for (int32_t kind = 0; kind < 2; ++kind) manager.FadeFramesLeft[kind] = manager.FadeFramesTotal[kind] = -1;
    manager.BgmVolume = manager.BgsVolume = manager.BgmTempo = manager.BgsTempo = 100;
    manager.BgmIsMidi = false;
    manager.MidiListReady = false;
}

void ClearEffectQueue(Game_SoundManager& manager) {
    manager.SeQueueHandles.clear();
    manager.SeQueueDelays.clear();
    manager.SeQueueKeys.clear();
}

}  // namespace

void InitSoundManager(Game_SoundManager& manager) {
    manager = Game_SoundManager();
    ClearNameCaches();
}

void ResetSoundManager(Game_SoundManager& manager) {
    SoundHandle_DeleteAll();
    ClearNameCaches();
    manager = Game_SoundManager();
}

int32_t SizeSoundTables(Game_SoundManager& manager) {
    manager.BgmKind.assign(size_t(SoundDataCount(SOUND_KIND_BGM) + BGM_KIND_SPARE), 0);
    manager.VolumeScale = 2.5;
    return 1;
}

int32_t ResizeSoundTables(Game_SoundManager& manager) {
    SizeSoundTables(manager);
    StopAllSounds(manager, true);
    ForgetCurrentSounds(manager);
    ClearNameCaches();
    ClearEffectQueue(manager);
    manager.SeKeepHandles.clear();
    return 1;
}

bool StopAllSounds(Game_SoundManager& manager, bool all) {
    for (int32_t category = 0; category < SOUND_KIND_COUNT; ++category) ReleaseIdleEntries(manager, category, all);
    if (!all) return true;
    SoundHandle_DeleteAll();
    ClearNameCaches();
    // Every handle is gone: none of their numbers may carry its frequency or
    // loop points over to a new sound that gets the same number.
    manager.BaseFrequency.clear();
    manager.LoopStartSamples.clear();
    manager.LoopEndSamples.clear();
    return true;
}

void ReleaseCachedSound(Game_SoundManager& manager, int32_t category, int32_t handle) {
    if (handle == 0 || !IsSoundCategory(category)) return;
    if (category == SOUND_KIND_BGM && manager.BgmHandle == handle) return;
    if (category == SOUND_KIND_BGS && manager.BgsHandle == handle) return;
    const int32_t count = SoundDataCount(category);
    for (auto& [entry, held] : manager.EntryHandles[category]) {
        if (entry < 0 || entry >= count || held != handle) continue;
        held = 0;
        SoundHandle_Stop(handle, 0);
        DeleteSound(manager, handle);
        break;
    }
    // The name goes whether or not an entry of this category held the
    // sound: a BGM that is fading out (released here as a BGS, so that it
    // plays its fade to the end) is no longer what its name asks for, and
    // asked for again it is loaded afresh and starts from its beginning. Its
    // handle goes with its own entry when the fade ends.
    auto& cache = SoundNameCache[NameCacheOf(category)];
    const auto named = std::find_if(cache.begin(), cache.end(), [handle](const auto& e) { return e.second == handle; });
    if (named != cache.end()) cache.erase(named);
}

bool ReleaseSoundEntry(Game_SoundManager& manager, int32_t category, int32_t entry) {
    if (!IsSoundCategory(category) || entry < 0) return false;
    const int32_t handle = EntryHandle(manager, category, entry);
    if (handle == 0 || handle == manager.BgmHandle || handle == manager.BgsHandle) return false;
    SoundHandle_Stop(handle, 0);
    DeleteSound(manager, handle);
    manager.EntryHandles[category][entry] = 0;
    // Only an entry the database holds has a file name to forget (reading
    // past its end would report a missing entry).
    if (entry >= SoundPoolBase(category) && entry < SoundDataCount(category)) {
        auto& cache = SoundNameCache[NameCacheOf(category)];
        const auto named = cache.find(SoundFullPath(SoundFileName(category, entry)));
        if (named != cache.end()) {
            if (named->second != handle && named->second != 0) {
                SoundHandle_Stop(named->second, 0);
                DeleteSound(manager, named->second);
            }
            cache.erase(named);
        }
    }
    return true;
}

void StopBgmAndBgs(Game_SoundManager& manager) {
    for (int32_t kind : {SOUND_KIND_BGM, SOUND_KIND_BGS}) PlayOrStopSound(manager, kind, -1, 0, 0, -1);
}

void ReleaseSoundsOfLoadedSave(Game_SoundManager& manager, int32_t bgm, int32_t bgs) {
    ReleaseSoundEntry(manager, SOUND_KIND_BGM, bgm);
    ReleaseSoundEntry(manager, SOUND_KIND_BGS, bgs);
    ClearEffectQueue(manager);
}
