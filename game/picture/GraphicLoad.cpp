#include "picture/GraphicLoad.h"

#include <cstddef>

#include "TvFile.h"
#include "TvGraphics.h"
#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "picture/GraphicsCalls.h"
#include "picture/RuntimeState.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

using namespace Tovix;

Game_LoadedGraphics LoadedGraphics;

namespace {

// A whole file read through the file layer (folders and archives).
struct GraphicFileImage {
    std::vector<uint8_t> Bytes;
    int32_t Size() const { return int32_t(Bytes.size()); }
};

// Opens the file; false when it is found nowhere.
bool OpenGraphicFile(const std::string& path, HANDLE_ID* handle) {
    *handle = File_OpenRead(path.c_str(), 0);
    return *handle > 0;
}

// Reads the whole open file and closes it. A file too large for the graph
// loaders reads as empty, which they refuse.
void ReadAndCloseGraphicFile(HANDLE_ID handle, const std::string& path, GraphicFileImage* image) {
    const int64_t bytes = File_GetOpenSize(handle, path.c_str());
    image->Bytes.clear();
    if (bytes > 0 && bytes <= INT32_MAX) {
        image->Bytes.resize(size_t(bytes));
        if (File_Read(image->Bytes.data(), bytes, handle) != bytes) image->Bytes.clear();
    }
    File_Close(handle);
}

// Appends the cells of a whole graph of w x h divided into c x r: row by
// row, each (w / c) x (h / r). No cells for a count of 0 or less.
void AppendCells(std::vector<HANDLE_ID>& entry, HANDLE_ID whole, int32_t columns, int32_t rows) {
    if (columns <= 0 || rows <= 0) return;
    int32_t width = 0, height = 0;
    GraphicsCalls.QueryGraphSize(whole, &width, &height);
    const int32_t cellWidth = width / columns, cellHeight = height / rows;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // A whole graph that failed to come back leaves failed cells, so
            // cell numbers held by callers still index the entry.
            entry.push_back(whole == -1 ? HANDLE_ID(-1)
                                        : GraphicsCalls.DeriveGraph(x * cellWidth, y * cellHeight, cellWidth,
                                                                    cellHeight, whole));
        }
    }
}

void DeleteEntryGraphs(std::vector<HANDLE_ID>& entry) {
    for (HANDLE_ID graph : entry) GraphicsCalls.DeleteGraph(graph);
    entry.clear();
}

void ReportLoadGraphicMissing(const std::string& path) {
    ShowErrorWindow(LookupMessageText(u"■LoadGraphic error:以下のファイルが見つかりません"),
                    FillMessage(LookupMessageText(u"■エラー:「%s」が見つかりません\n"), {path}).c_str(),
                    LookupMessageText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
}

void ReportLoadGraphicUndecodable(const std::string& name, const std::string& path) {
    const std::string upper = UpperCased(name);
    if (EndsWith(upper, ".MP4") || EndsWith(upper, ".OGV") || EndsWith(upper, ".MPG") || EndsWith(upper, ".AVI")) {
        ShowErrorWindow(LookupMessageText(u"■LoadGraphic error:動画ファイルは読み込めません"), name.c_str(), "");
        return;
    }
    ShowErrorWindow(LookupMessageText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                    LookupMessageText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                    path.c_str());
}

// Turns a cell size into a count of cells across a length; a size of 0 or
// less makes no cells.
int32_t CellsOfSize(int32_t length, int32_t cellSize) { return cellSize > 0 ? length / cellSize : 0; }

}  // namespace

bool LoadGraphic(int32_t columns, int32_t rows, int32_t mode, const std::string& name) {
    if (name.empty() || LoadedGraphics.NameTable.count(name) != 0) return true;
    const std::string path = DataFolderPrefix + name;
    HANDLE_ID file = -1;
    if (!OpenGraphicFile(path, &file)) {
        ReportLoadGraphicMissing(path);
        return false;
    }
    GraphicFileImage image;
    ReadAndCloseGraphicFile(file, path, &image);
    const HANDLE_ID whole = GraphicsCalls.GraphFromMemory(image.Bytes.data(), image.Size());
    if (whole == -1) {
        ReportLoadGraphicUndecodable(name, path);
        return false;
    }
    if (mode == GRAPHIC_DIVIDE_BY_CELL_SIZE) {
        int32_t width = 0, height = 0;
        GraphicsCalls.QueryGraphSize(whole, &width, &height);
        columns = CellsOfSize(width, columns);
        rows = CellsOfSize(height, rows);
    }
    LoadedGraphics.NameTable[name] = int32_t(LoadedGraphics.Entries.size());
    LoadedGraphics.ColumnCounts.push_back(columns);
    LoadedGraphics.RowCounts.push_back(rows);
    LoadedGraphics.Entries.push_back({whole});
    AppendCells(LoadedGraphics.Entries.back(), whole, columns, rows);
    return true;
}

