#include "common/GameRandom.h"

#include <mutex>

#include "startup/GameClock.h"

namespace {

constexpr uint64_t LEHMER_MULTIPLIER = 16807;
constexpr uint64_t LEHMER_MODULUS = 0x7FFFFFFF;
// Values above this are stepped again, so a remainder by a small count stays
// close to uniform.
constexpr uint32_t LARGEST_RESULT = 2000000000;

uint32_t Seed = 0;
std::once_flag SeedCreated;

// The seed is the game clock's millisecond tick count.
uint32_t TickSeed() { return uint32_t(ClockMilliseconds()); }

void EnsureSeed() {
    std::call_once(SeedCreated, [] { Seed = TickSeed(); });
}

uint32_t Step(uint32_t seed) { return uint32_t(uint64_t(seed) * LEHMER_MULTIPLIER % LEHMER_MODULUS); }

}  // namespace

int32_t GameRandom(int32_t mode, int32_t value) {
    EnsureSeed();
    if (mode == GAME_RANDOM_NEXT) {
        uint32_t next = Step(Seed);
        // A zero seed stays zero: the zero rule below re-seeds instead.
        while (next > LARGEST_RESULT) next = Step(next);
        Seed = next;
    } else if (mode == GAME_RANDOM_SET_SEED) {
        Seed = uint32_t(value);
    }
    if (Seed == 0) Seed = TickSeed();
    return int32_t(Seed);
}
