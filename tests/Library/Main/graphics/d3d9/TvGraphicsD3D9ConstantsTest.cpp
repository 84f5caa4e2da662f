// The Direct3D 9 shader constant store on the recording device: used ranges
// merging and splitting, which area owns a register, what reaches the device
// on set, reset and activation, and the mirror of the device's registers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Library/Main/D3D9FakeDevice.h"
#include "Support/TestPlatform.h"
#include "TvD3D9.h"

using namespace Tovix;

namespace {

using ConstRangeList = std::vector<std::pair<int, int>>;

// Checks a store that layers several areas of shader registers over one device register file. A
// set writes values into an area and can list them as a used range; where active areas overlap,
// the highest one owns the register and its value goes to the device. Activation works the owners
// out again from the listed ranges, and a reset hands registers down to a lower active area. The
// range list is tested on a bare store first, then the fixture drives sets, resets and activations
// and compares the fake's call log with the exact runs expected.
ConstRangeList ConstRangesOf(const D3D9_SHADER_CONSTANT_AREA& area) {
    ConstRangeList ranges;
    // A range is stored as its first register and the one after its last, so 4 registers from 20
    // read back as {20, 24}.
    for (int r = 0; r < area.RangeCount; ++r) ranges.emplace_back(area.Ranges[r][0], area.Ranges[r][1]);
    return ranges;
}

TEST(D3D9ConstantRanges, AddingMergesTouchingRangesAndRemovingSplitsThem) {
    struct Step {
        // Add 1 lists the registers from First to First + Count - 1; Add 0 takes them off the
        // list.
        int Add, First, Count;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        ConstRangeList Expected;
    };
    // In the bridging case, adding 1 to 8 meets {0, 2}, {4, 6} and {8, 10} and leaves {0, 10}. In
    // the case across ranges, removing 1 to 9 trims {0, 2} to {0, 1}, drops {4, 6} and moves the
    // start of {8, 12} to 10.
    const Case cases[] = {
        {"disjoint stay apart, sorted", {{1, 20, 4}, {1, 2, 3}}, {{2, 5}, {20, 24}}},
        {"touching ranges become one", {{1, 2, 3}, {1, 5, 2}}, {{2, 7}}},
        {"one range bridges three", {{1, 0, 2}, {1, 4, 2}, {1, 8, 2}, {1, 1, 8}}, {{0, 10}}},
        {"overlap on both sides", {{1, 10, 5}, {1, 8, 10}}, {{8, 18}}},
        {"removing the middle splits", {{1, 0, 10}, {0, 3, 2}}, {{0, 3}, {5, 10}}},
        {"removing an edge shortens", {{1, 0, 10}, {0, 7, 5}}, {{0, 7}}},
        {"removing across ranges deletes and trims", {{1, 0, 2}, {1, 4, 2}, {1, 8, 4}, {0, 1, 9}}, {{0, 1}, {10, 12}}},
        {"count 0 does nothing", {{1, 4, 2}, {1, 9, 0}, {0, 4, 0}}, {{4, 6}}},
        {"the last register", {{1, 255, 1}}, {{255, 256}}},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the ranges of one from merging with those of the next.
        auto store = std::make_unique<D3D9_SHADER_CONSTANTS>();
        Graphics_D3D9_ShaderConstants_Init(store.get());
        D3D9_SHADER_CONSTANT_AREA* area = &store->Areas[D3D9_CONST_VERTEX_FLOAT][0];
        for (const Step& s : c.Steps) Graphics_D3D9_ShaderConstants_MarkRange(area, s.Add, s.First, s.Count);
        EXPECT_EQ(ConstRangesOf(*area), c.Expected) << c.Name;
    }
    // Every other register: the list's worst case, still within its places.
    auto store = std::make_unique<D3D9_SHADER_CONSTANTS>();
    Graphics_D3D9_ShaderConstants_Init(store.get());
    D3D9_SHADER_CONSTANT_AREA* area = &store->Areas[D3D9_CONST_VERTEX_FLOAT][0];
    // No two even registers touch, so 256 / 2 = 128 ranges stay apart. The odd ones then close the
    // gaps one by one: register 1 joins {0, 1} and {2, 3} into {0, 3}, and so on to a single
    // range.
    for (int reg = 0; reg < 256; reg += 2) Graphics_D3D9_ShaderConstants_MarkRange(area, 1, reg, 1);
    EXPECT_EQ(area->RangeCount, 128);
    for (int reg = 1; reg < 256; reg += 2) Graphics_D3D9_ShaderConstants_MarkRange(area, 1, reg, 1);
    EXPECT_EQ(ConstRangesOf(*area), (ConstRangeList{{0, 256}}));
}

// A store on the recording device with shaders usable; registers are filled
// with one float each so a register's value names the area that wrote it.
class D3D9ConstantStore : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9Objects = D3D9_DEVICE_OBJECTS{};
        // The device has to be in place before the areas are activated below, since activation
        // without one returns -1.
        D3D9Objects.Device = D3D9FakeAs<D3D9_DEVICE>(fake_.Make("Device", 0, 0, 0));
        GraphicsState.ShadersUsable = 1;
        Graphics_D3D9_ShaderConstants_Init(store_.get());
        // Bit n of the mask stands for area n, so 1 leaves area 0 alone active.
        Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 1);
        // Cleared last, so a test's log starts after the setup.
        fake_.Calls.clear();
    }
    // The device pointer is global and refers to this fixture's fake, so it must not outlive the
    // test.
    void TearDown() override { D3D9Objects = D3D9_DEVICE_OBJECTS{}; }

    // Vertex float registers [first, first + count) of an area, all `value`.
    int SetFloats(int area, int first, int count, float value, int keepRange = 1) {
        // A float register has four components, so two registers take eight floats.
        const std::vector<float> values(size_t(count) * 4, value);
        return Graphics_D3D9_ShaderConstants_Set(store_.get(), D3D9_CONST_VERTEX_FLOAT, area, first, values.data(),
                                                 count, keepRange);
    }
    float DeviceFloat(int reg) const { return FloatAt(fake_.Constants[D3D9_CONST_VERTEX_FLOAT].data(), reg); }
    float MirrorFloat(int reg) const { return FloatAt(store_->Mirror[D3D9_CONST_VERTEX_FLOAT].Values, reg); }
    int Owner(int reg) const { return store_->Owner[D3D9_CONST_VERTEX_FLOAT][reg]; }
    static float FloatAt(const uint8_t* file, int reg) {
        float value;
        // A float register takes 16 bytes; its first component is enough here because SetFloats
        // gives all four the same value.
        std::memcpy(&value, file + size_t(reg) * 16, sizeof value);
        return value;
    }

    TestPlatform_KeptGraphics kept_;
    D3D9FakeDevice fake_;
    std::unique_ptr<D3D9_SHADER_CONSTANTS> store_ = std::make_unique<D3D9_SHADER_CONSTANTS>();
};

