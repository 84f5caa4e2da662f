/*
 * Counts drawn frames, keeps the window caption up to date and draws the replay clock and debug
 * lists over the finished frame. DrawStatusOverlay drives it all: the scale notice comes first and
 * may end the call early, then the rate, the clock, the caption and the lists follow. The caption
 * step returns the info mode, which is written back to RuntimeState and remembered in
 * StatusOverlay, so the next call can tell a mode change from a repeat. The list drawers hand the
 * y they reached from one to the next, so each block starts below the one before it.
 */
#include "startup/StatusOverlay.h"

#include <algorithm>
#include <iterator>

#include "TvFont.h"
#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "data/DatabaseAccess.h"
#include "data/MessageFormat.h"
#include "interpreter/EventRunner.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "message/sound/SoundManager.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "startup/FrameCounter.h"
#include "startup/FrameLoop.h"
#include "startup/GameClock.h"
#include "common/GameGlobals.h"
#include "startup/InputReplay.h"
#include "startup/InputState.h"
#include "startup/OverlayText.h"
#include "common/TextHelpers.h"

Game_StatusOverlay StatusOverlay;

Game_OverlaySounds LoadedOverlaySounds() {
    Game_OverlaySounds sounds;
    for (int32_t kind = 0; kind < SOUND_KIND_COUNT; ++kind) {
        // Sound kind k is kept in type k + 1 of the system database, so kind 0 reads type 1.
        const int32_t count = GetDatabaseDataCount(SystemDatabase, kind + 1);
        for (const auto& [entry, handle] : SoundManager.EntryHandles[kind]) {
            // A zero handle is not listed, and an entry at or beyond the type's data count is
            // passed over before its text is read.
            if (handle != 0 && entry < count) {
                sounds.Entries.push_back(GetDatabaseString(SystemDatabase, kind + 1, entry, 0));
            }
        }
    }
    // Names come out cache by cache, in name order within each, because each cache is a sorted
    // map.
    for (const std::map<std::string, int32_t>& cache : SoundNameCache) {
        for (const auto& named : cache) sounds.Files.push_back(named.first);
    }
    return sounds;
}

