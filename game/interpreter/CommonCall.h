// Calling a common event as a child of the running command list, with
// numbers and texts passed into the callee's self variables and a value
// returned into the caller's variable: the call command (code 210) and the
// common file command (code 300) share it. Both commands carry the same
// option word in argument 2, the arguments from argument 3 on (the numbers,
// then one place per text, then the return target) and the given texts from
// text 2 on.
#pragma once
#include <cstdint>

#include "data/EventCommand.h"

struct Game_EventRunner;

// A target from this on names common event (target - base); from the
// relative base on, the common event that many after the caller's own.
inline constexpr int32_t COMMON_CALL_BASE = 500000;
inline constexpr int32_t COMMON_RELATIVE_BASE = 600000;

// A runner deeper than this calls no further common event.
constexpr int32_t COMMON_CALL_DEPTH_LIMIT = 500;

// The option word's counts of numbers and of texts (0-15 each).
int32_t CommonCallIntegerCount(uint32_t option);
int32_t CommonCallTextCount(uint32_t option);
// Writes the first `texts` text arguments and every number into the self
// variables of common event `common`, read in the caller's context.
void PassCommonCallArguments(Game_EventRunner& caller, const Game_EventCommand& command, int32_t common, int32_t texts);
// A new child at the end of the caller's children, its parent and parallel
// flag the caller's.
Game_EventRunner& AddCallChild(Game_EventRunner& caller);
// The child that runs common event `common` for the caller, one level
// deeper, with the caller's map event and runner flag.
void StartCommonCallChild(Game_EventRunner& caller, int32_t common);
// True when the command asks for a return value and common event `common`
// gives one.
bool CommonCallReturns(const Game_EventCommand& command, int32_t common);
// The caller's variable that receives the return value, made absolute for
// the caller; false, after its error window, when it is a self variable of a
// map event the caller does not have.
bool CommonCallReturnTarget(const Game_EventRunner& caller, const Game_EventCommand& command, int32_t* target);
// The callee's self variable that holds its return value.
int32_t CommonCallReturnSource(int32_t common);
