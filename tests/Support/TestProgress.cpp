// Writes the start of every test, and the end of the program's tests, as
// lines appended to the file TOVIX_TEST_PROGRESS names (nothing without
// it). Each line is closed at once, so the file is whole when the program is
// killed: tools/wine-run.sh shows its last lines when a run takes too long,
// which names the test that hung (the brief output names none).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TestProgressFile : public ::testing::EmptyTestEventListener {
public:
    explicit TestProgressFile(const char* path) : Path(path), Start(std::chrono::steady_clock::now()) {}

private:
    void Write(const std::string& what) {
        FILE* file = std::fopen(Path.c_str(), "a");
        if (file == nullptr) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        std::fprintf(file, "%9.1f s  %s\n", seconds, what.c_str());
        std::fclose(file);
    }
    void OnTestProgramStart(const ::testing::UnitTest&) override { Write("the tests start"); }
    void OnTestStart(const ::testing::TestInfo& test) override {
        Write(std::string("started ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { Write("every test ended; the program ends"); }

    std::string Path;
    std::chrono::steady_clock::time_point Start;
};

const bool TestProgressInstalled = [] {
    const char* path = std::getenv("TOVIX_TEST_PROGRESS");
    if (path != nullptr && *path != '\0') ::testing::UnitTest::GetInstance()->listeners().Append(new TestProgressFile(path));
    return true;
}();

}  // namespace
