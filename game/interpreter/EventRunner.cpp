#include "interpreter/EventRunner.h"

#include <algorithm>
#include <utility>

int32_t CurrentEventId = -1;
int32_t CurrentCommonId = -1;
int32_t CurrentLine = 0;
bool EventStopFlag = false;

Game_EventRunner::Game_EventRunner() = default;

Game_EventRunner::Game_EventRunner(const Game_EventRunner& other) { *this = other; }

Game_EventRunner::Game_EventRunner(Game_EventRunner&& other) noexcept { *this = std::move(other); }

Game_EventRunner& Game_EventRunner::operator=(const Game_EventRunner& other) {
    if (this == &other) return *this;
    RunnerFlag = other.RunnerFlag;
    CallDepth = other.CallDepth;
    Line = other.Line;
    WaitMessage = other.WaitMessage;
    WaitAllMoves = other.WaitAllMoves;
    WaitKey = other.WaitKey;
    JobMapId = other.JobMapId;
    EventId = other.EventId;
    CommonId = other.CommonId;
    WaitCounter = other.WaitCounter;
    Children = other.Children;
    Parent = other.Parent;
    std::copy(std::begin(other.BranchStates), std::end(other.BranchStates), std::begin(BranchStates));
    List = other.List;
    OwnList = other.OwnList;
    AutoStartCommons = other.AutoStartCommons;
    LoopStack = other.LoopStack;
    KeyInputLastKey = other.KeyInputLastKey;
    KeyInputLastPad = other.KeyInputLastPad;
    TextInputHandle = other.TextInputHandle;
    TextInputTarget = other.TextInputTarget;
    TextInputText = other.TextInputText;
    TextInputKeepsOnEnd = other.TextInputKeepsOnEnd;
    KeyInputOption = other.KeyInputOption;
    WaitDownload = other.WaitDownload;
    WaitRouteTarget = other.WaitRouteTarget;
    Parallel = other.Parallel;
    // A command of the source's own list is the same command of the copy's.
    CurrentCommand = other.CurrentCommand;
    if (CurrentCommand && !other.OwnList.empty() && CurrentCommand >= other.OwnList.data() &&
        CurrentCommand < other.OwnList.data() + other.OwnList.size())
        CurrentCommand = OwnList.data() + (CurrentCommand - other.OwnList.data());
    ReturnTarget = other.ReturnTarget;
    ReturnSource = other.ReturnSource;
    WaitScroll = other.WaitScroll;
    AdoptChildren();
    return *this;
}

Game_EventRunner& Game_EventRunner::operator=(Game_EventRunner&& other) noexcept {
    if (this == &other) return *this;
    // Moving a vector keeps its elements in place, so the current command
    // stays valid; only the children's parent changes.
    RunnerFlag = other.RunnerFlag;
    CallDepth = other.CallDepth;
    Line = other.Line;
    WaitMessage = other.WaitMessage;
    WaitAllMoves = other.WaitAllMoves;
    WaitKey = other.WaitKey;
    JobMapId = other.JobMapId;
    EventId = other.EventId;
    CommonId = other.CommonId;
    WaitCounter = other.WaitCounter;
    Children = std::move(other.Children);
    Parent = other.Parent;
    std::copy(std::begin(other.BranchStates), std::end(other.BranchStates), std::begin(BranchStates));
    List = other.List;
    OwnList = std::move(other.OwnList);
    AutoStartCommons = std::move(other.AutoStartCommons);
    LoopStack = std::move(other.LoopStack);
    KeyInputLastKey = other.KeyInputLastKey;
    KeyInputLastPad = other.KeyInputLastPad;
    TextInputHandle = std::exchange(other.TextInputHandle, 0);
    TextInputTarget = other.TextInputTarget;
    TextInputText = std::move(other.TextInputText);
    TextInputKeepsOnEnd = other.TextInputKeepsOnEnd;
    KeyInputOption = other.KeyInputOption;
    WaitDownload = other.WaitDownload;
    WaitRouteTarget = other.WaitRouteTarget;
    Parallel = other.Parallel;
    CurrentCommand = other.CurrentCommand;
    ReturnTarget = other.ReturnTarget;
    ReturnSource = other.ReturnSource;
    WaitScroll = other.WaitScroll;
    other.List.Clear();
    other.CurrentCommand = nullptr;
    AdoptChildren();
    return *this;
}

void Game_EventRunner::AdoptChildren() {
    for (Game_EventRunner& child : Children) child.Parent = this;
}