namespace {

constexpr int32_t SECOND_MS = 1000;
// This equals no info mode, so comparing it with the current mode always reports a change. It is
// also the starting value of PreviousInfoMode.
constexpr int32_t NO_PREVIOUS_INFO_MODE = -1;
constexpr int32_t TEST_PLAY_CAPTION_EVERY = 5;
// At 60 frames a second an hour is 60 * 60 * 60 = 216000 frames and a minute is 60 * 60 = 3600.
constexpr int32_t REPLAY_FRAMES_PER_HOUR = 216000;
constexpr int32_t REPLAY_FRAMES_PER_MINUTE = 3600;
constexpr int32_t REPLAY_FRAMES_PER_SECOND = 60;
constexpr int32_t REPLAY_CLOCK_X = 530, REPLAY_CLOCK_Y = 460;
// The load bar: plain marks below 10 ms, a square every 3 ms up to 25 ms, a
// star every 5 ms above, 21 marks at most.
constexpr int32_t BAR_PLAIN_BELOW_MS = 10;
constexpr int32_t BAR_SQUARES_UP_TO_MS = 25;
constexpr int32_t BAR_MARKS_MAX = 21;
// The overlay's font and layout.
constexpr int32_t OVERLAY_FONT_SIZE = 11, OVERLAY_FONT_TYPE = 2, OVERLAY_FONT_THICKNESS = 5;
constexpr int32_t OVERLAY_VEIL_ALPHA = 180, SLOT_VEIL_ALPHA = 120;
constexpr int32_t LINE_STEP = 12;
constexpr int32_t ENTRY_STEP_X = 60;
constexpr int32_t FIRST_ENTRY_X = 120, LATER_LINE_X = 10;
// Room kept between a title and the entries beside it when the title (a
// translated one) reaches past the entries' usual place.
constexpr int32_t TITLE_ENTRY_GAP = 8;
constexpr int32_t CHAIN_ENTRIES_PER_LINE = 4;
constexpr int32_t SPRITE_COLUMN_X = 320, SPRITE_TITLE_Y = 62, SPRITE_FIRST_Y = 76;
constexpr int32_t PARALLEL_TITLE_Y = 22, EVENTS_TITLE_GAP = 15, PICTURES_TITLE_GAP = 22;
constexpr int32_t SLOT_VEIL_Y = 300, SLOT_FIRST_Y = 322, SLOTS_PER_LINE = 10;

const char* OnOff(int32_t on) { return on != 0 ? "ON" : "OFF"; }

const char* SoftwareText() {
    return GraphicsCalls.HardwareAccelerated() == 0 ? LookupMessageText(u"【ソフトウェアモード】") : "";
}

// A skip value other than 0 and 1 is named as the third setting. SkipShortName divides the values
// the same way, so the two need to change together.
const char* SkipName(int32_t skip) {
    if (skip == 0) return LookupMessageText(u"高スペック用/なめらか");
    if (skip == 1) return LookupMessageText(u"中スペック用/ノーマル");
    return LookupMessageText(u"低スペック用/ガクガク");
}

const char* SkipShortName(int32_t skip) { return skip == 0 ? "NoSkip" : (skip == 1 ? "Skipx2" : "Skipx3"); }

void SetCaption(const std::string& text) { Tovix::Window_SetTitle(text.c_str()); }

// ---- The scale notice ----

// False while the notice holds the caption (the rest of the call is skipped).
bool RunScaleNotice(Game_StatusOverlay& o, int32_t now, int32_t mode) {
    const double rate = Tovix::Window_GetExtendRate(nullptr, nullptr);
    // The rates are compared exactly, so each change starts the notice time afresh, even while a
    // notice is showing. A change back to 1.0 sets the end time too, but the next test keeps the
    // notice from showing at that rate.
    if (rate != o.ExtendRate) {
        o.ExtendRate = rate;
        o.NoticeEndMs = now + SCALE_NOTICE_MS;
    }
    if (now < o.NoticeEndMs && rate != 1.0) {
        // The countdown runs only while the info mode is unchanged; a mode change drops through to
        // the cancelling lines, so the new mode's caption appears in the same call.
        if (mode == o.PreviousInfoMode) {
            // Whole seconds, rounded down: with 3500 ms left this shows 3, below 3000 ms it shows
            // 2, and below 1000 ms it reaches 0 and the notice ends.
            const int32_t seconds = (o.NoticeEndMs - now) / SECOND_MS;
            // The caption is set only when the number changes, not on every drawn frame.
            if (seconds != o.NoticeShown) SetCaption(ScaleNoticeCaption(seconds));
            o.NoticeShown = seconds;
            if (seconds > 0) return false;
        }
        o.NoticeEndMs = now;
        // The -1 makes the next call take the branch below, which restores the normal caption.
        o.NoticeShown = -1;
    } else if (o.NoticeShown != 0) {
        o.NoticeShown = 0;
        // Forgetting the previous mode makes UpdateCaption set the title or rate caption again,
        // replacing the notice text. This also covers a scale that went back to 1.0 in mid-notice.
        o.PreviousInfoMode = NO_PREVIOUS_INFO_MODE;
    }
    return true;
}

// ---- The captions ----

int32_t LargestOf(const int32_t (&values)[5]) { return std::max(0, *std::max_element(values, values + 5)); }
// The explicit int64_t is needed because the literal 0 is an int and std::max wants one type. Zero
// is the lowest result in both overloads.
int64_t LargestOf(const int64_t (&values)[5]) { return std::max<int64_t>(0, *std::max_element(values, values + 5)); }

std::string TestPlayCaption(Game_StatusOverlay& o) {
    const int64_t update = int64_t(FrameStampHistory[0]);
    // The new sample replaces the oldest before the maxima are taken. One slow update therefore
    // counts at once and stays in the caption until five further samples have been stored.
    o.EventCounts[o.RingIndex] = RuntimeState.FrameStepCount;
    o.UpdateDurations[o.RingIndex] = update;
    o.RingIndex = (o.RingIndex + 1) % int32_t(std::size(o.EventCounts));
    // Holding the magnification at 1 or more keeps the mouse divisions below from dividing by
    // zero.
    const int32_t scale = std::max(ScreenMagnification, 1);
    int mouseX = 0, mouseY = 0;
    InputDevices.MousePosition(&mouseX, &mouseY);
    const int32_t events = LargestOf(o.EventCounts);
    // The arguments are matched to the format by position, and the int64_t casts fit its %I64d
    // fields. An update of 16740 µs is written as 16.7 ms, and 12345 event steps as 12.3k; both
    // drop the remaining digits.
    return FormatLibraryText(
        LookupMessageText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
        o.DrawRate, int64_t(update / 1000), int64_t(update % 1000 / 100), SkipShortName(SystemState.SkipMode),
        CountFrames(0), mouseX / scale, mouseY / scale, GraphicsCalls.GraphCount(), events / 1000, events % 1000 / 100,
        FrameLoadText(LargestOf(o.UpdateDurations)).c_str());
}

void UpdateRateCaption(Game_StatusOverlay& o, int32_t mode) {
    const int32_t internal = CountFrames(0);
    const int32_t skip = SystemState.SkipMode;
    // Nothing is set while the mode and all three shown values are unchanged. A different previous
    // mode is enough to set the caption again, which is how the end of a scale notice brings it
    // back.
    if (mode == o.PreviousInfoMode && o.DrawRate == o.ShownDrawRate && internal == o.ShownInternalRate &&
        skip == o.ShownSkip) {
        return;
    }
    SetCaption(RateCaption(o.DrawRate, internal, skip));
    o.ShownDrawRate = o.DrawRate;
    o.ShownInternalRate = internal;
    o.ShownSkip = skip;
}

// The caption of the info mode; the mode as it stands afterwards.
int32_t UpdateCaption(Game_StatusOverlay& o, int32_t mode) {
    // The title is set once on entry to the mode. A rebuild request comes back as INFO_MODE_TITLE,
    // so it is used up after one call.
    if (mode == INFO_MODE_REBUILD_TITLE || (mode == INFO_MODE_TITLE && o.PreviousInfoMode != INFO_MODE_TITLE)) {
        SetCaption(TitleCaption());
        return INFO_MODE_TITLE;
    }
    // The title mode already on show ends here as well as unknown values; both leave the caption
    // alone.
    if (mode != INFO_MODE_RATES && mode != INFO_MODE_REBUILD_RATES) return mode;
    if (!TestPlayFlag) {
        UpdateRateCaption(o, mode);
        return mode;
    }
    // The test-play caption is rebuilt on every fifth drawn frame, and the ring takes its samples
    // at that pace too. The count restarts at 0 each time the rate is taken, which also triggers a
    // rebuild.
    if (o.DrawnFrames % TEST_PLAY_CAPTION_EVERY == 0) SetCaption(TestPlayCaption(o));
    return INFO_MODE_RATES;
}

// ---- The debug overlay ----

uint32_t ListTitleColour() { return GraphicsCalls.ColorFromRgb(255, 120, 120); }

void DrawVeil(int32_t top, int32_t alpha) {
    GraphicsCalls.SetBlendMode(GAME_BLEND_ALPHA, alpha);
    GraphicsCalls.DrawRect(0, top, ScreenWidth, ScreenHeight, GraphicsCalls.ColorFromRgb(0, 0, 0), 1);
    // Blending stays in force for later drawing, so it is switched off again or the text that
    // follows would be translucent.
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
}

// Draws a title at the left edge; where the entries beside it start. The
// Japanese titles end well before x 120, which the layout keeps; a longer
// translation pushes the entries right instead of being overprinted.
int32_t DrawTitleBesideEntries(int32_t y, const char* title) {
    DrawOverlayText(0, y, title, ListTitleColour());
    // The width is measured with the same default font that DrawOverlayText uses. A title 100 wide
    // leaves the entries at x 120, one 150 wide moves them to 158.
    const int32_t width = GraphicsCalls.StringWidth(title, Tovix::FONT_DEFAULT_HANDLE);
    return std::max(FIRST_ENTRY_X, width + TITLE_ENTRY_GAP);
}

// The running parallel common events after their title; the y reached.
int32_t DrawParallelCommons(int32_t y) {
    int32_t x = DrawTitleBesideEntries(y, LookupMessageText(u"[実行中並列コモン]"));
    for (const Game_ParallelCommonEvent& entry : ActiveMap.ParallelCommonEvents) {
        // The empty test must come first, since front() needs a runner. Only the first runner of
        // each common event is looked at.
        if (entry.Runners.empty() || GetRunnerList(entry.Runners.front()) == nullptr) continue;
        // The wrap is decided before drawing: with a ScreenWidth of 640, entries stand at 120, 180
        // and so on up to 540, and the next goes to x 0 one line down.
        if (x > ScreenWidth - 50) {
            x = 0;
            y += LINE_STEP;
        }
        const Game_EventRunner& runner = entry.Runners.front();
        DrawOverlayText(x, y, FillTemplate("%d(%d),", {MessageNumber(entry.CommonIndex), MessageNumber(runner.Line)}), OverlayWhite());
        x += ENTRY_STEP_X;
    }
    return y;
}

std::string ChainEntry(const Game_EventRunner& runner) {
    const bool map = runner.EventId != -1, common = runner.CommonId != -1;
    const int32_t line = runner.Children.empty() ? runner.Line : runner.Line - 1;
    // Unused parts are passed as empty strings rather than left out, so the five values keep their
    // places in the template.
    return FillTemplate(LookupMessageText(u"<%s%s%s%s %d行>"),
                        {map ? "Ev" : "", map ? MessageNumber(runner.EventId) : "",
                         common ? LookupMessageText(u" ｺﾓﾝ") : "", common ? MessageNumber(runner.CommonId) : "",
                         MessageNumber(line)});
}

// The main runner's call chain, outermost first, four entries a line.
int32_t DrawRunningEvents(int32_t y) {
    int32_t x = DrawTitleBesideEntries(y, LookupMessageText(u"[実行中イベント]"));
    const Game_EventRunner* runner = &SystemState.MainRunner;
    // Without a command list only the title is drawn, and y is unchanged.
    if (GetRunnerList(*runner) == nullptr) return y;
    std::string text;
    int32_t count = 0;
    // The chain follows the first child at each level down to a runner with none.
    for (; runner != nullptr; runner = runner->Children.empty() ? nullptr : &runner->Children.front()) {
        text += ChainEntry(*runner);
        if (!runner->Children.empty()) text += " -> ";
        // Text gathers until a line is full. A chain of six puts four entries on the first line
        // and two on the next from x 10; one of exactly four returns a y one line below the text.
        if (++count % CHAIN_ENTRIES_PER_LINE != 0) continue;
        DrawOverlayText(x, y, text, OverlayWhite());
        text.clear();
        x = LATER_LINE_X;
        y += LINE_STEP;
    }
    if (!text.empty()) DrawOverlayText(x, y, text, OverlayWhite());
    return y;
}

// A title and, from `firstY` on, one line for each name; the y of the last
// line.
int32_t DrawNameList(int32_t x, int32_t y, int32_t firstY, const char* title, const std::vector<std::string>& names) {
    DrawOverlayText(x, y, title, ListTitleColour());
    for (const std::string& name : names) {
        DrawOverlayText(x, firstY, name, OverlayWhite());
        // With no names y stays at the title. Three names starting at 34 stand at 34, 46 and 58,
        // and 58 is returned.
        y = firstY;
        firstY += LINE_STEP;
    }
    return y;
}

std::vector<std::string> LoadedGraphicNames() {
    std::vector<std::string> names(LoadedGraphics.NameTable.size());
    std::vector<std::pair<int32_t, std::string>> byEntry;
    for (const auto& [name, entry] : LoadedGraphics.NameTable) byEntry.emplace_back(entry, name);
    // The table is ordered by name, so its pairs are turned round and sorted to list the graphics
    // by entry number, with the name deciding between equal numbers.
    std::sort(byEntry.begin(), byEntry.end());
    for (size_t i = 0; i < byEntry.size(); ++i) names[i] = byEntry[i].second;
    return names;
}

void DrawPictureNumbers() {
    DrawVeil(SLOT_VEIL_Y, SLOT_VEIL_ALPHA);
    int32_t x = 0, y = SLOT_FIRST_Y;
    for (size_t i = 0; i < PictureList.slots.size(); ++i) {
        DrawOverlayText(x, y, MessageNumber(PictureList.slots[i].pictureId) + ",", OverlayWhite());
        x += ENTRY_STEP_X;
        if (i > 0 && i % SLOTS_PER_LINE == 0) {
            x = 0;
            y += LINE_STEP;
        }
    }
}

void DrawDebugOverlay() {
    // Brightness is put back to full first, so a dimmed frame does not dim the lists as well.
    GraphicsCalls.SetBrightness(255, 255, 255);
    DrawVeil(0, OVERLAY_VEIL_ALPHA);
    // These settings change the default font shared by all the text below, so they must precede
    // any drawing or measuring.
    GraphicsCalls.SetDefaultFontName(LookupMessageText(u"Meiryo"), -1);
    GraphicsCalls.SetDefaultFontSize(OVERLAY_FONT_SIZE);
    GraphicsCalls.SetDefaultFontType(OVERLAY_FONT_TYPE);
    GraphicsCalls.SetDefaultFontThickness(OVERLAY_FONT_THICKNESS);
    // Gathered once, for both the count in the heading and the list further down. The count covers
    // the database entries alone.
    const Game_OverlaySounds sounds = LoadedOverlaySounds();
    DrawOverlayText(0, 0,
             FillTemplate(LookupMessageText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"),
                          {MessageNumber(int32_t(PictureList.slots.size())),
                           MessageNumber(int32_t(PictureImageCache.names.size())),
                           MessageNumber(GraphicsCalls.GraphCount()), MessageNumber(int32_t(sounds.Entries.size()))}),
             ListTitleColour());
    // With one line of common events and a chain of fewer than four, the titles stand at y 22, 37
    // and 59, and the picture names start at 71. Longer blocks push the later ones down.
    int32_t y = DrawParallelCommons(PARALLEL_TITLE_Y);
    y = DrawRunningEvents(y + EVENTS_TITLE_GAP);
    y += PICTURES_TITLE_GAP;
    y = DrawNameList(0, y, y + LINE_STEP, LookupMessageText(u"[読込ピクチャ]"), PictureImageCache.names);
    std::vector<std::string> soundLines = sounds.Entries;
    soundLines.insert(soundLines.end(), sounds.Files.begin(), sounds.Files.end());
    y += LINE_STEP;
    DrawNameList(0, y, y + LINE_STEP, LookupMessageText(u"[読込サウンド]"), soundLines);
    DrawNameList(SPRITE_COLUMN_X, SPRITE_TITLE_Y, SPRITE_FIRST_Y, LookupMessageText(u"[読込スプライト]"),
                 LoadedGraphicNames());
    // This comes last so that its veil also darkens list lines reaching below y 300, keeping the
    // picture numbers readable over them.
    DrawPictureNumbers();
}

}  // namespace

