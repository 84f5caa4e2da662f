/*
 * Runs a constant table of registration functions, one row per subsystem, so that the subsystems
 * install their own command handlers and this code needs to know none of them.
 */
#include "startup/CommandHandlers.h"

#include "interpreter/DownloadCommand.h"
#include "interpreter/SoundCommand.h"
#include "interpreter/TransferCommand.h"
#include "interpreter/VariableCommands.h"
#include "map/PartyScrollCommands.h"
#include "picture/PictureCommands.h"
#include "picture/ScreenCommands.h"
#include "startup/SystemCommand.h"

namespace {

using Registration = void (*)();

// One row per subsystem file that carries commands out.
constexpr Registration Registrations[] = {
    RegisterVariableCommandHandlers,    // 121, 122, 124, 250-252
    RegisterTransferCommandHandler,     // 130
    RegisterSoundCommandHandler,        // 140
    RegisterScreenCommandHandlers,      // 151, 162
    RegisterPictureCommandHandlers,     // 150, 290
    RegisterDownloadCommandHandler,     // 260
    RegisterPartyScrollCommandHandlers, // 270, 281
    RegisterSystemCommandHandler,       // 10001
};

}  // namespace

// Calls the rows from top to bottom without a null test, so a row must name a real function; the
// loop takes its length from the array.
void RegisterCommandHandlers() {
    for (const Registration registration : Registrations) registration();
}
