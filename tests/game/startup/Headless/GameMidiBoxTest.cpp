// A game that wants the MIDI player library when the program's folder has
// none: one OK/Cancel box, and play goes on without MIDI.
#include <gtest/gtest.h>

#include "Headless/TvHeadless.h"
#include "game/startup/StartupTestGame.h"
#include "common/GameGlobals.h"

namespace {

using GameMidiBox = StartupTestGame;

std::u16string GameMidiBoxWide(const char16_t* key) { return key; }

TEST_F(GameMidiBox, AMissingLibraryIsToldOnceAndPlayGoesOn) {
    Tovix::Headless_ClearMessageBoxes();
    InterfaceLanguage = 0;
    MidiByte = 1;
    WriteGame();
    WriteIni("SoftModeFlag=1\r\n");
    FrameDriver.FrameLimit = 6;
    EXPECT_EQ(RunGame(""), GAME_EXIT_NORMAL);
    EXPECT_EQ(FrameLoopTurns, 6);
    EXPECT_EQ(MidiAvailable, 0);
    const std::vector<Tovix::HEADLESS_MESSAGE_BOX> boxes = Tovix::Headless_GetMessageBoxes();
    Tovix::Headless_ClearMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, GameMidiBoxWide(u"初期化失敗"));
    EXPECT_EQ(boxes[0].Text, GameMidiBoxWide(u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"));
    EXPECT_EQ(boxes[0].Buttons, Tovix::MESSAGE_BOX_OK_CANCEL);
}

}  // namespace
