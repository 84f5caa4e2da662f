/*
 * Loads the game's images again after the graphics device changed, and copies text shown on screen
 * to the clipboard. Both reload entry points run one shared sequence and differ only in the flag
 * it passes to the graphic and picture reloads. The clipboard copy looks at the choice cursor
 * first and turns to the text pictures when no choice is selected.
 */
#include "startup/GraphicsRestore.h"

#include "TvThread.h"
#include "common/GameText.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "message/MessageWindow.h"
#include "picture/GraphicLoad.h"
#include "picture/PictureList.h"
#include "picture/RuntimeState.h"
#include "common/FileHelpers.h"
#include "common/GameFolders.h"
#include "startup/GameIni.h"
#include "common/TextHelpers.h"

using namespace Tovix;

namespace {

constexpr int32_t PICTURE_PROPERTY_MOUSE_OVER = 8;
constexpr int32_t CHOICE_COUNT = 10;

int32_t ReloadGraphics(int32_t flag) {
    // Set before the loads below, so that relative file names resolve from the program folder.
    Platform_SetCurrentDirectory(Utf8ToWide(ProgramFolder.c_str()));
    if (ActiveChoiceWindow) SetUpChoiceWindow(*ActiveChoiceWindow);
    if (ActiveMessageWindow) SetUpMessageWindow(*ActiveMessageWindow);
    ReLoadGraphic(flag);
    LoadIconList();
    ReloadAllPictureImages(flag);
    RecreateTransitionScreens(RuntimeState);
    SetTransitionImage(RuntimeState, -2, 0, 0);
    RuntimeState.TileByte = 1;
    return 0;
}

}  // namespace

void RestoreGameGraphics() { ReloadGraphics(0); }

int32_t ReloadGameGraphics() { return ReloadGraphics(1); }

void CopyShownTextToClipboard() {
    if (SelectedText_to_ClipBoard_F2 < 1 || ClipBoard_Use < 1) return;
    const int32_t choice = RuntimeState.ChoiceCursorValue;
    std::string text;
    if (choice >= 0 && choice < CHOICE_COUNT) {
        text = RuntimeState.ChoiceItemTexts[choice];
    } else {
        bool found = false;
        // Walking from the last slot to the first makes the highest matching slot win when text
        // pictures overlap.
        for (auto slot = PictureList.slots.rbegin(); slot != PictureList.slots.rend() && !found; ++slot) {
            if (GetPictureProperty(*slot, PICTURE_PROPERTY_MOUSE_OVER) >= 1 && slot->isTextPicture == 1 &&
                slot->textDrawer.progress >= 1) {
                text = slot->textDrawer.sourceText;
                found = true;
            }
        }
        if (!found) return;
    }
    SetClipboardText(ControlCodesToEscapes(text));
}
