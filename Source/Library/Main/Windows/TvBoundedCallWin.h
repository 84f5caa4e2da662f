// Calls into the system's media graphs that may never come back: a parser
// can stay stuck inside the system on a damaged file (under Wine, in its
// GStreamer parser) and nothing the caller does ends the call. Such calls run
// on a worker thread of their own; the caller waits as long as it chooses and
// then gives the call up. A call given up belongs to its worker from then on:
// should it ever come back, the worker releases the call's data with the
// release function it was given, frees itself and ends. Windows builds only.
#pragma once
#include "TvWinAPI.h"

namespace Tovix {

struct BOUNDED_CALL_WORKER;

// The call made on the worker (its result is handed back) and the release of
// its data after it was given up.
using BOUNDED_CALL_FUNCTION = int (*)(void* data);
using BOUNDED_CALL_RELEASE = void (*)(void* data);

// The result of BoundedCall_Run for a call that did not come back in time.
constexpr int BOUNDED_CALL_GAVE_UP = -1000;

// A worker with its thread running (COM started there, multithreaded); null
// when no thread could be had.
BOUNDED_CALL_WORKER* BoundedCall_CreateWorker();
// Ends an idle worker's thread and frees it.
void BoundedCall_DestroyWorker(BOUNDED_CALL_WORKER* worker);

// Hands an idle worker a call.
void BoundedCall_Post(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_FUNCTION call, void* data);
// Waits up to `milliseconds` for the posted call: 1 when it came back (its
// result in *result, the worker idle again), 0 when it has not yet.
int BoundedCall_Wait(BOUNDED_CALL_WORKER* worker, DWORD milliseconds, int* result);
// Gives the posted call up: 1, and the worker is no longer the caller's.
// When the call came back meanwhile: 0, its result in *result, and the worker
// stays the caller's.
int BoundedCall_GiveUp(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_RELEASE release, int* result);
// Post, wait up to `milliseconds` and give up: the call's result, or
// BOUNDED_CALL_GAVE_UP (the worker is then gone).
int BoundedCall_Run(BOUNDED_CALL_WORKER* worker, BOUNDED_CALL_FUNCTION call, void* data, BOUNDED_CALL_RELEASE release,
                    DWORD milliseconds);

// Calls given up in this process so far.
int BoundedCall_GivenUpCount();

}  // namespace Tovix