TEST_F(D3D9ConstantStore, InitGivesEveryKindItsRegisterFileAndNoOwners) {
    // Indexed by kind: float, int and bool registers for the vertex shader, then the same for the
    // pixel shader. A float or int register takes 16 bytes, a bool one 4.
    const int counts[D3D9_CONST_KINDS] = {256, 16, 16, 224, 16, 16};
    const int sizes[D3D9_CONST_KINDS] = {16, 16, 4, 16, 16, 4};
    for (int kind = 0; kind < D3D9_CONST_KINDS; ++kind) {
        // Area 3 is the highest one, so this also shows that the setup reached the last area.
        EXPECT_EQ(store_->Areas[kind][3].RegisterCount, counts[kind]);
        EXPECT_EQ(store_->Areas[kind][3].RegisterSize, sizes[kind]);
        EXPECT_EQ(store_->Owner[kind][counts[kind] - 1], D3D9_CONST_NO_OWNER);
    }
    EXPECT_EQ(store_->ActiveMask, 1);
}

TEST_F(D3D9ConstantStore, AnInactiveAreaReachesTheDeviceOnlyWhenActivatedAndOnlyWhereItListsRanges) {
    SetFloats(1, 10, 2, 1.0f);
    SetFloats(1, 20, 1, 2.0f, 0);  // no range kept: ownership is lost at activation
    EXPECT_TRUE(fake_.Calls.empty()) << "an inactive area changes nothing on the device";
    // Mask 3 adds area 1 to area 0. Registers 10 and 11 go out as one run; register 20 holds a
    // value but is in no listed range, so it gets no owner.
    ASSERT_EQ(Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 3), 0);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 10 2"}));
    EXPECT_FLOAT_EQ(DeviceFloat(11), 1.0f);
    EXPECT_EQ(Owner(20), D3D9_CONST_NO_OWNER);
    // Set while active owns at once, ranges or not, until the next activation.
    SetFloats(1, 30, 1, 3.0f, 0);
    EXPECT_EQ(Owner(30), 1);
    EXPECT_FLOAT_EQ(DeviceFloat(30), 3.0f);
    // Switching area 1 off and on again makes the owners come from the range lists, where register
    // 30 was never entered.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 1);
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 3);
    EXPECT_EQ(Owner(30), D3D9_CONST_NO_OWNER);
}

