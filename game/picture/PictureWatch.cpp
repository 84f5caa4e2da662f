// The debug log line of a watched picture's change.
#include "interpreter/EventRunner.h"
#include "interpreter/InterpreterSeams.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "picture/PictureList.h"

std::string PictureWatchLine(int32_t pictureId, const std::string& tag) {
    std::string line = FillMessage(LookupMessageText(u"# PictureWatch=> %d <%s>"), {MessageNumber(pictureId), tag});
    return line + "\r\n    " + CurrentLocationSuffix();
}

bool IsPictureWatched(int32_t pictureId) {
    return InterpreterHost.DebugLogOpen() && PictureWatchSet.count(pictureId) != 0;
}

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
