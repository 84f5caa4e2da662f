/*
 * Checks how raw device readings become one common pad state, and how virtual keys become key
 * codes and mouse bits. XInput and WinMM records pass through their converters into the same Raw
 * fields: axes from -1000 to 1000, buttons as 0x80 and directions as angles or -1. A null record
 * stands for a failed read and must clear what an earlier read left. The mouse test works on the
 * global input state and restores it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TvInput.h"
#include "TvInputPad.h"

using namespace Tovix;

namespace {

JOYPAD_STATE PadConvTestPad(double zone) {
    JOYPAD_STATE pad{};
    pad.XInputIndex = 0;
    pad.DeadZone = zone;
    // The zone is also kept in 65536ths, rounded down: 0.35 becomes 22937.
    pad.DeadZoneFixed = int(zone * 65536);
    return pad;
}

TEST(JoypadConversion, XInputSticksFollowTheDeadZone) {
    struct Case {
        double zone;
        int16_t value;
        int x, y;
    };
    // Beyond the dead band the remaining travel is stretched to 0 to 1000. For zone 0.35 the band
    // ends near 11468, so 22118 lies 10650 of 21299 units past it and gives 500. Y has its sign
    // flipped. At zone 1.0 just the two extreme values count, which also covers a remaining travel
    // of nothing.
    const Case cases[] = {
        {0.35, 11468, 0, 0},     {0.35, 11469, 0, 0},       {0.35, 32767, 1000, -1000}, {0.35, -32768, -1000, 1000},
        {0.35, 22118, 500, -500}, {0.35, -22118, -500, 500}, {0.35, -11469, 0, 0},
        {0.0, 1, 0, 0},          {0.0, 16384, 500, -500},   {0.0, -16384, -500, 500},   {0.0, 0, 0, 0},
        {1.0, 32766, 0, 0},      {1.0, 32767, 1000, -1000}, {1.0, -32767, 0, 0},       {1.0, -32768, -1000, 1000},
    };
    for (const Case& c : cases) {
        JOYPAD_STATE pad = PadConvTestPad(c.zone);
        XINPUT_PAD_RECORD record{};
        record.ThumbLX = c.value;
        record.ThumbLY = c.value;
        record.ThumbRX = c.value;
        record.ThumbRY = c.value;
        Joypad_ConvertXInput(&pad, &record);
        EXPECT_EQ(pad.Raw.X, c.x) << c.zone << " " << c.value;
        EXPECT_EQ(pad.Raw.Y, c.y) << c.zone << " " << c.value;
        EXPECT_EQ(pad.Raw.Rx, c.x);
        EXPECT_EQ(pad.Raw.Ry, c.y);
        // The XInput copy keeps the reading as it came, without dead zone or sign change.
        EXPECT_EQ(pad.XInput.ThumbLX, c.value);
    }
}

TEST(JoypadConversion, TriggersMakeZButtonsAndDirectionsMakeThePov) {
    JOYPAD_STATE pad = PadConvTestPad(0.35);
    XINPUT_PAD_RECORD record{};
    record.LeftTrigger = 255;
    Joypad_ConvertXInput(&pad, &record);
    EXPECT_EQ(pad.Raw.Z, 1000);
    record.LeftTrigger = 89;  // the default threshold itself
    record.RightTrigger = 172;
    Joypad_ConvertXInput(&pad, &record);
    // Travel counts from the threshold: 172 - 89 = 83 of 255 - 89 = 166, which is 500. The left
    // trigger pushes Z up and the right one down, so both at full cancel to 0.
    EXPECT_EQ(pad.Raw.Z, -(83 * 1000 / 166));
    record.LeftTrigger = 255;
    record.RightTrigger = 255;
    Joypad_ConvertXInput(&pad, &record);
    EXPECT_EQ(pad.Raw.Z, 0);

    record = XINPUT_PAD_RECORD{};
    record.Buttons = 0x1000 | 0x80 | 0x20 | 0x0400;  // A, right thumb, back, an undefined bit
    Joypad_ConvertXInput(&pad, &record);
    EXPECT_EQ(pad.Raw.Buttons[0], 0x80);
    EXPECT_EQ(pad.Raw.Buttons[9], 0x80);
    EXPECT_EQ(pad.Raw.Buttons[6], 0x80);
    EXPECT_EQ(pad.Raw.Buttons[1], 0);
    // Here buttons are indexed by bit number, 0x1000 being bit 12. The undefined bit 10 is kept in
    // this copy, whereas Raw uses its own button order.
    EXPECT_EQ(pad.XInput.Buttons[12], 1);
    EXPECT_EQ(pad.XInput.Buttons[10], 1);
    EXPECT_EQ(pad.XInput.Buttons[0], 0);

    struct Pov {
        uint16_t bits;
        int angle;
    };
    // Bits 1, 2, 4 and 8 are up, down, left and right, and angles are hundredths of a degree
    // clockwise from up. Contradictory input takes the first match: up beats down, right beats
    // left, and all four together count as up and right.
    const Pov povs[] = {{1, 0},     {1 | 8, 4500}, {8, 9000},  {2 | 8, 13500}, {2, 18000}, {2 | 4, 22500},
                        {4, 27000}, {1 | 4, 31500}, {0, -1},   {1 | 2, 0},      {4 | 8, 9000}, {1 | 2 | 4 | 8, 4500}};  // tested in order
    for (const Pov& p : povs) EXPECT_EQ(Joypad_PovOfDirections(p.bits), p.angle) << p.bits;
    record.Buttons = 1 | 8;
    Joypad_ConvertXInput(&pad, &record);
    EXPECT_EQ(pad.Raw.Pov[0], 4500);
    EXPECT_EQ(pad.Raw.Pov[3], -1);
}

TEST(JoypadConversion, AFailedXInputReadClearsTheRecordPovsAxesAndButtons) {
    JOYPAD_STATE pad = PadConvTestPad(0.35);
    XINPUT_PAD_RECORD record{};
    record.ThumbLX = 32767;
    record.Buttons = 0x1000 | 1;
    record.LeftTrigger = 200;
    Joypad_ConvertXInput(&pad, &record);
    ASSERT_EQ(pad.Raw.X, 1000);
    // The earlier good read matters: without it the zeros below would prove nothing.
    Joypad_ConvertXInput(&pad, nullptr);
    const JOYPAD_XINPUT_STATE empty{};
    EXPECT_EQ(std::memcmp(&pad.XInput, &empty, sizeof empty), 0);
    for (int pov : pad.Raw.Pov) EXPECT_EQ(pov, -1);
    EXPECT_EQ(pad.Raw.X, 0);
    EXPECT_EQ(pad.Raw.Z, 0);
    EXPECT_EQ(pad.Raw.Buttons[0], 0);
}

TEST(JoypadConversion, WinmmAxesFollowTheCapabilities) {
    struct Axis {
        uint32_t position;
        int value;
    };
    // Zone 22937 is 11468 units on either side of 32768, so the dead band runs from 21300 to
    // 44236. Position 54886 is 10650 of the remaining 21299 units past it and gives 500; rounding
    // goes towards zero, so 65534 gives 999.
    const Axis axes[] = {{0, -1000},     {0x7FFF, 0},      {0xFFFF, 1000}, {32768, 0},   {21300, 0},
                         {21299, 0},     {10650, -500},    {1, -999},      {44236, 0},   {44237, 0},
                         {54886, 500},   {65534, 999}};
    for (const Axis& a : axes) EXPECT_EQ(Joypad_WinmmAxis(a.position, 22937), a.value) << a.position;
    EXPECT_EQ(Joypad_WinmmAxis(16384, 0), -500);
    EXPECT_EQ(Joypad_WinmmAxis(30000, 65536), 0);  // the whole range is the dead band

    // The axes alternate between their two ends, so a mix-up of neighbours shows as a wrong sign.
    // The button word sets bits 0, 2, 23 and 24.
    JOYPAD_WINMM_RECORD record{0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0x00800005u | 0x01000000u, 9000};
    // Capability bits 1, 2, 4, 8 and 16 admit Z, Rz, Rx, Ry and the direction control. Without its
    // bit an axis stays 0 and the direction -1, whatever the record holds; X and Y need no bit.
    for (uint32_t caps : {0u, 1u, 2u, 4u, 8u, 16u, 31u}) {
        JOYPAD_STATE pad = PadConvTestPad(0.35);
        pad.WinmmCaps = caps;
        Joypad_ConvertWinmm(&pad, &record);
        EXPECT_EQ(pad.Raw.X, -1000);
        EXPECT_EQ(pad.Raw.Y, 1000);
        EXPECT_EQ(pad.Raw.Z, caps & 1 ? -1000 : 0) << caps;
        EXPECT_EQ(pad.Raw.Rz, caps & 2 ? 1000 : 0) << caps;
        EXPECT_EQ(pad.Raw.Rx, caps & 4 ? -1000 : 0) << caps;
        EXPECT_EQ(pad.Raw.Ry, caps & 8 ? 1000 : 0) << caps;
        EXPECT_EQ(pad.Raw.Pov[0], caps & 16 ? 9000 : -1) << caps;
        EXPECT_EQ(pad.Raw.Buttons[0], 0x80);
        EXPECT_EQ(pad.Raw.Buttons[1], 0);
        EXPECT_EQ(pad.Raw.Buttons[2], 0x80);
        EXPECT_EQ(pad.Raw.Buttons[23], 0x80);
        EXPECT_EQ(pad.Raw.Buttons[24], 0);  // only 24 buttons come through
    }
    JOYPAD_STATE pad = PadConvTestPad(0.35);
    pad.WinmmCaps = 16;
    record.Pov = 0xFFFF;
    Joypad_ConvertWinmm(&pad, &record);
    EXPECT_EQ(pad.Raw.Pov[0], -1);
    Joypad_ConvertWinmm(&pad, nullptr);
    EXPECT_EQ(pad.Raw.X, 0);
    EXPECT_EQ(pad.Raw.Buttons[0], 0);
    EXPECT_EQ(pad.Raw.Pov[0], -1);
}

TEST(JoypadConversion, DeadZonePropertyIsHundredthsOfAPercent) {
    // 22937 x 10000 / 65536 is 3499.9, and the fraction is cut off.
    EXPECT_EQ(Joypad_DeadZoneProperty(22937), 3499);
    EXPECT_EQ(Joypad_DeadZoneProperty(65536), 10000);
    EXPECT_EQ(Joypad_DeadZoneProperty(0), 0);
}

TEST(KeyTranslation, VirtualKeysBecomeKeyCodes) {
    uint8_t virtualKeys[256] = {};
    uint8_t table[256];
    // The non-zero fill shows that entries without a pressed key are really written as 0.
    std::memset(table, 0xAA, sizeof table);
    Key_TranslateVirtualKeys(virtualKeys, table);
    for (uint8_t entry : table) ASSERT_EQ(entry, 0);  // cleared first

    struct Pair {
        int virtualKey, code;
    };
    const Pair pairs[] = {{0x41, 0x1E}, {0x5A, 0x2C}, {0x30, 0x0B}, {0x25, 0xCB}, {0x28, 0xD0}, {0x1B, 0x01},
                          {0x20, 0x39}, {0xA1, 0x36}, {0xA3, 0x9D}, {0xF4, 0x94}, {0xF2, 0x70}, {0x14, 0x3A},
                          {0x7B, 0x58}, {0x6F, 0xB5}, {0xE2, 0x2B}, {0x13, 0xC5}};
    for (const Pair& p : pairs) {
        std::memset(virtualKeys, 0, sizeof virtualKeys);
        // The state byte must arrive whole, low bit included, not just its pressed bit 0x80.
        virtualKeys[p.virtualKey] = 0x81;
        Key_TranslateVirtualKeys(virtualKeys, table);
        EXPECT_EQ(table[p.code], 0x81) << std::hex << p.virtualKey;
    }
    std::memset(virtualKeys, 0, sizeof virtualKeys);
    virtualKeys[0x0D] = 0x80;  // Return feeds both Return and numeric-pad Enter
    Key_TranslateVirtualKeys(virtualKeys, table);
    EXPECT_EQ(table[0x1C], 0x80);
    EXPECT_EQ(table[0x9C], 0x80);

    // With each virtual key down, the count gives the number of distinct codes reached; two keys
    // landing on one code would lower it.
    std::memset(virtualKeys, 0x80, sizeof virtualKeys);
    Key_TranslateVirtualKeys(virtualKeys, table);
    int down = 0;
    for (uint8_t entry : table) down += entry != 0;
    EXPECT_EQ(down, 110);  // 110 pairs, 110 codes (Return feeds two)
}

TEST(KeyTranslation, MouseButtonBytesFollowTheSystemVersion) {
    uint8_t virtualKeys[256] = {};
    // Virtual keys 1, 4, 5 and 6 are the left, middle, fourth and fifth buttons, giving bits 1, 4,
    // 8 and 16. The right button, key 2, stays up, so bit 2 must be absent.
    for (int vk : {1, 4, 5, 6}) virtualKeys[vk] = 0x80;
    const INPUT_STATE saved = InputState;
    Key_StoreWin32MouseButtons(virtualKeys, 0x108);
    EXPECT_EQ(InputState.Win32MouseValid, 1);
    EXPECT_EQ(Mouse_BitsFromWin32Buttons(InputState.Win32Mouse, 0x108), 1 | 4 | 8 | 16);
    Key_StoreWin32MouseButtons(virtualKeys, 0x107);  // XP era: no fourth and fifth button
    EXPECT_EQ(Mouse_BitsFromWin32Buttons(InputState.Win32Mouse, 0x107), 1 | 4);
    InputState = saved;
}

}  // namespace
