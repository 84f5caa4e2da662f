// The text drawer's walk: the reveal over frames and its waits, line breaks
// and spacing, the codes' effect on style and position, alignment, culling,
// icons, inline pictures and ruby, the drawer object and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/message/TextDrawerFixture.h"
#include "message/MessageInbox.h"
#include "message/GameFonts.h"
#include "picture/GraphicLoad.h"

namespace {

class TextDrawerTest : public TextDrawerFixture {
protected:
    void TearDown() override {
        LoadedGraphics = Game_LoadedGraphics();
        TextDrawerFixture::TearDown();
    }
    // Frames (1, 2, ...) until `piece` is among the strings drawn.
    int32_t FramesUntilDrawn(const std::string& piece, int32_t limit = 60) {
        for (int32_t frame = 1; frame <= limit; ++frame) {
            if (Texts(Frame()).find(piece) != std::string::npos) return frame;
        }
        return -1;
    }
    void SetIcon(int32_t number, int32_t width, int32_t height) {
        TextResources.iconHandles.resize(size_t(number) + 1, 0);
        TextResources.iconHandles[size_t(number)] = GraphicsCalls.CreateEmptyGraph(width, height);
        TextResources.iconWidths.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconHeights.assign(ICON_NUMBER_LIMIT, 0);
        TextResources.iconWidths[size_t(number)] = width;
        TextResources.iconHeights[size_t(number)] = height;
        FakeGraphics::Name(TextResources.iconHandles[size_t(number)], "icon");
    }
    static int32_t StretchCount() {
        int32_t count = 0;
        for (const std::string& call : FakeGraphics::Calls()) count += call.rfind("DrawImageStretch", 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(TextDrawerTest, RevealsEightUnitsAFrameAtSpeed240) {
    Show(std::string(40, 'a'));
    for (int32_t frame = 1; frame <= 6; ++frame) EXPECT_EQ(Frame().size(), size_t(std::min(8 * frame, 40))) << frame;
    // A character of three bytes takes two units.
    Show("あいうえおかきく");
    EXPECT_EQ(Texts(Frame()), "あいうえ");
    EXPECT_TRUE(TextFullyRevealed(d) == false);
    Frame();
    EXPECT_TRUE(TextFullyRevealed(d));
}

TEST_F(TextDrawerTest, AFirstSpeedCodeCapsTheSpeed) {
    struct Row {
        size_t At;
        double Speed;
    };
    for (const Row& row : std::vector<Row>{{10, 240.0}, {4, 150.0}, {0, 30.0}}) {
        d.speed = 240.0;
        std::string text = "0123456789ab";
        text.insert(row.At, Code(TEXTCODE_SP, 60));
        Show(text);
        EXPECT_EQ(d.speed, row.Speed) << row.At;
    }
    // The code itself sets the speed when the reveal reaches it.
    d.speed = 240.0;
    Show("a" + Code(TEXTCODE_SP, 65535) + "b");
    Frame();
    EXPECT_EQ(d.speed, 60.0);
}

TEST_F(TextDrawerTest, TimedAndKeyWaitsHoldTheReveal) {
    d.speed = 30.0;
    Show("abcd");
    const int32_t plain = FramesUntilDrawn("c");
    d.speed = 30.0;
    Show("ab" + Code(TEXTCODE_DOT) + "cd");
    EXPECT_EQ(FramesUntilDrawn("c"), plain + 16);

    d.speed = 240.0;
    Show("ab" + Code(TEXTCODE_BANG) + "cd");
    EXPECT_EQ(Texts(Frame()), "ab");
    EXPECT_TRUE(d.keyWait);
    EXPECT_EQ(Texts(Frame()), "ab");
    d.keyWait = false;
    EXPECT_EQ(Texts(Frame()), "abcd");
    EXPECT_FALSE(d.keyWait);
    Show("a" + Code(TEXTCODE_CARET));
    Frame();
    EXPECT_TRUE(d.autoClose);
}

TEST_F(TextDrawerTest, LineBreaksAndLineSpacingByVersion) {
    struct Row {
        int16_t Version;
        int8_t TileSize;
        std::string Text;
        double WantY;
    };
    const std::string space0 = Code(TEXTCODE_SPACE, 1000), spaceMinus20 = Code(TEXTCODE_SPACE, 980);
    const std::vector<Row> rows = {
        // Font size 24 plus the line spacing 6 x 32 / 32.
        {10000, 32, "a\nb", 30},
        // An empty line is as tall as the font.
        {10000, 32, "\n\nb", 54},
        // Older data: breaks before anything is placed add no height.
        {200, 32, "\n\nb", 6},
        {10000, 32, space0 + "a\nb", 24},
        {10000, 16, "a\nb", 27},
        {10000, 16, spaceMinus20 + "a\nb", 14},
    };
    for (const Row& row : rows) {
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = row.Version;
        BasicInfo.Bytes[BASIC_BYTE_TILE_SIZE] = row.TileSize;
        RuntimeState.OldLayoutFlag = row.Version <= 202 ? 1 : 0;
        Show(row.Text);
        const std::vector<DrawnString> drawn = Frame();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().Y, row.WantY) << row.Text.size() << " " << row.Version;
    }
}

TEST_F(TextDrawerTest, FontSizesAreClampedByScaleAndVersion) {
    struct Row {
        int32_t Scale;
        int16_t Version;
        int32_t Size, Want;
    };
    const std::vector<Row> rows = {
        {1, 230, 8, 7},   {1, 230, 26, 25}, {1, 230, 200, 128}, {1, 230, 1, 4},   {1, 200, 1, 7},
        {1, 230, 10, 9},  {1, 230, 11, 9},  {1, 230, 24, 24},   {1, 200, 300, 128}, {2, 230, 4, 3},
        {2, 230, 5, 6},   {2, 230, 200, 64}, {2, 200, 1, 2},    {2, 200, 70, 64},  {2, 230, 9, 8},
    };
    for (const Row& row : rows) {
        ScreenMagnification = row.Scale;
        BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = row.Version;
        EXPECT_EQ(ClampTextFontSize(row.Size), row.Want) << row.Scale << " " << row.Version << " " << row.Size;
    }
}

TEST_F(TextDrawerTest, CodesSetColourFontEdgeAndAdvance) {
    Show(Code(TEXTCODE_C, 50) + "x");
    EXPECT_EQ(Frame()[0].Colour, Colour(19));
    SetColourTable(0);
    d.coloursDirty = true;
    Show(Code(TEXTCODE_C, 3) + "x");
    EXPECT_EQ(Frame()[0].Colour, 0u);
    // A slot byte from before the clamp still selects slot 3.
    Show(std::string{1, 4, 0x11, 21, 1} + "x");
    Frame();
    EXPECT_GT(MessageFontHandle(TextResources, 3, 24, 0, 1), 0);

    struct Row {
        std::string Text;
        int32_t Spacing;
        int32_t WantPen;
    };
    const std::vector<Row> rows = {
        {" ", 0, 12},
        {Code(TEXTCODE_E) + " ", 0, 14},
        {Code(TEXTCODE_WE, 3) + "a", 0, 12},
        {"あ", 2, 22},
        {"a", 2, 11},
        {Code(TEXTCODE_BACKSLASH), 2, 10},
        {Code(TEXTCODE_MINUS, 123) + "a", 0, 9},
        {Code(TEXTCODE_MX, 5010) + "a", 0, 22},
        {"a" + Code(TEXTCODE_AX, 5003), 0, 3},
        {Code(TEXTCODE_BX, 5007) + "a\nb", 0, 19},
    };
    for (const Row& row : rows) {
        BasicInfo.Bytes[10] = int8_t(row.Spacing);
        Show(row.Text);
        EXPECT_EQ(d.penX, row.WantPen) << row.Text.size();
    }
}

TEST_F(TextDrawerTest, AlignmentShiftsLinesWithinTheWidest) {
    SystemState.FontSize = 20;
    d.showAll = true;
    for (int32_t align : {0, 1, 2}) {
        const uint8_t code = align == 0 ? TEXTCODE_LEFT : align == 1 ? TEXTCODE_CENTER : TEXTCODE_RIGHT;
        Show(Code(code) + "aa\naaaaaa");
        const std::vector<DrawnString> drawn = Frame();
        ASSERT_EQ(drawn.size(), 8u);
        EXPECT_EQ(drawn[0].X, 20 * align);
        EXPECT_EQ(drawn[2].X, 0);
    }
}

// The draw pass advances by the widths the layout pass measured (it does
// not measure every character again each frame): a font whose widths
// changed in place after the layout still advances as laid out, until a new
// text is laid out.
TEST_F(TextDrawerTest, TheDrawPassAdvancesByTheLayoutsWidths) {
    d.showAll = true;
    Show("ab" + Code(TEXTCODE_C, 3) + "c");
    for (auto& [handle, font] : FakeGraphics::Fonts()) font.Size *= 2;
    std::vector<DrawnString> drawn = Frame();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].X, 12);
    EXPECT_EQ(drawn[2].X, 24);
    Show("ab");
    drawn = Frame();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].X, 24);
}

