// The game fonts: the fallback font by the game's language, the slot names
// and drawing modes of the set-up, the message-font cache (growth, failed
// creations, the clear after 100 creations), the requested font names, and
// a clear that leaves no font handle in use behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontImageWriter.h"
#include "Library/Main/GraphicsTestSupport.h"
#include "Support/TestPlatform.h"
#include "TvFont.h"
#include "TvGraphics.h"
#include "TvMemImg.h"
#include "TvSystem.h"
#include "message/MessageInbox.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "message/GameFonts.h"
#include "message/TextDrawer.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Runs the font code against two back ends. One fixture puts a recording fake behind the graphics
// calls and compares the text of what was called; the other starts the real library with fonts
// built in memory, so that handle validity is real. Tests write the settings into the globals
// first and then call SetUpFonts, which reads them at that moment; creation, lookup and clear then
// work on the lists held in TextResources. These globals outlive a test, so both fixtures put them
// back.
constexpr size_t FONTS_BYTE_LANGUAGE = 17;
constexpr size_t FONTS_BYTE_DRAW_MODE = 14;
constexpr size_t FONTS_TEXT_FIRST_NAME = 3;

class GameFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BasicInfo = Game_BasicInfo();
        TextResources = Game_TextResources();
        SystemState = Game_SystemState();
    }
    // SetUpFonts also writes the two plain globals at the end, setting the code page to 65001 and
    // the scale to as much as 200, so resetting the structures alone would leak them into later
    // suites.
    void TearDown() override {
        TextResources = Game_TextResources();
        SystemState = Game_SystemState();
        BasicInfo = Game_BasicInfo();
        TextCodePage = 0;
        TextScalePercent = 100;
    }
    // Writes only as many names as it is given, from text 3 on: four names fill texts 3 to 6,
    // while {"Broken"} sets text 3 and leaves the others as SetUp made them.
    static void GameFonts(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) BasicInfo.Texts[FONTS_TEXT_FIRST_NAME + i] = names[i];
    }
    // The bracket is part of the match and rfind looks at position 0 only, so "CreateFont" counts
    // calls of exactly that name and not longer names that begin with it.
    static int32_t CallsNamed(const std::string& name) {
        int32_t count = 0;
        for (const std::string& call : FakeGraphics::Calls()) count += call.rfind(name + "(", 0) == 0 ? 1 : 0;
        return count;
    }
    // Compares name and arguments as one text, anywhere in the record; it says nothing about order
    // or about how often the call was made.
    static bool HasCall(const std::string& call) {
        for (const std::string& made : FakeGraphics::Calls()) {
            if (made == call) return true;
        }
        return false;
    }
    // Gives the live list, not a copy, so each check sees the size and handles as the last call
    // left them.
    static const std::vector<int32_t>& List(int32_t slot, int32_t edge, int32_t antiAlias) {
        return TextResources.fontCache[FontCacheList(slot, edge, antiAlias)];
    }

    // As a member it exists before SetUp and until after TearDown, and each test gets its own
    // fixture object.
    FakeGraphics fake_;
};

TEST_F(GameFontsTest, FallbackFontByLanguageRow) {
    struct Row {
        int8_t Language;
        std::vector<std::string> Installed;
        const char* Expected;
    };
    // Where two fonts are installed, the expected name shows which is preferred: Batang over
    // Gulim, KaiTi over SimSun, Segoe UI over System. With nothing installed a name is still
    // chosen, such as Arial for 6. The value 102 lies above 8 and yet has a row of its own.
    const Row rows[] = {
        {1, {"Meiryo"}, "Meiryo"},
        {0, {}, "MS UI Gothic"},
        {-5, {"Meiryo"}, "Meiryo"},  // every negative setting takes the first row
        {102, {"Gulim", "Batang"}, "Batang"},
        {2, {}, "Malgun Gothic"},
        {3, {"新細明體"}, "新細明體"},
        {4, {"SimSun", "KaiTi"}, "KaiTi"},
        {5, {"System", "Segoe UI"}, "Segoe UI"},
        {6, {}, "Arial"},
        {7, {"MS Serif"}, "MS Serif"},
    };
    for (const Row& row : rows) {
        // The installed fonts and the language must both be in place before the set-up, which
        // picks the name from them. TextResources is not reset between rows, so each row also
        // shows that the earlier fallback is replaced.
        FakeGraphics::InstalledFonts() = row.Installed;
        BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = row.Language;
        SetUpFonts(TextResources);
        EXPECT_EQ(TextResources.fallbackFontName, row.Expected) << int(row.Language);
        EXPECT_EQ(SystemState.FontNameExtra, row.Expected);
        EXPECT_TRUE(HasCall("SetDefaultFontName(" + std::string(row.Expected) + ",7)"));
    }
    // 8 and above name no font: the fallback of before stays.
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 8;
    // MS Serif is what the last row of the table left behind; a row added after it changes this
    // expectation.
    SetUpFonts(TextResources);
    EXPECT_EQ(TextResources.fallbackFontName, "MS Serif");
}

