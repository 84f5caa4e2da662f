// Arbitrary bytes as choices of command lists of every family, shaped as
// the editor writes them (CommandListProgram.h), run pre-compiled as a
// common event and by the handlers as a map event's page: the two runs must
// leave every variable, string, database cell, report and the system state
// alike. A difference prints the lists and what differs, then aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "CompiledAgreement.h"
#include "FuzzHooks.h"
#include "startup/GameLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FuzzPrepareReaders();
        InstallDataLinks();
        return true;
    }();
    (void)ready;
    const CommandLists::Program program = CommandLists::MakeProgram(data, size);
    const std::string differences = CommandLists::CompareRuns(program);
    if (!differences.empty()) {
        std::fprintf(stderr, "%s\n%s", CommandLists::ProgramText(program).c_str(), differences.c_str());
        std::abort();
    }
    return 0;
}
