// Erasing a picture at once or with a fade-out, and finishing the erase.
#include "picture/PictureList.h"

// An erase with a delay is queued; otherwise it starts a fade or, without frames, empties the slot
// at once. FinishPictureErase also hands in the image and hides the picture.
void ErasePicture(Game_PictureSlot& slot, int32_t frames, int32_t delay, int32_t colorWord) {
    if (delay >= 1) {
        slot.delayedCommandArgs.push_back({delay, DELAYED_ERASE, frames, colorWord});
        slot.delayedCommandTexts.push_back(QueuedPictureTexts(slot, std::string(), PICTURE_WATCH_DELETE));
        return;
    }
    // A running fade is neither restarted nor shortened.
    if (slot.eraseWhenDone != 0) return;
    slot.transitionRemaining = slot.transitionDuration = frames;
    // The old colour is saved as the fade's start before decoding may overwrite it.
    slot.colorRFrom = slot.colorR;
    slot.colorGFrom = slot.colorG;
    slot.colorBFrom = slot.colorB;
    if (!(colorWord & PICTURE_KEEP_COLOR)) DecodePictureColor(colorWord, &slot.colorR, &slot.colorG, &slot.colorB);
    slot.eraseWhenDone = 1;
    if (frames <= 0) {
        // The release writes the plain handle back into imageHandle, so the zeroing must follow
        // it.
        ReleaseFilteredPictureImage(slot);
        slot.isErased = 1;
        slot.imageHandle = 0;
        slot.previousImageHandle = 0;
    }
}

void FinishPictureErase(Game_PictureSlot& slot) {
    if (!slot.sourceName.empty()) HandInPictureImage(slot.sourceName, slot.pictureId);
    ReleaseFilteredPictureImage(slot);
    slot.isErased = 1;
    slot.isHidden = 1;
    slot.previousImageHandle = 0;
    slot.imageHandle = 0;
}
