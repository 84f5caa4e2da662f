// The game's seam records have no empty entry: each idle record, each record
// once the installers have filled it (from nothing), and the library records
// the game starts with.
#include "startup/GameLinks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/GameFailureHooks.h"
#include "data/SaveHooks.h"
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

TEST(GameLinks, LibraryRecordsFillEveryEntry) {
    EXPECT_EQ(GameLinksEmptyEntries(LibraryGraphicsCalls), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibraryInputDevices), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(DefaultSystemCalls), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(DefaultFailureHooks), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibraryClock), std::vector<size_t>());
    EXPECT_EQ(GameLinksEmptyEntries(LibrarySaveFileCalls), std::vector<size_t>());
}

}  // namespace
