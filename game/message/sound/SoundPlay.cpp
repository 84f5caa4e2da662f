// Sounds of the system database: loading an entry, selecting, replacing and
// stopping the BGM and the BGS, and queueing sound effects. The fades these
// start and the queue's starts are carried out by UpdateSounds.
#include <algorithm>

#include "TvSound.h"
#include "data/DataHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "message/sound/MidiLibrary.h"
#include "message/sound/SoundManager.h"
#include "message/sound/SoundManagerParts.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/GameClock.h"
#include "common/GameFolders.h"
#include "common/GameGlobals.h"

using namespace Tovix;

namespace {

// An entry number of 65535 (an unset 16-bit number) stops, as -1 does.
constexpr int32_t STOP_ENTRY_16BIT = 65535;
constexpr int32_t KEY_SHIFT_LIMIT = 24;
constexpr int32_t MIDI_SWITCH_WAIT_MS = 1;

// The entry volume: 0 stands for 100.
int32_t EntryVolume(int32_t category, int32_t entry) {
    // Only a stored 0 is replaced; other values, negative ones included, pass through unchanged.
    const int32_t volume = SoundField(category, entry, SOUND_FIELD_VOLUME);
    return volume == 0 ? 100 : volume;
}

// The extension is looked for anywhere in the name, in these two spellings only.
bool NamesMidi(const std::string& name) {
    return name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos;
}

// The report when an entry's file cannot be played: its file name is empty,
// or the file is not there.
void ReportMissingFile(int32_t category, int32_t entry, const std::string& name) {
    // The two texts take different arguments: an empty name is reported by type and entry number
    // alone, a missing file also by its shortened name.
    const std::string message =
        name.empty()
            ? FillMessage(LookupMessageText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                          {MessageNumber(SoundType(category)), MessageNumber(entry)})
            : FillMessage(LookupMessageText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"),
                          {MessageNumber(SoundType(category)), MessageNumber(entry), NameForMessage(name)});
    ShowSoundError(LookupMessageText(u"音声ファイル読み込みエラー"), message, DataHooks.EventLocation());
}

// BGS and sound effects refuse a MIDI file.
bool RefusedAsMidi(int32_t category, const std::string& name) {
    // Judged by the name alone, not by the file's contents. BGM passes because its MIDI entries
    // are played through StartMidiBgm.
    if (category == SOUND_KIND_BGM || !NamesMidi(name)) return false;
    const char* refusal = category == SOUND_KIND_BGS
                              ? LookupMessageText(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています")
                              : LookupMessageText(u"音声ファイル読み込みエラー　SEにMIDIが設定されています");
    ShowSoundError(refusal, NameForMessage(name), DataHooks.EventLocation());
    return true;
}

// The last argument of SoundHandle_Play says whether to begin at the top, so it must be 0 after a
// seek or the position would be lost. With no position and fromStart false nothing is called, and
// a sound that already plays carries on undisturbed.
void StartLoopedSound(int32_t handle, int32_t position, bool fromStart) {
    if (position >= 1) {
        SoundHandle_SetPlayPositionMs(position, handle);
        SoundHandle_Play(handle, SOUND_PLAY_LOOP, 0);
    } else if (fromStart) {
        SoundHandle_Play(handle, SOUND_PLAY_LOOP, 1);
    }
}

// The three values are volume, tempo and loop, in that order. ChangePlayingSound later rewrites
// the first two by index.
void RecordBgm(const std::string& file, int32_t volume, int32_t tempo, int32_t loop) {
    SystemState.BgmFileName = file;
    SystemState.BgmValues[0] = volume;
    SystemState.BgmValues[1] = tempo;
    SystemState.BgmValues[2] = loop;
}

void RecordBgs(const std::string& file, int32_t volume, int32_t tempo, int32_t loop) {
    SystemState.BgsFileName = file;
    SystemState.BgsValues[0] = volume;
    SystemState.BgsValues[1] = tempo;
    SystemState.BgsValues[2] = loop;
}

// ---- BGM

// The same entry again: only a start position restarts it.
void RestartCurrentBgm(Game_SoundManager& m, int32_t entry, int32_t position) {
    // With position 0 the music plays on untouched and only the current volume setting below is
    // refreshed.
    if (position != 0) {
        if (m.BgmIsMidi) {
            // The restart plays without the entry's key shift.
            MidiStop();
            MidiPlay(m.MidiCurrentItem, position, 0);
        } else {
            // Stopped before the seek, then played with a last argument of 0 so that it resumes
            // from the new position.
            SoundHandle_Stop(m.BgmHandle, 0);
            SoundHandle_SetPlayPositionMs(position, m.BgmHandle);
            SoundHandle_Play(m.BgmHandle, SOUND_PLAY_LOOP, 0);
        }
    }
    CurrentSoundVolume(SOUND_KIND_BGM) = EntryVolume(SOUND_KIND_BGM, entry);
}

// PlayOrStopBgm has already moved the playing handle to FadingBgmHandle, so clearing BgmHandle
// here does not lose the sound that fades out. The old volume has to be saved as the fade-out
// volume before BgmVolume becomes 0.
void StopBgm(Game_SoundManager& m, int32_t fade) {
    Game_SystemState& state = SystemState;
    m.BgmFadeOutVolume = m.BgmVolume;
    m.BgmIsMidi = false;
    m.BgmVolume = 0;
    // Without a fade the sound is dropped at once. The entry's handle is set to 0 so that the next
    // play of an ordinary entry loads its file again instead of using a deleted handle.
    if (fade == 0) {
        auto& table = m.EntryHandles[SOUND_KIND_BGM];
        const auto held = table.find(state.CurrentBgmId);
        if (held != table.end()) {
            if (held->second != 0) m.BaseFrequency[held->second] = 0;
            held->second = 0;
        }
        // Pool entries lie at or above the pool base and take their handles from SoundNameCache.
        // Deleting such a handle here would leave the cache pointing at a sound that is gone.
        if (state.CurrentBgmId < SoundPoolBase(SOUND_KIND_BGM)) DeleteSound(m, m.FadingBgmHandle);
    }
    // Cleared only now, because the steps above still need the number of the entry that was
    // playing.
    state.CurrentBgmId = -1;
    m.BgmHandle = 0;
    SetFadeCounts(m, SOUND_KIND_BGM, fade);
    m.BgmFadeInVolume = 0;
    state.BgmFileName.clear();
}

void StartMidiBgm(Game_SoundManager& m, int32_t entry, int32_t fade, int32_t position) {
    if (!MidiAvailable) return;
    m.BgmIsMidi = true;
    m.BgmHandle = 0;
    m.BgmFadeOutVolume = m.BgmVolume;
    // Silenced before MidiPlay so that the first notes are not heard at the previous volume; the
    // fade-in starts from 0.
    MidiSetMasterVolume(MIDI_VOLUME_SILENT);
    const int32_t tempo = SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_TEMPO);
    m.BgmTempo = tempo == 0 ? 100 : tempo;
    MidiSetMasterTempo(float(m.BgmTempo) * TEMPO_FACTOR);
    const int32_t volume = EntryVolume(SOUND_KIND_BGM, entry);
    // An entry volume of 80 under a master volume of 50 gives a target of 40. The unscaled 80 is
    // kept in CurrentSoundVolume so that a new master volume can be applied to it later.
    m.BgmVolume = PercentOf(volume, BgmMasterVolume());
    CurrentSoundVolume(SOUND_KIND_BGM) = volume;
    m.BgmFadeInVolume = 0;
    SetFadeCounts(m, SOUND_KIND_BGM, fade);
    // For a MIDI entry the loop field holds a key shift, limited to 24 either way: a stored 30
    // plays as 24.
    const int32_t keyShift = std::clamp(SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_LOOP), -KEY_SHIFT_LIMIT,
                                        KEY_SHIFT_LIMIT);
    // MIDI items are numbered one above their entry, so entry 4 is item 5. The number is kept
    // because restarts and SoundLengthMs ask for the item again.
    m.MidiCurrentItem = entry + 1;
    MidiPlay(entry + 1, position, keyShift);
    // A target volume of 0 pauses the music right after it starts. The flag is written in both
    // cases, so a pause left over from an earlier BGM does not stick.
    RuntimeState.MidiPaused = m.BgmVolume == 0 ? 1 : 0;
    if (m.BgmVolume == 0) MidiPause();
    // The loop value is recorded as 0 because this entry's field was a key shift, not a loop
    // point.
    RecordBgm(SoundFileName(SOUND_KIND_BGM, entry), volume, m.BgmTempo, 0);
}