TEST_F(GameFontsTest, FirstSetUpWithoutALanguageRowLeavesEmptySlotsEmpty) {
    // Unlike the end of the test before, no earlier set-up has left a fallback here, so the empty
    // slots are filled with an empty name.
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 9;
    GameFonts({"Own", "", "", ""});
    SetUpFonts(TextResources);
    EXPECT_EQ(TextResources.fallbackFontName, "");
    EXPECT_EQ(TextResources.fontNames, (std::vector<std::string>{"Own", "", "", ""}));
}

TEST_F(GameFontsTest, SetUpNamesTheSlotsAndSetsTheDrawingMode) {
    FakeGraphics::InstalledFonts() = {"Meiryo"};
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 1;
    // A game font that is not installed keeps its slot: the set-up does not
    // test the game's own names.
    GameFonts({"Own", "", "Missing", ""});
    struct Row {
        int8_t Mode;
        int32_t Plain, Edged, AntiAlias, Scale;
    };
    // The order matters for the scale: mode 2 raises it to 200 and mode 5 expects 100 again, which
    // holds only if every set-up writes the value. Mode 5 gives the same results as mode 1.
    const Row rows[] = {{0, 34, 35, 1, 100}, {1, 0, 1, 0, 100}, {2, 0, 1, 0, 200}, {5, 0, 1, 0, 100}};
    for (const Row& row : rows) {
        BasicInfo.Bytes[FONTS_BYTE_DRAW_MODE] = row.Mode;
        SetUpFonts(TextResources);
        EXPECT_EQ(TextResources.fontNames, (std::vector<std::string>{"Own", "Meiryo", "Missing", "Meiryo"}));
        EXPECT_EQ(TextResources.plainFontType, row.Plain) << int(row.Mode);
        EXPECT_EQ(TextResources.edgeFontType, row.Edged);
        EXPECT_EQ(TextResources.antiAliasDefault, row.AntiAlias);
        EXPECT_EQ(TextScalePercent, row.Scale);
    }
    for (int32_t charSet : TextResources.fontCharSet) EXPECT_EQ(charSet, FONT_CHARSET_UTF8);
    EXPECT_EQ(TextCodePage, 65001);
    // A 0 in a list means that no font has been made for that size; the size is the index, so a
    // fresh list covers sizes 0 to 499.
    for (const std::vector<int32_t>& list : TextResources.fontCache) EXPECT_EQ(list, std::vector<int32_t>(500, 0));
}

