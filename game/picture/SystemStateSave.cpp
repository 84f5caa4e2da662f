// The system state's part of a save file: one table of the saved fields in
// file order, walked by the generic writer and reader. The reader takes each
// field only from the format that brought it in and leaves later ones as
// constructed for older saves; a read that would pass the end stops it.
#include <algorithm>

#include "TvWindow.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/SaveFields.h"
#include "lang/MessageLookup.h"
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

// Without the sound type at all (a tool writing a save, no game data)
// there are no temporary entries either: the id is stored as it is.
int32_t SavedSoundId(int32_t id, int32_t type) {
    if (size_t(type) >= SystemDatabase.tables.size()) return id;
    const int32_t entries = GetDatabaseDataCount(SystemDatabase, type);
    return id < entries - TEMPORARY_SOUND_ENTRIES ? id : SAVED_SOUND_TEMPORARY;
}

// The saved settings that act outside the record: the cursor, the
// interface language and the filter screen (a filter change running when
// the game was saved goes on). Only a whole part read into the live game
// reaches the game: a snapshot owns no graphics, and a damaged save changes
// nothing outside it.
void ApplyLoadedSystemState(Game_SystemState& state, bool live) {
    if (!live) return;
    Tovix::Window_SetCursorVisible(state.CursorVisible);
    if (state.LanguageOverride != LANGUAGE_OVERRIDE_NONE) InterfaceLanguage = std::clamp(state.LanguageOverride, 0, 1);
    if (state.ScreenFilter.Enabled != 0) EnsureFilterScreen(state);
}

// A sound id is stored converted; a read takes it as stored.
template <int32_t Game_SystemState::*Id>
bool ReadSoundId(Game_SaveBuffer& save, Game_SystemState& state, bool) {
    ReadSaveValues(save, Game_SaveEncoding::Int32, 1, 0, &(state.*Id));
    return !save.Overrun;
}

template <int32_t Game_SystemState::*Id, int32_t Type>
void WriteSoundId(Game_SaveBuffer& save, const Game_SystemState& state) {
    save.WriteInt32(SavedSoundId(state.*Id, Type));
}

void DescribeBgmId(Game_SaveTextIo& io, Game_SystemState& state) { DescribeSaveNumber(io, "CurrentBgmId", state.CurrentBgmId); }
void DescribeBgsId(Game_SaveTextIo& io, Game_SystemState& state) { DescribeSaveNumber(io, "CurrentBgsId", state.CurrentBgsId); }

using S = Game_SystemState;
using F = Game_ScreenFilter;
using G = Game_ScreenFilterGroup;

constexpr uint8_t UPGRADE = SAVE_FIELD_UPGRADE_CODES;

