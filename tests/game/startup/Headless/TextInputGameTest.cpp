// The string command's text input in the running game: a common event asks
// for a line, the player types into the library's field through the
// window's messages, and the run loop stores what was typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Headless/TvHeadless.h"
#include "TvInputString.h"
#include "game/startup/StartupTestGame.h"
#include "interpreter/VariableStore.h"

namespace {

constexpr int32_t TEXT_INPUT_STATE_VARIABLE = VARIABLE_ID_SYSTEM + 39;
constexpr char16_t TEXT_INPUT_ENTER = 0x0D;
constexpr char16_t TEXT_INPUT_ESCAPE = 0x1B;

// What the test sees frame by frame, and the keys it types once the input
// runs.
struct TextInputPlay {
    std::u16string Keys;
    bool Typed = false;
    std::vector<int32_t> States;    // system variable 39 after each frame
    std::vector<int32_t> Fields;    // key-input fields in use after each frame
    std::vector<int32_t> Active;    // the active field after each frame
    std::vector<std::string> Stored;  // string variable 0 after each frame
    std::vector<int64_t> Lit;       // lit pixels of the line in each presented frame
    int64_t LitElsewhere = 0;       // and lit pixels anywhere else
};

// The line's place on a 640 x 480 screen at scale 1: the defaults for a
// tile size of 32.
constexpr int32_t TEXT_INPUT_LINE_X = 150, TEXT_INPUT_LINE_Y = 400;

// Lit pixels of the presented frame from the line's place to the bottom
// right, and elsewhere.
void TextInputCountLit(int64_t* line, int64_t* elsewhere) {
    const Tovix::HEADLESS_FRAME& frame = Tovix::Headless_GetFrame();
    const auto* pixels = reinterpret_cast<const uint32_t*>(frame.Pixels.data());
    *line = *elsewhere = 0;
    for (int32_t y = 0; y < frame.Present.Height; ++y) {
        for (int32_t x = 0; x < frame.Present.Width; ++x) {
            if ((pixels[size_t(y) * size_t(frame.Present.Width) + size_t(x)] & 0xFFFFFFu) == 0) continue;
            ++*(x >= TEXT_INPUT_LINE_X && y >= TEXT_INPUT_LINE_Y ? line : elsewhere);
        }
    }
}

void TextInputAfterFrame(void* context, int32_t) {
    auto& play = *static_cast<TextInputPlay*>(context);
    const int32_t state = ReadVariableInt(TEXT_INPUT_STATE_VARIABLE);
    play.States.push_back(state);
    int32_t fields = 0;
    for (const Tovix::KEY_INPUT_FIELD& field : Tovix::KeyInputState.Fields) fields += field.InUse != 0;
    play.Fields.push_back(fields);
    play.Active.push_back(Tovix::KeyInputState.ActiveHandle);
    play.Stored.push_back(ReadVariableString(VARIABLE_ID_STRING));
    if (state != 1 || play.Typed) return;
    play.Typed = true;
    // Far enough apart that no key reads as a repeat of the one before.
    uint32_t time = 1000;
    for (char16_t key : play.Keys) Tovix::Headless_PostMessage(Tovix::HEADLESS_MESSAGE_CHAR, key, time += 100);
}

void TextInputPresented(void* context, int32_t) {
    auto& play = *static_cast<TextInputPlay*>(context);
    int64_t line = 0, elsewhere = 0;
    TextInputCountLit(&line, &elsewhere);
    play.Lit.push_back(line);
    play.LitElsewhere += elsewhere;
}

class TextInputGame : public StartupTestGame {
protected:
    void TearDown() override {
        Tovix::KeyInput_DeleteAll();
        Tovix::InputCharBuffer_Clear();
        Tovix::Headless_ResetInput();
        StartupTestGame::TearDown();
    }

