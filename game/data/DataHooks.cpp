/*
 * Starts the live hooks as a copy of the idle record, so both entries are callable before start-up
 * fills them.
 */
#include "data/DataHooks.h"

namespace {

constexpr int32_t LITERAL_LIMIT = 1000000;

std::string NoLocation() { return {}; }
int32_t ReadLiteral(int32_t identifier) { return identifier < LITERAL_LIMIT ? identifier : 0; }

}  // namespace

const Game_DataHooks IdleDataHooks = {
    .EventLocation = NoLocation,
    .ReadVariableInt = ReadLiteral,
};

Game_DataHooks DataHooks = IdleDataHooks;