std::string ReplayClockText(int32_t frames) {
    // 225000 frames give 1 hour, 9000 frames left over give 2 minutes, and the last 1800 give 30
    // seconds: 01:02:30.
    return FormatLibraryText("%.2i:%.2i:%.2i", frames / REPLAY_FRAMES_PER_HOUR,
                             frames % REPLAY_FRAMES_PER_HOUR / REPLAY_FRAMES_PER_MINUTE,
                             frames % REPLAY_FRAMES_PER_MINUTE / REPLAY_FRAMES_PER_SECOND);
}

std::string FrameLoadText(int64_t microseconds) {
    std::string text = FormatLibraryText("%I64d.%I64d", int64_t(microseconds / 1000), int64_t(microseconds % 1000 / 100));
    text += "ms";
    int32_t marks = 0;
    // 16740 µs gives "16.7ms", ten plain marks and squares for milliseconds 12 and 15. The bar is
    // full at 56 ms with ten plain marks, five squares and six stars, so a long stall cannot
    // lengthen it further.
    for (int64_t m = 0; m < microseconds / 1000 && marks < BAR_MARKS_MAX; ++m) {
        const char* mark = nullptr;
        if (m < BAR_PLAIN_BELOW_MS) mark = "|";
        else if (m <= BAR_SQUARES_UP_TO_MS && m % 3 == 0) mark = LookupMessageText(u"■");
        else if (m > BAR_SQUARES_UP_TO_MS && m % 5 == 0) mark = LookupMessageText(u"★");
        if (mark == nullptr) continue;
        text += mark;
        ++marks;
    }
    return text;
}

