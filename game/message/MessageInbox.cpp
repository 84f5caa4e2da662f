/*
 * Functions here only store into one global record; the message window looks at it during its own
 * updates and opens once the pending text is non-empty.
 */
#include "message/MessageInbox.h"

#include <iterator>

#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "picture/RuntimeState.h"

Game_MessageInbox MessageInbox;

void ResetMessageInbox() { MessageInbox = Game_MessageInbox(); }

bool MessageWindowsHaveTexts() { return !MessageInbox.PendingMessageText.empty() || !MessageInbox.ChoiceText.empty(); }

void LeaveMessageForWindow(Game_EventRunner& runner, const std::string& text) {
    Game_MessageInbox& box = MessageInbox;
    // With 1 here, closing the message window releases the stored runner; with -1 it would release
    // nobody.
    box.MessageWaiterKind = 1;
    box.MessageRunner = RunnerRefOf(runner);
    box.PendingMessageText = text;
    // This copy outlives the close, which clears the inbox text.
    RuntimeState.MessageText = text;
}

void LeaveChoicesForWindow(Game_EventRunner& runner, const Game_ChoiceSetup& setup) {
    Game_MessageInbox& box = MessageInbox;
    std::string* items = RuntimeState.ChoiceItemTexts;
    // Slots past the given options are blanked, so a shorter choice leaves no items of a longer
    // one behind.
    for (size_t i = 0; i < std::size(RuntimeState.ChoiceItemTexts); ++i) {
        items[i] = i < setup.Options.size() ? setup.Options[i] : std::string();
    }
    box.ChoiceCount = setup.OptionCount;
    box.ChoiceText = setup.Text;
    box.ChoiceCancelItem = setup.CancelValue;
    box.ChoiceFlags = setup.OptionFlags;
    box.ChoiceIndent = setup.Indent;
    box.ChoiceRunner = RunnerRefOf(runner);
}

void ClearWaitingChoices() { MessageInbox.ChoiceText.clear(); }
// The message window passes over this request while a choice is tied to the message.
void RequestMessageClose(bool closes) { MessageInbox.CloseMessageRequest = closes; }
void RequestChoiceClose(bool closes) { MessageInbox.CloseChoiceRequest = closes; }

void AttachChoiceToMessage(uint8_t closeAfter, uint8_t withMessage) {
    // The message window acts on this only when the second flag is set too, and its close resets
    // both.
    MessageInbox.CloseMessageAfterChoice = closeAfter != 0;
    MessageInbox.MessageWithChoice = withMessage != 0;
}
