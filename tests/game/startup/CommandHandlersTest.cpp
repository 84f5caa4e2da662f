#include "startup/CommandHandlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/CommandTable.h"

namespace {

// The table is the process's own: the handlers found before are put back,
// so suites run after this one in the same process see the table as it was.
class CommandHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        size_t count = 0;
        const Game_CommandRow* rows = CommandTableRows(&count);
        for (size_t i = 0; i < count; ++i) kept_.push_back({rows[i].Code, rows[i].Handler});
    }
    void TearDown() override {
        for (const auto& [code, handler] : kept_) SetEventCommandHandler(code, handler);
    }

private:
    std::vector<std::pair<int32_t, EventCommandHandler>> kept_;
};

TEST_F(CommandHandlersTest, EveryDispatcherRowHasAHandlerOnceTheListIsRegistered) {
    size_t count = 0;
    const Game_CommandRow* rows = CommandTableRows(&count);
    // Natively the suite has a process of its own: the table is as the
    // dispatcher defines it, so a slot the list forgets stays empty.
    RegisterCommandHandlers();
    std::string missing;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].Handler == nullptr) missing += " " + std::to_string(rows[i].Code);
    }
    EXPECT_EQ(missing, "") << "dispatcher rows without a handler";
}

}  // namespace