TEST_F(TextDrawerTest, CharactersOffTheScreenAdvanceWithoutDrawing) {
    Show("ab");
    d.originY = 480.0f;
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(d.penX, 24);
    // A turned text is never culled.
    const std::vector<DrawnString> turned = Draw(0.5);
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(turned[0].Call, "DrawStringRotated");
    EXPECT_EQ(Draw(0.0, 1.5, 1.5).size(), 0u);
    d.originY = 10.0f;
    EXPECT_EQ(Draw(0.0, 1.5, 1.5)[1].Call, "DrawStringScaled");
}

TEST_F(TextDrawerTest, IconsAndPicturesHoldTheRevealAndAdvance) {
    SetIcon(1, 16, 16);
    d.speed = 30.0;
    Show("x");
    const int32_t plain = FramesUntilDrawn("x");
    d.speed = 30.0;
    Show(Code(TEXTCODE_I, 1) + "x");
    EXPECT_EQ(FramesUntilDrawn("x"), plain + 3);
    EXPECT_EQ(StretchCount(), 1);
    EXPECT_EQ(d.penX, 16 + 12);
    // Letter adjust applies to images too; letter spacing does not.
    BasicInfo.Bytes[10] = 4;
    Show(Code(TEXTCODE_MINUS, 123) + Code(TEXTCODE_I, 1));
    EXPECT_EQ(d.penX, 13);
    // An icon number without a graph: nothing drawn, the pen stays.
    Show(Code(TEXTCODE_I, 5) + Code(TEXTCODE_I, 12000));
    Frame();
    EXPECT_EQ(StretchCount(), 0);
    EXPECT_EQ(d.penX, 0);

    LoadedGraphics.Entries = {{GraphicsCalls.CreateEmptyGraph(8, 8)}};
    LoadedGraphics.NameTable["a.png"] = 0;
    BasicInfo.Bytes[10] = 0;
    d.speed = 30.0;
    Show(Code(TEXTCODE_IMGS) + "a.png]x");
    EXPECT_EQ(FramesUntilDrawn("x"), plain + 6);
    EXPECT_EQ(StretchCount(), 1);
    const std::vector<std::string> calls = FakeGraphics::Calls();
    EXPECT_EQ(calls.front(), "SetSamplingMode(0)");
    EXPECT_EQ(d.penX, 8 + 12);
}

