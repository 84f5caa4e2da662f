// The system state's part of a save file. The writer writes every item; the
// reader takes each item only from the format number that brought it in and
// leaves later items as constructed for older saves. A read that would pass
// the end stops the reader: what was read keeps its new value, the rest its
// constructed one.
#include <algorithm>

#include "TvWindow.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/SaveBuffer.h"
#include "lang/MessageLookup.h"
#include "message/TextControlCodes.h"
#include "picture/SaveFieldReader.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"

namespace {

// System-database types whose entry counts decide how sound ids are saved.
constexpr int32_t BGM_TYPE = 1;
constexpr int32_t BGS_TYPE = 2;
// The last ten entries of a sound type are the temporary by-name entries,
// which a load cannot find again.
constexpr int32_t TEMPORARY_SOUND_ENTRIES = 10;
constexpr int32_t SAVED_SOUND_TEMPORARY = -3;
// Formats that brought items in.
constexpr int16_t FORMAT_OLD_SCROLL_FIELD = 96;

int32_t SavedSoundId(int32_t id, int32_t type) {
    const int32_t entries = GetDatabaseDataCount(SystemDatabase, type);
    return id < entries - TEMPORARY_SOUND_ENTRIES ? id : SAVED_SOUND_TEMPORARY;
}

// The twelve values of a filter block: group A's then group B's.
struct FilterBlockFields {
    int32_t* Values[12];
};

FilterBlockFields EndBlock(Game_ScreenFilter& filter) {
    Game_ScreenFilterGroup& a = filter.GroupA;
    Game_ScreenFilterGroup& b = filter.GroupB;
    return {{&a.HsbEnd[0], &a.HsbEnd[1], &a.HsbEnd[2], &a.BlurEnd, &a.HsbTicksLeft, &a.BlurTicksLeft, &b.HsbEnd[0],
             &b.HsbEnd[1], &b.HsbEnd[2], &b.BlurEnd, &b.HsbTicksLeft, &b.BlurTicksLeft}};
}

FilterBlockFields StartBlock(Game_ScreenFilter& filter) {
    Game_ScreenFilterGroup& a = filter.GroupA;
    Game_ScreenFilterGroup& b = filter.GroupB;
    return {{&a.HsbStart[0], &a.HsbStart[1], &a.HsbStart[2], &a.BlurStart, &a.HsbTicks, &a.BlurTicks,
             &b.HsbStart[0], &b.HsbStart[1], &b.HsbStart[2], &b.BlurStart, &b.HsbTicks, &b.BlurTicks}};
}


// The saved settings that act outside the record: the cursor, the
// interface language and the filter screen (a filter change running when
// the game was saved goes on).
void ApplyLoadedSystemState(Game_SystemState& state) {
    Tovix::Window_SetCursorVisible(state.CursorVisible);
    if (state.LanguageOverride != LANGUAGE_OVERRIDE_NONE) InterfaceLanguage = std::clamp(state.LanguageOverride, 0, 1);
    if (state.ScreenFilter.Enabled != 0) EnsureFilterScreen(state);
}

void ReadBlock(Game_SaveFieldReader& read, const FilterBlockFields& block) {
    for (int32_t* field : block.Values) read.Int32(*field);
}

void WriteBlock(Game_SaveBuffer& save, const FilterBlockFields& block) {
    for (const int32_t* field : block.Values) save.WriteInt32(*field);
}

}  // namespace

