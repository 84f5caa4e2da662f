// The game's seam records have no empty entry: each idle record, each record
// once the installers have filled it (from nothing), and the library records
// the game starts with. And the installers leave no entry idle but the few
// named below: an idle entry in the running game is a part of it that a real
// game never reaches, which tests that fake the seam cannot see.
#include "startup/GameLinks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/GameFailureHooks.h"
#include "data/SaveHooks.h"
#include "interpreter/InterpreterSeams.h"
#include "interpreter/SystemVariables.h"
#include "interpreter/VariableCommands.h"
#include "map/MapHooks.h"
#include "picture/GraphicsCalls.h"
#include "startup/GameClock.h"
#include "startup/InputState.h"
#include "startup/SystemCalls.h"

namespace {

using GameLinksFunction = void (*)();
static_assert(sizeof(uintptr_t) == sizeof(GameLinksFunction));

// The numbers of the record's empty entries (the record is a whole number of
// function pointers).
std::vector<size_t> GameLinksEmptyEntries(const void* record, size_t bytes) {
    std::vector<size_t> empty;
    for (size_t at = 0; at < bytes; at += sizeof(GameLinksFunction)) {
        uintptr_t entry = 0;
        std::memcpy(&entry, static_cast<const char*>(record) + at, sizeof(entry));
        if (entry == 0) empty.push_back(at / sizeof(GameLinksFunction));
    }
    return empty;
}

template <typename Record>
std::vector<size_t> GameLinksEmptyEntries(const Record& record) {
    static_assert(sizeof(Record) % sizeof(GameLinksFunction) == 0);
    return GameLinksEmptyEntries(&record, sizeof(Record));
}

TEST(GameLinks, IdleRecordsFillEveryEntry) {
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        EXPECT_EQ(GameLinksEmptyEntries(link.Idle, link.Bytes), std::vector<size_t>()) << link.Name;
    }
}

TEST(GameLinks, InstallersFillEveryEntryAndTheIdleFormsComeBack) {
    for (const Game_LinkRecord& link : GameLinkRecords()) std::memset(link.Record, 0, link.Bytes);
    InstallGameLinks();
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        EXPECT_EQ(GameLinksEmptyEntries(link.Record, link.Bytes), std::vector<size_t>()) << link.Name;
    }
    InstallIdleLinks();
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        EXPECT_EQ(std::memcmp(link.Record, link.Idle, link.Bytes), 0) << link.Name;
    }
}

// ---- Entries the installers leave idle -------------------------------------

struct GameLinksIdleEntry {
    const char* Record;
    size_t Entry;
    const char* Reason;
};
#define GAME_LINKS_ENTRY(Type, Member) (offsetof(Type, Member) / sizeof(GameLinksFunction))

// Idle on purpose in the running game.
const GameLinksIdleEntry GAME_LINKS_IDLE_ON_PURPOSE[] = {
    {"InterpreterHost", GAME_LINKS_ENTRY(Game_InterpreterHost, StepTrace),
     "the game traces no dispatch: a test's tracer of the commands run watches here"},
};

