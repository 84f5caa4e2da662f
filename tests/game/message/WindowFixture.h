// The message and choice windows on the recording graphics: window images
// in a fresh data folder (pause cursor 16 x 64 in 4 frames, a 48 x 48
// frame, a choice cursor 48 x 96 in 2 frames), a system database naming
// them with a colour table of 20, a 640 x 480 screen of 32-pixel tiles at
// data version 10000, the system state's defaults, and the windows' input
// and runner release recorded through their record.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/TestPlatform.h"
#include "TvChar.h"
#include "TvFile.h"
#include "TvHandle.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "message/MessageInbox.h"
#include "message/GameFonts.h"
#include "message/MessageWindow.h"
#include "message/TextControlCodes.h"
#include "message/WindowHooks.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

// One release of a waiting runner.
struct WindowRelease {
    uint64_t Runner = 0;
    int32_t Indent = 0, Value = 0;
    bool operator==(const WindowRelease&) const = default;
};

class WindowFixture : public ::testing::Test {
protected:
    static constexpr uint64_t MESSAGE_RUNNER = 71, CHOICE_RUNNER = 72;

    void SetUp() override {
        Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
        folder_ = TestPlatform_MakeTempDirectory("windows");
        std::filesystem::create_directory(folder_ / "SystemFile");
        DataFolderPrefix = folder_.generic_string() + "/";
        fileLayerWasUp_ = Tovix::HandleTables[Tovix::HANDLE_TYPE_FILE].Initialised != 0;
        Image("SystemFile/pause.png", 16, 64);
        Image("SystemFile/frame.png", 48, 48);
        Image("SystemFile/cursor.png", 48, 96);
        saved_ = {ScreenWidth, ScreenHeight, ScreenMagnification, TileSize, FrameStep, SoftModeFlag};
        ScreenWidth = 640, ScreenHeight = 480, ScreenMagnification = 1, TileSize = 32, FrameStep = 1;
        SoftModeFlag = 0;
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState = Game_SystemState();
        SetSystemStateDefaults(SystemState);
        Database({{"SystemFile/pause.png", 4}, {"SystemFile/frame.png", 0}, {"SystemFile/cursor.png", 2}});
        TextResources = Game_TextResources();
        SetUpFonts(TextResources);
        Input() = Game_WindowInput();
        Releases().clear();
        WindowHooks = {.Input = [] { return Input(); },
                       .ReleaseRunner = [](Game_RunnerRef runner, int32_t indent, int32_t value) {
                           Releases().push_back({runner.Serial, indent, value});
                       }};
        InitMessageWindow(message_);
        SetUpMessageWindow(message_);
        InitChoiceWindow(choice_);
        SetUpChoiceWindow(choice_);
    }
    void TearDown() override {
        DestroyChoiceWindow(choice_);
        DestroyMessageWindow(message_);
        EXPECT_EQ(FakeGraphics::LiveGraphs(), 0);
        EXPECT_EQ(FakeGraphics::DeadHandleUses(), 0);
        WindowHooks = IdleWindowHooks;
        TextResources = Game_TextResources();
        TextCodePage = 0;
        SystemDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState = Game_SystemState();
        ScreenWidth = saved_[0], ScreenHeight = saved_[1], ScreenMagnification = saved_[2];
        TileSize = saved_[3], FrameStep = saved_[4], SoftModeFlag = saved_[5];
        DataFolderPrefix = "Data/";
        // The loads started the file layer; a layer already up stays up.
        if (!fileLayerWasUp_) Tovix::File_Terminate();
    }
    void Image(const std::string& name, int32_t width, int32_t height) {
        std::ofstream(folder_ / name, std::ios::binary) << FakeGraphics::ImageBytes(width, height);
    }
    // System database type 10 (file, frames) and type 12 (20 colours).
    struct WindowImage {
        std::string File;
        int32_t Frames = 0;
    };
    static void Database(const std::vector<WindowImage>& images) {
        SystemDatabase = Game_Database();
        SystemDatabase.tables.assign(13, Game_DatabaseTable());
        SystemDatabase.types.assign(13, Game_DatabaseType());
        Game_DatabaseTable& windows = SystemDatabase.tables[10];
        windows.fieldCodes = {DATABASE_TEXT_CODE, DATABASE_INT_CODE};
        windows.entries.clear();
        for (const WindowImage& image : images) {
            Game_DatabaseData data;
            data.texts = {image.File};
            data.ints = {image.Frames};
            windows.entries.push_back(data);
        }
        SystemDatabase.types[10].dataNames.assign(images.size(), std::string());
        Game_DatabaseTable& colours = SystemDatabase.tables[12];
        colours.fieldCodes = {DATABASE_INT_CODE, DATABASE_INT_CODE + 1, DATABASE_INT_CODE + 2};
        colours.entries.assign(20, Game_DatabaseData());
        for (Game_DatabaseData& entry : colours.entries) entry.ints = {255, 255, 255};
        SystemDatabase.types[12].dataNames.assign(20, std::string());
    }
    static void Version(int16_t version) { BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = version; }

