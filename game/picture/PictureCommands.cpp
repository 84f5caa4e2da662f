/*
 * Turns the arguments of the event command now running into calls on the picture list, the map
 * characters, the map view and the mask screen. For a picture command, Decode unpacks the option
 * word into one PictureCommand, and the chosen operation then reads its remaining arguments and
 * acts on an ID range. For an effect command, the option word splits into a category and a
 * sub-number, which lead to one function per category. Both handlers read through the runner, so
 * they work only while their own command is the running one, and both return COMMAND_DONE whether
 * or not they found anything to do.
 */
#include "picture/PictureCommands.h"

#include <algorithm>
#include <string>

#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/ActiveMap.h"
#include "map/Character.h"
#include "map/MapEvent.h"
#include "map/Player.h"
#include "lang/MessageLookup.h"
#include "picture/GraphicsCalls.h"
#include "picture/MaskScreen.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"

namespace {

constexpr int32_t PICTURE_CODE = 150;
constexpr int32_t EFFECT_CODE = 290;

enum : int32_t {
    OPERATION_SHOW = 0,
    OPERATION_MOVE = 1,
    OPERATION_ERASE = 2,
    OPERATION_DELAY_RESET = 3,
};
enum : int32_t {
    SHOW_FILE = 0,
    SHOW_FILE_FROM_VARIABLE = 1,
    SHOW_TEXT = 2,
    SHOW_WINDOW = 3,
    SHOW_WINDOW_FROM_VARIABLE = 4,
};
// These bits sit above the six 4-bit fields that Decode takes from bits 0 to 23, so flags and
// fields cannot overlap.
constexpr int32_t BIT_RANGE = 1 << 24, BIT_FOLLOW_SCROLL = 1 << 25, BIT_FOUR_CORNERS = 1 << 26;
constexpr int32_t BIT_TILE_WINDOW = 1 << 27;
// This has the same value as BIT_FOLLOW_SCROLL but is tested on the colour word in argument 13,
// not on the option word.
constexpr int32_t COLOR_FROM_VARIABLES = 1 << 25;
// The neutral word holds 100 in each channel: 100 * 65536 + 100 * 256 + 100 = 6579300.
constexpr int32_t NEUTRAL_COLOR_WORD = 6579300;
// A mode outside these values, such as 0, uses the one zoom argument for both axes.
constexpr int32_t ZOOM_Y_ONLY = 1, ZOOM_X_ONLY = 2, ZOOM_SEPARATE = 3, ZOOM_KEEP = 4;

// The picture command's arguments as its operations read them.
struct PictureCommand {
    // Each of these comes from a 4-bit field, so it can hold 0 to 15 and go past its named values;
    // the code that uses it has to cope with that.
    int32_t operation, kind, blend, anchor, zoomMode;
    bool flag, range, corners;
    int32_t flags;
    // Inclusive ends with from <= to, which Decode ensures by sorting them.
    int32_t from, to;
    int32_t colorWord, delay;
    int32_t zoomX, zoomY;
};

// Gives the resolved value of an argument, which may come from a variable. Packed words are read
// with CommandArgument instead, because resolving them could change their bits.
int32_t Argument(const Game_EventRunner& runner, size_t index) {
    return ResolveIntArgument(runner, CommandArgument(RunningCommand(runner), index));
}

// The count includes argument 0, so a check for count n makes index n - 1 readable: Has(command,
// 14) guards argument 13.
bool Has(const Game_EventCommand& command, size_t count) { return CommandArgumentCount(command) >= count; }

int32_t ColorWord(const Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    if (!Has(command, 14)) return NEUTRAL_COLOR_WORD;
    // The word is packed channels, read as stored: resolved, every colour
    // (neutral is 6579300) would read as an empty identifier range, 0, black.
    // Its bit 25 asks for the channels from variables instead.
    const int32_t raw = CommandArgument(command, 13);
    if (!(raw & COLOR_FROM_VARIABLES)) return raw;
    // The clamp keeps each channel within its own byte, so the shifted parts below cannot run into
    // each other.
    const auto channel = [&](size_t index) { return std::clamp(Argument(runner, index), 0, 200); };
    // Channels 100, 0 and 200 give 6553600 + 0 + 200 = 6553800.
    return channel(16) << 16 | channel(17) << 8 | channel(18);
}

// Fills every field before any operation runs. An option word of 0x1000011, for example, means
// operation 1 (move), kind 1 and a range, with blend, anchor and zoom mode all 0.
PictureCommand Decode(const Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 1);
    PictureCommand c{};
    c.operation = option & 0xF;
    c.kind = (option >> 4) & 0xF;
    c.blend = (option >> 8) & 0xF;
    c.anchor = (option >> 12) & 0xF;
    c.flag = ((option >> 16) & 0xF) == 1;
    c.zoomMode = (option >> 20) & 0xF;
    c.range = (option & BIT_RANGE) != 0;
    c.corners = (option & BIT_FOUR_CORNERS) != 0;
    // A tiled window takes precedence: with both bits set, the follow-scroll flag is not added.
    c.flags = c.blend + ((option & BIT_TILE_WINDOW) ? PICTURE_FLAG_TILE_WINDOW
                         : (option & BIT_FOLLOW_SCROLL) ? PICTURE_FLAG_FOLLOW_SCROLL
                                                        : 0);
    c.from = c.to = Argument(runner, 2);
    // Where each operation keeps its range end, and how many integers the
    // command must hold for it.
    size_t endAt = 15, endCount = 16;
    if (c.operation == OPERATION_ERASE) endAt = 6, endCount = 7;
    if (c.operation == OPERATION_DELAY_RESET) endAt = 3, endCount = 4;
    // A range bit on a command too short to hold the end is ignored, and the command then acts on
    // the single picture in argument 2.
    if (c.range && Has(command, endCount)) {
        const int32_t start = c.from, end = Argument(runner, endAt);
        // The ends may come in either order: 9 and 4 become 4 to 9. ForEachInRange would find
        // nothing in a reversed range.
        c.from = std::min(start, end);
        c.to = std::max(start, end);
    }
    c.colorWord = ColorWord(runner);
    // Erase has a shorter argument layout, with its delay in argument 4 instead of 14. A command
    // that ends before the delay gets 0.
    if (c.operation == OPERATION_ERASE) {
        c.delay = Has(command, 5) ? Argument(runner, 4) : 0;
    } else {
        c.delay = Has(command, 15) ? Argument(runner, 14) : 0;
    }
    const int32_t zoom = Argument(runner, 10);
    c.zoomX = c.zoomY = zoom;
    switch (c.zoomMode) {
    // The axis that the mode leaves out is set to 100, so a zoom of 150 here gives 100 across and
    // 150 down.
    case ZOOM_Y_ONLY: c.zoomX = 100; break;
    case ZOOM_X_ONLY: c.zoomY = 100; break;
    case ZOOM_SEPARATE: c.zoomY = Argument(runner, 19); break;
    case ZOOM_KEEP: c.zoomX = c.zoomY = PICTURE_KEEP; break;
    default: break;
    }
    return c;
}

