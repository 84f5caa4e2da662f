// A picture list over the recording graphics: image files in a fresh data
// folder, slots placed by ID, and at the end every graph given back.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "game/picture/FakeGraphics.h"
#include "map/ActiveMap.h"
#include "message/GameFonts.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

class PictureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("pictures").string() + "/";
        DataFolderPrefix = folder_;
        DataHooks.EventLocation = [] { return std::string("@"); };
        // A game run before may leave its screenshot graphs (real handles)
        // in the system state; this test's graphics never made them.
        SystemState = Game_SystemState();
        // Text pictures make their fonts in this test's graphics.
        TextResources = Game_TextResources();
        // Positions are checked on an undoubled screen.
        ScreenMagnification = 1;
    }
    void TearDown() override {
        ClearPictureList(true);
        PictureImageCache = Game_PictureImageCache();
        for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
            if (SystemState.ScreenshotGraphs[source] != -1) GraphicsCalls.DeleteGraph(SystemState.ScreenshotGraphs[source]);
            if (SystemState.ScreenshotSoftImages[source] != -1) {
                GraphicsCalls.DeleteSoftImage(SystemState.ScreenshotSoftImages[source]);
            }
        }
        SystemState = Game_SystemState();
        TextResources = Game_TextResources();
        // Every graph made is given back, and none is used after its end.
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        DataFolderPrefix = "Data/";
        DataHooks.EventLocation = savedLocation_;
        FrameStep = 1;
        TestPlayFlag = 0;
        ActiveMap.ScrollX = ActiveMap.ScrollY = 0;
    }
    void WriteImage(const std::string& name, int32_t width, int32_t height, bool movie = false) {
        std::ofstream(folder_ + name, std::ios::binary) << FakeGraphics::ImageBytes(width, height, movie);
    }
    // The slot of the ID, made (and the samples rebuilt) when missing.
    Game_PictureSlot& Slot(int32_t id) {
        const int32_t index = FindPictureIndex(id);
        std::vector<Game_PictureSlot>& slots = PictureList.slots;
        if (size_t(index) == slots.size() || slots[size_t(index)].pictureId != id) {
            Game_PictureSlot slot;
            InitPictureSlot(slot);
            slot.pictureId = id;
            slots.insert(slots.begin() + index, std::move(slot));
            RebuildPictureSamples();
        }
        return slots[size_t(FindPictureIndex(id))];
    }
    static Game_PictureShowArgs Show(int32_t x, int32_t y, int32_t frames) {
        Game_PictureShowArgs args;
        args.x = x;
        args.y = y;
        args.frames = frames;
        return args;
    }
    // One frame of every picture, then the cache's release pass.
    static void Frame() {
        for (Game_PictureSlot& slot : PictureList.slots) UpdatePicture(slot);
        ReleaseUnusedPictureImages();
    }

    FakeGraphics graphics_;
    std::string folder_;
    std::string (*savedLocation_)() = DataHooks.EventLocation;
    TestPlatform_FileLayerScope fileLayer_;
};