// The loop points of a BGM handle: the entry's loop field (ms) or the
// file's tags.
void SetBgmLoop(const Game_SoundManager& m, int32_t handle, int32_t loopField) {
    // A nonzero field overrides the file's tags altogether, the loop end included. The field
    // counts milliseconds, whereas the tag values below count samples, hence the different
    // setters.
    if (loopField != 0) {
        SoundHandle_SetLoopStartPointMs(loopField, handle);
        return;
    }
    // Without a start tag the loop goes back to 0, which also replaces a start point set earlier
    // on a handle that is used again. An end point is set only when the file names one.
    const auto start = m.LoopStartSamples.find(handle);
    if (start != m.LoopStartSamples.end() && start->second != 0) SoundHandle_SetLoopStartPoint(start->second, handle);
    else SoundHandle_SetLoopStartPointMs(0, handle);
    const auto end = m.LoopEndSamples.find(handle);
    if (end != m.LoopEndSamples.end() && end->second != 0) SoundHandle_SetLoopEndPoint(end->second, handle);
}

// The BGM entry's sound did not load: the settings are recorded and the BGM
// that plays moves to the entry's volume as stored.
void KeepBgmAfterFailedLoad(Game_SoundManager& m, int32_t entry, int32_t fade) {
    // BgmHandle, the tempo and the recorded file name stay those of the BGM that still plays. The
    // stored volume is used directly, without the master volume and without reading 0 as 100.
    SetFadeCounts(m, SOUND_KIND_BGM, fade);
    const int32_t stored = SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_VOLUME);
    m.BgmVolume = stored;
    SystemState.BgmValues[0] = stored;
    SystemState.BgmValues[1] = m.BgmTempo;
    SystemState.BgmValues[2] = SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_LOOP);
}