void LogWatchedPictures(int32_t from, int32_t to, const std::string& word) {
    if (PictureWatchSet.empty()) return;
    // Starting at lower_bound visits just the watched IDs inside the range, so a very wide range
    // costs no more than the watched pictures it holds.
    for (auto id = PictureWatchSet.lower_bound(from); id != PictureWatchSet.end() && *id <= to; ++id) {
        if (IsPictureWatched(*id)) AppendDebugLine(PictureWatchLine(*id, word));
    }
}

std::string WatchWord(const PictureCommand& c) {
    std::string word;
    switch (c.operation) {
    case OPERATION_SHOW: word = LookupMessageText(u"New"); break;
    case OPERATION_MOVE: word = LookupMessageText(u"Move"); break;
    case OPERATION_ERASE: word = LookupMessageText(u"Delete"); break;
    default: word = LookupMessageText(u"Delay Reset"); break;
    }
    // A delay is added in brackets after the word, so a delay of 30 ends the text with the
    // looked-up letter and "30)". A delay reset has no delay to show.
    if (c.operation != OPERATION_DELAY_RESET && c.delay >= 1) {
        word += "(" + std::string(LookupMessageText(u"D")) + std::to_string(c.delay) + ")";
    }
    return word;
}

void ReadCorners(const Game_EventRunner& runner, int32_t* xs, int32_t* ys) {
    // The first corner shares arguments 8 and 9 with the ordinary position; the others follow from
    // 20 on. The order is top-left, top-right, bottom-left, bottom-right, which DrawImagePiece
    // relies on when it swaps the last two.
    static const size_t at[4][2] = {{8, 9}, {20, 21}, {22, 23}, {24, 25}};
    for (int32_t corner = 0; corner < 4; ++corner) {
        xs[corner] = Argument(runner, at[corner][0]);
        ys[corner] = Argument(runner, at[corner][1]);
    }
}