// The readable names of a record's entries, read from the game's headers
// when the source tree is found above the test program (natively the
// program lies in <tree>/build/<preset>/tests): the record's type from its
// "extern <Type> <Record>;", then the "(*Entry)" members of "struct <Type>
// {" in order. Empty when the tree or the record is not found, or the count
// read differs from the record's.
std::vector<std::string> GameLinksEntryNames(const std::string& record, size_t entries) {
    namespace fs = std::filesystem;
    static const std::string headers = [] {
        std::error_code error;
        fs::path tree = fs::read_symlink("/proc/self/exe", error).parent_path();
        for (int up = 0; up < 5 && !tree.empty() && !fs::exists(tree / "game/startup/GameLinks.h", error); ++up) {
            tree = tree.parent_path();
        }
        std::string all;
        if (!fs::exists(tree / "game/startup/GameLinks.h", error)) return all;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(tree / "game", error)) {
            if (file.path().extension() != ".h") continue;
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            all += text.str() + "\n";
        }
        // Comments may hold anything.
        return std::regex_replace(all, std::regex("//[^\n]*"), "");
    }();
    std::smatch match;
    if (!std::regex_search(headers, match, std::regex("extern\\s+(\\w+)\\s+" + record + "\\s*;"))) return {};
    const size_t start = headers.find("struct " + match[1].str() + " {");
    if (start == std::string::npos) return {};
    size_t end = headers.find('{', start);
    for (int depth = 0; end < headers.size(); ++end) {
        depth += headers[end] == '{' ? 1 : headers[end] == '}' ? -1 : 0;
        if (depth == 0) break;
    }
    const std::string body = headers.substr(start, end - start);
    std::vector<std::string> names;
    const std::regex pointer("\\(\\s*\\*\\s*(\\w+)\\s*\\)");
    for (std::sregex_iterator it(body.begin(), body.end(), pointer), last; it != last; ++it) names.push_back((*it)[1]);
    return names.size() == entries ? names : std::vector<std::string>();
}

template <size_t N>
bool GameLinksInList(const GameLinksIdleEntry (&list)[N], const std::string& record, size_t entry) {
    for (const GameLinksIdleEntry& listed : list) {
        if (record == listed.Record && entry == listed.Entry) return true;
    }
    return false;
}

// Every entry still idle after the game's installers, as "Record[entry]
// Name", but for the listed ones.
std::vector<std::string> GameLinksIdleEntriesAfterInstall() {
    InstallGameLinks();
    std::vector<std::string> idle;
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        const size_t entries = link.Bytes / sizeof(GameLinksFunction);
        std::vector<std::string> names;
        for (size_t entry = 0; entry < entries; ++entry) {
            const size_t at = entry * sizeof(GameLinksFunction);
            const char* installed = static_cast<const char*>(link.Record) + at;
            if (std::memcmp(installed, static_cast<const char*>(link.Idle) + at, sizeof(GameLinksFunction)) != 0) continue;
            if (GameLinksInList(GAME_LINKS_IDLE_ON_PURPOSE, link.Name, entry)) continue;
            if (names.empty()) names = GameLinksEntryNames(link.Name, entries);
            idle.push_back(std::string(link.Name) + "[" + std::to_string(entry) + "]" +
                           (names.empty() ? std::string() : " " + names[entry]));
        }
    }
    InstallIdleLinks();
    return idle;
}

TEST(GameLinks, InstallersLeaveNoEntryIdleButTheListedOnes) {
    EXPECT_EQ(GameLinksIdleEntriesAfterInstall(), std::vector<std::string>());
}

// A listed entry that the installers fill no longer belongs in its list.
TEST(GameLinks, ListedEntriesAreStillIdle) {
    InstallGameLinks();
    for (const Game_LinkRecord& link : GameLinkRecords()) {
        for (size_t entry = 0; entry < link.Bytes / sizeof(GameLinksFunction); ++entry) {
            if (!GameLinksInList(GAME_LINKS_IDLE_ON_PURPOSE, link.Name, entry)) continue;
            const size_t at = entry * sizeof(GameLinksFunction);
            EXPECT_EQ(std::memcmp(static_cast<const char*>(link.Record) + at, static_cast<const char*>(link.Idle) + at,
                                  sizeof(GameLinksFunction)),
                      0)
                << link.Name << "[" << entry << "] is installed";
        }
    }
    InstallIdleLinks();
}

TEST(GameLinks, LibraryRecordsFillEveryEntry) {
    EXPECT_EQ(GameLinksEmptyEntries(LibraryGraphicsCalls), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibraryInputDevices), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(DefaultSystemCalls), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(DefaultFailureHooks), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibraryClock), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibrarySaveFileCalls), std::vector<size_t>());
}

}  // namespace