void ReLoadGraphic(int32_t mode) {
    for (const auto& [name, index] : LoadedGraphics.NameTable) {
        const std::string path = DataFolderPrefix + name;
        HANDLE_ID file = -1;
        if (!OpenGraphicFile(path, &file)) {
            // Reported, and the other entries still come back.
            ShowErrorWindow(
                FillMessage(LookupMessageText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"), {path, name})
                    .c_str(),
                LookupMessageText(u"ファイル読み込みエラー"), "");
            continue;
        }
        std::vector<HANDLE_ID>& entry = LoadedGraphics.Entries[size_t(index)];
        if (mode == GRAPHIC_RELOAD_NEW_HANDLES) DeleteEntryGraphs(entry);
        GraphicFileImage image;
        ReadAndCloseGraphicFile(file, path, &image);
        if (mode == GRAPHIC_RELOAD_NEW_HANDLES) {
            entry.push_back(GraphicsCalls.GraphFromMemory(image.Bytes.data(), image.Size()));
            AppendCells(entry, entry[0], LoadedGraphics.ColumnCounts[size_t(index)],
                        LoadedGraphics.RowCounts[size_t(index)]);
        } else if (!entry.empty()) {
            // The cells show parts of the whole graph and follow it.
            GraphicsCalls.RecreateGraphFromMemory(image.Bytes.data(), image.Size(), entry[0]);
        }
    }
}

void ReleaseGraphicsForLoadedSave(Game_RuntimeState& runtime) {
    ReleaseAllGraphics();
    Tovix::Graphics_DeleteAllGraphs();
    RecreateTransitionScreens(runtime);
}

void ReleaseAllGraphics() {
    for (std::vector<HANDLE_ID>& entry : LoadedGraphics.Entries) DeleteEntryGraphs(entry);
    LoadedGraphics.Entries.clear();
    LoadedGraphics.NameTable.clear();
    LoadedGraphics.ColumnCounts.clear();
    LoadedGraphics.RowCounts.clear();
}

int32_t FindLoadedGraphic(const std::string& name) {
    const auto found = LoadedGraphics.NameTable.find(name);
    return found == LoadedGraphics.NameTable.end() ? -1 : found->second;
}

HANDLE_ID LoadGraphFromGameFile(const std::string& path, bool throughMemory, bool* opened) {
    HANDLE_ID file = -1;
    *opened = OpenGraphicFile(path, &file);
    if (!*opened) return -1;
    if (!throughMemory) {
        File_Close(file);
        return GraphicsCalls.LoadGraphFile(path.c_str());
    }
    GraphicFileImage image;
    ReadAndCloseGraphicFile(file, path, &image);
    return GraphicsCalls.GraphFromMemory(image.Bytes.data(), image.Size());
}

HANDLE_ID LoadSplitGraphic(int32_t columns, int32_t rows, std::vector<HANDLE_ID>* cells, bool quiet,
                           const std::string& name) {
    if (name.empty()) return -1;
    const std::string path = DataFolderPrefix + name;
    // Test play reads through memory, so a file the editor just wrote is
    // never taken from a cache.
    bool opened = false;
    const HANDLE_ID whole = LoadGraphFromGameFile(path, TestPlayFlag == 1, &opened);
    if (!opened) {
        if (!quiet) {
            ShowErrorWindow(FillMessage(LookupMessageText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"),
                                        {path, MessageNumber(columns), MessageNumber(rows)})
                                .c_str(),
                            LookupMessageText(u"ファイル読み込みエラー"), "");
        }
        return -1;
    }
    if (whole == -1) {
        ShowErrorWindow(
            FillMessage(LookupMessageText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), {name}).c_str(),
            DataHooks.EventLocation().c_str(), "");
        return -1;
    }
    if (cells != nullptr && (columns > 1 || rows > 1)) {
        cells->clear();
        cells->push_back(whole);
        AppendCells(*cells, whole, columns, rows);
    }
    return whole;
}

bool IsMovieFileName(const std::string& name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    const std::string extension = UpperCased(name.substr(name.size() - 3));
    return extension == "AVI" || extension == "MPG" || extension == "MP4" || extension == "OGV";
}
