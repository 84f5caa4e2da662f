// Showing a picture from a file, a cut-out, a screenshot, a window skin or a
// drawn shape, with a transition from what the picture showed before.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "map/ActiveMap.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/PictureTransition.h"
#include "picture/ScreenTone.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

namespace {

// The limit itself is refused: 99 x 101 = 9999 pieces pass, 100 x 100 do not.
constexpr int64_t PICTURE_PIECE_LIMIT = 10000;
constexpr int64_t GRAPH_COUNT_LIMIT = 32000;
const char* const CUT_PREFIX = "<CUT/X";
// Single-digit bounds without the closing ">", as in "<CUT/X0-9/Y0-9", come to 14 characters; a
// shorter name is not parsed as a cut.
constexpr size_t CUT_NAME_MIN_LENGTH = 14;
// The length of "<GRADX-999-000>"; ReadShapeName relies on it before it reads fixed positions.
constexpr size_t GRADIENT_NAME_LENGTH = 15;

std::string Location() { return DataHooks.EventLocation(); }

// Gives the anchor's distance in pixels from the top left corner. Halves are integer halves, so a
// width of 5 gives 2, and a code outside 1 to 6 means the top left.
void AnchorOffset(int32_t anchor, int32_t width, int32_t height, float* x, float* y) {
    const int32_t halfWidth = width / 2, halfHeight = height / 2;
    switch (anchor) {
    case 1: *x = float(halfWidth), *y = float(halfHeight); break;
    case 2: *x = 0, *y = float(height); break;
    case 3: *x = float(width), *y = 0; break;
    case 4: *x = float(width), *y = float(height); break;
    case 5: *x = float(halfWidth), *y = 0; break;
    case 6: *x = float(halfWidth), *y = float(height); break;
    default: *x = 0, *y = 0; break;
    }
}


// Arguments and texts go into two parallel lists, so both must be pushed for every queued command.
// The name is stored as given, with any cut prefix still on it, because parsing happens only in
// the undelayed show.
void QueueShow(Game_PictureSlot& slot, const Game_PictureShowArgs& a, const std::string& name) {
    slot.delayedCommandArgs.push_back({a.delay, a.kind == PICTURE_KIND_WINDOW ? DELAYED_SHOW_WINDOW : DELAYED_SHOW,
                                       a.splitX, a.splitY, a.x, a.y, a.pattern, a.opacity, a.blendFlags, a.frames,
                                       a.zoomX, a.zoomY, a.angle, a.anchor, a.colorWord, a.relative ? 1 : 0});
    slot.delayedCommandTexts.push_back(QueuedPictureTexts(slot, name, PICTURE_WATCH_NEW));
}

}  // namespace

bool CheckPictureSplit(Game_PictureSlot& slot, int32_t& across, int32_t& down) {
    if (across < 1 || down < 1) {
        if (TestPlayFlag == 1) {
            ShowErrorWindow(FillMessage(LookupMessageText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                                        {MessageNumber(slot.pictureId), MessageNumber(across), MessageNumber(down)})
                                .c_str(),
                            LookupMessageText(u"ディレイを使用していた場合は↓と位置が変わることがあります"),
                            Location().c_str());
        }
        // The correction runs outside test play too; only the message depends on the flag. The
        // caller sees the corrected counts through the references.
        across = std::max(across, 1);
        down = std::max(down, 1);
    }
    // Widened before multiplying, since 100000 x 100000 would overflow 32 bits and could slip
    // under the limit.
    const int64_t pieces = int64_t(across) * down;
    if (pieces >= PICTURE_PIECE_LIMIT) {
        ShowErrorWindow(FillMessage(LookupMessageText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                    {MessageNumber(slot.pictureId), MessageNumber(across), MessageNumber(down)})
                            .c_str(),
                        LookupMessageText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"),
                        Location().c_str());
        slot.isErased = 1;
        return false;
    }
    // Counts the graphs already alive: with 31000 of them, 1000 more pieces are refused and 999
    // pass.
    if (pieces + GraphicsCalls.GraphCount() >= GRAPH_COUNT_LIMIT) {
        ShowErrorWindow(LookupMessageText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                        Location().c_str(), "");
        slot.isErased = 1;
        return false;
    }
    return true;
}

