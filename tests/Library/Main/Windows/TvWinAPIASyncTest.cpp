/*
 * Checks that a loader thread can create a COM object by handing the call to the main thread. The
 * main thread first makes the same call directly, then queues a job and serves requests until the
 * job is done. Both calls name an unregistered class, so equal error codes show that the request
 * reached a thread with COM set up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "TvASyncLoad.h"
#include "Windows/TvWinAPI.h"

using namespace Tovix;

namespace {

// No class is registered under this identifier.
const CLSID UnknownClass = {0x7A3B1C2D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
const IID UnknownInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Written on the loader thread and read on the main one. The result is stored before the flag, so
// whoever sees the flag set also sees the result.
std::atomic<HRESULT> LoaderResult{0};
std::atomic<bool> LoaderDone{false};

void CreateFromLoader(ASYNC_LOAD_DATA*) {
    void* object = nullptr;
    LoaderResult = WinAPI_CoCreateInstanceASync(UnknownClass, nullptr, CLSCTX_INPROC_SERVER, UnknownInterface, &object, 1);
    LoaderDone = true;
}

TEST(WinAPICoCreate, LoaderThreadsCreateThroughTheMainThread) {
    WinAPI_EnsureLoaded();
    ASSERT_NE(WinAPI.CoInitializeExFunc, nullptr);
    // COM is set up on this (main) thread only: a loader thread calling
    // directly would be told COM is not initialised.
    WinAPI.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED);
    void* object = nullptr;
    const HRESULT direct = WinAPI_CoCreateInstanceASync(UnknownClass, nullptr, CLSCTX_INPROC_SERVER, UnknownInterface, &object, 0);
    EXPECT_EQ(direct, REGDB_E_CLASSNOTREG);

    ASyncLoad_SetThreadCount(0);
    ASSERT_EQ(ASyncLoad_Initialize(Thread_GetCurrentId()), 0);
    ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(0);
    data->Callback = CreateFromLoader;
    ASSERT_EQ(ASyncLoad_AddData(data), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loader's call is carried out inside ProcessMainThreadRequests, so this thread must keep
    // calling it instead of just waiting.
    while (!LoaderDone && std::chrono::steady_clock::now() < deadline) {
        ASyncLoad_ProcessMainThreadRequests();
        Thread_Sleep(1);
    }
    EXPECT_TRUE(LoaderDone);
    EXPECT_EQ(LoaderResult, direct);
    ASyncLoad_CloseThreads();
    ASyncLoad_Terminate();
    WinAPI.CoUninitializeFunc();
}

}  // namespace
