// The sound manager's game around it, shared by its tests, its fuzz target
// and its benchmark: a system database whose three sound types hold
// `entries` entries each (an empty file name; volume, tempo and loop 0), the
// last ten of them the by-name pool, and fresh state records.
#pragma once
#include <cstdint>

#include "data/Database.h"
#include "message/sound/SoundManager.h"
#include "picture/RuntimeState.h"
#include "picture/SystemState.h"

inline void MakeSoundDatabase(int32_t entries) {
    SystemDatabase = Game_Database();
    SystemDatabase.tables.assign(4, Game_DatabaseTable());
    SystemDatabase.types.assign(4, Game_DatabaseType());
    for (int32_t type = 1; type <= 3; ++type) {
        Game_DatabaseTable& table = SystemDatabase.tables[size_t(type)];
        table.fieldCodes = {2000, 1000, 1001, 1002};
        Game_DatabaseData data;
        data.ints = {0, 0, 0};
        data.texts = {""};
        table.entries.assign(size_t(entries), data);
    }
    SystemState = Game_SystemState();
    RuntimeState = Game_RuntimeState();
    for (int32_t kind = 0; kind < SOUND_KIND_COUNT; ++kind) RuntimeState.SoundPoolBase[kind] = entries - SOUND_POOL_SLOTS;
}
