/*
 * Switches the game's subsystems between their running and their idle connections. A table pairs
 * each live record of functions with its idle form and size, so one loop can reset records of
 * different types without knowing their members. Going live takes the other path: the subsystem
 * installers fill the records themselves, and the table plays no part.
 */
#include "startup/GameLinks.h"

#include <cstring>
#include <type_traits>

#include "data/DataHooks.h"
#include "data/SaveHooks.h"
#include "interpreter/DownloadCommand.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableCommands.h"
#include "interpreter/VariableStore.h"
#include "map/MapHooks.h"
#include "message/download/Download.h"
#include "message/WindowHooks.h"
#include "picture/PictureHooks.h"

namespace {

// Both arguments must deduce the same Record type, so a row pairing a record with another record's
// idle form does not compile.
template <typename Record>
Game_LinkRecord LinkRecord(const char* name, Record& record, const Record& idle) {
    // InstallIdleLinks copies raw bytes, which is defined only for trivially copyable types; a
    // record given a std::string member would stop the build here.
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % sizeof(void (*)()) == 0,
                  "a seam record holds function pointers only");
    return {name, &record, &idle, sizeof(Record)};
}

// One row per record; a new record gets a row here.
const Game_LinkRecord LinkRecords[] = {
    LinkRecord("DataHooks", DataHooks, IdleDataHooks),
    LinkRecord("SaveHooks", SaveHooks, IdleSaveHooks),
    LinkRecord("InterpreterMap", InterpreterMap, IdleInterpreterMap),
    LinkRecord("InterpreterMessages", InterpreterMessages, IdleInterpreterMessages),
    LinkRecord("InterpreterInput", InterpreterInput, IdleInterpreterInput),
    LinkRecord("InterpreterHost", InterpreterHost, IdleInterpreterHost),
    LinkRecord("VariableAccessHooks", VariableAccessHooks, IdleVariableAccessHooks),
    LinkRecord("VariablePlusSources", VariablePlusSources, IdleVariablePlusSources),
    LinkRecord("SystemVariableHooks", SystemVariableHooks, IdleSystemVariableHooks),
    LinkRecord("StringCommandHooks", StringCommandHooks, IdleStringCommandHooks),
    LinkRecord("MapHooks", MapHooks, IdleMapHooks),
    LinkRecord("PictureHooks", PictureHooks, IdlePictureHooks),
    LinkRecord("InterpreterSound", InterpreterSound, IdleInterpreterSound),
    LinkRecord("WindowHooks", WindowHooks, IdleWindowHooks),
    LinkRecord("InterpreterSaves", InterpreterSaves, IdleInterpreterSaves),
    LinkRecord("DownloadCommandHooks", DownloadCommandHooks, IdleDownloadCommandHooks),
    LinkRecord("DownloadHooks", DownloadHooks, IdleDownloadHooks),
};

}  // namespace

// GameMain calls this after StartUp succeeds and before RunLoops, so a failed start never gets
// here.
void InstallGameLinks() {
    InstallDataLinks();
    InstallInterpreterLinks();
    InstallMapLinks();
    InstallMessageLinks();
    InstallPictureLinks();
}

void InstallIdleLinks() {
    // The copy overwrites each record in place, so its address stays valid; a record without a row
    // keeps its installed functions.
    for (const Game_LinkRecord& link : LinkRecords) std::memcpy(link.Record, link.Idle, link.Bytes);
}

std::span<const Game_LinkRecord> GameLinkRecords() { return LinkRecords; }