// Kinds with a literal name return the command's text untouched. The others resolve argument 12 as
// a string and pass it through the restore hook if one is set.
std::string ShowName(const Game_EventRunner& runner, int32_t kind) {
    const Game_EventCommand& command = RunningCommand(runner);
    if (kind == SHOW_FILE || kind == SHOW_WINDOW) return CommandText(command, 1);
    std::string name = ResolveStringArgument(runner, CommandArgument(command, 12));
    if (StringCommandHooks.RestoreEscapeCodes != nullptr) name = StringCommandHooks.RestoreEscapeCodes(name);
    if (kind == SHOW_FILE_FROM_VARIABLE) {
        // A real line break becomes the two characters backslash and n. The search resumes two
        // places on, just past the inserted pair.
        for (size_t at = name.find('\n'); at != std::string::npos; at = name.find('\n', at + 2)) name.replace(at, 1, "\\n");
    }
    return name;
}

void RunShow(const Game_EventRunner& runner, const PictureCommand& c) {
    if (c.kind > SHOW_WINDOW_FROM_VARIABLE) return;
    // Text leaves before ShowName, because its string is expanded for the runner rather than read
    // as a file name.
    if (c.kind == SHOW_TEXT) {
        Game_PictureTextArgs a;
        a.x = Argument(runner, 8), a.y = Argument(runner, 9), a.pattern = Argument(runner, 6);
        a.opacity = Argument(runner, 7), a.blendFlags = c.flags, a.frames = Argument(runner, 3);
        a.zoomX = c.zoomX, a.zoomY = c.zoomY, a.angle = Argument(runner, 11), a.anchor = c.anchor;
        a.colorWord = c.colorWord, a.delay = c.delay, a.relative = c.flag;
        ShowTextPictures(c.from, c.to, ExpandForRunner(runner, CommandText(RunningCommand(runner), 1)), a);
        return;
    }
    const std::string name = ShowName(runner, c.kind);
    const bool window = c.kind == SHOW_WINDOW || c.kind == SHOW_WINDOW_FROM_VARIABLE;
    // Windows ignore the corner bit and fall through to the ordinary arguments below.
    if (c.corners && !window) {
        Game_PictureCornerArgs a;
        a.splitX = Argument(runner, 4), a.splitY = Argument(runner, 5);
        ReadCorners(runner, a.cornerX, a.cornerY);
        a.pattern = Argument(runner, 6), a.opacity = Argument(runner, 7), a.blendFlags = c.flags;
        a.frames = Argument(runner, 3), a.zoomX = a.zoomY = a.angle = PICTURE_KEEP, a.anchor = c.anchor;
        a.colorWord = c.colorWord, a.delay = c.delay, a.relative = c.flag;
        ShowPicturesFourCorners(c.from, c.to, name, a);
        return;
    }
    Game_PictureShowArgs a;
    a.splitX = Argument(runner, 4), a.splitY = Argument(runner, 5), a.x = Argument(runner, 8), a.y = Argument(runner, 9);
    a.pattern = Argument(runner, 6), a.opacity = Argument(runner, 7), a.blendFlags = c.flags;
    a.frames = Argument(runner, 3), a.zoomX = c.zoomX, a.zoomY = c.zoomY, a.angle = Argument(runner, 11);
    a.anchor = c.anchor, a.colorWord = c.colorWord, a.delay = c.delay, a.relative = c.flag;
    a.kind = window ? PICTURE_KIND_WINDOW : PICTURE_KIND_IMAGE;
    ShowPicturesFromFile(c.from, c.to, name, a);
}

