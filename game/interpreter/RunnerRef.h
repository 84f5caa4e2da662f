// A reference to a running event (Game_EventRunner) that cannot dangle: the
// runner's serial number, looked up among the live runners (FindRunner,
// EventRunner.h). A runner that moves (a list of runners growing) is found
// at its new place; a runner that ends, or whose place another runner takes,
// is found no more. Windows hold their waiting runner this way, since the
// runner of a parallel map event ends with its map.
#pragma once
#include <cstdint>

struct Game_RunnerRef {
    uint64_t Serial = 0;

    bool IsSet() const { return Serial != 0; }
    bool operator==(const Game_RunnerRef&) const = default;
};
