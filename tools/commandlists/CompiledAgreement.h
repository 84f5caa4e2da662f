// Runs a program of CommandListProgram.h both ways from the same start: its
// main list as common event 0, pre-compiled (with its callees), and as the
// page of map event MAP_EVENT_ID, never pre-compiled (the callees as read),
// and tells every difference in what the two runs leave: every variable,
// string variable and self variable, every database cell and entry name,
// the system state (its saved bytes), the error windows and message boxes in
// order, and the random seed. A pre-compiled command must do what its handler
// does, so any difference is a fault. Lists whose loops run in loops of
// called common events, or that double a text in a loop, would run for
// minutes or outgrow memory: both runs stop after the 50,000th command (not
// counting those a pre-compiled list passes over) or the command at which a
// text first passes 64 KB, and are compared there.
//
// The runs replace the game's data and state (databases, common events,
// variables, system and run-time state, the failure hooks while they run);
// callers put their own back afterwards.
#pragma once
#include <string>

#include "CommandListProgram.h"

namespace CommandLists {

// The database layout every run starts from, the same in the three
// databases (the system database also holds the variable banks' types):
// type 0 "Items" (fields Price, Weight, Label (text), Count\d[1]; entries
// Herb, Sword, Shield, Ring), type 1 "Skills" (Name (text), Power; Fire,
// Ice), type 2 "Empty" (Value; no entries) and type 3 "Flags" (On, Off;
// entries A, B and A again).
void LoadAgreementDatabases();

// Empty when the two runs agree; otherwise one line a difference (at most a
// few dozen), pre-compiled value first.
std::string CompareRuns(const Program& program);

}  // namespace CommandLists