TEST_F(GameFontsTest, ListsGrowForLargeSizesUntilTheNextClear) {
    SetUpFonts(TextResources);
    // Size 600 does not fit the 500 entries of a fresh list, so the list grows just far enough to
    // hold index 600, which makes 601 entries.
    CreateMessageFont(TextResources, 1, 600, 5, 2, 1);
    ASSERT_EQ(List(1, 2, 1).size(), 601u);
    const int32_t font = MessageFontHandle(TextResources, 1, 600, 2, 1);
    ASSERT_GT(font, 0);
    // A reference into the fake's font table; its last use comes before ClearFontCaches empties
    // that table.
    const FakeGraphics::Font& made = FakeGraphics::Fonts().at(font);
    EXPECT_EQ(made.Size, 600);
    EXPECT_EQ(made.Type, Tovix::TV_FONTTYPE_ANTIALIASING_EDGE_8X8);
    EXPECT_EQ(made.CharSet, FONT_CHARSET_UTF8);
    EXPECT_EQ(made.Edge, 2);
    EXPECT_EQ(CallsNamed("SetFontCreateOption"), 1);
    // The default anti-aliasing (-1) takes the set-up's types and half.
    CreateMessageFont(TextResources, 0, 20, 5, 0, -1);
    // The request passed -1 but the lookup passes 1: the default is resolved before the font is
    // stored, so it is filed under the real anti-aliasing value.
    EXPECT_EQ(FakeGraphics::Fonts().at(MessageFontHandle(TextResources, 0, 20, 0, 1)).Type,
              Tovix::TV_FONTTYPE_ANTIALIASING_8X8);
    ClearFontCaches(TextResources);
    EXPECT_EQ(List(1, 2, 1).size(), 500u);
    EXPECT_TRUE(FakeGraphics::Fonts().empty());
    // Out of the cache's bounds: nothing made, nothing found.
    CreateMessageFont(TextResources, 4, 10, 5, 0, 0);
    // The limit itself is already out of range, so the largest usable size is one below it.
    CreateMessageFont(TextResources, 0, FONT_CACHE_SIZE_LIMIT, 5, 0, 0);
    CreateMessageFont(TextResources, 0, 10, 5, 10, 0);
    // The record runs from the start of the test: the fonts of size 600 and 20 account for both
    // calls, and the three refused requests add none.
    EXPECT_EQ(CallsNamed("CreateFont"), 2);
}

TEST_F(GameFontsTest, AFontThatCannotBeMadeIsTriedOnceThenTakesTheFallback) {
    FakeGraphics::InstalledFonts() = {"Meiryo"};
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 1;
    GameFonts({"Broken"});
    SetUpFonts(TextResources);
    // Set after the set-up, so that slot 0 already carries the name "Broken" when its font is
    // first asked for.
    FakeGraphics::BrokenFonts() = {"Broken"};
    const int32_t resets = FakeGraphics::FontResets();
    CreateMessageFont(TextResources, 0, 21, 5, 0, 1);
    // This one request costs three creation calls and one font reset, yet reports a single error.
    // The slot's name is then replaced, so later sizes in this slot ask for Meiryo directly.
    EXPECT_EQ(CallsNamed("CreateFont"), 3);
    EXPECT_EQ(FakeGraphics::FontResets(), resets + 1);
    EXPECT_EQ(FakeGraphics::Errors(), (std::vector<std::string>{"Broken|This font was not generable.|"}));
    EXPECT_EQ(TextResources.fontNames[0], "Meiryo");
    EXPECT_EQ(FakeGraphics::Fonts().at(MessageFontHandle(TextResources, 0, 21, 0, 1)).Name, "Meiryo");
    EXPECT_EQ(TextResources.fontsCreatedSinceClear, 1);

    // With the fallback broken too, the failure is kept: the next request
    // makes no attempt.
    FakeGraphics::BrokenFonts() = {"Meiryo"};
    // Slot 1 had no game name, so it holds the fallback Meiryo, which is now the broken one, and
    // nothing is left to fall back on.
    CreateMessageFont(TextResources, 1, 21, 5, 0, 1);
    const int32_t attempts = CallsNamed("CreateFont");
    // A failure is stored as a negative handle, distinct from the 0 of a font not yet made.
    // Storing 0 instead would have every drawn text try the creation again.
    EXPECT_LT(MessageFontHandle(TextResources, 1, 21, 0, 1), 0);
    CreateMessageFont(TextResources, 1, 21, 5, 0, 1);
    EXPECT_EQ(CallsNamed("CreateFont"), attempts);
}

TEST_F(GameFontsTest, TheRequestAfterTheHundredAndFirstCreationClearsEverything) {
    SetUpFonts(TextResources);
    // The count is tested when a request begins, not after a creation, so the 101st font is still
    // made with 100 on the count and nothing is cleared yet.
    for (int32_t size = 1; size <= 101; ++size) CreateMessageFont(TextResources, 0, size, 5, 0, 0);
    EXPECT_EQ(TextResources.fontsCreatedSinceClear, 101);
    const int32_t resets = FakeGraphics::FontResets();
    const int32_t made = CallsNamed("CreateFont");
    // Size 1 is already in the cache, but the clear comes before the lookup, so the font is made
    // anew and is the only one left.
    CreateMessageFont(TextResources, 0, 1, 5, 0, 0);
    EXPECT_EQ(FakeGraphics::FontResets(), resets + 1);
    EXPECT_EQ(CallsNamed("CreateFont"), made + 1);
    EXPECT_EQ(TextResources.fontsCreatedSinceClear, 1);
    EXPECT_EQ(FakeGraphics::Fonts().size(), 1u);
}

