// Beep buffers (three looping 16-bit mono tone buffers with their own
// refill), music handles (handle type "Music") and the sound capture (a
// WAVE file of what the output played).
#include <cstdint>
#include <cstring>

#include "TvBase.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSound.h"
#include "TvSoundMidi.h"

namespace Tovix {

// Keeps three feature groups, each on a global state of its own. A beep buffer loops while
// BeepBuffer_Step, called over and over with the current time, refills it ahead of the play cursor
// and carries out delayed volume and stop requests. Music handles are driven through the
// platform's MIDI table, unless the current music is an ordinary sound handle, in which case the
// calls go to that sound. A capture runs from Start through AddFrames to Finish, which writes the
// real header once the length is known.
BEEP_STATE BeepState;
MUSIC_STATE MusicState;
SOUND_CAPTURE_STATE SoundCaptureState;

namespace {

constexpr uint32_t BEEP_REFILL_BYTES = 11024;
// 5512 mono frames, about 125 ms at 44100 Hz. Step uses the same figure as its low-water mark, so
// one refill adds as much as the margin it guards.
constexpr uint32_t BEEP_REFILL_FRAMES = BEEP_REFILL_BYTES / 2;
constexpr uint32_t BEEP_SETTLE_MS = 16;
// RIFF and WAVE tags (12), the fmt chunk with its 18-byte body (26) and the data chunk's head (8)
// make 46.
constexpr int CAPTURE_HEADER_BYTES = 46;
constexpr uint32_t CAPTURE_BLOCK_ALIGN = 4;

// The average byte rate has to stay rate times block size: 44100 * 2 = 88200.
SOUND_WAVE_FORMAT BeepFormat() { return {SOUND_FORMAT_TAG_PCM, 1, 44100, 88200, 2, 16, 0}; }

// Leaves the sound buffer alone and frees nothing: the owner of a wave table has to free it before
// this drops the pointer.
void ClearBeepFields(BEEP_BUFFER* beep) {
    beep->WritePosition = 0;
    beep->TablePosition = 0;
    beep->TableLength = 0;
    beep->Table = nullptr;
    beep->RestoreVolume = 0;
    beep->RestoreTime = 0;
    beep->StopRequest = 0;
    beep->StopTime = 0;
}

// A request made at `since` is due once 16 ms have gone by (or the clock wrapped).
bool RequestDue(uint32_t since, uint32_t now) {
    // The unsigned difference survives a clock wrap: since 0xFFFFFFF8 and now 8 give 16, which is
    // due. A `now` earlier than `since` comes out negative and counts as due, so a request cannot
    // hang.
    const int32_t elapsed = int32_t(now - since);
    return elapsed >= int32_t(BEEP_SETTLE_MS) || elapsed < 0;
}

// Moves both positions along as it writes, so a second call for the wrapped part carries on the
// wave without a break. The buffer and the wave table wrap separately, since their lengths need
// not divide evenly.
void WriteFrames(BEEP_BUFFER* beep, int16_t* part, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        // An empty wave table is silence.
        part[i] = beep->TableLength > 0 && beep->Table != nullptr ? beep->Table[beep->TablePosition] : 0;
        beep->WritePosition = beep->WritePosition + 1 >= BEEP_BUFFER_FRAMES ? 0 : beep->WritePosition + 1;
        if (beep->TableLength > 0) {
            beep->TablePosition = beep->TablePosition + 1 >= beep->TableLength ? 0 : beep->TablePosition + 1;
        }
    }
}

// Byte by byte, low byte first as WAVE requires, whatever the machine's own byte order or the
// alignment of the target.
void Put16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

}  // namespace

