// The private filtered copy of a picture's image: filters change pixels, so
// they never touch the cache's shared image.
#include <algorithm>

#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "common/GameGlobals.h"

namespace {

enum : int32_t {
    PICTURE_FILTER_HUE = 0,
    PICTURE_FILTER_HUE_TURN = 1,
    PICTURE_FILTER_BLUR = 2,
    PICTURE_FILTER_INVERT = 3,
    PICTURE_FILTER_LEVELS = 5,
};

constexpr int32_t HALF_TURN_DEGREES = 180, FULL_TURN_DEGREES = 360;
constexpr int32_t LEVELS_NEUTRAL_GAMMA = 100;

// A copy of the image drawn into a new drawable screen.
Tovix::HANDLE_ID DrawnCopy(const Game_PictureSlot& slot, int32_t alpha) {
    const Tovix::HANDLE_ID previous = GraphicsCalls.QueryDrawScreen();
    const Tovix::HANDLE_ID copy = GraphicsCalls.CreateDrawableScreen(slot.imageWidth, slot.imageHeight, alpha);
    if (copy == -1) return -1;
    GraphicsCalls.SelectDrawScreen(copy);
    GraphicsCalls.SetBlendMode(GAME_BLEND_NONE, 255);
    GraphicsCalls.SetBrightness(255, 255, 255);
    GraphicsCalls.DrawImageAt(0, 0, slot.imageHandle, 1);
    GraphicsCalls.SelectDrawScreen(previous);
    return copy;
}

void CutPiecesFromCopy(Game_PictureSlot& slot, int32_t columns, int32_t rows) {
    const Tovix::HANDLE_ID copy = slot.filteredImageHandle;
    slot.pieceHandles.clear();
    if (slot.cutActive != 0) {
        slot.pieceHandles.push_back(GraphicsCalls.DeriveGraph(0, 0, slot.imageWidth, slot.imageHeight, copy));
        return;
    }
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            slot.pieceHandles.push_back(GraphicsCalls.DeriveGraph(column * slot.pieceWidth, row * slot.pieceHeight,
                                                                  slot.pieceWidth, slot.pieceHeight, copy));
        }
    }
}

// The file loaded again for this picture alone (software drawing cannot
// draw into a copy with alpha).
bool LoadOwnCopy(Game_PictureSlot& slot, int32_t columns, int32_t rows) {
    const Tovix::HANDLE_ID plain = slot.imageHandle;
    const std::vector<Tovix::HANDLE_ID> plainPieces = slot.pieceHandles;
    const std::vector<Tovix::HANDLE_ID> previousPieces = slot.previousPieceHandles;
    const int32_t splitX = slot.splitCountX, splitY = slot.splitCountY;
    if (!LoadPictureSourceImage(slot, columns, rows, slot.sourceName)) return false;
    slot.unfilteredImageHandle = plain;
    slot.unfilteredPieceHandles = plainPieces;
    slot.previousPieceHandles = previousPieces;
    slot.filteredImageHandle = slot.imageHandle;
    // A window picture keeps its size in the split counts.
    if (slot.isWindowPicture != 0) slot.splitCountX = splitX, slot.splitCountY = splitY;
    return true;
}

int32_t EntryValue(const std::vector<int32_t>& entry, size_t index) { return index < entry.size() ? entry[index] : 0; }

int32_t BlurStrength(int32_t level) {
    const int64_t strength = int64_t(std::clamp(level, 0, 16)) * (int64_t(level) + 1) * 10;
    return int32_t(std::clamp<int64_t>(strength, INT32_MIN, INT32_MAX));
}

int32_t BlurWidth(int32_t level) { return level <= 7 ? 8 : level <= 11 ? 16 : 32; }

}  // namespace

int32_t ReleaseFilteredPictureImage(Game_PictureSlot& slot) {
    if (slot.filteredImageHandle == -1) return 0;
    // The pieces in use were cut from the copy; the plain ones come back.
    for (Tovix::HANDLE_ID piece : slot.pieceHandles) GraphicsCalls.DeleteGraph(piece);
    GraphicsCalls.DeleteGraph(slot.filteredImageHandle);
    slot.imageHandle = slot.unfilteredImageHandle;
    slot.pieceHandles = slot.unfilteredPieceHandles;
    slot.filteredImageHandle = -1;
    slot.unfilteredImageHandle = -1;
    slot.filterList.clear();
    return 1;
}

void CreateFilteredPictureImage(Game_PictureSlot& slot) {
    const int32_t columns = slot.isWindowPicture != 0 ? 3 : slot.splitCountX;
    const int32_t rows = slot.isWindowPicture != 0 ? 3 : slot.splitCountY;
    // No image (a file that failed to load): nothing to copy.
    if (slot.filteredImageHandle != -1 || slot.imageHandle == -1 || slot.imageHandle == 0) return;
    if (SoftModeFlag != 0 && slot.screenshotSource < 1 && slot.shapeKind < 0) {
        LoadOwnCopy(slot, columns, rows);
        return;
    }
    // Software drawing copies without alpha. Either way the cache's pieces
    // stay alive as the plain pieces.
    const Tovix::HANDLE_ID copy = DrawnCopy(slot, SoftModeFlag == 0 ? 1 : 0);
    if (copy == -1) return;
    slot.unfilteredImageHandle = slot.imageHandle;
    slot.unfilteredPieceHandles = slot.pieceHandles;
    slot.imageHandle = slot.filteredImageHandle = copy;
    CutPiecesFromCopy(slot, columns, rows);
}

void ReapplyPictureFilters(Game_PictureSlot& slot) {
    // Walks a copy: the list stays the slot's own whatever an entry does.
    const std::vector<std::vector<int32_t>> filters = slot.filterList;
    for (const std::vector<int32_t>& entry : filters) ApplyPictureFilters(slot, entry);
}

void ApplyPictureFilters(Game_PictureSlot& slot, const std::vector<int32_t>& entry) {
    if (slot.shapeKind >= 0 || slot.isTextPicture != 0) return;
    CreateFilteredPictureImage(slot);
    // Without a copy of its own the shared image stays as it is.
    if (slot.filteredImageHandle == -1) return;
    const Tovix::HANDLE_ID image = slot.imageHandle;
    const int32_t p1 = EntryValue(entry, 1), p2 = EntryValue(entry, 2), p3 = EntryValue(entry, 3);
    const int32_t p4 = EntryValue(entry, 4);
    const auto byte = [](int32_t value) { return std::clamp(value, 0, 255); };
    switch (EntryValue(entry, 0)) {
    case PICTURE_FILTER_HUE:
        GraphicsCalls.FilterHsb(image, 0, (p1 % FULL_TURN_DEGREES + HALF_TURN_DEGREES) % FULL_TURN_DEGREES - HALF_TURN_DEGREES,
                                p2, p3);
        return;
    case PICTURE_FILTER_HUE_TURN: GraphicsCalls.FilterHsb(image, 1, p1, p2, p3); return;
    case PICTURE_FILTER_BLUR: GraphicsCalls.FilterGauss(image, BlurWidth(p1), BlurStrength(p1)); return;
    case PICTURE_FILTER_INVERT: GraphicsCalls.FilterInvert(image); return;
    case PICTURE_FILTER_LEVELS:
        GraphicsCalls.FilterLevels(image, byte(p1), byte(p2), LEVELS_NEUTRAL_GAMMA, byte(p3), byte(p4));
        return;
    default: return;
    }
}
