// Names and settings as game data and scripts give them to the picture and
// effect commands (shape, cut, file, mask and screenshot names, splits,
// anchors, colour words, ranges, frames), then ten frames of the picture
// update and every band drawn, on the recording graphics of the tests: no
// crash, no graph used after its end, and every graph given back once the
// pictures are gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "../tests/game/picture/FakeGraphics.h"
#include "interpreter/CommandTable.h"
#include "interpreter/EventRunner.h"
#include "message/GameFonts.h"
#include "picture/MaskScreen.h"
#include "picture/PictureCommands.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"

namespace {

// Names a script may hold; the input picks one and may add its own tail.
const char* const NAME_HEADS[] = {"a.png", "<SQUARE>", "<LINE>", "<CIRCLE>FRAME", "<TRI-", "<GRADX-", "<GRADY-",
                                  "<CUT/X", "<SCREENSHOT>", "<MAP_SCREENSHOT>", "<<ERROR>>", "m.png", "movie_loop.ogv",
                                  "", "<", "win.png"};
// Ranges wider than this only repeat the same work.
constexpr int32_t RANGE_LIMIT = 40;
constexpr int32_t FRAMES = 10;

struct FuzzReader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t value = 0;
        for (int32_t i = 0; i < 4; ++i) value |= uint32_t(Byte()) << (8 * i);
        return int32_t(value);
    }
    // Small values are the interesting ones; a flag byte asks for a full one.
    int32_t Value() {
        const uint8_t kind = Byte();
        return kind & 1 ? Int() : int32_t(int8_t(Byte())) * (kind >> 1);
    }
    std::string Name() {
        std::string name = NAME_HEADS[Byte() % (sizeof NAME_HEADS / sizeof NAME_HEADS[0])];
        const size_t tail = Byte() % 16;
        for (size_t i = 0; i < tail && at < size; ++i) name += char(Byte());
        return name;
    }
};

const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "tovix-fuzz-pictures";
        std::filesystem::create_directories(path);
        std::ofstream(path / "a.png", std::ios::binary) << FakeGraphics::ImageBytes(32, 16);
        std::ofstream(path / "win.png", std::ios::binary) << FakeGraphics::ImageBytes(24, 24);
        std::ofstream(path / "m.png", std::ios::binary) << FakeGraphics::ImageBytes(64, 32);
        std::ofstream(path / "movie_loop.ogv", std::ios::binary) << FakeGraphics::ImageBytes(8, 8, true);
        return path.string() + "/";
    }();
    return folder;
}

// Keeps a range command's end near its start.
void BoundRange(std::vector<int32_t>& args, size_t endAt) {
    if (args.size() <= endAt) return;
    const int64_t start = args[2], end = args[endAt];
    if (std::llabs(end - start) > RANGE_LIMIT) args[endAt] = int32_t(start + (end - start) % RANGE_LIMIT);
}

void RunCommand(FuzzReader& in, Game_EventRunner& runner, Game_EventCommand& command) {
    const bool picture = in.Byte() & 1;
    std::vector<int32_t> args(size_t(in.Byte() % 27));
    for (int32_t& value : args) value = in.Value();
    if (!args.empty()) args[0] = picture ? 150 : 290;
    if (args.size() > 1) args[1] = in.Int();
    if (args.size() > 2) args[2] = int32_t(int8_t(in.Byte())) * (in.Byte() % 4 == 0 ? 1000 : 1);
    // Argument values from variables are not the point here.
    for (size_t i = 3; i < args.size(); ++i) args[i] = int32_t(std::clamp<int64_t>(args[i], -999999, 999999));
    if (picture) {
        for (size_t endAt : {3, 6, 15}) BoundRange(args, endAt);
    } else if (args.size() > 4) {
        // The effect's picture range is arguments 3 and 4.
        args[3] = int32_t(int8_t(args[3]));
        args[4] = args[3] + args[4] % RANGE_LIMIT;
    }
    command.Arguments = args;
    command.Texts = {in.Name()};
    runner.CurrentCommand = &command;
    if (picture) {
        RunPictureCommand(runner);
    } else {
        RunEffectCommand(runner);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    FakeGraphics graphics;
    FailureHooks.ShowErrorWindow = FuzzIgnoreErrorWindow;
    DataFolderPrefix = Folder();
    ScreenWidth = 640, ScreenHeight = 480, ScreenMagnification = 1, FrameStep = 1;
    // Text pictures make their fonts in this input's graphics: the font
    // cache must not hand them the fonts of an earlier input's.
    TextResources = Game_TextResources();
    FuzzReader in{data, size};
    SoftModeFlag = in.Byte() & 1;
    Game_EventRunner runner;
    Game_EventCommand command;
    const int32_t commands = in.Byte() % 12;
    for (int32_t c = 0; c < commands && in.at < size; ++c) RunCommand(in, runner, command);
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        UpdateAllPictures();
        for (int32_t band = -2; band <= 1; ++band) DrawPictureBand(band);
        if (in.at < size && (in.Byte() & 3) == 0) RunCommand(in, runner, command);
    }
    if (FakeGraphics::DeadHandleUses() != 0) std::abort();
    // Erased at once, the pictures leave and give every graph back.
    for (Game_PictureSlot& slot : PictureList.slots) {
        slot.delayedCommandArgs.clear();
        slot.eraseWhenDone = 0;
        ErasePicture(slot, 0, 0, PICTURE_KEEP_COLOR);
    }
    UpdateAllPictures();
    if (!PictureList.slots.empty() || FakeGraphics::DeadHandleUses() != 0) std::abort();
    ClearPictureList(true);
    PictureImageCache = Game_PictureImageCache();
    ClearMaskScreens();
    MaskScreenState = Game_MaskScreenState();
    // The screenshot captures belong to the system state.
    for (int32_t source = 0; source < SCREENSHOT_SOURCE_COUNT; ++source) {
        if (SystemState.ScreenshotGraphs[source] != -1) GraphicsCalls.DeleteGraph(SystemState.ScreenshotGraphs[source]);
        if (SystemState.ScreenshotSoftImages[source] != -1) {
            GraphicsCalls.DeleteSoftImage(SystemState.ScreenshotSoftImages[source]);
        }
    }
    SystemState = Game_SystemState();
    if (FakeGraphics::LiveGraphs() != 0) std::abort();
    return 0;
}