TEST_F(GameFontsTest, RequestedNamesTakeTheirSlotOrGiveItBack) {
    FakeGraphics::InstalledFonts() = {"Meiryo", "Installed"};
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 1;
    GameFonts({"Own0", "", "Own2", ""});
    SetUpFonts(TextResources);
    // Status is 1 for an installed font, -1 for one that is not there and 0 for an empty name,
    // which withdraws the request.
    struct Row {
        int32_t Slot;
        const char* Name;
        int32_t Status;
        const char* SlotName;  // the slot's font (slot 4: the input font)
    };
    // The rows build on each other: slot 0 first takes "Installed" and later gets "Own0" back
    // through the empty name. A missing font leaves slot 2 with the game's own name, and slot 1,
    // which has none, with the fallback.
    const Row rows[] = {
        {4, "Installed", 1, "Installed"}, {0, "Installed", 1, "Installed"}, {2, "NotThere", -1, "Own2"},
        {1, "NotThere", -1, "Meiryo"},    {0, "", 0, "Own0"},              {4, "", 0, "Meiryo"},
    };
    for (const Row& row : rows) {
        const int32_t resets = FakeGraphics::FontResets();
        EXPECT_TRUE(SetFontName(TextResources, row.Slot, row.Name));
        EXPECT_EQ(SystemState.FontNames[size_t(row.Slot)], row.Name);
        EXPECT_EQ(SystemState.FontNameValues[size_t(row.Slot)], row.Status) << row.Slot << " " << row.Name;
        // Slot 4 has no entry among the four message font names, so it is read from its own field;
        // indexing fontNames with 4 would run past the end.
        const std::string& taken = row.Slot == 4 ? SystemState.FontNameExtra : TextResources.fontNames[size_t(row.Slot)];
        EXPECT_EQ(taken, row.SlotName);
        EXPECT_EQ(FakeGraphics::FontResets(), resets + 1);
    }
    // Slot 4 leaves the message slots alone; a slot past the five (a save
    // may carry more names) changes nothing at all.
    EXPECT_EQ(TextResources.fontNames, (std::vector<std::string>{"Own0", "Meiryo", "Own2", "Meiryo"}));
    const int32_t resets = FakeGraphics::FontResets();
    EXPECT_TRUE(SetFontName(TextResources, 5, "Installed"));
    EXPECT_TRUE(SetFontName(TextResources, -1, "Installed"));
    EXPECT_EQ(SystemState.FontNames.size(), 5u);
    EXPECT_EQ(FakeGraphics::FontResets(), resets);
}

// The text-input line's font: the name the game asked for in slot 4 (a
// missing one gives the fallback back), the message size on the screen's
// scale and the message thickness, anti-aliased unless the game draws plain.
TEST_F(GameFontsTest, TheTextInputFontFollowsSlotFourAndTheMessageSettings) {
    FakeGraphics::InstalledFonts() = {"Meiryo", "Installed"};
    BasicInfo.Bytes[FONTS_BYTE_LANGUAGE] = 1;
    GameFonts({"Own0", "", "", ""});
    SetUpFonts(TextResources);
    SystemState.FontSize = 18;
    SystemState.TextValue = 3;
    // The expected size 36 is the message size 18 times this magnification of 2.
    ScreenMagnification = 2;
    struct Row {
        const char* Requested;  // null: none
        int8_t DrawMode;
        const char* Name;
        int32_t Type;
    };
    const Row rows[] = {
        {nullptr, 0, "Meiryo", Tovix::TV_FONTTYPE_ANTIALIASING},
        {"Installed", 1, "Installed", Tovix::TV_FONTTYPE_NORMAL},
        {"NotThere", 2, "Meiryo", Tovix::TV_FONTTYPE_NORMAL},
        {"", 0, "Meiryo", Tovix::TV_FONTTYPE_ANTIALIASING},
    };
    for (const Row& row : rows) {
        if (row.Requested != nullptr) SetFontName(TextResources, 4, row.Requested);
        // The mode changes without a new SetUpFonts, so the expected type holds only if
        // SetTextInputFont reads the byte itself.
        BasicInfo.Bytes[FONTS_BYTE_DRAW_MODE] = row.DrawMode;
        // Cleared after SetFontName, whose own calls would otherwise join the list; the comparison
        // wants exactly these four calls in this order.
        FakeGraphics::Calls().clear();
        SetTextInputFont(TextResources);
        EXPECT_EQ(FakeGraphics::Calls(),
                  (std::vector<std::string>{"SetDefaultFontName(" + std::string(row.Name) + ",7)", "SetDefaultFontSize(36)",
                                            "SetDefaultFontThickness(3)",
                                            "SetDefaultFontType(" + std::to_string(row.Type) + ")"}))
            << (row.Requested ? row.Requested : "none");
    }
    // The fixture's TearDown does not reset the magnification, so the test does it here.
    ScreenMagnification = 1;
}

