// The picture image cache and the loading of a picture's image into it.
#include <algorithm>
#include <cmath>

#include "data/DataHooks.h"
#include "data/DatabaseAccess.h"
#include "data/GameFailureHooks.h"
#include "data/MessageFormat.h"
#include "lang/MessageLookup.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"
#include "common/GameGlobals.h"
#include "common/TextHelpers.h"

// Its lists run in parallel: one index gives the name, handles, split counts, pieces, flags and
// sizes of one image. AddCacheEntry appends to each list and RemoveCacheEntry erases from each, so
// an index holds only until an earlier entry, or the entry itself, is removed.
Game_PictureImageCache PictureImageCache;

namespace {

const char* const SCREENSHOT_NAME = "<SCREENSHOT>";
const char* const MAP_SCREENSHOT_NAME = "<MAP_SCREENSHOT>";
const char* const ERROR_NAME = "<<ERROR>>";
const char* const NOT_FOUND_NAME = "<<NotFound>>";

// Movies are loaded by path; still images in test play through memory.
bool IsMovieExtension(const std::string& path) {
    const std::string upper = UpperCased(path);
    return EndsWith(upper, ".MP4") || EndsWith(upper, ".OGV") || EndsWith(upper, ".MPG") || EndsWith(upper, ".AVI");
}

// Looks anywhere in the path and knows two spellings only: "intro_loop.mp4" and "intro_LOOP.mp4"
// loop, "intro_Loop.mp4" does not.
bool NamesLoopingMovie(const std::string& path) {
    return path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos;
}

// The graphs go first, while the entry's name and handles can still be read. Later entries then
// move down by one, so a loop that removes entries must run backwards or stay on the same index.
void RemoveCacheEntry(size_t entry) {
    Game_PictureImageCache& cache = PictureImageCache;
    DeletePictureCacheGraphs(entry);
    const auto at = [entry](auto& list) { list.erase(list.begin() + std::ptrdiff_t(entry)); };
    at(cache.names);
    at(cache.imageHandles);
    at(cache.splitCountsX);
    at(cache.splitCountsY);
    at(cache.pieceHandles);
    at(cache.flags);
    at(cache.imageWidths);
    at(cache.imageHeights);
    at(cache.pieceWidths);
    at(cache.pieceHeights);
}

// The key is the exact name plus the split counts as they were asked for. One file shown with two
// different splits therefore has two entries, each with its own image and pieces.
int32_t FindCacheEntry(const std::string& name, int32_t splitX, int32_t splitY) {
    const Game_PictureImageCache& cache = PictureImageCache;
    for (size_t entry = 0; entry < cache.names.size(); ++entry) {
        if (cache.names[entry] == name && cache.splitCountsX[entry] == splitX && cache.splitCountsY[entry] == splitY) {
            return int32_t(entry);
        }
    }
    return -1;
}

void ReportSplitTooLarge(int32_t splitX, int32_t splitY, int32_t width, int32_t height) {
    ShowErrorWindow(FillMessage(LookupMessageText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                                {MessageNumber(splitX), MessageNumber(splitY), MessageNumber(width),
                                 MessageNumber(height)})
                        .c_str(),
                    DataHooks.EventLocation().c_str(), "");
}

// The graph of a picture file; -1 after the failure was reported (a missing
// empty or "<<ERROR>>" name silently).
Tovix::HANDLE_ID LoadPictureFile(const std::string& name, const std::string& path) {
    bool opened = false;
    const Tovix::HANDLE_ID graph = LoadGraphFromGameFile(path, TestPlayFlag == 1 && !IsMovieExtension(path), &opened);
    // Two failures are told apart: a file that could not be opened, and one that was opened but
    // gave no image. Both end in -1.
    if (!opened) {
        if (!name.empty() && name != ERROR_NAME) {
            ShowErrorWindow(LookupMessageText(u"【ピクチャ表示】ファイル読み込みエラー"),
                            FillMessage(LookupMessageText(u"%s が見つかりません"), {path}).c_str(),
                            DataHooks.EventLocation().c_str());
        }
        return -1;
    }
    if (graph == -1) {
        ShowErrorWindow(LookupMessageText(u"【ピクチャ表示】ファイル読み込みエラー"),
                        FillMessage(LookupMessageText(u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
                                    {path})
                            .c_str(),
                        DataHooks.EventLocation().c_str());
    }
    return graph;
}

// The screenshot source a name names, or -1.
int32_t ScreenshotSourceOfName(const std::string& name) {
    if (name == SCREENSHOT_NAME) return SCREENSHOT_SOURCE_SCREEN;
    if (name == MAP_SCREENSHOT_NAME) return SCREENSHOT_SOURCE_MAP;
    return -1;
}

// Cuts an image into split pieces, rows outer; a count below 1 cuts one.
std::vector<Tovix::HANDLE_ID> CutPieces(Tovix::HANDLE_ID image, int32_t splitX, int32_t splitY, int32_t width,
                                        int32_t height, int32_t* pieceWidth, int32_t* pieceHeight) {
    // The division drops the remainder: a width of 100 cut in 3 gives pieces of 33, and the last
    // pixel column belongs to no piece.
    const int32_t across = std::max(1, splitX), down = std::max(1, splitY);
    *pieceWidth = width / across;
    *pieceHeight = height / down;
    std::vector<Tovix::HANDLE_ID> pieces;
    for (int32_t row = 0; row < down; ++row) {
        // The piece at a row and column has the index row * across + column; with 3 across, row 1
        // and column 2 give piece 5.
        for (int32_t column = 0; column < across; ++column) {
            pieces.push_back(
                GraphicsCalls.DeriveGraph(column * *pieceWidth, row * *pieceHeight, *pieceWidth, *pieceHeight, image));
        }
    }
    return pieces;
}

// Loads, cuts and caches an image; the entry's index, or -1.
int32_t AddCacheEntry(Game_PictureSlot& slot, int32_t splitX, int32_t splitY, const std::string& name) {
    const std::string path = DataFolderPrefix + name;
    Tovix::HANDLE_ID image = -1;
    const int32_t source = ScreenshotSourceOfName(name);
    if (source >= 0) {
        // The handle is borrowed from the system state, which is why DeletePictureCacheGraphs
        // leaves the whole image of a screenshot alone.
        image = SystemState.ScreenshotGraphs[source];
        // No capture yet: nothing to show.
        if (image == -1) return -1;
    } else if (name.empty()) {
        // Nothing to load, and nothing to report.
        return -1;
    } else {
        image = LoadPictureFile(name, path);
        if (image == -1) return -1;
    }
    Game_PictureImageCache& cache = PictureImageCache;
    slot.isMovie = IsMovieFileName(path) ? 1 : 0;
    slot.movieLoops = -1;
    // Starting the movie is also the test for one: a graph without a movie answers -1 and skips
    // the block. A real movie is put back to its beginning and started again, and the slot's
    // playing state, volume and speed get their starting values.
    if (GraphicsCalls.MoviePlay(image) != -1) {
        GraphicsCalls.MovieSeek(image, 0);
        GraphicsCalls.MoviePlay(image);
        GraphicsCalls.MovieSetVolume(MovieLibraryVolume(SystemState.Volumes[0]), image);
        slot.movieLoops = NamesLoopingMovie(path) ? 1 : 0;
        slot.moviePosition = 0;
        slot.moviePlaying = 1;
        slot.movieVolume = 100;
        slot.movieSpeed = 100;
    }
    int32_t width = 0, height = 0;
    GraphicsCalls.QueryGraphSize(image, &width, &height);
    cache.imageHandles.push_back(image);
    cache.names.push_back(name);
    // The counts are stored before an oversized split is reduced to 1 below. The same request then
    // finds this entry again instead of loading the file and reporting the error once more.
    cache.splitCountsX.push_back(splitX);
    cache.splitCountsY.push_back(splitY);
    cache.pieceHandles.emplace_back();
    // Keeps what was learned about the movie, so that a later hit can fill a slot without looking
    // at the file.
    cache.flags.push_back((slot.movieLoops == 1 ? PICTURE_CACHE_FLAG_LOOPS : 0) |
                          (slot.isMovie == 1 ? PICTURE_CACHE_FLAG_MOVIE : 0));
    cache.imageWidths.push_back(width);
    cache.imageHeights.push_back(height);
    // An image 2 pixels wide cannot be cut into 3, as the pieces would be 0 pixels wide. It is
    // reported and then cached as a single piece.
    if (splitX > width || splitY > height) {
        ReportSplitTooLarge(splitX, splitY, width, height);
        splitX = splitY = 1;
    }
    int32_t pieceWidth = 0, pieceHeight = 0;
    cache.pieceHandles.back() = CutPieces(image, splitX, splitY, width, height, &pieceWidth, &pieceHeight);
    cache.pieceWidths.push_back(pieceWidth);
    cache.pieceHeights.push_back(pieceHeight);
    return int32_t(cache.names.size() - 1);
}

// Copies handles, not graphs: the cache still owns them and deletes them in RemoveCacheEntry.
// Movie position, playing state, volume and speed are not touched, so a cache hit does not restart
// a movie.
void FillSlotFromEntry(Game_PictureSlot& slot, size_t entry) {
    const Game_PictureImageCache& cache = PictureImageCache;
    slot.imageHandle = cache.imageHandles[entry];
    // The old pieces and their size must be saved before the lines below overwrite them.
    slot.previousPieceHandles = slot.pieceHandles;
    slot.pieceHandles = cache.pieceHandles[entry];
    slot.previousPieceWidth = slot.pieceWidth;
    slot.previousPieceHeight = slot.pieceHeight;
    slot.imageWidth = cache.imageWidths[entry];
    slot.imageHeight = cache.imageHeights[entry];
    slot.pieceWidth = cache.pieceWidths[entry];
    slot.pieceHeight = cache.pieceHeights[entry];
    slot.isMovie = cache.flags[entry] & PICTURE_CACHE_FLAG_MOVIE ? 1 : 0;
    slot.movieLoops = cache.flags[entry] & PICTURE_CACHE_FLAG_LOOPS ? 1 : 0;
    slot.shapeKind = SHAPE_NONE;
    slot.shapeFilled = 1;
}

}  // namespace

bool IsScreenshotName(const std::string& name) { return name == SCREENSHOT_NAME || name == MAP_SCREENSHOT_NAME; }

// Only the graphs are deleted; the entry keeps its old handle values. A caller must then erase the
// entry or write new handles into it.
void DeletePictureCacheGraphs(size_t entry) {
    Game_PictureImageCache& cache = PictureImageCache;
    for (Tovix::HANDLE_ID piece : cache.pieceHandles[entry]) GraphicsCalls.DeleteGraph(piece);
    // A screenshot's whole image is the system state's capture.
    // A reload that failed left no image.
    const Tovix::HANDLE_ID image = cache.imageHandles[entry];
    if (!IsScreenshotName(cache.names[entry]) && image != -1) GraphicsCalls.DeleteGraph(image);
}

// Maps 0 to 100 onto the library's 0 to 10000 along a cubic curve: 10000 less the cube of the
// missing part divided by 100. Volume 100 gives 10000, 50 gives 10000 - 125000 / 100 = 8750, and 0
// gives 0.
int32_t MovieLibraryVolume(int32_t volume) {
    const double missing = 100.0 - volume;
    const int64_t cube = int64_t(missing * missing * missing);
    return int32_t(std::clamp<int64_t>(10000 - cube / 100, INT32_MIN, INT32_MAX));
}

// Takes the image from the cache, or loads it there first, and then fills the slot from the entry.
// When it returns false the slot is unchanged, because AddCacheEntry fails before it writes to it.
bool LoadPictureImage(Game_PictureSlot& slot, int32_t splitX, int32_t splitY, std::string name) {
    int32_t entry = FindCacheEntry(name, splitX, splitY);
    if (entry < 0) {
        entry = AddCacheEntry(slot, splitX, splitY, name);
        if (entry < 0) return false;
        // After a load the slot takes the counts the image could be cut into.
        if (PictureImageCache.pieceHandles[size_t(entry)].size() == 1) splitX = splitY = 1;
    } else if (PictureImageCache.pieceHandles[size_t(entry)].size() == 1) {
        // A hit on an entry cut as one piece gives one piece, so no pattern
        // can point past the pieces.
        splitX = splitY = 1;
    }
    FillSlotFromEntry(slot, size_t(entry));
    slot.splitCountX = splitX;
    slot.splitCountY = splitY;
    return true;
}

// Only marks the image; nothing is deleted until ReleaseUnusedPictureImages runs. An image that
// one picture gives up and another takes before then stays loaded. The picture id names the one
// whose own use is not to count, and -1 names none.
void HandInPictureImage(const std::string& name, int32_t pictureId) {
    PictureImageCache.releaseCandidates[name] = 1;
    if (pictureId != -1) PictureImageCache.releasingPictures[name] = pictureId;
}

// Any releasing picture noted for the name may stay, since it is looked up for candidates only and
// cleared with them.
void TakePictureImageIntoUse(const std::string& name) { PictureImageCache.releaseCandidates.erase(name); }

void ReleaseUnusedPictureImages() {
    Game_PictureImageCache& cache = PictureImageCache;
    for (const auto& candidate : cache.releaseCandidates) {
        const std::string& name = candidate.first;
        const auto releasing = cache.releasingPictures.find(name);
        const bool hasReleaser = releasing != cache.releasingPictures.end();
        // The releasing picture's slot may still name the image, so it is left out. If picture 5
        // handed it in, a slot of picture 5 does not keep it, but one of picture 6 does.
        const bool inUse = std::any_of(PictureList.slots.begin(), PictureList.slots.end(), [&](const Game_PictureSlot& slot) {
            return (!hasReleaser || slot.pictureId != releasing->second) && slot.sourceName == name;
        });
        if (inUse) continue;
        // Runs backwards so that a removal does not shift entries still to be visited, and goes
        // through the whole list because a name can have one entry per split.
        for (size_t entry = cache.names.size(); entry-- > 0;) {
            if (cache.names[entry] == name) RemoveCacheEntry(entry);
        }
    }
    cache.releaseCandidates.clear();
    cache.releasingPictures.clear();
}

// Makes a file be read again: its entries are dropped whatever the case of their names, then the
// slots showing it are loaded anew. The first such slot reads the file, and later ones with the
// same name spelling and split find the new entry.
void FindPictureImageFile(const std::string& name) {
    const std::string upper = UpperCased(name);
    Game_PictureImageCache& cache = PictureImageCache;
    for (size_t entry = 0; entry < cache.names.size();) {
        if (UpperCased(cache.names[entry]) == upper) {
            RemoveCacheEntry(entry);
        } else {
            ++entry;
        }
    }
    for (Game_PictureSlot& slot : PictureList.slots) {
        if (UpperCased(slot.sourceName) != upper) continue;
        // Remembered here because the handle is reset below, while the filters are applied again
        // only after the load.
        const bool filtered = slot.filteredImageHandle != -1;
        if (filtered) {
            // A filtered slot's pieces were cut from its own filtered copy and are not in the
            // cache, so removing the entries above did not delete them.
            for (Tovix::HANDLE_ID piece : slot.pieceHandles) GraphicsCalls.DeleteGraph(piece);
            slot.pieceHandles.clear();
            GraphicsCalls.DeleteGraph(slot.filteredImageHandle);
            // Only the plain pieces stay to be handed back.
            slot.filteredImageHandle = -1;
            slot.unfilteredImageHandle = -1;
            slot.unfilteredPieceHandles.clear();
        }
        if (slot.isWindowPicture != 0) {
            // A window picture's image is cut 3 by 3 whatever its split counts hold.
            // LoadPictureImage overwrites the counts with those of the cut, so they are saved here
            // and put back afterwards.
            const int32_t width = slot.splitCountX, height = slot.splitCountY;
            LoadPictureImage(slot, 3, 3, slot.sourceName);
            slot.splitCountX = width;
            slot.splitCountY = height;
        } else {
            LoadPictureImage(slot, slot.splitCountX, slot.splitCountY, slot.sourceName);
        }
        // The new image gets a filtered copy of its own again.
        if (filtered) ReapplyPictureFilters(slot);
    }
}

// For a text picture the name is its source text rather than a file. When there is no such picture
// the result is false and the string is left as it was.
bool ListedPictureName(int32_t pictureId, std::string* name) {
    const int32_t index = FindPictureIndex(pictureId);
    if (index < 0 || size_t(index) >= PictureList.slots.size()) return false;
    const Game_PictureSlot& slot = PictureList.slots[size_t(index)];
    // An index inside the list is not enough: the slot there must really carry the id asked for.
    if (slot.pictureId != pictureId) return false;
    *name = slot.isTextPicture != 0 ? slot.textDrawer.sourceText : slot.sourceName;
    return true;
}

std::string GetPictureFileName(int32_t pictureId) {
    std::string name;
    return ListedPictureName(pictureId, &name) ? name : std::string(NOT_FOUND_NAME);
}

// Loads an image for one slot without the cache, so the file is read at each call and no cache
// release deletes these graphs. Screenshot names get no special treatment here. Until the image
// has loaded, the slot is not changed.
bool LoadPictureSourceImage(Game_PictureSlot& slot, int32_t splitX, int32_t splitY, const std::string& name) {
    if (name.empty()) return false;
    const std::string path = DataFolderPrefix + name;
    const Tovix::HANDLE_ID image = LoadPictureFile(name, path);
    if (image == -1) return false;
    int32_t width = 0, height = 0;
    GraphicsCalls.QueryGraphSize(image, &width, &height);
    if (splitX > width || splitY > height) {
        ReportSplitTooLarge(splitX, splitY, width, height);
        splitX = splitY = 1;
    }
    slot.imageHandle = image;
    // Saved before CutPieces, which writes the new piece size straight into the slot.
    slot.previousPieceHandles = slot.pieceHandles;
    slot.previousPieceWidth = slot.pieceWidth;
    slot.previousPieceHeight = slot.pieceHeight;
    slot.pieceHandles = CutPieces(image, splitX, splitY, width, height, &slot.pieceWidth, &slot.pieceHeight);
    slot.imageWidth = width;
    slot.imageHeight = height;
    slot.isMovie = IsMovieFileName(path) ? 1 : 0;
    slot.shapeKind = SHAPE_NONE;
    slot.shapeFilled = 1;
    // Stores the same minimum of 1 that CutPieces applied, so the counts agree with the number of
    // pieces.
    slot.splitCountX = std::max(1, splitX);
    slot.splitCountY = std::max(1, splitY);
    return true;
}

// Renews the images of the entries in place, so indexes and names stay valid. Mode 0 loads each
// file into its existing graph and keeps the handles; mode 1 deletes the graphs and makes new
// ones. Picture slots are not updated here, so after new handles are made they hold the old ones
// until they are filled again.
void ReloadPictureCacheImages(int32_t mode) {
    Game_PictureImageCache& cache = PictureImageCache;
    for (size_t entry = 0; entry < cache.names.size(); ++entry) {
        const std::string& name = cache.names[entry];
        const int32_t source = ScreenshotSourceOfName(name);
        // Read before the piece list is cleared. An entry whose split was too large still stores
        // the counts asked for, and this is what shows that it was cut as one piece.
        const bool onePiece = cache.pieceHandles[entry].size() == 1;
        const bool recut = mode == 1 || source >= 0;
        if (source >= 0) {
            // The capture's graph was made again by the caller; no file.
            for (Tovix::HANDLE_ID piece : cache.pieceHandles[entry]) GraphicsCalls.DeleteGraph(piece);
            cache.imageHandles[entry] = SystemState.ScreenshotGraphs[source];
        } else if (mode == 0) {
            GraphicsCalls.ReloadGraphFile((DataFolderPrefix + name).c_str(), cache.imageHandles[entry]);
        } else {
            DeletePictureCacheGraphs(entry);
            // A missing file is reported and the rest go on.
            cache.imageHandles[entry] = LoadPictureFile(name, DataFolderPrefix + name);
        }
        // Stays 0 by 0 when the image could not be loaded.
        int32_t width = 0, height = 0;
        if (cache.imageHandles[entry] != -1) GraphicsCalls.QueryGraphSize(cache.imageHandles[entry], &width, &height);
        cache.imageWidths[entry] = width;
        cache.imageHeights[entry] = height;
        // A file loaded into its existing graph keeps the pieces already cut from that graph.
        if (!recut) continue;
        cache.pieceHandles[entry].clear();
        // The entry remains with handle -1 and no pieces, a state that DeletePictureCacheGraphs
        // accepts, so its index and key are kept.
        if (cache.imageHandles[entry] == -1) continue;
        const int32_t splitX = onePiece ? 1 : cache.splitCountsX[entry];
        const int32_t splitY = onePiece ? 1 : cache.splitCountsY[entry];
        cache.pieceHandles[entry] = CutPieces(cache.imageHandles[entry], splitX, splitY, width, height,
                                              &cache.pieceWidths[entry], &cache.pieceHeights[entry]);
    }
}
