/*
 * Builds the window caption by filling the tags of looked-up message text, for the game itself or
 * for a loading step, and sets it.
 */
#include "startup/WindowCaption.h"

#include "TvWindow.h"
#include "data/BasicInfo.h"
#include "lang/MessageLookup.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

using namespace Tovix;

namespace {

constexpr int32_t GAUGE_SQUARES = 4;

}  // namespace

std::string WindowCaptionText(int32_t step) {
    if (step < 0) {
        std::string text = LookupMessageText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
        // The tag's closing bracket is part of the match, so TITLE_PLUS is left for the next line.
        text = ReplaceAll(text, "<TITLE>", BasicInfoText(BASIC_TEXT_TITLE));
        text = ReplaceAll(text, "<TITLE_PLUS>", BasicInfoText(BASIC_TEXT_TITLE_PLUS));
        return ReplaceAll(text, "<SOFT>", "");
    }
    std::string gauge;
    for (int32_t i = 0; i < GAUGE_SQUARES; ++i) {
        // Step 2 gives two filled squares, then two empty ones; step 4 fills all.
        gauge += i < step ? LookupMessageText(u"■ ") : LookupMessageText(u"□ ");
    }
    std::string text = std::string(LookupMessageText(u"起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
    text = ReplaceAll(text, "<GUAGE>", gauge);
    return ReplaceAll(text, "<SOFT>", SoftModeFlag == 1 ? LookupMessageText(u"【ソフトウェアモード】") : "");
}

void UpdateWindowCaption(int32_t step) {
    Window_SetTitle(WindowCaptionText(step).c_str());
    if (step >= 0) System_PumpMessages();
}
