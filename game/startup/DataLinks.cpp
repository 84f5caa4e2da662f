// The game data's record as the game fills it: the interpreter's location
// line and its variable store.
#include "data/DataHooks.h"
#include "interpreter/EventRunner.h"
#include "interpreter/VariableStore.h"
#include "startup/GameLinks.h"

namespace {

int32_t ReadStoreVariable(int32_t identifier) { return ReadVariableInt(identifier); }

}  // namespace

void InstallDataLinks() {
    DataHooks = {
        .EventLocation = FormatEventLocation,
        .ReadVariableInt = ReadStoreVariable,
    };
}
