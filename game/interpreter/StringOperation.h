// The file, folder and query operations of the string command, run inside
// it after its operand and current text are loaded.
#pragma once
#include <cstdint>
#include <string>

#include "data/EventCommand.h"

struct Game_EventRunner;

struct StringFileOperation {
    Game_EventRunner& Runner;
    const Game_EventCommand& Command;
    int32_t Operation;       // 0x500 read or query, 0x600 write, 0x700 list, 0xE00 Base64 read
    const std::string& Current;  // the target's text (the content to write)
    std::string& Operand;        // the path or query; becomes the result
};

// True when the command goes on to store the operand; false when it ends
// here (a refusal, or the write, which leaves the target alone).
bool RunStringFileOperation(StringFileOperation& operation);