// Without a sound device nothing loads: that is no fault of the game's data
// and is not reported (a map's BGM would stop play with a window each time).
void ReportEmptyBgmSlot(Game_SoundManager& m, int32_t entry) {
    if (SoundSystem_HasOutput()) {
        ShowSoundError(LookupMessageText(u"サウンドデータを正常に読み込めませんでした"),
                       NameForMessage(SoundFileName(SOUND_KIND_BGM, entry)), "");
    }
    // PlayOrStopBgm has already selected the entry. Setting the selection back to -1 lets a
    // repeated request try again instead of being taken for the BGM that already plays.
    SystemState.CurrentBgmId = -1;
    m.BgmFadeOutVolume = m.BgmVolume;
    m.BgmVolume = 0;
    m.BgmHandle = 0;
    m.BgmFadeInVolume = 0;
    CurrentSoundVolume(SOUND_KIND_BGM) = 0;
    SystemState.BgmFileName.clear();
}

void StartSampledBgm(Game_SoundManager& m, int32_t entry, int32_t fade, int32_t position) {
    m.BgmIsMidi = false;
    if (m.FadingBgmHandle != 0) ReleaseCachedSound(m, SOUND_KIND_BGS, m.FadingBgmHandle);
    if (!LoadDatabaseSound(m, SOUND_KIND_BGM, entry)) return KeepBgmAfterFailedLoad(m, entry, fade);
    // A successful return from LoadDatabaseSound does not promise a handle: a pool entry returns
    // true without loading, and its handle is 0 if the file could not be used. Hence this second
    // check.
    const int32_t handle = EntryHandle(m, SOUND_KIND_BGM, entry);
    if (handle == 0) return ReportEmptyBgmSlot(m, entry);
    // The previous handle is already in FadingBgmHandle, so it can be replaced here. As in the
    // MIDI case, the old target volume is saved before the new one is calculated.
    m.BgmHandle = handle;
    m.BgmFadeOutVolume = m.BgmVolume;
    const int32_t volume = EntryVolume(SOUND_KIND_BGM, entry);
    m.BgmVolume = PercentOf(volume, BgmMasterVolume());
    CurrentSoundVolume(SOUND_KIND_BGM) = volume;
    m.BgmFadeInVolume = 0;
    SetFadeCounts(m, SOUND_KIND_BGM, fade);
    const int32_t loop = SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_LOOP);
    SetBgmLoop(m, handle, loop);
    // An unset tempo field of 0 makes this -1, and BgmTempo becomes 100.
    const int32_t frequency =
        TempoFrequency(BaseFrequencyOf(m, handle), SoundField(SOUND_KIND_BGM, entry, SOUND_FIELD_TEMPO), &m.BgmTempo);
    SoundHandle_SetFrequency(frequency, handle);
    // Two entries can share one handle, for example pool entries that name the same file. If the
    // previous BGM used this handle, it is neither muted nor restarted, so the music continues
    // without a gap.
    const bool newSound = m.FadingBgmHandle != handle;
    if (newSound) SoundHandle_SetVolume255(0, handle);
    StartLoopedSound(handle, position, newSound);
    RecordBgm(SoundFileName(SOUND_KIND_BGM, entry), volume, m.BgmTempo, loop);
}

