// Arbitrary bytes as the icon list file "EncodedIconList.xxxxx" of a data
// folder that holds a few icon files: the reader must stay inside the file,
// every number it loads must lie within the icon list, and every graph the
// list made must be in it once (a graph displaced by a later line of its
// number is deleted, never one twice).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "FuzzHooks.h"
#include "TvFile.h"
#include "message/GameFonts.h"
#include "message/IconList.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"

namespace {

std::set<HANDLE_ID>& LiveGraphs() {
    static std::set<HANDLE_ID> live;
    return live;
}

HANDLE_ID NextGraph = 1;

HANDLE_ID LoadGraph(const char*) {
    LiveGraphs().insert(NextGraph);
    return NextGraph++;
}

int32_t DeleteGraph(HANDLE_ID graph) {
    if (LiveGraphs().erase(graph) == 0) std::abort();
    return 0;
}

int32_t GraphSize(HANDLE_ID graph, int32_t* width, int32_t* height) {
    if (LiveGraphs().count(graph) == 0) std::abort();
    *width = *height = int32_t(graph % 24 + 1);
    return 0;
}

int32_t NoFonts() { return 0; }

// The data folder, made once: icon files by several numbers (their bytes
// are never decoded here). Files are read from the folder only: a look for
// archives beside each name the list makes up would list the temporary
// folder every time.
std::filesystem::path PrepareDataFolder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovix-fuzz-icons-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "BasicData");
    for (const char* name : {"icon001.png", "icon5.png", "icon1000.png", "icon9999.png", "a.png", "icon 7.png"})
        std::ofstream(folder / "BasicData" / name, std::ios::binary) << "icon";
    DataFolderPrefix = folder.generic_string() + "/";
    Tovix::File_SetUseArchive(0);
    static const std::filesystem::path made = folder;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(made, error);
    });
    GraphicsCalls.LoadGraphFile = LoadGraph;
    GraphicsCalls.DeleteGraph = DeleteGraph;
    GraphicsCalls.QueryGraphSize = GraphSize;
    GraphicsCalls.ResetFonts = NoFonts;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    static const std::filesystem::path folder = PrepareDataFolder();
    std::ofstream(folder / "BasicData" / "EncodedIconList.xxxxx", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    LoadIconList();
    const Game_TextResources& icons = TextResources;
    if (icons.iconHandles.size() > size_t(ICON_NUMBER_LIMIT) || icons.iconWidths.size() != size_t(ICON_NUMBER_LIMIT) ||
        icons.iconHeights.size() != size_t(ICON_NUMBER_LIMIT))
        std::abort();
    std::set<HANDLE_ID> listed;
    for (const HANDLE_ID graph : icons.iconHandles) {
        if (graph > 0 && !listed.insert(graph).second) std::abort();
    }
    if (listed != LiveGraphs()) std::abort();
    return 0;
}