std::string TitleCaption() {
    const std::string title = BasicInfoText(BASIC_TEXT_TITLE), plus = BasicInfoText(BASIC_TEXT_TITLE_PLUS);
    // The cursor lock is mentioned only where it is allowed, so the two templates take different
    // numbers of values.
    if (RuntimeState.CursorClipAllowed) {
        return FillTemplate(LookupMessageText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]"),
                            {title, plus, SoftwareText(), OnOff(RuntimeState.CursorClip)});
    }
    return FillTemplate(LookupMessageText(u"%s%s 　%s　 F4:画面変更 / F8:情報変更"), {title, plus, SoftwareText()});
}

std::string RateCaption(int32_t drawRate, int32_t internalRate, int32_t skip) {
    if (RuntimeState.CursorClipAllowed) {
        return FillTemplate(
            LookupMessageText(u"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]"),
            {MessageNumber(drawRate), MessageNumber(internalRate), SkipName(skip), OnOff(RuntimeState.CursorClip)});
    }
    return FillTemplate(LookupMessageText(u"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更"),
                        {MessageNumber(drawRate), MessageNumber(internalRate), SkipName(skip)});
}

std::string ScaleNoticeCaption(int32_t seconds) {
    return FillTemplate(
        LookupMessageText(u"画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]"),
        {MessageNumber(seconds)});
}

