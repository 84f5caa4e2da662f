// The one list of the command handlers the subsystems carry out. The
// dispatcher's table (interpreter/CommandTable.h) names every code it knows;
// the core's rows come with their handlers, the others are filled here, at
// the game's start, so a subsystem's new command gets its registration in
// this list and nowhere else.
#pragma once

void RegisterCommandHandlers();