// Runs `act` on every existing picture of the range.
template <typename Act>
void ForEachInRange(int32_t from, int32_t to, Act act) {
    // The loop stops at the first ID above the range, so it relies on the slots being in ascending
    // ID order and on FindPictureIndex giving the place where the range begins. IDs without a slot
    // are passed over.
    std::vector<Game_PictureSlot>& slots = PictureList.slots;
    for (size_t at = size_t(FindPictureIndex(from)); at < slots.size() && slots[at].pictureId <= to; ++at) act(slots[at]);
}

void RunMove(const Game_EventRunner& runner, const PictureCommand& c) {
    // Taken once, then stamped on each picture moved, so a slot records which map, event and line
    // last moved it.
    const Game_PictureOrigin here{ActiveMap.MapId, CurrentEventId, CurrentCommonId, CurrentLine};
    if (c.corners) {
        Game_PictureCornerArgs a;
        ReadCorners(runner, a.cornerX, a.cornerY);
        // A move passes the bare blend number, not c.flags, so the tile and scroll bits of the
        // option word have no effect here.
        a.pattern = Argument(runner, 6), a.opacity = Argument(runner, 7), a.blendFlags = c.blend;
        a.frames = Argument(runner, 3), a.zoomX = a.zoomY = a.angle = PICTURE_KEEP;
        a.colorWord = c.colorWord, a.delay = c.delay, a.relative = c.flag;
        ForEachInRange(c.from, c.to, [&](Game_PictureSlot& slot) {
            MovePictureFourCorners(slot, a);
            slot.movedAt = here;
        });
        return;
    }
    Game_PictureMoveArgs a;
    a.x = Argument(runner, 8), a.y = Argument(runner, 9), a.pattern = Argument(runner, 6);
    a.opacity = Argument(runner, 7), a.blend = c.blend, a.frames = Argument(runner, 3);
    a.zoomX = c.zoomX, a.zoomY = c.zoomY, a.angle = Argument(runner, 11), a.colorWord = c.colorWord;
    a.delay = c.delay, a.relative = c.flag;
    ForEachInRange(c.from, c.to, [&](Game_PictureSlot& slot) {
        MovePicture(slot, a);
        slot.movedAt = here;
    });
}

// --- Effect command ---

enum : int32_t {
    EFFECT_PICTURES = 0,
    EFFECT_CHARACTER = 1,
    EFFECT_MAP_ZOOM = 2,
    EFFECT_MASK = 3,
};
// Each end stays one step inside the 32-bit limits.
constexpr int32_t MASK_OFF_EVERYWHERE_FROM = -2147483647, MASK_OFF_EVERYWHERE_TO = 2147483646;
constexpr int32_t PICTURE_MASK_ON = 1001, PICTURE_MASK_OFF = 1002;
constexpr int32_t CHARACTER_GRAPHIC = 50, CHARACTER_OVERLAY = 51;

// Shifts each channel from -100..100 to 0..200 so it fits a byte. The colour (100, 0, -100)
// becomes 200, 100, 0, packed as 13132800.
int32_t PackCharacterColor(int32_t r, int32_t g, int32_t b) {
    const auto channel = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
    return (channel(r) * 256 + channel(g)) * 256 + channel(b);
}