int BeepBuffer_CreateAll() {
    const SOUND_WAVE_FORMAT format = BeepFormat();
    for (BEEP_BUFFER& beep : BeepState.Buffers) {
        ClearBeepFields(&beep);
        // A buffer that already exists counts as a failure, so a second call needs
        // BeepBuffer_ReleaseAll first. After a failure the buffers made so far stay valid, and
        // ReleaseAll clears them up.
        if (beep.Buffer.Valid ||
            SoundBuffer_Create(&beep.Buffer, BEEP_BUFFER_FRAMES * 2, &format, nullptr, 1, 0, 0) != 0) {
            Log_AddTextUTF16(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
            return -1;
        }
    }
    return 0;
}

int BeepBuffer_ReleaseAll() {
    for (BEEP_BUFFER& beep : BeepState.Buffers) {
        if (beep.Buffer.Valid) SoundBuffer_Release(&beep.Buffer);
        // The wave table belongs to the beep buffer and is freed here, after the sound buffer has
        // gone and before the pointer is cleared.
        if (beep.Table != nullptr) Memory_Free(beep.Table);
        ClearBeepFields(&beep);
    }
    BeepState.Sounding = 0;
    BeepState.Index = 0;
    return 0;
}

int BeepBuffer_Refill(int index) {
    if (index < 0 || index >= BEEP_BUFFER_COUNT) return -1;
    BEEP_BUFFER* beep = &BeepState.Buffers[index];
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    // Positions count 16-bit frames and locks count bytes, hence the doubling. A region running
    // past the end comes back as two parts, the second from the buffer's start.
    if (SoundBuffer_LockRegion(&beep->Buffer, beep->WritePosition * 2, BEEP_REFILL_BYTES, &part1, &bytes1, &part2,
                               &bytes2) != 0) {
        Log_AddTextUTF16(u"BEEP音用のサウンドバッファのロックに失敗しました\n");
        return -1;
    }
    WriteFrames(beep, static_cast<int16_t*>(part1), bytes1 / 2);
    if (part2 != nullptr) WriteFrames(beep, static_cast<int16_t*>(part2), bytes2 / 2);
    SoundBuffer_UnlockRegion(&beep->Buffer, part1, bytes1, part2, bytes2);
    return 0;
}

// The index is not checked here, so callers pass 0 to BEEP_BUFFER_COUNT - 1.
void BeepBuffer_Step(int index, uint32_t now) {
    BEEP_BUFFER* beep = &BeepState.Buffers[index];
    if (beep->Buffer.Valid && SoundBuffer_QueryPlaying(&beep->Buffer) == 1) {
        uint32_t cursor = 0;
        SoundBuffer_ReadCursor(&beep->Buffer, &cursor, nullptr);
        const uint32_t frame = cursor / 2;
        // Frames written but not yet played, measured round the loop. With the write position at
        // 100 and the cursor at 5000, the data left is 100 - 5000 plus the buffer's length.
        const uint32_t ahead = beep->WritePosition >= frame ? beep->WritePosition - frame
                                                            : beep->WritePosition - frame + BEEP_BUFFER_FRAMES;
        if (ahead <= BEEP_REFILL_FRAMES) BeepBuffer_Refill(index);
    }
    // Volume 0 is full level in hundredths of dB. This runs whether or not the buffer is playing.
    if (beep->RestoreVolume && RequestDue(beep->RestoreTime, now)) {
        if (beep->Buffer.Valid) SoundBuffer_ChangeChannelVolume(&beep->Buffer, 0, 0);
        beep->RestoreVolume = 0;
    }
    if (beep->StopRequest && RequestDue(beep->StopTime, now)) {
        SoundBuffer_Halt(&beep->Buffer, 0);
        beep->StopRequest = 0;
    }
}

// ---- Music handles ----------------------------------------------------------

int MusicHandle_InitEntry(HANDLE_HEADER* record) {
    // The cast relies on MUSIC_HANDLE beginning with its HANDLE_HEADER.
    reinterpret_cast<MUSIC_HANDLE*>(record)->Volume = 255;
    return 0;
}

namespace {

const MIDI_OUTPUT_TABLE* MidiOutput() { return SoundPlatform_GetMidiOutput(); }

// Stops a music handle's MIDI output; -1 when the platform refused.
int StopMusicRecord(MUSIC_HANDLE* music) {
    // LoopPlay is shared by the whole MIDI output, so stopping one handle ends looping in general.
    // If the platform refuses the stop, the handle's own flags stay set and it still reads as
    // playing.
    MidiMciState.LoopPlay = 0;
    const MIDI_OUTPUT_TABLE* midi = MidiOutput();
    if (midi != nullptr && midi->Stop(music) != 0) return -1;
    music->Playing = 0;
    music->PlayState = 0;
    return 0;
}

}  // namespace

int MusicHandle_Release(HANDLE_HEADER* record) {
    auto* music = reinterpret_cast<MUSIC_HANDLE*>(record);
    if (music->Playing) StopMusicRecord(music);
    const MIDI_OUTPUT_TABLE* midi = MidiOutput();
    // A refusal returns before the MIDI data is freed, so the handle keeps its data and can be
    // released again.
    if (midi != nullptr && midi->Release(music) != 0) return -1;
    music->Playing = 0;
    music->PlayState = 0;
    if (music->MidiData != nullptr) {
        Base_MemFill(music->MidiData, 0, music->MidiBytes);
        Memory_Free(music->MidiData);
    }
    music->MidiData = nullptr;
    music->MidiBytes = 0;
    return 0;
}

namespace {

// Turns a handle into its record; null for a negative handle, one of another type or a table not
// set up yet. The callers here turn that null into -1.
MUSIC_HANDLE* MusicRecord(HANDLE_ID handle) {
    if (!HandleTables[HANDLE_TYPE_MUSIC].Initialised || handle < 0 || Handle_GetType(handle) != HANDLE_TYPE_MUSIC) {
        return nullptr;
    }
    return reinterpret_cast<MUSIC_HANDLE*>(Handle_GetInfo(handle));
}

}  // namespace

int MusicHandle_IsPlaying(HANDLE_ID handle) {
    if (!SoundSystem_HasOutput()) return -1;
    MUSIC_HANDLE* music = MusicRecord(handle);
    if (music == nullptr) return -1;
    // Music played as a sound has its state in the sound handle, so that handle gives the answer.
    // Without it the MIDI table is asked, and the record's flag serves when there is no table.
    if (MusicState.CurrentIsSound && MusicState.Current != HANDLE_NONE) return SoundHandle_IsPlaying(MusicState.Current);
    const MIDI_OUTPUT_TABLE* midi = MidiOutput();
    if (midi != nullptr) return midi->IsPlaying(music);
    return music->Playing ? 1 : 0;
}

int MidiMusic_Stop(HANDLE_ID handle) {
    MUSIC_HANDLE* music = MusicRecord(handle);
    if (music == nullptr) return -1;
    // The sound made for the current music is deleted along with the stop and the state cleared,
    // so the stale handle is not used again. The MIDI route below keeps its handle.
    if (MusicState.CurrentIsSound && MusicState.Current != HANDLE_NONE) {
        SoundHandle_Stop(MusicState.Current, 0);
        Handle_Delete(MusicState.Current);
        MusicState.Current = HANDLE_NONE;
        MusicState.CurrentIsSound = 0;
        return 0;
    }
    return StopMusicRecord(music);
}

int MidiMusic_StopCurrent() {
    if (MusicState.Current == HANDLE_NONE) return 0;
    if (MusicState.CurrentIsSound) {
        // Stopped directly, because MidiMusic_Stop looks up a music record and would turn a sound
        // handle away.
        SoundHandle_Stop(MusicState.Current, 0);
    } else {
        MidiMusic_Stop(MusicState.Current);
    }
    Handle_Delete(MusicState.Current);
    MusicState.Current = HANDLE_NONE;
    MusicState.CurrentIsSound = 0;
    return 0;
}

int MidiMusic_UpdateAll() {
    HANDLE_TYPE_TABLE& table = HandleTables[HANDLE_TYPE_MUSIC];
    if (!SoundSystem_HasOutput() || !table.Initialised) return -1;
    const MIDI_OUTPUT_TABLE* midi = MidiOutput();
    if (midi == nullptr || table.Count == 0) return 0;
    for (int index = table.LowestIndex; index <= table.HighestIndex; ++index) {
        auto* music = reinterpret_cast<MUSIC_HANDLE*>(table.Slots[index]);
        if (music == nullptr || !music->Playing) continue;
        // The first failing update ends the pass; handles in later slots wait for the next call.
        if (midi->Update(music) != 0) return -1;
    }
    return 0;
}

// ---- Sound capture ------------------------------------------------------------

int SoundCapture_Start(const char16_t* path) {
    if (SoundCaptureState.Capturing) return -1;
    void* file = File_OpenWrite(path);
    if (file == nullptr) return -1;
    // Zeros hold the header's place so that samples start at byte 46. State is set after this
    // write succeeds, so a failed start closes the file and leaves no capture running.
    uint8_t header[CAPTURE_HEADER_BYTES] = {};
    size_t written = 0;
    if (File_Write(file, header, sizeof header, &written) != 0 || written != sizeof header) {
        File_CloseWrite(file);
        return -1;
    }
    SoundCaptureState.File = file;
    SoundCaptureState.Frames = 0;
    SoundCaptureState.Capturing = 1;
    return 0;
}

int SoundCapture_AddFrames(const void* frames, uint32_t count) {
    if (!SoundCaptureState.Capturing) return -1;
    size_t written = 0;
    File_Write(SoundCaptureState.File, frames, size_t(count) * CAPTURE_BLOCK_ALIGN, &written);
    // Counts what the file took, not what was asked for, because Finish derives the header's
    // lengths from it: 400 bytes written add 100 frames.
    SoundCaptureState.Frames += uint32_t(written / CAPTURE_BLOCK_ALIGN);
    return 0;
}

int SoundCapture_Finish() {
    if (!SoundCaptureState.Capturing) return -1;
    const uint32_t dataBytes = CAPTURE_BLOCK_ALIGN * SoundCaptureState.Frames;
    uint8_t header[CAPTURE_HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    // The RIFF length leaves out its own first 8 bytes: 46 - 8 = 38 plus the data. One second,
    // 44100 frames, is 176400 data bytes and a RIFF length of 176438.
    Put32(header + 4, dataBytes + 38);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    Put32(header + 16, 18);
    Put16(header + 20, SOUND_FORMAT_TAG_PCM);
    Put16(header + 22, 2);
    // The format is fixed at 44100 Hz, 16-bit stereo, so the frames given to AddFrames must
    // already be in that form.
    Put32(header + 24, 44100);
    Put32(header + 28, 176400);
    Put16(header + 32, CAPTURE_BLOCK_ALIGN);
    Put16(header + 34, 16);
    Put16(header + 36, 0);
    std::memcpy(header + 38, "data", 4);
    Put32(header + 42, dataBytes);
    size_t written = 0;
    // Back to the start to replace the zeros; the samples after byte 46 stay untouched.
    File_SeekWrite(SoundCaptureState.File, 0, 0);
    File_Write(SoundCaptureState.File, header, sizeof header, &written);
    File_CloseWrite(SoundCaptureState.File);
    SoundCaptureState.File = nullptr;
    SoundCaptureState.Capturing = 0;
    return 0;
}

}  // namespace Tovix