bool WriteSystemStateToSave(Game_SaveBuffer& save, const Game_SystemState& state) {
    save.WriteBytes(state.ReservedBytes, 2);
    save.WriteInt32(state.PlayTime);
    save.WriteInt32(state.ReservedValue);
    save.WriteInt32(SavedSoundId(state.CurrentBgmId, BGM_TYPE));
    save.WriteInt32(SavedSoundId(state.CurrentBgsId, BGS_TYPE));
    save.WriteFloat32(state.DrawShare);
    save.WriteInt32(state.SkipMode);
    for (int32_t value : state.MessageValues) save.WriteInt32(value);
    for (const int16_t* tone : {state.ToneCurrent, state.ToneTarget, state.ToneStart}) {
        for (int32_t channel = 0; channel < 3; ++channel) save.WriteInt16(tone[channel]);
    }
    save.WriteInt16(state.ToneFramesLeft);
    save.WriteInt16(state.ToneFrames);
    for (int16_t channel : state.FlashColor) save.WriteInt16(channel);
    save.WriteInt16(state.FlashFramesLeft);
    save.WriteInt16(state.FlashFrames);
    save.WriteInt32(state.FontSize);
    for (int32_t value : state.Panorama) save.WriteInt32(value);
    for (int32_t value : state.Fog) save.WriteInt32(value);
    save.WriteByte(state.LockOverride);
    save.WriteInt16(state.PlayerShadow);
    for (int32_t value : state.InputTiming) save.WriteInt32(value);
    for (int16_t value : state.MessageWindowValues) save.WriteInt16(value);
    for (int16_t value : state.TextInputPosition) save.WriteInt16(value);
    for (int32_t value : state.TextDisplayValues) save.WriteInt32(value);
    save.WriteByte(state.ChoiceFlag);
    save.WriteInt32(state.ScrollLock);
    save.WriteInt32(state.MessageValue);
    save.WriteInt32(state.WindowModeValue);
    save.WriteInt32(state.TransitionImageNumber);
    save.WriteInt32(state.TransitionOptionValue);
    save.WriteByte(state.TransitionFlag);
    save.WriteTextList(state.SavedPartyNames);
    save.WriteInt32List(state.PartyShadowNumbers);
    save.WriteInt32(state.ChoiceValue);
    save.WriteInt32(state.PanoramaFollowDivisor);
    save.WriteInt32(state.FogFollowDivisor);
    for (int32_t value : state.KeyInputValues) save.WriteInt32(value);
    for (int32_t key = 0; key < 3; ++key) {
        save.WriteInt32(state.KeyCodes[key]);
        save.WriteInt32(state.PadBits[key]);
    }
    save.WriteInt16(state.FollowerSpacing);
    for (const std::string& text : state.SystemStrings) save.WriteShortText(text);
    save.WriteInt32(state.FrameValue);
    for (int32_t value : state.Volumes) save.WriteInt32(value);
    save.WriteShortText(state.BgmFileName);
    for (int32_t value : state.BgmValues) save.WriteInt32(value);
    save.WriteShortText(state.BgsFileName);
    for (int32_t value : state.BgsValues) save.WriteInt32(value);
    save.WriteShortText(state.PanoramaFile);
    save.WriteShortText(state.FogFile);
    save.WriteByte(state.CursorVisible);
    save.WriteByte(state.FollowFlag);
    for (const std::string& text : state.ReservedTexts) save.WriteShortText(text);
    save.WriteInt32(state.CharacterValue);
    save.WriteInt32(state.TextInputFontType);
    save.WriteInt32(state.ExtraRouteStep);
    save.WriteInt32(state.LineSpacing);
    save.WriteInt32(state.TileMode);
    save.WriteInt32(state.PictureShowValue);
    save.WriteInt32(state.TextValue);
    save.WriteInt32(state.LayerMode);
    save.WriteInt32(state.MapSaveValue);
    for (int32_t value : state.MoveScales) save.WriteInt32(value);
    for (int32_t value : state.ScrollOffset) save.WriteInt32(value);
    save.WriteBytes(state.InputFlags, 2);
    save.WriteInt32(state.DrawOrderMode);
    save.WriteInt32(state.ScreenFilter.Enabled);
    save.WriteInt32(state.ScreenFilter.GroupA.HsbMode);
    save.WriteInt32(state.ScreenFilter.GroupB.HsbMode);
    Game_ScreenFilter filter = state.ScreenFilter;
    WriteBlock(save, EndBlock(filter));
    WriteBlock(save, StartBlock(filter));
    save.WriteInt32(state.MapEffectFlag);
    for (int32_t value : state.ChoiceOffsets) save.WriteInt32(value);
    save.WriteInt32(state.LanguageOverride);
    save.WriteLongText(state.SaveNote);
    save.WriteTextList(state.FontNames);
    return true;
}