void ApplyScrollFlag(Game_PictureSlot& slot, int32_t flags, bool relative, double* xs, double* ys, int32_t count) {
    // The map scroll in pixels.
    const double scrollX = ActiveMap.ScrollX / 4, scrollY = ActiveMap.ScrollY / 4;
    // Positions of a scroll-linked picture are stored with the scroll added, and
    // PlacePictureRectangle takes the current scroll off again. With ScrollX at 400 the scroll is
    // 100 pixels, so x = 50 is stored as 150 and drawn at 50 until the map moves.
    double shiftX = 0, shiftY = 0;
    if (flags & PICTURE_FLAG_FOLLOW_SCROLL) {
        // A relative show adds to a start that already contains the scroll, so adding it again
        // would count it twice. The old flag has to be read here, before the next assignment
        // overwrites it.
        if (!(relative && slot.followsMapScroll == 1)) {
            shiftX = scrollX;
            shiftY = scrollY;
        }
        slot.followsMapScroll = 1;
    } else if (slot.followsMapScroll == 1) {
        slot.followsMapScroll = 0;
        // The picture's stored position still contains the scroll, so a relative offset has to
        // cancel it. An absolute position never had it and stays as given.
        if (relative) {
            shiftX = -scrollX;
            shiftY = -scrollY;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        xs[i] += shiftX;
        ys[i] += shiftY;
    }
}

// Uses the start zooms, so these must already be settled. For a 100 x 100 piece at 100 percent,
// going from anchor 0 to 1 gives 0 - 50 = -50, and subtracting that moves the start by +50 to the
// centre, which leaves the picture where it was.
void ShiftStartForAnchorChange(Game_PictureSlot& slot, int32_t oldAnchor, int32_t newAnchor) {
    float ax, ay, bx, by;
    AnchorOffset(oldAnchor, slot.pieceWidth, slot.pieceHeight, &ax, &ay);
    AnchorOffset(newAnchor, slot.pieceWidth, slot.pieceHeight, &bx, &by);
    slot.xFrom -= std::trunc((ax - bx) * float(slot.zoomXFrom) / 100.0f);
    slot.yFrom -= std::trunc((ay - by) * float(slot.zoomYFrom) / 100.0f);
}

namespace {

// The shape a window-kind name beginning with "<" names; false when it
// names none (reported).
bool ReadShapeName(Game_PictureSlot& slot, const std::string& name) {
    // "FRAME" may stand anywhere in the name and selects an outline instead of a filled shape.
    // Lines and gradients ignore it.
    const bool frame = name.find("FRAME") != std::string::npos;
    if (StartsWith(name, "<SQUARE>")) {
        slot.shapeKind = SHAPE_SQUARE;
        slot.shapeFilled = frame ? 0 : 1;
        return true;
    }
    if (StartsWith(name, "<LINE>")) {
        slot.shapeKind = SHAPE_LINE;
        return true;
    }
    if (StartsWith(name, "<CIRCLE>")) {
        slot.shapeKind = SHAPE_CIRCLE;
        slot.shapeFilled = frame ? 0 : 1;
        return true;
    }
    if (StartsWith(name, "<TRI-")) {
        slot.shapeKind = SHAPE_TRIANGLE;
        slot.shapeFilled = frame ? 0 : 1;
        const char* const directions[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
        for (int32_t direction = 0; direction < 4; ++direction) {
            // The prefix test guarantees five characters, so comparing from position 5 stays in
            // range. The parameter becomes 1 for down, 2 for left, 3 for right and 4 for up.
            if (name.compare(5, std::char_traits<char>::length(directions[direction]), directions[direction]) == 0) {
                slot.shapeParam = direction + 1;
                return true;
            }
        }
        // An unknown direction is reported, but the name still counts as a triangle and the show
        // goes on.
        ShowErrorWindow(LookupMessageText(u"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"),
                        name.c_str(), Location().c_str());
        return true;
    }
    const bool gradientX = StartsWith(name, "<GRADX-"), gradientY = StartsWith(name, "<GRADY-");
    // The exact length makes the fixed positions read below valid indexes.
    if ((gradientX || gradientY) && name.size() == GRADIENT_NAME_LENGTH) {
        int32_t digits = 0;
        bool valid = true;
        // Both three-digit groups are joined into one number: "<GRADX-999-000>" gives 999000. A
        // non-digit spoils the sum, but then the sum is discarded.
        for (size_t at : {7, 8, 9, 11, 12, 13}) {
            valid = valid && name[at] >= '0' && name[at] <= '9';
            digits = digits * 10 + (name[at] - '0');
        }
        if (valid) {
            slot.shapeKind = gradientX ? SHAPE_GRADIENT_X : SHAPE_GRADIENT_Y;
            slot.shapeParam = digits;
            return true;
        }
    }
    ShowErrorWindow((std::string(LookupMessageText(u"[ピクチャ表示]対応する図形モードがありません　＞　")) + "FileName").c_str(),
                    LookupMessageText(u"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                    Location().c_str());
    return false;
}

// The integer at `at` as a standard decimal conversion reads it (leading
// blanks, a sign, digits); 0 when `at` is past the text. Saturated.
int32_t ReadNumberAt(const std::string& text, size_t at) {
    if (at >= text.size()) return 0;
    const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Reads "<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" into the slot and gives the
// rest of the name after ">" (the whole name when ">" is missing).
std::string ReadCutName(Game_PictureSlot& slot, const std::string& name) {
    // Each search starts from the mark found before it, and a missing mark leaves the later
    // numbers at 0. "<CUT/X10-50/Y20-80>a.png" gives x 10 to 50 and y 20 to 80, so a cut at (10,
    // 20) of 40 x 60, and returns "a.png".
    const size_t p1 = name.find('-', 6);
    const int32_t x1 = ReadNumberAt(name, 6);
    const size_t p2 = p1 == std::string::npos ? std::string::npos : name.find("/Y", p1);
    const int32_t x2 = p1 == std::string::npos ? 0 : ReadNumberAt(name, p1 + 1);
    const size_t p3 = p2 == std::string::npos ? std::string::npos : name.find('-', p2 + 2);
    const int32_t y1 = p2 == std::string::npos ? 0 : ReadNumberAt(name, p2 + 2);
    const size_t p4 = p3 == std::string::npos ? std::string::npos : name.find('>', p3);
    const int32_t y2 = p3 == std::string::npos ? 0 : ReadNumberAt(name, p3 + 1);
    slot.cutX = std::max(x1, 0);
    slot.cutY = std::max(y1, 0);
    // The second bound is exclusive. The difference is taken in 64 bits so that extreme bounds
    // cannot overflow, and reversed or equal bounds still leave one pixel.
    slot.cutWidth = int32_t(std::clamp<int64_t>(int64_t(x2) - x1, 1, INT32_MAX));
    slot.cutHeight = int32_t(std::clamp<int64_t>(int64_t(y2) - y1, 1, INT32_MAX));
    slot.cutActive = 1;
    return p4 == std::string::npos ? name : name.substr(p4 + 1);
}

// Needs the loaded piece size, so it runs after the image is loaded. The origin is limited first,
// then the size to the room left, and the piece shrinks last because the earlier steps need its
// full size. A 100 wide piece cut at 80 with width 40 ends up 20 wide.
void ClampCut(Game_PictureSlot& slot) {
    slot.cutX = std::clamp(slot.cutX, 0, std::max(slot.pieceWidth - 1, 0));
    slot.cutY = std::clamp(slot.cutY, 0, std::max(slot.pieceHeight - 1, 0));
    slot.cutWidth = std::min(slot.cutWidth, std::max(1, slot.pieceWidth - slot.cutX));
    slot.cutHeight = std::min(slot.cutHeight, std::max(1, slot.pieceHeight - slot.cutY));
    slot.pieceWidth = std::min(slot.pieceWidth, slot.cutWidth);
    slot.pieceHeight = std::min(slot.pieceHeight, slot.cutHeight);
}

}  // namespace

bool TakePictureImage(Game_PictureSlot& slot, const Game_PictureShowArgs& args, int32_t across, int32_t down,
                      std::string& name) {
    if (args.kind == PICTURE_KIND_WINDOW) {
        slot.hasFourCorners = 0;
        // The skin is always split 3 x 3, whatever the caller asked for; an empty name also takes
        // this path.
        const bool shown = name.empty() || name[0] != '<' ? LoadPictureImage(slot, 3, 3, name) : ReadShapeName(slot, name);
        if (!shown) {
            slot.isErased = 1;
            return false;
        }
        // For the window kind the requested split values are kept in the slot as they came,
        // without passing through CheckPictureSplit.
        slot.splitCountX = args.splitX;
        slot.splitCountY = args.splitY;
        return true;
    }
    if (name.empty() || name[0] != '<') {
        if (LoadPictureImage(slot, across, down, name)) return true;
        slot.isErased = 1;
        return false;
    }
    if (StartsWith(name, CUT_PREFIX) && name.size() >= CUT_NAME_MIN_LENGTH) {
        // The name is replaced by what follows the cut, so the test below can still find
        // "<SCREENSHOT>" behind a cut prefix.
        name = ReadCutName(slot, name);
    }
    if (StartsWith(name, "<SCREENSHOT>")) {
        slot.screenshotSource = 2;
        SystemState.ScreenshotRefresh[SCREENSHOT_SOURCE_SCREEN] = 1;
        if (CaptureScreenshotSource(SystemState, SCREENSHOT_MODE_SCREEN) == 1) FindPictureImageFile(name);
        LoadPictureImage(slot, across, down, name);
    } else if (!LoadPictureImage(slot, across, down, name)) {
        slot.isErased = 1;
        return false;
    }
    // cutActive is set only by ReadCutName here, so an uncut image keeps its full piece size.
    if (slot.cutActive != 0) ClampCut(slot);
    return true;
}

namespace {

// Turns a four-corner picture back into a positioned one at the centre of
// its current corners.
void LeaveFourCorners(Game_PictureSlot& slot) {
    // Works out where the corners stand at this moment, then makes position and start equal to
    // their mean. With both equal, the caller gets the same centre whether it next takes the
    // current values or the targets as start.
    slot.hasFourCorners = 0;
    const int32_t r = slot.transitionRemaining, d = slot.transitionDuration;
    double sumX = 0, sumY = 0;
    for (int32_t corner = 0; corner < 4; ++corner) {
        if (r > 0 && d > 0) {
            slot.cornerXFrom[corner] = TruncatedStep(slot.cornerX[corner], slot.cornerXFrom[corner], r, d);
            slot.cornerYFrom[corner] = TruncatedStep(slot.cornerY[corner], slot.cornerYFrom[corner], r, d);
        } else {
            slot.cornerXFrom[corner] = slot.cornerX[corner];
            slot.cornerYFrom[corner] = slot.cornerY[corner];
        }
        sumX += slot.cornerXFrom[corner];
        sumY += slot.cornerYFrom[corner];
    }
    slot.x = slot.xFrom = sumX / 4;
    slot.y = slot.yFrom = sumY / 4;
}

}  // namespace

// Three channels are packed as red x 65536 + green x 256 + blue, each centred on 100 and scaled by
// 2.55, with fractions dropped. The word 6592050 holds 100, 150 and 50 and decodes to 0, 127 and
// -127. Callers test the keep bit first.
void DecodePictureColor(int32_t word, int32_t* red, int32_t* green, int32_t* blue) {
    *red = int32_t((double(word / 65536) - 100) * 2.55);
    *green = int32_t((double((word % 65536) / 256) - 100) * 2.55);
    *blue = int32_t((double(word % 256) - 100) * 2.55);
}

void ShowPictureFromFile(Game_PictureSlot& slot, const Game_PictureShowArgs& args, std::string name) {
    // A delayed show changes nothing in the slot but its queues, so the picture goes on as it was
    // until the command is due.
    if (args.delay >= 1) {
        QueueShow(slot, args, name);
        return;
    }
    slot.isErased = 0;
    slot.isHidden = 0;
    slot.eraseWhenDone = 0;
    slot.isTextPicture = 0;
    slot.isWindowPicture = args.kind == PICTURE_KIND_WINDOW ? 1 : 0;
    // Defaults have to be in place before the image is taken: the shape, cut and screenshot
    // branches overwrite only the fields they need.
    slot.shapeFilled = 1;
    slot.screenshotSource = -1;
    slot.cutActive = 0;
    ReleaseFilteredPictureImage(slot);
    slot.nearestSampling = SystemState.PictureShowValue;

    int32_t across = args.splitX, down = args.splitY;
    if (args.kind != PICTURE_KIND_WINDOW && !CheckPictureSplit(slot, across, down)) return;

    double positionX = args.x, positionY = args.y;
    ApplyScrollFlag(slot, args.blendFlags, args.relative, &positionX, &positionY, 1);
    slot.windowDrawVariant = (args.blendFlags & PICTURE_FLAG_TILE_WINDOW) ? 1 : 0;
    // The low four bits hold the blend mode; the flags are tested separately on the same word.
    const int32_t blend = args.blendFlags & 15;
    // Must be saved before the new image is taken. A value of 0 later means nothing was shown
    // before, which selects the fade-in start.
    slot.previousImageHandle = slot.imageHandle;

    if (!TakePictureImage(slot, args, across, down, name)) return;

    // The first call doubles as the test: any result but -1 rewinds to the beginning and plays
    // again.
    if (GraphicsCalls.MoviePlay(slot.imageHandle) != -1) {
        GraphicsCalls.MovieSeek(slot.imageHandle, 0);
        GraphicsCalls.MoviePlay(slot.imageHandle);
    }

    // The name has lost its cut prefix by now, so a different cut of the same file counts as
    // unchanged and the image stays in use. On a change the old image is handed in before its name
    // is overwritten.
    if (name != slot.sourceName) {
        if (!slot.loadedImageName.empty()) HandInPictureImage(slot.loadedImageName, slot.pictureId);
        if (slot.hasFourCorners == 1) LeaveFourCorners(slot);
        slot.sourceName = name;
        slot.loadedImageName = slot.sourceName;
        if (!slot.loadedImageName.empty()) TakePictureImageIntoUse(slot.loadedImageName);
    }

    // The transition starts from where the running one has got to.
    slot.transitionRemaining = std::max(-1, slot.transitionRemaining - FrameStep);
    const bool corners = slot.hasFourCorners == 1;
    // Both must be above 0, because taking the current values divides by the duration.
    if (slot.transitionRemaining > 0 && slot.transitionDuration > 0) {
        TakeCurrentAsStart(slot, corners ? START_CORNERS : START_POSITION);
    } else {
        TakeTargetsAsStart(slot, corners ? START_CORNERS : START_POSITION);
    }
    const int16_t oldAnchor = slot.anchor;
    slot.anchorFrom = slot.anchor;
    if (!corners) {
        // A relative target is measured from where the picture is now, not from its old target: at
        // 120 with an offset of 30 it becomes 150.
        slot.x = positionX + (args.relative ? slot.xFrom : 0);
        slot.y = positionY + (args.relative ? slot.yFrom : 0);
        // Comes after the targets, since it moves the very start values a relative target is built
        // on.
        if (slot.previousImageHandle != 0) ShiftStartForAnchorChange(slot, oldAnchor, args.anchor);
    } else {
        MoveCornerTargets(slot, positionX, positionY, args.relative);
    }

    SetNewValues(slot, args.pattern, args.opacity, blend, args.zoomX, args.zoomY, args.angle, args.colorWord, false);
    slot.anchor = int16_t(args.anchor);
    // With no earlier image there is nothing to move from, so the start values copy the new
    // targets and only the opacity runs, up from 0. This has to follow SetNewValues.
    if (slot.previousImageHandle == 0) {
        slot.xFrom = positionX;
        slot.yFrom = positionY;
        slot.patternFrom = slot.pattern;
        slot.angleFrom = slot.angle;
        slot.blendModeFrom = slot.blendMode;
        slot.zoomXFrom = slot.zoomX;
        slot.zoomYFrom = slot.zoomY;
        slot.opacityFrom = 0;
        if (!(args.colorWord & PICTURE_KEEP_COLOR)) {
            slot.colorRFrom = slot.colorR;
            slot.colorGFrom = slot.colorG;
            slot.colorBFrom = slot.colorB;
        }
    }
    // The start position was already converted to the new anchor and piece size. Keeping the old
    // ones here would make PlacePictureRectangle apply the change a second time.
    slot.anchorFrom = slot.anchor;
    slot.previousPieceWidth = slot.pieceWidth;
    slot.previousPieceHeight = slot.pieceHeight;

    // Tested only now because the pattern may have been kept from before and the piece count comes
    // from the new image.
    if (args.kind == PICTURE_KIND_IMAGE && !PicturePatternFits(slot)) return;
    slot.loopOffsetX = slot.loopOffsetY = 0;
    // Equal values put the picture exactly at its start; with 0 frames it stands at its targets at
    // once.
    slot.transitionRemaining = slot.transitionDuration = args.frames;
}