    // Common event 0 starts by itself once: string variable 0 := "pre",
    // then the input with the option bits given (source 3, at most 20
    // characters), then bank variable 0 := 1 so that it does not start
    // again. With `second`, common event 1 runs in parallel and asks for an
    // input of its own into string variable 1.
    void Play(int32_t inputOptions, const std::u16string& keys, bool second, TextInputPlay* play) {
        WriteGame();
        // The input line's colours: text, cursor and composition.
        std::string colours = "  fields 1000 1001 1002\n  entry 13\n";
        for (int32_t entry = 0; entry < 13; ++entry) {
            colours += entry < 10 ? "    ints 0 0 0\n" : entry == 10 ? "    ints 255 255 255\n" : "    ints 255 255 0\n";
            colours += "    texts 0\n";
        }
        WriteDatabase("SysDataBase", SystemDatabaseText(3, "MapData/Map000.mps", Start, {{12, colours}}));
        WriteIni("SoftModeFlag=1\r\n");
        const std::string input = "    arguments 122 3000000 " + std::to_string(3 | inputOptions) + " 20\n    indent 0\n";
        std::string events = second ? "common 2\n" : "common 1\n";
        events += "  name asks\n  trigger 33\n  variable 2000000\n  value 0\n  command 4\n"
                  "    arguments 122 3000000 0 0\n    indent 0\n    texts 1\n      - pre\n" +
                  input + "    arguments 121 2000000 1 0 12\n    indent 0\n    arguments 0\n    indent 0\n";
        if (second) {
            events += "  name second\n  trigger 3\n  variable 2000000\n  value 0\n  command 2\n"
                      "    arguments 122 3000001 3 20\n    indent 0\n    arguments 0\n    indent 0\n";
        }
        WriteCommonEvents(events);
        play->Keys = keys;
        FrameDriver.Context = play;
        FrameDriver.AfterFrame = TextInputAfterFrame;
        FrameDriver.Presented = TextInputPresented;
        FrameDriver.FrameLimit = 12;
        ASSERT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    }
};

constexpr int32_t TEXT_INPUT_CANCEL = 0x1000, TEXT_INPUT_KEEPS_TEXT = 0x2000, TEXT_INPUT_APPEND = 0x100;

TEST_F(TextInputGame, TypedTextAndEnterAreStored) {
    TextInputPlay play;
    Play(TEXT_INPUT_CANCEL | TEXT_INPUT_KEEPS_TEXT, u"a\\b\r", false, &play);
    ASSERT_TRUE(play.Typed) << "the input never ran";
    // The field started with the target's text; a typed backslash is stored
    // as the internal code of a literal one.
    EXPECT_EQ(ReadVariableString(VARIABLE_ID_STRING), std::string("prea\x01\x02\x01" "b"));
    EXPECT_EQ(play.States.back(), 0);
    EXPECT_EQ(Tovix::KeyInputState.ActiveHandle, -1);
    // The line (the initial text and the cursor, in the system database's
    // colours) is drawn at its place while the input runs, and gone
    // afterwards; nothing else of this game is drawn.
    ASSERT_FALSE(play.Lit.empty());
    EXPECT_GT(*std::max_element(play.Lit.begin(), play.Lit.end()), 0);
    EXPECT_EQ(play.Lit.back(), 0);
    EXPECT_EQ(play.LitElsewhere, 0);
}

TEST_F(TextInputGame, EscapeCancelsAndKeepsThePrefixOnly) {
    TextInputPlay play;
    Play(TEXT_INPUT_CANCEL | TEXT_INPUT_APPEND, std::u16string(u"zz") + TEXT_INPUT_ESCAPE, false, &play);
    ASSERT_TRUE(play.Typed);
    EXPECT_EQ(ReadVariableString(VARIABLE_ID_STRING), "pre");
    EXPECT_EQ(play.States.back(), -1);
}

TEST_F(TextInputGame, WithoutTheCancelBitEscapeIsIgnored) {
    TextInputPlay play;
    Play(TEXT_INPUT_APPEND, std::u16string(u"zz") + TEXT_INPUT_ESCAPE + TEXT_INPUT_ENTER, false, &play);
    ASSERT_TRUE(play.Typed);
    EXPECT_EQ(ReadVariableString(VARIABLE_ID_STRING), "prezz");
    EXPECT_EQ(play.States.back(), 0);
}

TEST_F(TextInputGame, ASecondInputWaitsForTheFirst) {
    TextInputPlay play;
    Play(TEXT_INPUT_CANCEL, u"ab\r", true, &play);
    ASSERT_TRUE(play.Typed);
    EXPECT_EQ(ReadVariableString(VARIABLE_ID_STRING), "ab");
    // One field at a time: the parallel event's field was made only in the
    // frame the first input was stored, and it is still running.
    const size_t stored = size_t(std::find(play.Stored.begin(), play.Stored.end(), "ab") - play.Stored.begin());
    ASSERT_LT(stored, play.Stored.size());
    ASSERT_GT(stored, 0u);
    const size_t begun = size_t(std::find(play.States.begin(), play.States.end(), 1) - play.States.begin());
    ASSERT_LT(begun, stored);
    const int32_t first = play.Active[begun];
    EXPECT_EQ(*std::max_element(play.Fields.begin(), play.Fields.end()), 1);
    for (size_t frame = begun; frame < stored; ++frame) EXPECT_EQ(play.Active[frame], first) << frame;
    EXPECT_NE(play.Active.back(), first);
    EXPECT_NE(play.Active.back(), -1);
    EXPECT_EQ(play.States.back(), 1);
    EXPECT_EQ(ReadVariableString(VARIABLE_ID_STRING + 1), "");
}

}  // namespace