void DrawStatusOverlay() {
    Game_StatusOverlay& o = StatusOverlay;
    const int32_t now = ClockMilliseconds();
    // The first call starts the second at the current clock; counting from 0 would close it at
    // once on a clock already past one second.
    if (!o.Started) {
        o.Started = true;
        o.SecondStartMs = now;
    }
    ++o.DrawnFrames;
    int32_t mode = RuntimeState.OverlayState;
    // While the notice holds, PreviousInfoMode is not updated either, which lets RunScaleNotice
    // notice a mode change on a later frame.
    if (!RunScaleNotice(o, now, mode)) return;
    if (now - o.SecondStartMs >= SECOND_MS) {
        o.DrawRate = o.DrawnFrames;
        o.DrawnFrames = 0;
        o.SecondStartMs = now;
    }
    if (ReplayMode) {
        DrawOverlayText(REPLAY_CLOCK_X, REPLAY_CLOCK_Y, ReplayClockText(InputReplay.FramesPlayed),
                 GraphicsCalls.ColorFromRgb(235, 235, 255));
    }
    mode = UpdateCaption(o, mode);
    // Writing the mode back replaces a rebuild request that UpdateCaption has turned into a plain
    // mode.
    RuntimeState.OverlayState = mode;
    if (TestPlayFlag && GameInput.FKeyHeld[FKEY_F8]) DrawDebugOverlay();
    SystemState.StatusFigure = o.DrawRate;
    // This must follow UpdateCaption, which compares against the old value. It also overwrites the
    // "no previous mode" mark, so a forced rebuild happens once.
    o.PreviousInfoMode = mode;
}