void PlayOrStopBgm(Game_SoundManager& m, int32_t entry, int32_t fade, int32_t position) {
    Game_SystemState& state = SystemState;
    // Asking for the current entry never reaches the fade handling below. For -1 this means that
    // stopping twice does nothing the second time.
    if (entry == state.CurrentBgmId) {
        if (entry >= 0) RestartCurrentBgm(m, entry, position);
        return;
    }
    // A fade still running is cut, unless its sound is the one asked for.
    if (m.FadingBgmHandle != 0 && m.FadingBgmHandle != EntryHandle(m, SOUND_KIND_BGM, entry)) {
        // Muted before it is released, so the sound is not heard if the release leaves it playing.
        SoundHandle_SetVolume255(0, m.FadingBgmHandle);
        ReleaseCachedSound(m, SOUND_KIND_BGM, m.FadingBgmHandle);
    }
    // This concerns the BGM before the current one: a MIDI still fading out under a sampled BGM.
    // If the current BGM is MIDI too, it is left alone here, since stopping would cut the current
    // music.
    if (m.FadingBgmIsMidi && !m.BgmIsMidi) {
        MidiStop();
        ClockWait(MIDI_SWITCH_WAIT_MS);
    }
    // The current BGM becomes the fading one. This has to happen before the stop and start
    // functions, which overwrite BgmIsMidi and BgmHandle, and StartSampledBgm compares its new
    // handle with the value stored here.
    m.FadingBgmIsMidi = m.BgmIsMidi;
    m.FadingBgmHandle = m.BgmHandle;
    // The stop runs before CurrentBgmId changes, because StopBgm looks up the old entry through
    // it.
    if (entry == -1) return StopBgm(m, fade);
    state.CurrentBgmId = entry;
    if (entry < 0) return;
    // Numbers below -1 have already returned, having changed the selection without starting a
    // sound.
    const int32_t kind = BgmKindAt(m, entry);
    if (kind == BGM_KIND_MIDI) StartMidiBgm(m, entry, fade, position);
    else if (kind == BGM_KIND_SAMPLED) StartSampledBgm(m, entry, fade, position);
}

// ---- BGS