// Narrows 64-bit results by holding them at the limits, where a plain cast would wrap.
int32_t Saturate(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

void RunCharacterEffect(const Game_EventRunner& runner, int32_t sub, int32_t frames) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t id = FindCharacterById(runner, CommandArgument(command, 3));
    if (id == CHARACTER_NONE) return;
    Game_Character* character = FindMapCharacter(id);
    if (character == nullptr) return;
    Game_Character& ch = *character;
    const int32_t p1 = Argument(runner, 5), p2 = Argument(runner, 6), p3 = Argument(runner, 7);
    switch (sub) {
    case 0: ch.FlashColor = PackCharacterColor(p1, p2, p3), ch.FlashDuration = ch.FlashFrames = frames; return;
    case 1: {
        // At least one frame, so the half period is usable when the command asks for 0. The phase
        // starts at two halves, a whole swing, computed in 64 bits because doubling could
        // overflow.
        const int32_t half = std::max(frames, 1);
        ch.ShakeAmplitudeX = p1, ch.ShakeAmplitudeY = p2, ch.ShakeCount = p3;
        ch.ShakeHalfPeriod = half, ch.ShakePhase = Saturate(2 * int64_t(half));
        return;
    }
    case 2:
    case 3:
        ch.CycleColor = PackCharacterColor(p1, p2, p3), ch.CyclePeriod = frames, ch.CyclePhase = 0;
        ch.CycleMode = sub - 2;
        return;
    case 4:
        // The new fade starts from the value reached so far, so an interrupted fade does not jump.
        // With start 100, target 0 and 5 of 20 frames left, it starts at 25. This must happen
        // before the target and counters are overwritten.
        ch.FadeStart = Saturate(ch.FadeTarget - (int64_t(ch.FadeTarget) - ch.FadeStart) * ch.FadeFrames /
                                                    std::max(ch.FadeDuration, 1));
        ch.FadeTarget = p1, ch.FadeFrames = ch.FadeDuration = frames;
        return;
    case 5: ch.PatternOverride = p1; return;
    case 6: ch.Height = p1; return;
    case 7: MoveCharacterByPixels(ch, p1, p2); return;
    // This switch is read as stored, not resolved like p1.
    case 8: ch.KeepAnimating = std::clamp(CommandArgument(command, 5), 0, 1); return;
    case CHARACTER_GRAPHIC: SetCharacterGraphic(ch, ExpandForRunner(runner, CommandText(command, 1))); return;
    case CHARACTER_OVERLAY:
        SetCharacterOverlayGraphic(ch, ExpandForRunner(runner, CommandText(command, 1)), p1);
        return;
    default: return;
    }
}

void RunMapZoom(const Game_EventRunner& runner, int32_t frames) {
    Game_ActiveMap& map = ActiveMap;
    const int32_t requested = Argument(runner, 7);
    // A zoom of 0 or less is raised to 1.
    const int32_t zoom = requested > 0 ? requested : 1;
    const int32_t cx = Argument(runner, 5), cy = Argument(runner, 6);
    const int64_t d = std::max(map.ViewDuration, 1);
    const auto shown = [&](int32_t target, int32_t start) {
        return Saturate(target - (int64_t(target) - start) * map.ViewFrames / d);
    };
    // The running zoom is frozen at its present value: from 100 to 200 with 10 of 40 frames left,
    // that is 175. The targets and counters used by `shown` must therefore stay untouched until
    // all the starts are computed.
    map.ViewStartZoom = shown(map.ViewTargetZoom, map.ViewStartZoom);
    // When the view stands at 100, the centre begins at the new point at once instead of gliding
    // from the old one.
    if (map.ViewStartZoom == 100) {
        map.ViewStartX = cx, map.ViewStartY = cy;
    } else {
        map.ViewStartX = shown(map.ViewTargetX, map.ViewStartX);
        map.ViewStartY = shown(map.ViewTargetY, map.ViewStartY);
    }
    map.ViewTargetX = cx, map.ViewTargetY = cy, map.ViewTargetZoom = zoom;
    map.ViewFrames = map.ViewDuration = frames;
}

// Covers party members, the player, the runner's own event and the map events with one ID range.
// Members count downwards from CHARACTER_FIRST_MEMBER, and a range can reach several groups at
// once.
void SetSpriteFlags(const Game_EventRunner& runner, int32_t low, int32_t high, uint8_t value) {
    const auto inRange = [&](int64_t id) { return id >= low && id <= high; };
    for (size_t member = 0; member < Player.Party.size(); ++member) {
        if (inRange(CHARACTER_FIRST_MEMBER - int64_t(member))) Player.Party[member].SpriteFlag = value;
    }
    // For whole numbers this test means that -2, the player, is in the range; the next one does
    // the same for -1, the runner's own event, and needs a runner that belongs to an event.
    if (low < -1 && high >= -2) Player.SpriteFlag = value;
    if (low < 0 && high >= -1 && runner.EventId >= 0) {
        if (Game_Character* own = FindMapCharacter(runner.EventId)) own->SpriteFlag = value;
    }
    for (Game_Event& event : ActiveMap.Events) {
        if (inRange(event.Id)) event.SpriteFlag = value;
    }
}

