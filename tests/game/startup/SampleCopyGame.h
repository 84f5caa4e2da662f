// The sample game as the build made it (maps, tile set, events, character
// sheets and pictures), copied into the start-up test game's folder with
// common events of the test's own: the player runs it as a game of its own.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "StartupTestGame.h"

class SampleCopyGame : public StartupTestGame {
protected:
    void SetUp() override {
        // The test program runs in <build>/tests; the build puts the game
        // beside.
        const std::filesystem::path sample = std::filesystem::absolute("../samplegame/Data");
        StartupTestGame::SetUp();
        if (!std::filesystem::exists(sample)) {
#ifdef _WIN32
            GTEST_SKIP() << "no sample game in " << sample;
#else
            FAIL() << "the build makes the sample game in " << sample;
#endif
        }
        std::filesystem::copy(sample, Folder / "Data", std::filesystem::copy_options::recursive);
        WriteIni("SoftModeFlag=1\r\n");
        // A game that ends itself (an error window closed as the end) fails
        // the test instead of ending the test program.
        Ends.clear();
        FailureHooks.EndProcess = [](int code) { Ends.push_back(code); };
    }
    static inline std::vector<int> Ends;
};