// On the library itself: fonts made from data images (platform fonts off),
// and a drawer that draws a frame before and after a clear.
class GameFontsLibraryTest : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 120;
    void SetUp() override {
        // Taken before the first library setting is changed, so that TearDown can put all of them
        // back.
        library_ = TestPlatform_SaveLibrarySettings();
        Tovix::Font_SetPlatformFontsDisabled(1);
        Tovix::Graphics_SetHardwareRenderingFlag(0);
        Tovix::Graphics_SetScreenMode(W, H, 32, 0);
        Tovix::MemImg_SetDefaultKind(1);
        ASSERT_EQ(Tovix::Graphics_StartUp(), 0);
        Tovix::LibraryState.Initialised = 1;
        Tovix::Graphics_SelectDrawScreen(Tovix::GRAPHICS_SCREEN_BACK);
        saved_ = GraphicsCalls;
        GraphicsCalls.CreateFont = ImageFont;
        GraphicsCalls.DrawString = CheckedDrawString;
        ScreenWidth = W, ScreenHeight = H, ScreenMagnification = 1, FrameStep = 1;
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        // No game is loaded: the drawer's colours come from no database
        // (one an earlier suite left, without their fields, failed them).
        SystemDatabase = Game_Database();
        ResetMessageInbox();
        TextResources = Game_TextResources();
        SystemState.FontSize = 16;
        savedSoftMode_ = SoftModeFlag;
        SoftModeFlag = 1;
        savedHooks_ = FailureHooks;
        // The lambda captures nothing and reaches the counter through a static function; a
        // reported error is counted here instead of being shown.
        FailureHooks.ShowErrorWindow = [](const char*, const char*, const char*) { ++InvalidDraws(); };
        SetUpFonts(TextResources);
        // The counter is static and outlives the test, so it starts from zero once the set-up is
        // done.
        InvalidDraws() = 0;
    }
    void TearDown() override {
        // The fonts are deleted while the library is still running and the replaced calls are
        // still in place; the graphics shut-down comes after.
        ClearFontCaches(TextResources);
        TextResources = Game_TextResources();
        GraphicsCalls = saved_;
        FailureHooks = savedHooks_;
        SoftModeFlag = savedSoftMode_;
        // With the screen size, image kind and software request the set-up
        // chose: a later window or graphics suite would start from them.
        GraphicsTest_ShutDown();
        Tovix::Font_SetPlatformFontsDisabled(0);
        TestPlatform_RestoreLibrarySettings(library_);
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState = Game_SystemState();
        ScreenWidth = 640, ScreenHeight = 480;
        TextCodePage = 0;
    }
    // The image is built once and holds only the letters a to z, so test texts must keep to these.
    // Every font is made from the same bytes, which stay in memory until the program ends.
    static std::string& Image() {
        static const std::string image = [] {
            TovixTools::FontImage font;
            font.Size = font.Height = font.CellSize = 16;
            font.CodePage = 65001;
            for (uint32_t code = 'a'; code <= 'z'; ++code) {
                TovixTools::FontImageGlyph glyph;
                glyph.Code = code, glyph.Advance = 8, glyph.Width = 6, glyph.Height = 10;
                // One value for each pixel of the glyph: 6 wide times 10 high gives 60.
                glyph.Pixels.assign(60, 1);
                font.Glyphs.push_back(glyph);
            }
            return TovixTools::FontImage_Build(font);
        }();
        static std::string copy = image;
        return copy;
    }
    // Name, size and the other unnamed arguments are ignored, so fonts of size 16 and 120 look
    // alike; the test can judge handles but not appearance. Only the edge and the handle to reuse
    // are passed on.
    static Tovix::HANDLE_ID ImageFont(const char*, int32_t, int32_t, int32_t, int32_t, int32_t edge, int32_t,
                                      Tovix::HANDLE_ID reuse) {
        Tovix::FONT_CREATE_SETTINGS settings;
        Tovix::FontCreateParams_InitFromDefaults(&settings);
        return Tovix::Font_CreateFromDataImage(&settings, Image().data(), Image().size(), edge, reuse, 0);
    }
    static int32_t& InvalidDraws() {
        static int32_t count = 0;
        return count;
    }
    // The library's own check of every handle the drawer draws with (an
    // error window counts too).
    static int32_t CheckedDrawString(int32_t x, int32_t y, const char* text, uint32_t colour, Tovix::HANDLE_ID font,
                                     uint32_t edge) {
        if (Tovix::Font_IsValidHandle(font) != 1) ++InvalidDraws();
        // Goes to the library's own table, because GraphicsCalls.DrawString now points at this
        // function and would call it again without end.
        return LibraryGraphicsCalls.DrawString(x, y, text, colour, font, edge);
    }

    Game_GraphicsCalls saved_{};
    Game_FailureHooks savedHooks_{};
    TestPlatform_LibrarySettings library_{};
    int32_t savedSoftMode_ = 0;
};