void RunMaskEffect(const Game_EventRunner& runner, int32_t sub, int32_t frames) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t p1 = Argument(runner, 5), p2 = Argument(runner, 6), p3 = Argument(runner, 7);
    const int32_t a3 = Argument(runner, 3), a4 = Argument(runner, 4);
    const int32_t low = std::min(a3, a4), high = std::max(a3, a4);
    switch (sub) {
    case 0:
        RunPictureEffectRange(MASK_OFF_EVERYWHERE_FROM, MASK_OFF_EVERYWHERE_TO, PICTURE_MASK_OFF, p1, p2, p3, frames);
        ClearMaskScreens();
        return;
    case 1:
    // Sub-numbers 1 and 2 map to PICTURE_MASK_ON and PICTURE_MASK_OFF, 1001 and 1002.
    case 2: RunPictureEffectRange(low, high, PICTURE_MASK_ON + sub - 1, p1, p2, p3, frames); return;
    case 3:
    case 4:
        // The screen is made ready before the fill, and the fill is then recorded with the same
        // value, 0 or 1.
        EnsureMaskScreen();
        GraphicsCalls.MaskFillScreen(sub - 3);
        RecordMaskOperation(MASK_RECORD_FILL, -1, -1, sub - 3, std::string());
        return;
    case 5:
    case 6: {
        // A file name: its escape codes expand with the file-name option, so
        // a backslash that starts no code (a folder separator) stays itself.
        const std::string name = InterpreterMessages.ExpandFileName(CommandText(command, 1), runner, runner.JobMapId);
        LoadMaskScreen(p1, p2, sub - 5, CommandArgument(command, 7), name);
        return;
    }
    case 7:
    case 8: SetSpriteFlags(runner, low, high, sub == 7 ? 1 : 0); return;
    case 9:
    case 10: SystemState.MapEffectFlag = sub == 9 ? 1 : 0; return;
    default: return;
    }
}

}  // namespace

uint8_t RunPictureCommand(Game_EventRunner& runner) {
    const PictureCommand c = Decode(runner);
    // Operations 4 to 15 leave here, before the log, so the default cases in WatchWord and below
    // can only mean a delay reset.
    if (c.operation > OPERATION_DELAY_RESET) return COMMAND_DONE;
    LogWatchedPictures(c.from, c.to, WatchWord(c));
    switch (c.operation) {
    case OPERATION_SHOW: RunShow(runner, c); break;
    case OPERATION_MOVE: RunMove(runner, c); break;
    case OPERATION_ERASE: {
        const int32_t frames = Argument(runner, 3);
        ForEachInRange(c.from, c.to, [&](Game_PictureSlot& slot) { ErasePicture(slot, frames, c.delay, PICTURE_KEEP_COLOR); });
        break;
    }
    default:
        // A delay reset leaves the picture itself alone and empties just its stored delayed
        // command, arguments and texts together.
        ForEachInRange(c.from, c.to, [](Game_PictureSlot& slot) {
            slot.delayedCommandArgs.clear();
            slot.delayedCommandTexts.clear();
        });
        break;
    }
    return COMMAND_DONE;
}

uint8_t RunEffectCommand(Game_EventRunner& runner) {
    const Game_EventCommand& command = RunningCommand(runner);
    const int32_t option = CommandArgument(command, 1);
    // The sub-number is eight bits wide: option 0x321 gives category 1 and sub-number 0x32 = 50, a
    // character's graphic.
    const int32_t category = option & 0xF, sub = (option >> 4) & 0xFF;
    const int32_t frames = Argument(runner, 2);
    switch (category) {
    case EFFECT_PICTURES: {
        const int32_t a3 = Argument(runner, 3), a4 = Argument(runner, 4);
        const int32_t from = std::min(a3, a4), to = std::max(a3, a4);
        RunPictureEffectRange(from, to, sub, Argument(runner, 5), Argument(runner, 6), Argument(runner, 7), frames);
        // Effects are logged after they are applied, whereas picture commands are logged before
        // they run.
        LogWatchedPictures(from, to, LookupMessageText(u"Effect"));
        break;
    }
    case EFFECT_CHARACTER: RunCharacterEffect(runner, sub, frames); break;
    case EFFECT_MAP_ZOOM:
        if (sub == 0) RunMapZoom(runner, frames);
        break;
    case EFFECT_MASK: RunMaskEffect(runner, sub, frames); break;
    default: break;
    }
    return COMMAND_DONE;
}

void RegisterPictureCommandHandlers() {
    SetEventCommandHandler(PICTURE_CODE, RunPictureCommand);
    SetEventCommandHandler(EFFECT_CODE, RunEffectCommand);
}
