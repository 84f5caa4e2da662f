// Code 260: an HTTP download or request, prepared from the command and handed
// to the download (message/download/Download.h), which runs it on its worker thread.
#pragma once
#include <cstdint>
#include <string>

struct Game_EventRunner;

// What the command hands over, in the download's argument order.
struct Game_DownloadRequest {
    std::string Url;
    std::string Destination;
    uint8_t TextOnly = 0;
    int32_t ResultVariableId = 0;
    int32_t* WaitFlag = nullptr;
    uint8_t IsPost = 0;
    std::string PostText;
    uint8_t ConvertResult = 0;
};

// The command's neighbours. The game's start-up fills both entries
// (startup/InterpreterLinks.cpp); the idle record expands nothing and
// refuses every request as busy.
struct Game_DownloadCommandHooks {
    // The text with only its value escapes expanded, in the runner's context.
    std::string (*ExpandValues)(const std::string& text, const Game_EventRunner& runner);
    // False when a request is still running.
    bool (*StartDownload)(const Game_DownloadRequest& request);
};
extern Game_DownloadCommandHooks DownloadCommandHooks;
extern const Game_DownloadCommandHooks IdleDownloadCommandHooks;

uint8_t RunDownloadCommand(Game_EventRunner& runner);
void RegisterDownloadCommandHandler();
