// A test that starts the test program again, to run one test in a process
// of its own, names that test in a filter: the child must run it whatever
// shard of the whole run its parent was (ctest's Wine entries split the
// program with googletest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX). The
// parent has chosen its tests by the time the program's start is reported,
// so the two variables are taken out of its environment there and no child
// inherits them.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void RemoveVariable(const char* name) {
#ifdef _WIN32
    // A child process takes the system's copy of the environment.
    SetEnvironmentVariableA(name, nullptr);
#else
    unsetenv(name);
#endif
}

class ShardedChildren : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        RemoveVariable("GTEST_TOTAL_SHARDS");
        RemoveVariable("GTEST_SHARD_INDEX");
    }
};

const bool ShardedChildrenInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardedChildren);
    return true;
}();

}  // namespace