constexpr Game_SaveField<S> SYSTEM_STATE_FIELDS[] = {
    SaveField<&S::ReservedBytes>("ReservedBytes"),
    SaveField<&S::PlayTime>("PlayTime"),
    SaveField<&S::ReservedValue>("ReservedValue"),
    SaveCustom<S>("CurrentBgmId", ReadSoundId<&S::CurrentBgmId>, WriteSoundId<&S::CurrentBgmId, BGM_TYPE>,
                  DescribeBgmId),
    SaveCustom<S>("CurrentBgsId", ReadSoundId<&S::CurrentBgsId>, WriteSoundId<&S::CurrentBgsId, BGS_TYPE>,
                  DescribeBgsId),
    // The draw share and the skip mode stay as the running program has them.
    SaveField<&S::DrawShare>("DrawShare", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveField<&S::SkipMode>("SkipMode", SAVE_FORMAT_FIRST, SAVE_FIELD_NOT_READ),
    SaveField<&S::MessageValues>("MessageValues"),
    SaveField<&S::ToneCurrent>("ToneCurrent"),
    SaveField<&S::ToneTarget>("ToneTarget"),
    SaveField<&S::ToneStart>("ToneStart"),
    SaveField<&S::ToneFramesLeft>("ToneFramesLeft"),
    SaveField<&S::ToneFrames>("ToneFrames"),
    SaveField<&S::FlashColor>("FlashColor"),
    SaveField<&S::FlashFramesLeft>("FlashFramesLeft"),
    SaveField<&S::FlashFrames>("FlashFrames"),
    SaveField<&S::FontSize>("FontSize"),
    SaveField<&S::Panorama>("Panorama"),
    SaveField<&S::Fog>("Fog"),
    SaveField<&S::LockOverride>("LockOverride"),
    SaveField<&S::PlayerShadow>("PlayerShadow"),
    SaveField<&S::InputTiming>("InputTiming"),
    SaveField<&S::MessageWindowValues>("MessageWindowValues"),
    SaveField<&S::TextInputPosition>("TextInputPosition"),
    SaveField<&S::TextDisplayValues>("TextDisplayValues"),
    SaveField<&S::ChoiceFlag>("ChoiceFlag"),
    SaveGap<S>("OldScrollField", 4, 96),
    SaveField<&S::ScrollLock>("ScrollLock"),
    SaveField<&S::MessageValue>("MessageValue", 98),
    SaveField<&S::WindowModeValue>("WindowModeValue", 98),
    SaveField<&S::TransitionImageNumber>("TransitionImageNumber", 100),
    SaveField<&S::TransitionOptionValue>("TransitionOptionValue", 100),
    SaveField<&S::TransitionFlag>("TransitionFlag", 100),
    SaveField<&S::SavedPartyNames>("SavedPartyNames", 100),
    SaveField<&S::PartyShadowNumbers>("PartyShadowNumbers", 100),
    SaveField<&S::ChoiceValue>("ChoiceValue", 100),
    SaveField<&S::PanoramaFollowDivisor>("PanoramaFollowDivisor", 100),
    SaveField<&S::FogFollowDivisor>("FogFollowDivisor", 100),
    SaveField<&S::KeyInputValues>("KeyInputValues", 100),
    SaveElement<0, &S::KeyCodes>("KeyCodes[0]", 101),
    SaveElement<0, &S::PadBits>("PadBits[0]", 101),
    SaveElement<1, &S::KeyCodes>("KeyCodes[1]", 101),
    SaveElement<1, &S::PadBits>("PadBits[1]", 101),
    SaveElement<2, &S::KeyCodes>("KeyCodes[2]", 101),
    SaveElement<2, &S::PadBits>("PadBits[2]", 101),
    SaveField<&S::FollowerSpacing>("FollowerSpacing", 102),
    SaveShortText<&S::SystemStrings>("SystemStrings", 103),
    SaveField<&S::FrameValue>("FrameValue", 104),
    SaveField<&S::Volumes>("Volumes", 106),
    SaveShortText<&S::BgmFileName>("BgmFileName", 108),
    SaveField<&S::BgmValues>("BgmValues", 108),
    SaveShortText<&S::BgsFileName>("BgsFileName", 108),
    SaveField<&S::BgsValues>("BgsValues", 108),
    SaveShortText<&S::PanoramaFile>("PanoramaFile", 109, UPGRADE),
    SaveShortText<&S::FogFile>("FogFile", 109, UPGRADE),
    SaveField<&S::CursorVisible>("CursorVisible", 109),
    SaveField<&S::FollowFlag>("FollowFlag", 110),
    SaveShortText<&S::ReservedTexts>("ReservedTexts", 119, UPGRADE),
    SaveField<&S::CharacterValue>("CharacterValue", 121),
    SaveField<&S::TextInputFontType>("TextInputFontType", 122),
    SaveField<&S::ExtraRouteStep>("ExtraRouteStep", 124),
    SaveField<&S::LineSpacing>("LineSpacing", 126),
    SaveField<&S::TileMode>("TileMode", 128),
    SaveField<&S::PictureShowValue>("PictureShowValue", 129),
    SaveField<&S::TextValue>("TextValue", 129),
    SaveField<&S::LayerMode>("LayerMode", 130),
    SaveField<&S::MapSaveValue>("MapSaveValue", 131),
    SaveField<&S::MoveScales>("MoveScales", 132),
    SaveField<&S::ScrollOffset>("ScrollOffset", 132),
    SaveElement<0, &S::InputFlags>("InputFlags[0]", 134),
    SaveElement<1, &S::InputFlags>("InputFlags[1]", 136),
    SaveField<&S::DrawOrderMode>("DrawOrderMode", 137),
    SaveField<&S::ScreenFilter, &F::Enabled>("ScreenFilter.Enabled", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::HsbMode>("ScreenFilter.GroupA.HsbMode", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::HsbMode>("ScreenFilter.GroupB.HsbMode", 137),
    // The end block: group A's values, then group B's.
    SaveField<&S::ScreenFilter, &F::GroupA, &G::HsbEnd>("ScreenFilter.GroupA.HsbEnd", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::BlurEnd>("ScreenFilter.GroupA.BlurEnd", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::HsbTicksLeft>("ScreenFilter.GroupA.HsbTicksLeft", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::BlurTicksLeft>("ScreenFilter.GroupA.BlurTicksLeft", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::HsbEnd>("ScreenFilter.GroupB.HsbEnd", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::BlurEnd>("ScreenFilter.GroupB.BlurEnd", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::HsbTicksLeft>("ScreenFilter.GroupB.HsbTicksLeft", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::BlurTicksLeft>("ScreenFilter.GroupB.BlurTicksLeft", 137),
    // The start block, in the same order.
    SaveField<&S::ScreenFilter, &F::GroupA, &G::HsbStart>("ScreenFilter.GroupA.HsbStart", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::BlurStart>("ScreenFilter.GroupA.BlurStart", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::HsbTicks>("ScreenFilter.GroupA.HsbTicks", 137),
    SaveField<&S::ScreenFilter, &F::GroupA, &G::BlurTicks>("ScreenFilter.GroupA.BlurTicks", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::HsbStart>("ScreenFilter.GroupB.HsbStart", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::BlurStart>("ScreenFilter.GroupB.BlurStart", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::HsbTicks>("ScreenFilter.GroupB.HsbTicks", 137),
    SaveField<&S::ScreenFilter, &F::GroupB, &G::BlurTicks>("ScreenFilter.GroupB.BlurTicks", 137),
    SaveField<&S::MapEffectFlag>("MapEffectFlag", 138),
    SaveField<&S::ChoiceOffsets>("ChoiceOffsets", 138),
    SaveField<&S::LanguageOverride>("LanguageOverride", 138),
    SaveLongText<&S::SaveNote>("SaveNote", 138),
    SaveField<&S::FontNames>("FontNames", 138),
    SaveStep<S>("ApplyLoaded", ApplyLoadedSystemState),
};

}  // namespace

const Game_SaveFieldTable<Game_SystemState> SystemStateSaveFields = SYSTEM_STATE_FIELDS;

bool WriteSystemStateToSave(Game_SaveBuffer& save, const Game_SystemState& state) {
    WriteSaveFields<Game_SystemState>(save, SystemStateSaveFields, state);
    return true;
}

bool ReadSystemStateFromSave(Game_SaveBuffer& save, Game_SystemState& state, bool liveLoad) {
    return ReadSaveFields<Game_SystemState>(save, SystemStateSaveFields, state, liveLoad);
}