void StopBgs(Game_SoundManager& m, int32_t fade) {
    Game_SystemState& state = SystemState;
    // Saved before the target drops to 0, so the fade-out starts from the volume in effect.
    m.BgsFadeOutVolume = m.BgsVolume;
    m.BgsVolume = 0;
    // Same rule as for the BGM: an immediate stop forgets the entry's handle and deletes the
    // sound, except for pool entries, whose handles SoundNameCache still holds.
    if (fade == 0) {
        auto& table = m.EntryHandles[SOUND_KIND_BGS];
        const auto held = table.find(state.CurrentBgsId);
        if (held != table.end()) held->second = 0;
        // BgsHandle is needed for the deletion, so it is set to 0 only further down.
        if (state.CurrentBgsId < SoundPoolBase(SOUND_KIND_BGS)) DeleteSound(m, m.BgsHandle);
    }
    state.CurrentBgsId = -1;
    m.BgsHandle = 0;
    SetFadeCounts(m, SOUND_KIND_BGS, fade);
    m.BgsFadeInVolume = 0;
    state.BgsFileName.clear();
}

// No sound for the entry: the BGS fades out, silently.
void StopBgsWithoutSound(Game_SoundManager& m, int32_t fade) {
    // Reached when the entry has no handle or its number is below -1. The selection goes back to
    // -1, so the same request can be tried again.
    SystemState.CurrentBgsId = -1;
    m.BgsFadeOutVolume = m.BgsVolume;
    m.BgsVolume = 0;
    m.BgsHandle = 0;
    SetFadeCounts(m, SOUND_KIND_BGS, fade);
    m.BgsFadeInVolume = 0;
    // The current volume returns to the last recorded BGS setting, as no usable entry supplies a
    // new one.
    CurrentSoundVolume(SOUND_KIND_BGS) = SystemState.BgsValues[0];
    SystemState.BgsFileName.clear();
}

void StartBgs(Game_SoundManager& m, int32_t entry, int32_t handle, int32_t fade, int32_t position) {
    SystemState.CurrentBgsId = entry;
    m.BgsHandle = handle;
    m.BgsFadeOutVolume = m.BgsVolume;
    const int32_t volume = EntryVolume(SOUND_KIND_BGS, entry);
    // Kept at 1 or more: a volume of 1 under a master volume of 50 comes to 0 and is raised to 1.
    // The BGM has no such lower limit and may be 0.
    m.BgsVolume = std::max(1, PercentOf(volume, BgsMasterVolume()));
    m.BgsFadeInVolume = 0;
    SetFadeCounts(m, SOUND_KIND_BGS, fade);
    CurrentSoundVolume(SOUND_KIND_BGS) = volume;
    const int32_t loop = SoundField(SOUND_KIND_BGS, entry, SOUND_FIELD_LOOP);
    const auto start = m.LoopStartSamples.find(handle);
    // The entry's field in milliseconds comes first, then the file's tag in samples, then the
    // beginning of the sound.
    if (loop != 0) SoundHandle_SetLoopStartPointMs(loop, handle);
    else if (start != m.LoopStartSamples.end() && start->second != 0) SoundHandle_SetLoopStartPoint(start->second, handle);
    else SoundHandle_SetLoopStartPointMs(0, handle);
    const int32_t frequency =
        TempoFrequency(BaseFrequencyOf(m, handle), SoundField(SOUND_KIND_BGS, entry, SOUND_FIELD_TEMPO), &m.BgsTempo);
    SoundHandle_SetFrequency(frequency, handle);
    // Silent before it starts: it fades in from 0 at the next update.
    SoundHandle_SetVolume255(0, handle);
    // Always started, even on a handle that was playing before, whereas a BGM with the same handle
    // just continues.
    StartLoopedSound(handle, position, true);
    // The volume recorded is the field as stored, so an entry with 0 records 0 while
    // CurrentSoundVolume holds 100.
    RecordBgs(SoundFileName(SOUND_KIND_BGS, entry), SoundField(SOUND_KIND_BGS, entry, SOUND_FIELD_VOLUME), m.BgsTempo,
              loop);
}