TEST_F(D3D9ConstantStore, AHigherActiveAreaKeepsItsRegistersWhenALowerOneWritesThem) {
    // Mask 5 is areas 0 and 2.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 5);
    SetFloats(2, 5, 1, 7.0f);
    fake_.Calls.clear();
    SetFloats(0, 4, 3, 1.0f);
    // One call carries 1, 7, 1 for registers 4 to 6: area 2's value is put into the run instead of
    // the run being split around register 5.
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 4 3"})) << "the range re-sent merged";
    EXPECT_FLOAT_EQ(DeviceFloat(4), 1.0f);
    EXPECT_FLOAT_EQ(DeviceFloat(5), 7.0f) << "area 2 still owns register 5";
    EXPECT_FLOAT_EQ(DeviceFloat(6), 1.0f);
    EXPECT_EQ(Owner(5), 2);
    EXPECT_EQ(Owner(4), 0);
}

TEST_F(D3D9ConstantStore, ResetHandsRegistersBackToTheAreaBelowAndSendsUnprovidedOnesAsZero) {
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 5);
    SetFloats(0, 40, 1, 1.0f);
    SetFloats(2, 40, 2, 9.0f);
    EXPECT_FLOAT_EQ(DeviceFloat(41), 9.0f);
    fake_.Calls.clear();
    ASSERT_EQ(Graphics_D3D9_ShaderConstants_Reset(store_.get(), D3D9_CONST_VERTEX_FLOAT, 2, 40, 2), 0);
    // Register 41 goes out as zero because it shares the run with 40, which area 0 provides.
    // Register 60 below has no such neighbour, and nothing is sent for it.
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 40 2"}));
    EXPECT_FLOAT_EQ(DeviceFloat(40), 1.0f) << "area 0's value again";
    EXPECT_FLOAT_EQ(DeviceFloat(41), 0.0f) << "no area provides it";
    EXPECT_EQ(Owner(40), 0);
    EXPECT_EQ(Owner(41), D3D9_CONST_NO_OWNER);
    EXPECT_TRUE(ConstRangesOf(store_->Areas[D3D9_CONST_VERTEX_FLOAT][2]).empty());
    // Resetting what no lower area provides sends nothing.
    SetFloats(2, 60, 1, 4.0f);
    fake_.Calls.clear();
    Graphics_D3D9_ShaderConstants_Reset(store_.get(), D3D9_CONST_VERTEX_FLOAT, 2, 60, 1);
    EXPECT_TRUE(fake_.Calls.empty());
}

TEST_F(D3D9ConstantStore, ResetDoesNotPutAnInactiveAreasLeftoverInForce) {
    // A filter pass left register 50 in area 1 and is no longer active.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 3);
    SetFloats(1, 50, 1, 6.0f, 0);
    // Mask 5 replaces 3, so area 1 still holds 6.0 for register 50 but no longer counts.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 5);
    SetFloats(0, 50, 1, 1.0f);
    SetFloats(2, 50, 1, 9.0f);
    // Going down from area 2, the reset has to pass over inactive area 1 and give register 50 to
    // area 0.
    Graphics_D3D9_ShaderConstants_Reset(store_.get(), D3D9_CONST_VERTEX_FLOAT, 2, 50, 1);
    EXPECT_EQ(Owner(50), 0);
    EXPECT_FLOAT_EQ(DeviceFloat(50), 1.0f);
}

TEST_F(D3D9ConstantStore, ActivationSendsOnlyRunsWhoseOwnerChangedUpToTheLastRegister) {
    SetFloats(0, 250, 6, 1.0f);
    SetFloats(3, 252, 4, 8.0f);
    fake_.Calls.clear();
    // Mask 9 is areas 0 and 3. Registers 250 and 251 stay with area 0, so the run is 252 to 255;
    // it has to be closed by the end of the register file, as no further register follows to end
    // it.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 9);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 252 4"}));
    EXPECT_FLOAT_EQ(DeviceFloat(255), 8.0f);
    fake_.Calls.clear();
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 9), 0);
    EXPECT_TRUE(fake_.Calls.empty()) << "the current mask does nothing";
    // Dropping area 3 changes the owner of the same four registers, and area 0's values are sent
    // again.
    Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 1);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 252 4"}));
    EXPECT_FLOAT_EQ(DeviceFloat(255), 1.0f);
}

