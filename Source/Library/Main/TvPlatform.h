// What the portable modules need of the platform back end (Windows or the
// headless stand-in). Only the back ends implement these.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

// Makes sure the platform's entry points are available (on Windows: loads the
// entry-point table at first use).
void Platform_EnsureLoaded();

// The system's OEM code page, from which the default char format is chosen.
int Platform_GetOemCodePage();

// Decodes one row of a code page with the system's converter, each entry as
// a terminated text: lead 0 gives the single bytes (i, 0), another lead the
// pairs (lead, i, 0). Writes the first UTF-16 unit of each, or 0 where the
// converter finds an invalid character.
void CodePagePlatform_DecodeRow(int codePage, int lead, uint16_t units[256]);

// Manual-reset events, created not signalled unless asked.
using PLATFORM_EVENT = void*;
PLATFORM_EVENT PlatformEvent_Create(int signalled = 0);
void PlatformEvent_Set(PLATFORM_EVENT event);
void PlatformEvent_Reset(PLATFORM_EVENT event);
void PlatformEvent_Wait(PLATFORM_EVENT event);
// 1 when the event is signalled within the time (-1: no limit), else 0.
int PlatformEvent_TimedWait(PLATFORM_EVENT event, int milliseconds);
void PlatformEvent_Close(PLATFORM_EVENT event);

// The two clocks: the multimedia millisecond timer and the performance counter.
bool TimerPlatform_HasMultimediaTimer();
uint32_t TimerPlatform_GetMultimediaTime();
// Smallest period the multimedia timer supports, in milliseconds; raises the
// timer to it.
uint32_t TimerPlatform_BeginPeriod();
void TimerPlatform_EndPeriod(uint32_t period);
uint64_t TimerPlatform_QueryFrequency();
uint64_t TimerPlatform_QueryCounter();

// Local date and time.
struct DATEDATA;
void DatePlatform_GetLocal(DATEDATA* date);
// Converts a Windows file time (100 ns units since 1601, UTC) to local time.
void DatePlatform_FromFileTime(uint64_t fileTime, DATEDATA* date);

// Pages for the library heaps: commits read-write pages of at least `size`
// bytes and gives their address and the region's whole size (0), or -1.
int PagePlatform_Obtain(size_t size, void** address, size_t* regionSize);
void PagePlatform_Release(void* address, size_t regionSize);

// Processes the pending window messages without the library-wide lock;
// returns -1 once a quit was requested, else 0.
int System_PumpMessagesCore();

// Gives the platform's entry points back at the end of the library (on
// Windows: releases the entry-point table).
void Platform_Release();
// Ends the process with the code; never returns.
[[noreturn]] void Platform_ExitProcess(int code);

}  // namespace Tovix
