// The message and choice windows' inbox: what the message and choice
// commands leave for the windows, which take it up at their next update and
// clear it as they close. It holds the message text waiting for or shown in
// the message window (internal control codes; empty: none), the options
// waiting for or shown in the choice window (each followed by a line feed;
// empty: none) and their count, the runner waiting on each window (a
// reference that names nothing once that runner is gone), whether one waits
// on the message (1) or none (-1), the choice's cancel item (-1: cancel does
// nothing), its extra-key flags (bit 0 left, bit 1 right, bit 2 a forced
// close answers) and its command's indent (-1: nobody waits), a message
// shown with the choice, the message to close after that choice, the
// message fully shown this frame, and the close requests of the close
// commands. Unsaved: a reload of the game starts it empty.
#pragma once
#include <cstdint>
#include <string>

#include "interpreter/RunnerRef.h"

struct Game_EventRunner;
struct Game_ChoiceSetup;

struct Game_MessageInbox {
    std::string PendingMessageText;
    std::string ChoiceText;
    // The option count of the choice the choice window shows; its text
    // drawer keeps exactly this many line heights.
    int32_t ChoiceCount = 0;
    Game_RunnerRef MessageRunner;
    Game_RunnerRef ChoiceRunner;
    int32_t MessageWaiterKind = -1;
    int32_t ChoiceCancelItem = 0;
    int32_t ChoiceFlags = 0;
    int32_t ChoiceIndent = -1;
    bool MessageWithChoice = false;
    bool CloseMessageAfterChoice = false;
    bool MessageFullyShown = false;
    bool CloseMessageRequest = false;
    bool CloseChoiceRequest = false;
};

extern Game_MessageInbox MessageInbox;

void ResetMessageInbox();

// A message or a choice waits for or is in its window.
bool MessageWindowsHaveTexts();
// The message for the runner's message command; it is also kept as the
// last message shown (a system string).
void LeaveMessageForWindow(Game_EventRunner& runner, const std::string& text);
// The choice for the runner's choice command; its items are also kept one
// by one (system strings).
void LeaveChoicesForWindow(Game_EventRunner& runner, const Game_ChoiceSetup& setup);
void ClearWaitingChoices();
void RequestMessageClose(bool closes);
void RequestChoiceClose(bool closes);
// The first flag closes the message after its choice, the second ties the
// choice to the message.
void AttachChoiceToMessage(uint8_t closeAfter, uint8_t withMessage);