void PlayOrStopBgs(Game_SoundManager& m, int32_t entry, int32_t fade, int32_t position) {
    // Asking for the BGS that already plays changes nothing, and a start position is ignored too.
    if (entry == SystemState.CurrentBgsId) return;
    if (m.FadingBgsHandle != 0) {
        // The result is 0 for an entry that has not been loaded yet. Only a stop, or an entry
        // known to use another sound, cuts the fade here.
        const int32_t asked = entry >= 0 ? EntryHandle(m, SOUND_KIND_BGS, entry) : 0;
        if (entry == -1 || (asked != 0 && asked != m.FadingBgsHandle)) {
            SoundHandle_SetVolume255(0, m.FadingBgsHandle);
            ReleaseCachedSound(m, SOUND_KIND_BGS, m.FadingBgsHandle);
        }
    }
    // Taken over before the stop and start functions replace BgsHandle, as they rely on the old
    // sound being kept here.
    m.FadingBgsHandle = m.BgsHandle;
    if (entry == -1) return StopBgs(m, fade);
    // CurrentBgsId is not changed when the load fails, so the BGS that plays stays selected and
    // the next request for this entry tries the file again. The fade then moves it to the entry's
    // volume as stored.
    if (entry >= 0 && !LoadDatabaseSound(m, SOUND_KIND_BGS, entry)) {
        SetFadeCounts(m, SOUND_KIND_BGS, fade);
        const int32_t stored = SoundField(SOUND_KIND_BGS, entry, SOUND_FIELD_VOLUME);
        m.BgsVolume = stored;
        SystemState.BgsValues[0] = stored;
        SystemState.BgsValues[1] = m.BgsTempo;
        SystemState.BgsValues[2] = SoundField(SOUND_KIND_BGS, entry, SOUND_FIELD_LOOP);
        return;
    }
    const int32_t handle = entry >= 0 ? EntryHandle(m, SOUND_KIND_BGS, entry) : 0;
    if (handle == 0) return StopBgsWithoutSound(m, fade);
    StartBgs(m, entry, handle, fade, position);
}

// ---- Sound effects

void QueueSoundEffect(Game_SoundManager& m, int32_t handle, int32_t delay, int32_t key) {
    // The three queues run in parallel: one order is the same index in each, so they must grow and
    // shrink together. A handle of -1 marks a stop order and 0 a play order without a sound.
    m.SeQueueHandles.push_back(handle);
    // A negative wait would never run out: such an order runs at once.
    m.SeQueueDelays.push_back(std::max(delay, 0));
    m.SeQueueKeys.push_back(key);
}

void PlayOrQueueSoundEffect(Game_SoundManager& m, int32_t entry, int32_t fade, int32_t key) {
    // With the effects' master volume at 0 nothing is loaded or queued.
    if (SeMasterVolume() <= 0) return;
    if (entry >= 0) LoadDatabaseSound(m, SOUND_KIND_SE, entry);
    if (entry == -1) {
        // For effects the fade argument is a delay. A stop without one acts at once, while a
        // delayed stop waits its turn in the queue as handle -1.
        if (fade == 0) StopSoundEffects(m, key);
        else QueueSoundEffect(m, -1, fade, key);
        return;
    }
    const int32_t own = EntryHandle(m, SOUND_KIND_SE, entry);
    int32_t handle = own;
    if (key != 0) {
        // A private copy that shares the loaded data; without one the order
        // stays a silent play order (never a stop order).
        handle = SoundHandle_Duplicate(own, 1);
        if (handle == -1) handle = 0;
    }
    QueueSoundEffect(m, handle, fade, key);
    // The order is already queued at this point; only the settings that need a real sound are
    // skipped.
    if (handle == 0) return;
    const int32_t field = SoundField(SOUND_KIND_SE, entry, SOUND_FIELD_VOLUME);
    // A stored 0 stands for 100, which is the master volume itself. Otherwise 40 under a master
    // volume of 50 gives 20, and a result that comes to 0 is raised to 1.
    const int32_t volume = field != 0 ? std::max(1, PercentOf(field, SeMasterVolume())) : SeMasterVolume();
    SetSoundVolume255(double(volume) * m.VolumeScale, handle);
    int32_t tempoInEffect = 0;
    // The base frequency is looked up under the entry's own handle, because a copy made above has
    // no record in BaseFrequency.
    SoundHandle_SetFrequency(
        TempoFrequency(BaseFrequencyOf(m, own), SoundField(SOUND_KIND_SE, entry, SOUND_FIELD_TEMPO), &tempoInEffect),
        handle);
}

}  // namespace