bool ReadSystemStateFromSave(Game_SaveBuffer& save, Game_SystemState& state, bool liveLoad) {
    Game_SaveFieldReader read(save);
    read.Byte(state.ReservedBytes[0]);
    read.Byte(state.ReservedBytes[1]);
    read.Int32(state.PlayTime);
    read.Int32(state.ReservedValue);
    read.Int32(state.CurrentBgmId);
    read.Int32(state.CurrentBgsId);
    // The draw share and the skip mode stay as the running program has them.
    read.Skip(4 + 4);
    read.Int32s(state.MessageValues);
    read.Int16s(state.ToneCurrent);
    read.Int16s(state.ToneTarget);
    read.Int16s(state.ToneStart);
    read.Int16(state.ToneFramesLeft);
    read.Int16(state.ToneFrames);
    read.Int16s(state.FlashColor);
    read.Int16(state.FlashFramesLeft);
    read.Int16(state.FlashFrames);
    read.Int32(state.FontSize);
    read.Int32s(state.Panorama);
    read.Int32s(state.Fog);
    read.Byte(state.LockOverride);
    read.Int16(state.PlayerShadow);
    read.Int32s(state.InputTiming);
    read.Int16s(state.MessageWindowValues);
    read.Int16s(state.TextInputPosition);
    read.Int32s(state.TextDisplayValues);
    read.Byte(state.ChoiceFlag);
    if (save.FormatNumber <= FORMAT_OLD_SCROLL_FIELD) read.Skip(4);
    read.Int32(state.ScrollLock);
    if (read.From(98)) {
        read.Int32(state.MessageValue);
        read.Int32(state.WindowModeValue);
    }
    if (read.From(100)) {
        read.Int32(state.TransitionImageNumber);
        read.Int32(state.TransitionOptionValue);
        read.Byte(state.TransitionFlag);
        read.TextList(state.SavedPartyNames);
        read.IntList(state.PartyShadowNumbers);
        read.Int32(state.ChoiceValue);
        read.Int32(state.PanoramaFollowDivisor);
        read.Int32(state.FogFollowDivisor);
        read.Int32s(state.KeyInputValues);
    }
    if (read.From(101)) {
        for (int32_t key = 0; key < 3; ++key) {
            read.Int32(state.KeyCodes[key]);
            read.Int32(state.PadBits[key]);
        }
    }
    if (read.From(102)) read.Int16(state.FollowerSpacing);
    if (read.From(103)) {
        for (std::string& text : state.SystemStrings) read.ShortText(text);
    }
    if (read.From(104)) read.Int32(state.FrameValue);
    if (read.From(106)) read.Int32s(state.Volumes);
    if (read.From(108)) {
        read.ShortText(state.BgmFileName);
        read.Int32s(state.BgmValues);
        read.ShortText(state.BgsFileName);
        read.Int32s(state.BgsValues);
    }
    if (read.From(109)) {
        read.ShortText(state.PanoramaFile, true);
        read.ShortText(state.FogFile, true);
        read.Byte(state.CursorVisible);
    }
    if (read.From(110)) read.Byte(state.FollowFlag);
    if (read.From(119)) {
        for (std::string& text : state.ReservedTexts) read.ShortText(text, true);
    }
    if (read.From(121)) read.Int32(state.CharacterValue);
    if (read.From(122)) read.Int32(state.TextInputFontType);
    if (read.From(124)) read.Int32(state.ExtraRouteStep);
    if (read.From(126)) read.Int32(state.LineSpacing);
    if (read.From(128)) read.Int32(state.TileMode);
    if (read.From(129)) {
        read.Int32(state.PictureShowValue);
        read.Int32(state.TextValue);
    }
    if (read.From(130)) read.Int32(state.LayerMode);
    if (read.From(131)) read.Int32(state.MapSaveValue);
    if (read.From(132)) {
        read.Int32s(state.MoveScales);
        read.Int32s(state.ScrollOffset);
    }
    if (read.From(134)) read.Byte(state.InputFlags[0]);
    if (read.From(136)) read.Byte(state.InputFlags[1]);
    if (read.From(137)) {
        read.Int32(state.DrawOrderMode);
        read.Int32(state.ScreenFilter.Enabled);
        read.Int32(state.ScreenFilter.GroupA.HsbMode);
        read.Int32(state.ScreenFilter.GroupB.HsbMode);
        ReadBlock(read, EndBlock(state.ScreenFilter));
        ReadBlock(read, StartBlock(state.ScreenFilter));
    }
    if (read.From(138)) {
        read.Int32(state.MapEffectFlag);
        read.Int32s(state.ChoiceOffsets);
        read.Int32(state.LanguageOverride);
        read.LongText(state.SaveNote);
        read.TextList(state.FontNames);
    }
    if (read.Failed()) return false;
    // Only a whole part read into the live game reaches the game: a snapshot
    // owns no graphics, and a damaged save changes nothing outside it.
    if (liveLoad) ApplyLoadedSystemState(state);
    return true;
}
