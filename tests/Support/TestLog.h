// Points the library log at a fresh folder for one test and reads it back.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

class TestLog {
public:
    explicit TestLog(const std::string& name);
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    // The log's text (UTF-8, without the byte-order mark).
    std::string Text() const;
    // How many times the text holds `line` (a message logged once or more).
    size_t Count(const std::string& line) const;

private:
    std::filesystem::path directory_;
};