    static Game_WindowInput& Input() {
        static Game_WindowInput input;
        return input;
    }
    static std::vector<WindowRelease>& Releases() {
        static std::vector<WindowRelease> releases;
        return releases;
    }

    // What the message command leaves for the window.
    static void LeaveMessage(const std::string& text) {
        MessageInbox.PendingMessageText = text;
        MessageInbox.MessageWaiterKind = 1;
        MessageInbox.MessageRunner = Game_RunnerRef{MESSAGE_RUNNER};
    }
    // What the choice command leaves: the options (each followed by a line
    // feed), the cancel item, the extra-key flags and the indent.
    static void LeaveChoices(const std::vector<std::string>& options, int32_t cancel = -1, int32_t flags = 0,
                             int32_t indent = 3) {
        Game_MessageInbox& box = MessageInbox;
        box.ChoiceText.clear();
        for (const std::string& option : options) box.ChoiceText += option + "\n";
        box.ChoiceCount = int32_t(options.size());
        box.ChoiceCancelItem = cancel;
        box.ChoiceFlags = flags;
        box.ChoiceIndent = indent;
        box.ChoiceRunner = Game_RunnerRef{CHOICE_RUNNER};
    }

    // One frame: the updates (choice first) with this input, then the draws
    // with the call log cleared before them.
    void Frame(const Game_WindowInput& input = Game_WindowInput()) {
        Input() = input;
        UpdateChoiceWindow(choice_);
        UpdateMessageWindow(message_);
        Input() = Game_WindowInput();
        FakeGraphics::Calls().clear();
        DrawMessageWindow(message_);
        DrawChoiceWindow(choice_);
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) Frame();
    }
    static Game_WindowInput Decide() {
        Game_WindowInput input;
        input.DecidePressed = true;
        return input;
    }
    static Game_WindowInput Cancel() {
        Game_WindowInput input;
        input.CancelPressed = true;
        return input;
    }
    static Game_WindowInput Direction(int32_t direction) {
        Game_WindowInput input;
        input.RepeatDirection = direction;
        return input;
    }
    // The drawn strings joined (the draw pass's characters in order).
    static std::string DrawnText() {
        std::string text;
        for (const std::string& call : FakeGraphics::Calls()) {
            if (call.rfind("DrawString(", 0) != 0) continue;
            const size_t first = call.find(',', call.find(',') + 1) + 1;
            text += call.substr(first, call.find(',', first) - first);
        }
        return text;
    }
    static std::vector<std::string> CallsNamed(const std::string& name) {
        std::vector<std::string> calls;
        for (const std::string& call : FakeGraphics::Calls())
            if (call.rfind(name + "(", 0) == 0) calls.push_back(call);
        return calls;
    }

    FakeGraphics fake_;
    std::filesystem::path folder_;
    Game_MessageWindow message_;
    Game_ChoiceWindow choice_;

private:
    std::vector<int32_t> saved_;
    bool fileLayerWasUp_ = false;
};
