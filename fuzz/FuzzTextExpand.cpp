// Untrusted text (raw control bytes included) through the escape expansion
// and the drawer: the layout pass and draw passes at a few reveal points,
// turned and scaled. Every walk must end inside the text and keep its pen
// and counters within bounds. The first byte chooses the modes: value-only
// expansion, the header line, the data version rules, choice mode, the
// screen scale and the text scale.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzTextWorld.h"
#include "data/BasicInfo.h"
#include "message/MessageInbox.h"
#include "message/EscapeExpand.h"
#include "message/TextDrawer.h"
#include "picture/RuntimeState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzText::Prepare();
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    static const int16_t versions[4] = {200, 220, 230, 10000};
    BasicInfo.Shorts[BASIC_SHORT_DATA_VERSION] = versions[flags >> 2 & 3];
    RuntimeState.OldLayoutFlag = (flags >> 2 & 3) == 0 ? 1 : 0;
    MessageInbox.ChoiceCount = flags & 15;
    ScreenMagnification = flags & 0x40 ? 2 : 1;
    TextScalePercent = flags & 0x80 ? 200 : 100;

    const std::string text = ExpandEscapeCodes(1, 2, 3, flags & 1, (flags & 2) != 0, nullptr, nullptr, (flags & 2) != 0,
                                               input);
    Game_TextDrawer drawer;
    InitTextDrawer(drawer);
    drawer.choiceMode = (flags & 0x20) != 0;
    drawer.sourceText = text.empty() ? input : text;
    DrawMessageText(drawer, false, 0.0, 1.0, 1.0);
    const double turns[3] = {0.0, 0.7, 0.0};
    const double scales[3] = {1.0, 1.0, 1.5};
    for (int frame = 0; frame < 3; ++frame) {
        AdvanceTextReveal(drawer);
        drawer.progress += double(frame * 37);
        DrawMessageText(drawer, true, turns[frame], scales[frame], scales[frame]);
        if (drawer.readPos < 0 || size_t(drawer.readPos) > drawer.text.size()) std::abort();
    }
    int32_t width = 0, height = 0;
    DrawTextPictureText(drawer, &width, &height);
    if (drawer.readPos < 0 || size_t(drawer.readPos) > drawer.text.size()) std::abort();
    if (drawer.lineWidths.size() > drawer.text.size() + 2) std::abort();
    DestroyTextDrawer(drawer);
    return 0;
}
