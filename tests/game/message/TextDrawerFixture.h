// A text drawer on the recording graphics fake: a colour table of 20
// entries in the system database, the message fonts from the fake (a
// one-byte character is half the size wide, a longer one the whole size),
// a 640 x 480 screen at scale 1, frame step 1, and the string draws read
// back from the call log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/MessageInbox.h"
#include "data/BasicInfo.h"
#include "data/Database.h"
#include "game/picture/FakeGraphics.h"
#include "lang/MessageLookup.h"
#include "message/GameFonts.h"
#include "message/TextControlCodes.h"
#include "message/TextDrawer.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

// Runs a text drawer against the graphics fake and turns the logged string draws back into records
// that tests can compare. SetUp saves the settings it changes, gives them fixed values and
// prepares the fonts and the drawer; TearDown destroys the drawer before putting the settings
// back. A test calls Show to lay a text out, then Frame for each update, or Draw to repeat the
// draw pass without moving the reveal. Colour and Font are filled for DrawString alone and stay 0
// and empty for the scaled and rotated calls.
struct DrawnString {
    std::string Call;  // DrawString, DrawStringScaled or DrawStringRotated
    double X = 0, Y = 0;
    std::string Text;
    uint32_t Colour = 0;
    std::string Font;
};

class TextDrawerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedLanguage_ = InterfaceLanguage;
        // Both lists are read back by index in TearDown, so a new entry must be added in the same
        // place there.
        savedState_ = {SystemState.FontSize, SystemState.TextDisplayValues[1], SystemState.MessageValue,
                       SystemState.LineSpacing, SystemState.TextValue};
        savedScreen_ = {ScreenWidth, ScreenHeight, ScreenMagnification, TileSize, FrameStep, SoftModeFlag};
        // Fixes the language of reported errors, whose Japanese wording is compared in a test.
        InterfaceLanguage = INTERFACE_LANGUAGE_JAPANESE;
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        // At size 24 a one-byte character is 12 wide, so "ab" leaves the pen at 24.
        SystemState.FontSize = 24;
        SystemState.TextDisplayValues[1] = 60;
        SystemState.MessageValue = 0;
        // Also the ruby size; 10 is taken as 9 when the font is chosen.
        SystemState.LineSpacing = 10;
        SystemState.TextValue = 5;
        ScreenWidth = 640, ScreenHeight = 480, ScreenMagnification = 1, TileSize = 32, FrameStep = 1;
        SoftModeFlag = 0;
        SetColourTable(20);
        SetUpFonts(TextResources);
        InitTextDrawer(d);
    }
    void TearDown() override {
        DestroyTextDrawer(d);
        TextResources = Game_TextResources();
        TextCodePage = 0;
        SystemDatabase = Game_Database();
        BasicInfo = Game_BasicInfo();
        RuntimeState = Game_RuntimeState();
        ResetMessageInbox();
        SystemState.FontSize = savedState_[0], SystemState.TextDisplayValues[1] = savedState_[1];
        SystemState.MessageValue = savedState_[2], SystemState.LineSpacing = savedState_[3];
        SystemState.TextValue = savedState_[4];
        ScreenWidth = savedScreen_[0], ScreenHeight = savedScreen_[1], ScreenMagnification = savedScreen_[2];
        TileSize = savedScreen_[3], FrameStep = savedScreen_[4], SoftModeFlag = savedScreen_[5];
        InterfaceLanguage = savedLanguage_;
    }
    // Colour i is (i, 2i, 3i).
    static void SetColourTable(int32_t entries) {
        // Replaces the whole database. A drawer that has already read its colours keeps them until
        // coloursDirty is set, so a test changing the table midway must set it.
        SystemDatabase = Game_Database();
        SystemDatabase.tables.assign(13, Game_DatabaseTable());
        SystemDatabase.types.assign(13, Game_DatabaseType());
        Game_DatabaseTable& colours = SystemDatabase.tables[12];
        colours.fieldCodes = {DATABASE_INT_CODE, DATABASE_INT_CODE + 1, DATABASE_INT_CODE + 2};
        colours.entries.assign(size_t(entries), Game_DatabaseData());
        for (int32_t i = 0; i < entries; ++i) colours.entries[size_t(i)].ints = {i, 2 * i, 3 * i};
        SystemDatabase.types[12].dataNames.assign(size_t(entries), std::string());
    }
    // Packed as red, green, blue: Colour(3) is 0x030609. Up to index 85 each part fits its byte,
    // as 3 x 85 = 255.
    static uint32_t Colour(int32_t i) { return uint32_t(i) << 16 | uint32_t(2 * i) << 8 | uint32_t(3 * i); }
    void Show(const std::string& text) {
        d.sourceText = text;
        // Forgetting the laid-out text makes even an equal string count as new, so the reveal
        // starts over.
        d.laidOutText.clear();
        DrawMessageText(d, false, 0.0, 1.0, 1.0);
    }
    // One frame of an owner: the advance, then the draw pass; the strings
    // drawn in it.
    std::vector<DrawnString> Frame(double angle = 0.0, double scaleX = 1.0, double scaleY = 1.0) {
        // Advancing first means that what this frame reveals is already in the strings returned.
        AdvanceTextReveal(d);
        return Draw(angle, scaleX, scaleY);
    }
    std::vector<DrawnString> Draw(double angle = 0.0, double scaleX = 1.0, double scaleY = 1.0) {
        // Empties the log so that only this pass is read back; the whole log of the pass stays
        // available to the test afterwards.
        FakeGraphics::Calls().clear();
        DrawMessageText(d, true, angle, scaleX, scaleY);
        return Strings();
    }
    static std::vector<DrawnString> Strings() {
        std::vector<DrawnString> out;
        for (const std::string& call : FakeGraphics::Calls()) {
            // The prefix matches all three string calls and skips images and mode changes.
            if (call.rfind("DrawString", 0) != 0) continue;
            DrawnString s;
            s.Call = call.substr(0, call.find('('));
            std::vector<std::string> parts;
            // Takes what lies between the opening bracket and the closing one, the last character.
            std::string body = call.substr(s.Call.size() + 1, call.size() - s.Call.size() - 2);
            size_t at = 0;
            for (size_t comma; (comma = body.find(',', at)) != std::string::npos; at = comma + 1)
                parts.push_back(body.substr(at, comma - at));
            // The loop stops at the last comma, so the final field is added here.
            parts.push_back(body.substr(at));
            if (s.Call == "DrawString") {
                s.X = std::stod(parts[0]), s.Y = std::stod(parts[1]);
                s.Font = parts[parts.size() - 2];
                s.Colour = uint32_t(std::stoul(parts[parts.size() - 3]));
                // A comma in the text splits it, so the fields between the place and the last
                // three are joined again. In DrawString(12,0,a,b,255,5,0) there are seven fields,
                // and fields 2 and 3 give back "a,b".
                for (size_t i = 2; i + 3 < parts.size(); ++i) s.Text += (i > 2 ? "," : "") + parts[i];
            } else if (s.Call == "DrawStringScaled") {
                s.X = std::stod(parts[0]), s.Y = std::stod(parts[1]);
                // Here, as in the rotated case, the text is read as a single field, so such tests
                // need text without commas.
                s.Text = parts[4];
            } else {
                s.X = std::stod(parts[0]), s.Y = std::stod(parts[1]);
                s.Text = parts.back();
            }
            out.push_back(s);
        }
        return out;
    }
    static std::string Texts(const std::vector<DrawnString>& strings) {
        std::string out;
        for (const DrawnString& s : strings) out += s.Text;
        return out;
    }
    static std::string Code(uint8_t code, int32_t value = 0) { return MakeTextCode(code, value); }

    // Declared before the drawer, so the fake is built first and outlives it.
    FakeGraphics fake_;
    Game_TextDrawer d;

private:
    int32_t savedLanguage_ = 0;
    std::vector<int32_t> savedState_, savedScreen_;
};
