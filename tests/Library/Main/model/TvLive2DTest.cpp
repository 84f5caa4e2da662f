/*
 * Checks the string, JSON, id and vector types of the Live2D layer by themselves, then the start
 * and end of the whole layer without a real core library. The layer tests hand it a fake set of
 * load, find and free calls, so a start runs through the fake, which counts loads and frees and
 * can hide one entry. The layer's state, the handle tables and the selected graphics API are
 * global, so the fixture resets the fake before a test and shuts the layer down and restores the
 * API afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Support/TestLog.h"
#include "TvGraphicsBackend.h"
#include "TvLive2DCubism4.h"
#include "TvUseCLibLive2DCubism4.h"

using namespace Tovix;

namespace {

TEST(Live2DStringTest, TextsUpToSixtyTwoBytesStayInline) {
    // The two lengths sit on either side of the limit: 62 bytes still fit inside the object, 63
    // are the first to be held outside it.
    const std::string inlineText(62, 'a');
    const std::string heapText(63, 'b');
    D_csmString kept(inlineText.c_str());
    D_csmString held(heapText.c_str());
    EXPECT_FALSE(kept.IsHeld());
    EXPECT_TRUE(held.IsHeld());
    EXPECT_EQ(held.GetLength(), 63);
    EXPECT_TRUE(held == heapText.c_str());
    EXPECT_FALSE(held == inlineText.c_str());
}

TEST(Live2DStringTest, TheHashSumsTheBytesTimesPowersOfThirtyOne) {
    // The power grows with the position, so the first byte weighs least: 97 + 98 x 31 = 3135. The
    // opposite order would give 97 x 31 + 98 = 3105.
    EXPECT_EQ(D_csmString("ab").GetHashcode(), 3135);
    EXPECT_EQ(D_csmString("").GetHashcode(), 0);
    EXPECT_EQ(D_csmString().GetLength(), 0);
    // Bytes above 0x7F count as negative.
    EXPECT_EQ(D_csmString("\xff").GetHashcode(), -2);  // -1 is kept for "no hash"
    // The byte 0xFE is -2 by itself, so it shares its hash with the 0xFF text above. Equal hashes
    // therefore don't prove equal texts.
    EXPECT_EQ(D_csmString::Hash("\xfe", 1), -2);
}

TEST(Live2DStringTest, ACopyOwnsItsOwnText) {
    const std::string longText(100, 'x');
    D_csmString a(longText.c_str());
    D_csmString b("short");
    // The target starts with a short inline text and the source is past the inline limit, so the
    // assignment has to switch storage as well as copy the bytes.
    b = a;
    EXPECT_NE(a.GetRawString(), b.GetRawString());
    a = "changed";
    EXPECT_TRUE(b == longText.c_str());
    D_csmString c(b);
    EXPECT_NE(c.GetRawString(), b.GetRawString());
    EXPECT_TRUE(c == b);
}

TEST(Live2DStringTest, TheNarrowAndWideFormsAreConvertedOnce) {
    D_csmString text("abc");
    const char16_t* wide = text.GetWide();
    EXPECT_EQ(std::u16string(wide), u"abc");
    // The same pointer on the second call shows that the converted text is kept and not built
    // again.
    EXPECT_EQ(text.GetWide(), wide);
    EXPECT_STREQ(text.GetNarrow(), "abc");
    const std::string longText(200, 'y');
    D_csmString held(longText.c_str());
    EXPECT_EQ(std::u16string(held.GetWide()).size(), 200u);
}

TEST(Live2DJsonTest, TheSharedValuesAnswerAsTheirClassesDoAndGoOnce) {
    Live2D_CreateJsonStatics();
    ASSERT_NE(D_JsonValue::ErrorValue, nullptr);
    // This text must be read before the TypeMismatch call below, which rewrites the message of the
    // one shared error value.
    EXPECT_STREQ(D_JsonValue::ErrorValue->GetRawString(), "ERROR");
    EXPECT_TRUE(D_JsonValue::ErrorValue->IsStatic());
    EXPECT_TRUE(D_JsonValue::ErrorValue->IsError());
    EXPECT_TRUE(D_JsonValue::NullValue->IsStatic());
    EXPECT_TRUE(D_JsonValue::NullValue->IsNull());
    EXPECT_STREQ(D_JsonValue::NullValue->GetRawString(), "D_JsonNullValue");
    EXPECT_STREQ(D_JsonValue::TrueValue->GetRawString(), "true");
    EXPECT_STREQ(D_JsonValue::FalseValue->GetRawString(), "false");
    EXPECT_TRUE(D_JsonValue::TrueValue->Equals(true));
    // The argument is only the fallback for values that aren't booleans, so a false value still
    // answers false when handed true.
    EXPECT_FALSE(D_JsonValue::FalseValue->ToBoolean(true));
    EXPECT_EQ(D_JsonValue::NullValue->GetByIndex(3), D_JsonValue::ErrorValue);
    EXPECT_EQ(D_JsonValue::NullValue->GetKeys(), D_JsonValue::EmptyStringVector);
    EXPECT_EQ(D_JsonValue::TrueValue->TypeMismatch(), D_JsonValue::ErrorValue);
    EXPECT_STREQ(D_JsonValue::ErrorValue->GetRawString(), "D_JsonError:type mismatch");
    D_JsonString text("name");
    EXPECT_TRUE(text.IsString());
    EXPECT_TRUE(text.Equals("name"));
    EXPECT_FALSE(text.IsStatic());
    Live2D_ReleaseJsonStatics();
    EXPECT_EQ(D_JsonValue::TrueValue, nullptr);
    // A second release finds the pointers already null and must not free them again.
    Live2D_ReleaseJsonStatics();
}

TEST(Live2DIdManagerTest, RegisteredIdsAreFreedWithTheManager) {
    D_CubismIdManager* manager = Live2D_CreateIdManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Live2D_RegisterId(manager, "ParamAngleX"), 0);
    // Registering returns the index of the id in the manager's list. Eighty bytes exceed the
    // inline limit, so this id also has outside storage to give back on deletion.
    EXPECT_EQ(Live2D_RegisterId(manager, std::string(80, 'p').c_str()), 1);
    EXPECT_TRUE(*manager->Ids[0] == "ParamAngleX");
    EXPECT_EQ(manager->Count, 2);
    Live2D_DeleteIdManager(manager);
    Live2D_DeleteIdManager(nullptr);
}

TEST(Live2DVectorTest, ClearingDestroysTheStringsAndFreesTheBuffer) {
    D_csmVector<D_csmString> strings;
    // Seventy bytes a text force outside storage, so growing the vector has to carry over strings
    // that own memory. Item 19 is 'a' + 19 = 't', checked below.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(strings.PushBack(D_csmString(std::string(70, char('a' + i)).c_str())));
    EXPECT_EQ(strings.GetSize(), 20);
    EXPECT_TRUE(strings[19] == std::string(70, 't').c_str());
    strings.Clear();
    EXPECT_EQ(strings.GetSize(), 0);
    EXPECT_EQ(strings.GetCapacity(), 0);
}

// A core library played by the test: the entries it lacks are named.
struct Live2DFakeCore {
    static const char* Missing;
    static int Loads, Frees;
    static int Dummy;
    static void* Load(const char16_t* path) {
        Loads += 1;
        // Any other path fails to load, so a successful start also proves that the layer asked for
        // the right library name.
        return std::u16string(path) == LIVE2D_CORE_LIBRARY_NAME ? &Dummy : nullptr;
    }
    static void* Find(void*, const char* name) {
        // The address is that of an int and not of a function: it can pass a non-null check but
        // must never be called.
        return Missing != nullptr && std::strcmp(name, Missing) == 0 ? nullptr : &Dummy;
    }
    static void Free(void*) { Frees += 1; }
    static void* LoadNothing(const char16_t*) { return nullptr; }
};
const char* Live2DFakeCore::Missing = nullptr;
int Live2DFakeCore::Loads = 0;
int Live2DFakeCore::Frees = 0;
int Live2DFakeCore::Dummy = 0;

class Live2DLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Live2DFakeCore::Missing = nullptr;
        Live2DFakeCore::Loads = Live2DFakeCore::Frees = 0;
        const LIVE2D_LIBRARY_CALLS calls{Live2DFakeCore::Load, Live2DFakeCore::Find, Live2DFakeCore::Free};
        Live2D_SetLibraryCalls(&calls);
        keptApi_ = GraphicsState.Api;
    }
    void TearDown() override {
        // Shutdown comes before the calls are reset, so that a module from the fake is also freed
        // by the fake. It also cleans up when a failed ASSERT leaves a test early.
        Live2D_Shutdown();
        Live2D_SetLibraryCalls(nullptr);
        GraphicsState.Api = keptApi_;
    }
    int keptApi_ = 0;
};

TEST_F(Live2DLayerTest, WithTheCoreAndAHardwareBackEndTheLayerStartsOnce) {
    for (int api : {GRAPHICS_API_D3D11, GRAPHICS_API_D3D9}) {
        SCOPED_TRACE(api);
        GraphicsState.Api = api;
        TestLog log("Live2DStart");
        ASSERT_EQ(Live2D_Initialize(), 0);
        EXPECT_EQ(Live2DState.Initialised, 1);
        EXPECT_NE(Live2DState.ShaderImage, nullptr);
        EXPECT_NE(Live2DState.IdManager, nullptr);
        EXPECT_EQ(HandleTables[HANDLE_TYPE_LIVE2D_MODEL].Initialised, 1);
        // A repeated start reports success but loads nothing, so the count below stays at 1.
        EXPECT_EQ(Live2D_Initialize(), 0);
        EXPECT_EQ(Live2DFakeCore::Loads, 1);
        // The model is left alive on purpose: ending the layer has to delete it, after which its
        // handle no longer resolves and the record pointer must not be used.
        const HANDLE_ID model = Handle_Add(HANDLE_TYPE_LIVE2D_MODEL, 0, HANDLE_NONE);
        auto* record = reinterpret_cast<LIVE2D_MODEL_HANDLE*>(Handle_GetInfo(model));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Target, -1);
        EXPECT_FLOAT_EQ(record->Scales[1], 1.0f);
        EXPECT_EQ(Live2D_Shutdown(), 0);
        EXPECT_EQ(Handle_GetInfo(model), nullptr);
        EXPECT_EQ(Live2DFakeCore::Frees, 1);
        EXPECT_EQ(CubismCoreApi.Module, nullptr);
        EXPECT_EQ(Live2DState.Initialised, 0);
        EXPECT_NE(log.Text().find("Live2DCubismCore.dll の読み込みに成功しました"), std::string::npos);
        // Without this reset the second API's pass would count 2 loads and 2 frees.
        Live2DFakeCore::Loads = Live2DFakeCore::Frees = 0;
    }
}

TEST_F(Live2DLayerTest, AMissingEntryIsNamedWithItsTabsAndEndsEverything) {
    GraphicsState.Api = GRAPHICS_API_D3D11;
    Live2DFakeCore::Missing = "csmGetMocVersion";
    TestLog log("Live2DMissing");
    EXPECT_EQ(Live2D_Initialize(), -1);
    // The log shows the decorated name, with a leading underscore and the argument bytes after the
    // @, while the lookup uses the plain name.
    EXPECT_NE(log.Text().find("Error : Live2D API _csmGetMocVersion@8\t\t\t\tを取得できませんでした\r\n"), std::string::npos)
        << log.Text();
    EXPECT_EQ(Live2DState.Initialised, 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_LIVE2D_MODEL].Initialised, 0);
    // The library did load before the entry was found missing, so the failed start has to unload
    // it itself.
    EXPECT_EQ(Live2DFakeCore::Frees, 1);
    EXPECT_EQ(D_JsonValue::ErrorValue, nullptr);
}

TEST_F(Live2DLayerTest, SoftwareDrawingOrNoCoreLeavesTheLayerOff) {
    GraphicsState.Api = GRAPHICS_API_SOFTWARE;
    EXPECT_EQ(Live2D_Initialize(), -1);
    EXPECT_EQ(Live2DFakeCore::Frees, 1);  // loaded, then unloaded again
    const LIVE2D_LIBRARY_CALLS none{Live2DFakeCore::LoadNothing, Live2DFakeCore::Find, Live2DFakeCore::Free};
    Live2D_SetLibraryCalls(&none);
    GraphicsState.Api = GRAPHICS_API_D3D11;
    TestLog log("Live2DNoCore");
    EXPECT_EQ(Live2D_Initialize(), -1);
    EXPECT_EQ(log.Text().find("Live2D"), std::string::npos);  // silent
    // Ending a layer that never started frees nothing twice.
    EXPECT_EQ(Live2D_Shutdown(), 0);
    EXPECT_EQ(Live2D_DeleteAllModels(), 0);
}

TEST(Live2DCoreTableTest, EveryEntryHasItsArgumentBytes) {
    EXPECT_STREQ(Live2D_CoreEntryName(0), "csmGetVersion");
    EXPECT_STREQ(Live2D_CoreEntryName(35), "csmResetDrawableDynamicFlags");
    EXPECT_EQ(Live2D_CoreEntryArgumentBytes(7), 12);
    // Sixteen bytes are four 4-byte arguments on the 32-bit stack, the number that follows the @
    // in a decorated name.
    EXPECT_EQ(Live2D_CoreEntryArgumentBytes(9), 16);
    // The table ends at index 35, and the first index past it answers null.
    EXPECT_EQ(Live2D_CoreEntryName(36), nullptr);
}

}  // namespace