TEST_F(TextDrawerTest, RubyReadingIsSpreadOrCentredOverItsBase) {
    struct Row {
        std::string Group;
        int32_t RubySize;
        std::vector<double> ReadingX;
        double ReadingY;
    };
    const std::vector<Row> rows = {
        // Ruby size 10 is taken as 9: "xy" is 8 wide over a base of 24.
        {"ab,xy]", 10, {4, 16}, -9},
        {"ab,xy]", 40, {-8}, -40},
        {",xy]", 10, {-4}, -9},
    };
    for (const Row& row : rows) {
        SystemState.LineSpacing = row.RubySize;
        Show(Code(TEXTCODE_R) + row.Group + "c");
        std::vector<DrawnString> reading;
        for (const DrawnString& s : Frame()) {
            if (s.Colour == Colour(13)) reading.push_back(s);
        }
        ASSERT_EQ(reading.size(), row.ReadingX.size()) << row.Group;
        for (size_t i = 0; i < reading.size(); ++i) EXPECT_EQ(reading[i].X, row.ReadingX[i]) << row.Group;
        EXPECT_EQ(reading[0].Y, row.ReadingY);
    }
    // The base advances the pen; the reading does not.
    EXPECT_EQ(d.penX, 12);
}

// Three bytes are hidden at the group's start: a full-width base character
// appears in the frame the code is reached (as the first unit), each further
// one after its three bytes, the reading once the whole base (and its ",")
// is out.
TEST_F(TextDrawerTest, RubyBaseIsRevealedByteByByteAndTheReadingLast) {
    d.speed = 30.0;
    Show(Code(TEXTCODE_R) + "\xe6\xbc\xa2\xe5\xad\x97,xy]");
    const std::vector<std::string> want = {"\xe6\xbc\xa2", "\xe6\xbc\xa2", "\xe6\xbc\xa2",
                                           "\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97xy"};
    for (const std::string& text : want) EXPECT_EQ(Texts(Frame()), text);
}