TEST_F(GameFontsLibraryTest, AClearLeavesNoFontHandleInUse) {
    Game_TextDrawer drawer;
    InitTextDrawer(drawer);
    drawer.showAll = true;
    drawer.sourceText = "abc";
    DrawMessageText(drawer, false, 0.0, 1.0, 1.0);
    DrawMessageText(drawer, true, 0.0, 1.0, 1.0);
    // Size 16 is the message size from SetUp; asking with the default anti-aliasing finds the very
    // font the drawer made.
    const int32_t font = MessageFontHandle(TextResources, 0, 16, 0, TextResources.antiAliasDefault);
    ASSERT_GT(font, 0);
    EXPECT_EQ(Tovix::Font_IsValidHandle(font), 1);
    // A font cut off the cache's trimmed lists lives on until the clear.
    CreateMessageFont(TextResources, 0, 120, 5, 0, 0);
    // Read before the next draw, after which the cache gives 0 for this size and the handle could
    // no longer be found through it.
    const int32_t cut = MessageFontHandle(TextResources, 0, 120, 0, 0);
    drawer.coloursDirty = true;
    DrawMessageText(drawer, true, 0.0, 1.0, 1.0);
    EXPECT_EQ(MessageFontHandle(TextResources, 0, 120, 0, 0), 0);
    EXPECT_EQ(Tovix::Font_IsValidHandle(cut), 1);

    // The clear has to reach the size 120 font as well, though no list names it any more, so
    // deleting just the listed handles would not pass.
    ClearFontCaches(TextResources);
    // Every handle of before is gone, and the library refuses it.
    EXPECT_EQ(Tovix::Font_IsValidHandle(font), 0);
    EXPECT_EQ(Tovix::Font_IsValidHandle(cut), 0);
    // Drawn straight through the library and not through GraphicsCalls, so this deliberate use of
    // a dead handle does not reach the check that counts invalid draws.
    EXPECT_EQ(Tovix::Font_DrawString(0, 0, "abc", 0xFFFFFF, font, 0, 0), -1);
    // The drawer's next frames make their fonts anew and draw with them only.
    DrawMessageText(drawer, true, 0.0, 1.0, 1.0);
    DrawMessageText(drawer, true, 0.0, 1.0, 1.0);
    EXPECT_EQ(InvalidDraws(), 0);
    // A drawer that kept its old handle would have been counted above; this shows in addition that
    // the cache holds a new, valid font for the same key.
    EXPECT_EQ(Tovix::Font_IsValidHandle(MessageFontHandle(TextResources, 0, 16, 0, TextResources.antiAliasDefault)), 1);
    DestroyTextDrawer(drawer);
}

}  // namespace
