// The debug log line of a watched picture's change.
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "picture/PictureList.h"
#include "common/GameGlobals.h"

std::string PictureWatchLine(int32_t pictureId, const std::string& tag) {
    std::string line = FillMessage(LookupMessageText(u"# PictureWatch=> %d <%s>"), {MessageNumber(pictureId), tag});
    return line + "\r\n    " + CurrentLocationSuffix();
}

bool IsPictureWatched(int32_t pictureId) {
    return InterpreterHost.DebugLogOpen() && PictureWatchSet.count(pictureId) != 0;
}

// The first text is the command's own, read back as its name at replay. A second, added in test
// play for a watched picture, is the log line built now, so it carries the location at queueing
// time.
std::vector<std::string> QueuedPictureTexts(const Game_PictureSlot& slot, const std::string& first, int32_t kind) {
    std::vector<std::string> texts = {first};
    if (TestPlayFlag != 1) return texts;
    std::string line = LogPictureWatch(slot, kind);
    if (!line.empty()) texts.push_back(std::move(line));
    return texts;
}

// The replay hands its texts over here; fewer than two mean that there is nothing to log.
void LogQueuedPictureWatch(const std::vector<std::string>& texts) {
    if (TestPlayFlag == 1 && texts.size() >= 2 && !texts[1].empty()) AppendDebugLine(texts[1]);
}

// Builds the line and returns it without writing it; an empty result means the picture is not
// watched.
std::string LogPictureWatch(const Game_PictureSlot& slot, int32_t kind) {
    if (!IsPictureWatched(slot.pictureId)) return std::string();
    std::string word;
    switch (kind) {
    case PICTURE_WATCH_NEW: word = LookupMessageText(u"New"); break;
    case PICTURE_WATCH_MOVE: word = LookupMessageText(u"Move"); break;
    case PICTURE_WATCH_DELETE: word = LookupMessageText(u"Delete"); break;
    default: break;
    }
    return PictureWatchLine(slot.pictureId, word + "/" + LookupMessageText(u"D"));
}