TEST_F(TextDrawerTest, ChoiceDrawersIgnoreKeyWaitsAndEmptyOptionsTakeNoRoom) {
    d.choiceMode = true;
    MessageInbox.ChoiceCount = 3;
    d.showAll = true;
    Show("a" + Code(TEXTCODE_BANG) + "\n\nc\n");
    EXPECT_EQ(d.lineHeights, (std::vector<int32_t>{24, 0, 24}));
    ASSERT_EQ(d.lineTops.size(), 3u);
    EXPECT_EQ(d.lineTops[2], 30);
    EXPECT_EQ(Texts(Draw()), "ac");
    EXPECT_FALSE(d.keyWait);
}

TEST_F(TextDrawerTest, TheDrawerKeepsItsStateBetweenTexts) {
    int32_t width = -1, height = -1;
    DrawTextPictureText(d, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    d.sourceText = "a\nabc";
    DrawTextPictureText(d, &width, &height);
    EXPECT_EQ(width, 36);
    EXPECT_EQ(height, 54);
    // An empty text changes nothing: the last measurement stays.
    d.sourceText.clear();
    DrawTextPictureText(d, &width, &height);
    EXPECT_EQ(width, 36);
    EXPECT_EQ(d.text, "a\nabc");

    d.sourceText = "abcdefgh";
    Frame();
    const double progress = d.progress;
    d.sourceText = "abcdefgh";
    Frame();
    EXPECT_GT(d.progress, progress);
    d.sourceText = "abcdefgX";
    Draw();
    EXPECT_EQ(d.progress, 0.0);

    SetColourTable(5);
    Show(Code(TEXTCODE_C, 10) + "x");
    EXPECT_EQ(d.colours.size(), 20u);
    d.coloursDirty = true;
    Show(Code(TEXTCODE_C, 10) + "x");
    EXPECT_EQ(d.colours.size(), 5u);
    for (int32_t index : {-1, 5, 1000000000}) EXPECT_EQ(GetTextColor(d, index), 0u);
}

TEST_F(TextDrawerTest, DrawingErrorsAreReportedOncePerText) {
    FakeGraphics::TextureCacheAnswer() = 0;
    Show("ab");
    Frame();
    Frame();
    ASSERT_EQ(FakeGraphics::Errors().size(), 1u);
    EXPECT_EQ(FakeGraphics::Errors()[0],
              "次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「a」 フォントサイズ 24||");
    // The character is left out of the line.
    EXPECT_EQ(d.penX, 0);
    SoftModeFlag = 1;
    FakeGraphics::FailStringDraws() = true;
    FakeGraphics::Errors().clear();
    Show("ab");
    Frame();
    Frame();
    EXPECT_EQ(FakeGraphics::Errors(), (std::vector<std::string>{"Can't Draw Message.|ab|a"}));
    EXPECT_EQ(d.penX, 24);
}

TEST_F(TextDrawerTest, DamagedCodesAreSteppedOverWithinTheText) {
    const std::string text = std::string{1, 0, 'a', 1, char(0x90), 'b', 1, 2, char(0x7F), 'c', 1, 9, 2};
    Show(text);
    const std::string drawn = Texts(Frame());
    EXPECT_NE(drawn.find('a'), std::string::npos);
    EXPECT_NE(drawn.find('b'), std::string::npos);
    EXPECT_NE(drawn.find('c'), std::string::npos);
    EXPECT_EQ(d.readPos, int32_t(text.size()));
    EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
}

// A text of megabytes is walked only as far as any window could show:
// laying it out ends at once, long before its end.
TEST_F(TextDrawerTest, AHugeTextIsLaidOutOnlyAsFarAsAWindowCouldShow) {
    std::string huge;
    for (int32_t line = 0; line < 100000; ++line) huge += "abcdefghijklmnopqrstuvwxyz0123456789\n";
    Show(huge);
    EXPECT_LT(size_t(d.readPos), huge.size() / 4);
    EXPECT_GT(d.lineHeights.size(), 1000u);
}

}  // namespace