TEST_F(D3D9ConstantStore, UploadsReachTheDeviceEvenWhenTheMirrorHoldsThemAndTheMirrorRefillsANewDevice) {
    SetFloats(0, 0, 2, 1.0f);
    SetFloats(0, 0, 2, 1.0f);
    EXPECT_EQ(fake_.Count("VSConstF"), 2) << "the same values are sent again";
    GraphicsState.ShadersUsable = 0;
    SetFloats(0, 3, 1, 2.0f);
    EXPECT_EQ(fake_.Count("VSConstF"), 2) << "no shaders: nothing sent";
    EXPECT_FLOAT_EQ(MirrorFloat(3), 2.0f) << "but the mirror keeps it";
    // The device never got register 3: once shaders are on, writing the value
    // the mirror already holds must still reach it.
    GraphicsState.ShadersUsable = 1;
    SetFloats(0, 3, 1, 2.0f);
    EXPECT_FLOAT_EQ(DeviceFloat(3), 2.0f);
    GraphicsState.ShadersUsable = 0;
    const int32_t pixelBools[2] = {1, 1};
    // Registers 14 and 15 are the last two of the 16 pixel bools, so the check below reads the
    // very end of that file.
    Graphics_D3D9_ShaderConstants_Set(store_.get(), D3D9_CONST_PIXEL_BOOL, 0, 14, pixelBools, 2, 1);
    fake_.Calls.clear();
    // Reapplying sends all six register files whole, even though ShadersUsable is still 0 here and
    // a plain set would send nothing.
    ASSERT_EQ(Graphics_D3D9_ShaderConstants_ReapplyMirror(store_.get()), 0);
    EXPECT_EQ(fake_.Calls, (std::vector<std::string>{"VSConstF 0 256", "VSConstI 0 16", "VSConstB 0 16",
                                                     "PSConstF 0 224", "PSConstI 0 16", "PSConstB 0 16"}));
    EXPECT_FLOAT_EQ(DeviceFloat(3), 2.0f);
    int32_t bit = 0;
    // Bool register 15 starts at byte 15 * 4 = 60.
    std::memcpy(&bit, fake_.Constants[D3D9_CONST_PIXEL_BOOL].data() + 15 * 4, sizeof bit);
    EXPECT_EQ(bit, 1);
}

TEST_F(D3D9ConstantStore, BadKindsAreasAndRangesAreRefusedAndWithoutADeviceTheStoreStillLearns) {
    const float values[8] = {};
    // Kinds run from 0 to 5 and areas from 0 to 3, so 6 and 4 are each one past the end.
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Set(store_.get(), 6, 0, 0, values, 1, 1), -1);
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Set(store_.get(), 0, 4, 0, values, 1, 1), -1);
    // 223 + 2 is 225, past the 224 pixel float registers; likewise 15 + 2 passes 16 and 255 + 2
    // passes 256 in the calls below.
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Set(store_.get(), D3D9_CONST_PIXEL_FLOAT, 0, 223, values, 2, 1), -1);
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Set(store_.get(), 0, 0, -1, values, 1, 1), -1);
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Reset(store_.get(), D3D9_CONST_VERTEX_INT, 0, 15, 2), -1);
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Upload(store_.get(), 0, 255, nullptr, 2), -1);
    // The refused set must leave the area's range list untouched as well as the device.
    EXPECT_EQ(store_->Areas[D3D9_CONST_PIXEL_FLOAT][0].RangeCount, 0);
    EXPECT_TRUE(fake_.Calls.empty());

    // Without a device, uploading and activating fail, but a set still returns 0 and records its
    // owner.
    D3D9Objects.Device = nullptr;
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_Upload(store_.get(), 0, 0, nullptr, 1), -1);
    EXPECT_EQ(Graphics_D3D9_ShaderConstants_SetActiveAreas(store_.get(), 3), -1);
    EXPECT_EQ(SetFloats(0, 7, 1, 5.0f), 0);
    EXPECT_EQ(Owner(7), 0);
    EXPECT_TRUE(fake_.Calls.empty());
}

}  // namespace