// True means that there was nothing to load or that the load worked, not that a handle exists:
// disabled categories and pool entries return true as well. Callers read EntryHandle afterwards
// and handle 0 themselves.
bool LoadDatabaseSound(Game_SoundManager& manager, int32_t category, int32_t entry) {
    if (entry == -1 || !IsSoundCategory(category)) return true;
    if (!SoundCategoryEnabled(category)) return true;
    if (category == SOUND_KIND_BGM && entry >= 0 && BgmKindAt(manager, entry) == BGM_KIND_MIDI) return false;
    // Pool entries get their handles from RunSoundOperation, so they are not loaded from the
    // database here.
    if (entry >= SoundPoolBase(category)) return true;
    SetSoundLoadSettings(category);
    // An entry that holds a handle is not read again, so its sound stays in use until the handle
    // is cleared from the table.
    if (EntryHandle(manager, category, entry) != 0) return true;
    const std::string name = SoundFileName(category, entry);
    std::vector<uint8_t> bytes;
    if (!ReadSoundFile(DataFolder + name, &bytes)) {
        ReportMissingFile(category, entry, name);
        return false;
    }
    // Checked after the read, so a MIDI name whose file is absent is reported as missing rather
    // than refused.
    if (RefusedAsMidi(category, name)) return false;
    const int32_t handle = SoundHandle_LoadFromMemory(bytes.data(), bytes.size(), PLAY_BUFFERS, -1);
    if (handle == -1) return false;
    manager.EntryHandles[category][entry] = handle;
    // Recorded before a tempo is applied. Tempo changes are worked out from this value, so setting
    // 150 twice still gives 1.5 times the original speed and not 2.25.
    manager.BaseFrequency[handle] = SoundHandle_GetFrequency(handle);
    // Effects are loaded with loop tags ignored, so theirs are not read. The tags come from the
    // file's bytes, which are still held here.
    if (category != SOUND_KIND_SE) ReadLoopTags(manager, handle, bytes.data(), bytes.size());
    return true;
}

void PlayOrStopSound(Game_SoundManager& manager, int32_t category, int32_t entry, int32_t fade, int32_t position,
                     int32_t key) {
    if (entry == STOP_ENTRY_16BIT) entry = -1;
    if (!SoundCategoryEnabled(category)) {
        // Not played, but the selection is kept (and saved with the game).
        if (category == SOUND_KIND_BGM && entry > -2) SystemState.CurrentBgmId = entry;
        // The limit of -2 lets a stop, -1, be recorded as well as real entries.
        if (category == SOUND_KIND_BGS && entry > -2) SystemState.CurrentBgsId = entry;
        // An unknown category counts as BGM or BGS in SoundCategoryEnabled, so it can get this
        // far; it goes on to the switch, whose default ignores it.
        if (IsSoundCategory(category)) return;
    }
    if (!manager.MidiListReady) PreloadMidiEntry(manager);
    switch (category) {
        case SOUND_KIND_BGM: return PlayOrStopBgm(manager, entry, fade, position);
        case SOUND_KIND_BGS: return PlayOrStopBgs(manager, entry, fade, position);
        case SOUND_KIND_SE: return PlayOrQueueSoundEffect(manager, entry, fade, key);
        default: return;
    }
}

void PlaySystemSoundEffect(Game_SoundManager& manager, int32_t entry) {
    // An empty file name is skipped quietly here; passed on, an ordinary entry would bring up the
    // missing-file report.
    if (entry < 0 || SoundFileName(SOUND_KIND_SE, entry).empty()) return;
    // The key of -1 is not 0, so each call plays its own copy of the sound, and the fade of 0
    // queues it without a delay.
    PlayOrStopSound(manager, SOUND_KIND_SE, entry, 0, 0, -1);
}
