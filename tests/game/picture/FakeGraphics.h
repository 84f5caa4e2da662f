// A recording stand-in for the graphics calls of the picture code: graphs
// are numbers in a live set with a size, every call is logged as a line, and
// a call on a graph that is not live fails and is counted. "Image files" are
// the bytes "IMG" followed by a width and a height (two little-endian
// int32); anything else does not decode. Installed for the life of the
// object, together with an error-window recorder that keeps all three lines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/GameFailureHooks.h"
#include "picture/GraphicsCalls.h"

// Replaces the picture code's table of graphics calls with static functions that draw no pixels
// and keep graphs, movies, masks and fonts as entries in maps. The constructor clears the shared
// state and fills the table; the destructor puts the library's table and the default failure hooks
// back. A creation call hands out a new number, later calls look it up, and tests read the log,
// the counts and the recorded errors. All objects share one state, so only one should live at a
// time, and its records stay readable until the next one is built.
class FakeGraphics {
public:
    struct Graph {
        int32_t Width = 0, Height = 0;
        // Soft images share the live set and the handle numbers with graphs; this flag alone keeps
        // their counts and their delete calls apart.
        bool Soft = false;
    };

    FakeGraphics() {
        // Starting from a new state also restarts the handle counters, so the same sequence of
        // calls gives the same numbers in every test.
        State() = FakeGraphicsState();
        // A call added to Game_GraphicsCalls needs its line here too; an entry not assigned keeps
        // whatever the table held before.
        Game_GraphicsCalls& c = GraphicsCalls;
        c.GraphFromMemory = GraphFromMemory, c.RecreateGraphFromMemory = RecreateGraphFromMemory;
        c.LoadGraphFile = LoadGraphFile, c.LoadBlendImageFile = LoadBlendImageFile;
        c.ReloadGraphFile = ReloadGraphFile;
        c.CreateEmptyGraph = CreateEmptyGraph, c.CreateDrawableScreen = CreateDrawableScreen;
        c.GraphFromSoftImage = GraphFromSoftImage, c.DeriveGraph = DeriveGraph, c.DeleteGraph = DeleteGraph;
        c.QueryGraphSize = QueryGraphSize, c.CopyDrawScreenRectToGraph = CopyDrawScreenRectToGraph;
        c.CreateSoftImage = CreateSoftImage, c.CopyDrawScreenToSoftImage = CopyDrawScreenToSoftImage;
        c.DeleteSoftImage = DeleteSoftImage, c.SelectDrawScreen = SelectDrawScreen, c.SetBlendMode = SetBlendMode;
        c.ClearDrawScreen = ClearDrawScreen;
        c.SetBrightness = SetBrightness, c.DrawImageAt = DrawImageAt, c.DrawImageWithBlendImage = DrawImageWithBlendImage;
        c.DrawRect = DrawRect, c.ColorFromRgb = ColorFromRgb, c.FilterGauss = FilterGauss, c.FilterHsb = FilterHsb;
        c.GraphCount = GraphCount, c.MoviePlay = MoviePlay, c.MoviePause = MoviePause, c.MovieSeek = MovieSeek;
        c.MovieTell = MovieTell, c.MovieGetState = MovieGetState, c.MovieSetPlaySpeed = MovieSetPlaySpeed;
        c.MovieSetVolume = MovieSetVolume, c.MovieTotalFrames = MovieTotalFrames, c.MovieFrameTime = MovieFrameTime;
        c.SetSamplingMode = SetSamplingMode, c.QueryDrawScreen = QueryDrawScreen;
        c.DrawImagePart = DrawImagePart;
        c.DrawImageStretch = DrawImageStretch, c.DrawImageStretchF = DrawImageStretchF, c.DrawRotate = DrawRotate;
        c.DrawRotateAboutPoint = DrawRotateAboutPoint, c.DrawQuad = DrawQuad, c.DrawRotateTiled = DrawRotateTiled;
        c.DrawLine = DrawLine, c.DrawOval = DrawOval, c.DrawTriangle = DrawTriangle;
        c.FilterInvert = FilterInvert, c.FilterLevels = FilterLevels;
        c.MaskCreateScreen = MaskCreateScreen, c.MaskDeleteScreen = MaskDeleteScreen, c.MaskFillScreen = MaskFillScreen;
        c.MaskLoadFile = MaskLoadFile, c.MaskQuerySize = MaskQuerySize, c.MaskDraw = MaskDraw;
        c.MaskDeleteAll = MaskDeleteAll, c.MaskDelete = MaskDelete, c.EnableMasking = EnableMasking;
        c.CreateFont = CreateFont, c.FontNameExists = FontNameExists, c.ResetFonts = ResetFonts;
        c.SetFontCreateOption = SetFontCreateOption, c.SetDefaultFontName = SetDefaultFontName;
        c.SetDefaultFontSize = SetDefaultFontSize, c.SetDefaultFontThickness = SetDefaultFontThickness;
        c.SetDefaultFontType = SetDefaultFontType, c.FontIsValid = FontIsValid;
        c.FontUsesTextureCache = FontUsesTextureCache, c.StringWidth = StringWidth, c.DrawString = DrawString;
        c.DrawStringScaled = DrawStringScaled, c.DrawStringRotated = DrawStringRotated;
        c.HardwareAccelerated = HardwareAccelerated;
        FailureHooks.ShowErrorWindow = RecordError;
    }
    ~FakeGraphics() {
        // Goes back to the library's table, not to the one found at construction, so a fake built
        // inside another's life would end both.
        GraphicsCalls = LibraryGraphicsCalls;
        FailureHooks = DefaultFailureHooks;
    }

    // The bytes of an image file (or a movie file) of that size.
    static std::string ImageBytes(int32_t width, int32_t height, bool movie = false) {
        // The result is 11 bytes: the three letters, then width and height copied in the machine's
        // byte order, which Decode reads back the same way.
        std::string bytes = movie ? "MOV" : "IMG";
        bytes.append(reinterpret_cast<const char*>(&width), 4);
        bytes.append(reinterpret_cast<const char*>(&height), 4);
        return bytes;
    }

    static int32_t LiveGraphs() {
        int32_t count = 0;
        for (const auto& [handle, graph] : State().Live) count += graph.Soft ? 0 : 1;
        return count;
    }
    // Whatever is live and not a graph is a soft image, so this must stay the complement of
    // LiveGraphs.
    static int32_t LiveSoftImages() { return int32_t(State().Live.size()) - LiveGraphs(); }
    static bool IsLive(HANDLE_ID handle) { return State().Live.count(handle) != 0; }
    // Throws std::out_of_range for a handle that is not live; ask IsLive first when that is in
    // doubt.
    static Graph Size(HANDLE_ID handle) { return State().Live.at(handle); }
    // Calls that named a graph that was not live.
    static int32_t DeadHandleUses() { return State().DeadUses; }
    // The list is returned by reference, so a test can clear it before the part it wants to check.
    static std::vector<std::string>& Calls() { return State().Calls; }
    // Each error window as its three lines joined by "|".
    static std::vector<std::string>& Errors() { return State().Errors; }
    // Graphs made from files whose name holds one of these play as movies.
    struct Movie {
        // In milliseconds, as MovieSeek stores it. It does not advance while the movie plays; a
        // test moves it through Movies().
        int32_t Position = 0;
        int32_t Playing = 0;
        // Stays -1 until MovieSetVolume is called, which tells a movie whose volume was never set
        // from one set to 0.
        int32_t Volume = -1;
        double Speed = 1.0;
        int64_t Frames = 0;
        int64_t FrameTime = 0;  // 1/1000 ms
    };
    // Tests fill in Frames, FrameTime or Position here. An entry stays after its graph is deleted,
    // but FindMovie no longer answers for it.
    static std::map<HANDLE_ID, Movie>& Movies() { return State().Movies; }
    // Pretends a graph (already made) is a movie.
    static void MakeMovie(HANDLE_ID graph) { State().Movies[graph] = Movie(); }
    // Graphs the count reports besides the live ones.
    static int32_t& ExtraGraphCount() { return State().ExtraCount; }
    // Draw calls log a graph by the name given here, else by number.
    static void Name(HANDLE_ID graph, const std::string& name) { State().Names[graph] = name; }
    static int32_t LiveMasks() { return int32_t(State().Masks.size()); }
    // The next creation of any graph fails.
    static void FailNextCreation() { State().FailNext = true; }

    // Fonts: a font is a number with its creation values. A string's width
    // is half the font size per one-byte character and the whole size per
    // longer character. Draws log the font as "F<size>" (plus "e<edge>"
    // for an edged one).
    struct Font {
        // CreateFont fills this struct by position, so the order of the fields must match its list
        // of values.
        std::string Name;
        int32_t Size = 0, Thickness = 0, Type = 0, CharSet = 0, Edge = 0;
    };
    static std::map<HANDLE_ID, Font>& Fonts() { return State().Fonts; }
    // Installed font names (FontNameExists finds only these).
    static std::vector<std::string>& InstalledFonts() { return State().Installed; }
    // Names whose creation fails.
    static std::vector<std::string>& BrokenFonts() { return State().BrokenFonts; }
    // What FontUsesTextureCache answers for valid fonts.
    static int32_t& TextureCacheAnswer() { return State().TextureCache; }
    // Whether a hardware device draws (1, the default) or the software
    // renderer (0).
    static int32_t& HardwareAnswer() { return State().Hardware; }
    // String draws fail (-1).
    static bool& FailStringDraws() { return State().FailDraws; }
    static int32_t FontResets() { return State().FontResets; }
    // The index must be that of a character's first byte. With size 16 a one-byte character is 8
    // wide and a longer one 16; an odd size rounds down, so 15 gives 7.
    static int32_t Utf8CharWidth(const std::string& text, size_t at, int32_t size) {
        return uint8_t(text[at]) < 0x80 ? size / 2 : size;
    }

private:
    // The library's handle of its default font.
    static constexpr HANDLE_ID DEFAULT_FONT = -2;
    struct FakeGraphicsState {
        std::map<HANDLE_ID, Graph> Live;
        // Only ever counts up, so the number of a deleted graph is not given out again and a late
        // use of it is always noticed.
        HANDLE_ID Next = 0x04000001;
        int32_t DeadUses = 0;
        bool FailNext = false;
        std::vector<std::string> Calls;
        std::vector<std::string> Errors;
        std::map<HANDLE_ID, Movie> Movies;
        int32_t ExtraCount = 0;
        // SelectDrawScreen only logs, so QueryDrawScreen keeps answering this value whatever
        // screen was selected.
        HANDLE_ID DrawScreen = -2;
        // Masks live outside Live, so they add nothing to LiveGraphs or GraphCount and a graph
        // call on a mask handle counts as a dead use.
        std::map<HANDLE_ID, Graph> Masks;
        HANDLE_ID NextMask = 0x07000001;
        std::map<HANDLE_ID, std::string> Names;
        std::map<HANDLE_ID, Font> Fonts;
        HANDLE_ID NextFont = 0x05000001;
        std::vector<std::string> Installed;
        std::vector<std::string> BrokenFonts;
        int32_t TextureCache = 1;
        int32_t Hardware = 1;
        int32_t DefaultFontSize = 16;  // the library's own until the game sets one
        bool FailDraws = false;
        int32_t FontResets = 0;
    };
    static FakeGraphicsState& State() {
        // The table holds plain function pointers, which carry no object, so the state has to be
        // reachable without one. The static inside the function is built at first use and is the
        // same one in all test files that include this header.
        static FakeGraphicsState state;
        return state;
    }

    template <typename... Values>
    static void Log(const char* name, Values... values) {
        // Each value is preceded by the separator, which is empty the first time and a comma
        // afterwards: Log("CreateSoftImage", 64, 32) gives "CreateSoftImage(64,32)", and a call
        // without values gives "ClearDrawScreen()". Numbers use the stream's default form, so 1.0
        // is logged as 1 and fractions keep six significant digits.
        std::ostringstream line;
        line << name << "(";
        const char* separator = "";
        (void)separator;
        ((line << separator << values, separator = ","), ...);
        line << ")";
        State().Calls.push_back(line.str());
    }
    static std::string Name(HANDLE_ID graph) {
        // The stretch, rotate and quad draws log through this lookup. DrawImageAt, DrawImagePart
        // and DrawImageWithBlendImage log the bare number even for a named graph.
        const auto found = State().Names.find(graph);
        return found != State().Names.end() ? found->second : std::to_string(graph);
    }
    // The common check of the graph calls: a dead handle is counted and the caller returns -1.
    // Soft images pass as well, so a call that must tell the two kinds apart also looks at Soft.
    static bool Use(HANDLE_ID handle) {
        if (IsLive(handle)) return true;
        State().DeadUses += 1;
        return false;
    }
    static HANDLE_ID Make(int32_t width, int32_t height, bool soft = false) {
        // The order to fail is used up by the first creation that gets here, graph or soft image.
        // A load that fails to decode returns earlier and leaves it waiting; masks and fonts do
        // not pass through here.
        if (State().FailNext) {
            State().FailNext = false;
            return -1;
        }
        const HANDLE_ID handle = State().Next++;
        // No size is refused, so a width or height of 0 also makes a live graph.
        State().Live[handle] = Graph{width, height, soft};
        return handle;
    }
    static bool Decode(const void* image, int32_t bytes, int32_t* width, int32_t* height) {
        // The shortest valid image is 3 + 4 + 4 = 11 bytes. This test comes first because the
        // comparisons and copies below read that far; extra bytes after the header are ignored.
        if (image == nullptr || bytes < 11) return false;
        if (std::memcmp(image, "IMG", 3) != 0 && std::memcmp(image, "MOV", 3) != 0) return false;
        // The numbers start at offsets 3 and 7, which are not aligned for an int32, so they are
        // copied bytewise and not read through a cast pointer.
        std::memcpy(width, static_cast<const char*>(image) + 3, 4);
        std::memcpy(height, static_cast<const char*>(image) + 7, 4);
        return true;
    }
    // A path that is no file (a folder: what an empty name makes of the data
    // folder) reads as nothing, so its load fails as the library's does;
    // reading a folder through a stream would throw instead.
    // Either separator names a folder, as in the library's paths.
    static std::string FileBytes(const char* path) {
        std::string name(path);
        std::replace(name.begin(), name.end(), '\\', '/');
        std::error_code error;
        // The form with an error code reports a missing path as false instead of throwing.
        if (!std::filesystem::is_regular_file(name, error)) return std::string();
        // Without binary mode Windows would translate line ends, and a size holding the bytes 13
        // and 10 in a row would come out changed.
        std::ifstream file(name, std::ios::binary);
        // These iterators read raw bytes. Formatted reading would skip white space and lose, for
        // example, the byte 32 of a 32-pixel width.
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    static HANDLE_ID FromFile(const char* path) {
        const std::string bytes = FileBytes(path);
        int32_t width = 0, height = 0;
        if (!Decode(bytes.data(), int32_t(bytes.size()), &width, &height)) return -1;
        const HANDLE_ID graph = Make(width, height);
        // The first three bytes of the content decide, not the path. The check for -1 keeps a
        // failed creation from leaving a movie entry under that number.
        if (graph != -1 && bytes.compare(0, 3, "MOV") == 0) MakeMovie(graph);
        return graph;
    }

    static HANDLE_ID GraphFromMemory(const void* image, int32_t bytes) {
        int32_t width = 0, height = 0;
        // Logged before anything can fail, so refused calls show up too. Only the byte count is
        // kept, not the content.
        Log("GraphFromMemory", bytes);
        if (!Decode(image, bytes, &width, &height)) return -1;
        const HANDLE_ID graph = Make(width, height);
        if (graph != -1 && std::memcmp(image, "MOV", 3) == 0) MakeMovie(graph);
        return graph;
    }
    static int32_t RecreateGraphFromMemory(const void* image, int32_t bytes, HANDLE_ID graph) {
        Log("RecreateGraphFromMemory", bytes, graph);
        int32_t width = 0, height = 0;
        // The handle is checked first, so a dead graph is counted even when the image is bad as
        // well. On failure the graph keeps its old size.
        if (!Use(graph) || !Decode(image, bytes, &width, &height)) return -1;
        State().Live[graph].Width = width;
        State().Live[graph].Height = height;
        return 0;
    }
    static HANDLE_ID LoadGraphFile(const char* path) {
        // The path is logged just as the caller wrote it; backslashes are turned only in the copy
        // that FileBytes opens.
        Log("LoadGraphFile", path);
        return FromFile(path);
    }
    static HANDLE_ID LoadBlendImageFile(const char* path) {
        Log("LoadBlendImageFile", path);
        // A blend image is an ordinary live graph here: it counts in LiveGraphs and is deleted
        // with DeleteGraph.
        return FromFile(path);
    }
    static HANDLE_ID CreateEmptyGraph(int32_t width, int32_t height) {
        Log("CreateEmptyGraph", width, height);
        return Make(width, height);
    }
    static HANDLE_ID CreateDrawableScreen(int32_t width, int32_t height, int32_t alpha) {
        Log("CreateDrawableScreen", width, height, alpha);
        return Make(width, height);
    }
    static HANDLE_ID GraphFromSoftImage(HANDLE_ID soft) {
        Log("GraphFromSoftImage", soft);
        if (!Use(soft)) return -1;
        // The soft image stays live beside the new graph, so the caller has two handles to delete.
        return Make(State().Live[soft].Width, State().Live[soft].Height);
    }
    static HANDLE_ID DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height, HANDLE_ID source) {
        // The source handle is left out of the log line. The rectangle is not compared with the
        // source's size, and the new graph stays live when the source is deleted.
        Log("DeriveGraph", x, y, width, height);
        if (!Use(source)) return -1;
        return Make(width, height);
    }
    static int32_t DeleteGraph(HANDLE_ID graph) {
        Log("DeleteGraph", graph);
        // Deleting a soft image through this call fails without counting as a dead use, because
        // its handle is live. A second delete of the same graph does count.
        if (!Use(graph) || State().Live[graph].Soft) return -1;
        State().Live.erase(graph);
        return 0;
    }
    static int32_t QueryGraphSize(HANDLE_ID graph, int32_t* width, int32_t* height) {
        // On failure the caller's width and height are left as they were. Size queries write no
        // log line, so they do not disturb an expected list of calls.
        if (!Use(graph)) return -1;
        *width = State().Live[graph].Width;
        *height = State().Live[graph].Height;
        return 0;
    }
    static int32_t CopyDrawScreenRectToGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph) {
        Log("CopyDrawScreenRectToGraph", x1, y1, x2, y2, graph);
        // Nothing is copied and the size stays as it was; only the target handle matters to the
        // result.
        return Use(graph) ? 0 : -1;
    }
    static HANDLE_ID CreateSoftImage(int32_t width, int32_t height) {
        Log("CreateSoftImage", width, height);
        return Make(width, height, true);
    }
    static int32_t CopyDrawScreenToSoftImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID soft) {
        Log("CopyDrawScreenToSoftImage", x1, y1, x2, y2, soft);
        return Use(soft) ? 0 : -1;
    }
    static int32_t DeleteSoftImage(HANDLE_ID soft) {
        Log("DeleteSoftImage", soft);
        // The mirror of DeleteGraph: a live ordinary graph is refused here and stays in the set.
        if (!Use(soft) || !State().Live[soft].Soft) return -1;
        State().Live.erase(soft);
        return 0;
    }
    static int32_t SelectDrawScreen(HANDLE_ID screen) {
        // Any number is accepted, and a dead screen is not counted; a test that cares must look
        // for the handle in the log.
        Log("SelectDrawScreen", screen);
        return 0;
    }
    static int32_t ClearDrawScreen() {
        Log("ClearDrawScreen");
        return 0;
    }
    static int32_t SetBlendMode(int32_t mode, int32_t parameter) {
        // The mode is not stored. Whether it was set before a draw and put back afterwards shows
        // only in the order of the log lines.
        Log("SetBlendMode", mode, parameter);
        return 0;
    }
    static int32_t SetBrightness(int32_t red, int32_t green, int32_t blue) {
        Log("SetBrightness", red, green, blue);
        return 0;
    }
    static int32_t DrawImageAt(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent) {
        Log("DrawImageAt", x, y, graph, transparent);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawImagePart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width,
                                 int32_t height, HANDLE_ID graph, int32_t transparent) {
        Log("DrawImagePart", x, y, sourceX, sourceY, width, height, graph, transparent);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawImageWithBlendImage(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent,
                                           HANDLE_ID blend, int32_t border, int32_t range) {
        Log("DrawImageWithBlendImage", x, y, graph, transparent, blend, border, range);
        // The second handle is not looked at when the first is dead, so two dead handles in one
        // call add only one to the count.
        return Use(graph) && Use(blend) ? 0 : -1;
    }
    static int32_t DrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t fill) {
        // The colour is logged in decimal: 0xFF8000 appears as 16744448.
        Log("DrawRect", x1, y1, x2, y2, color, fill);
        return 0;
    }
    // The colour code as 0xRRGGBB.
    static uint32_t ColorFromRgb(int32_t red, int32_t green, int32_t blue) {
        // Each part must lie in 0 to 255, since nothing is masked off. For 255, 128, 0 the result
        // is 16711680 + 32768 + 0 = 16744448, or 0xFF8000.
        return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
    }
    static int32_t FilterGauss(HANDLE_ID graph, int32_t pixelWidth, int32_t strength) {
        Log("FilterGauss", graph, pixelWidth, strength);
        return Use(graph) ? 0 : -1;
    }
    static int32_t FilterHsb(HANDLE_ID graph, int32_t mode, int32_t hue, int32_t saturation, int32_t brightness) {
        Log("FilterHsb", graph, mode, hue, saturation, brightness);
        return Use(graph) ? 0 : -1;
    }
    // Soft images, masks and fonts are not part of this number. The extra count lets a test report
    // many graphs without making them.
    static int32_t GraphCount() { return LiveGraphs() + ExtraGraphCount(); }
    static Movie* FindMovie(HANDLE_ID graph) {
        const auto found = State().Movies.find(graph);
        // Null for a graph that is no movie and for a movie whose graph was deleted. It asks
        // IsLive and not Use, so movie calls on a dead graph fail without raising the dead-use
        // count.
        return found == State().Movies.end() || !IsLive(graph) ? nullptr : &found->second;
    }
    static int32_t MoviePlay(HANDLE_ID graph) {
        Log("MoviePlay", graph);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        // Starting does not touch Position, so a movie that was paused or sought goes on from
        // where it stood.
        movie->Playing = 1;
        return 0;
    }
    static int32_t MoviePause(HANDLE_ID graph) {
        Log("MoviePause", graph);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        movie->Playing = 0;
        return 0;
    }
    static int32_t MovieSeek(HANDLE_ID graph, int32_t milliseconds) {
        Log("MovieSeek", graph, milliseconds);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        // Stored without a check against the movie's length; MovieTell gives back exactly this
        // number.
        movie->Position = milliseconds;
        return 0;
    }
    static int32_t MovieTell(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        return movie == nullptr ? -1 : movie->Position;
    }
    static int32_t MovieGetState(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        // Answers 1 or 0 from the last play or pause, and -1 for no movie. A movie never ends by
        // itself; a test sets Playing to 0 to act out the end.
        return movie == nullptr ? -1 : movie->Playing;
    }
    static int32_t MovieSetPlaySpeed(HANDLE_ID graph, double rate) {
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        // This call writes no log line, so the rate can be checked only through Movies().
        movie->Speed = rate;
        return 0;
    }
    // The volume comes before the handle, unlike in the other movie calls, and the log keeps that
    // order.
    static int32_t MovieSetVolume(int32_t volume, HANDLE_ID graph) {
        Log("MovieSetVolume", volume, graph);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        movie->Volume = volume;
        return 0;
    }
    static int64_t MovieTotalFrames(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        // A movie answers 0 until the test sets Frames; -1 means that the graph is no movie.
        return movie == nullptr ? -1 : movie->Frames;
    }
    static int64_t MovieFrameTime(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        // In 1/1000 ms, so a movie of 30 frames a second would be given about 33333.
        return movie == nullptr ? -1 : movie->FrameTime;
    }
    static int32_t ReloadGraphFile(const char* path, HANDLE_ID graph) {
        Log("ReloadGraphFile", path, graph);
        // The file is not opened: a missing path still succeeds for a live graph, and the graph
        // keeps its size.
        return Use(graph) ? 0 : -1;
    }
    static int32_t SetSamplingMode(int32_t mode) {
        Log("SetSamplingMode", mode);
        return 0;
    }
    static HANDLE_ID QueryDrawScreen() { return State().DrawScreen; }
    static int32_t DrawImageStretch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph, int32_t t) {
        Log("DrawImageStretch", x1, y1, x2, y2, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawImageStretchF(float x1, float y1, float x2, float y2, HANDLE_ID graph, int32_t t) {
        // Whole coordinates lose their decimal point in the log, so 10.0f appears as 10 and looks
        // the same as in DrawImageStretch.
        Log("DrawImageStretchF", x1, y1, x2, y2, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawRotate(float x, float y, double scale, double angle, HANDLE_ID graph, int32_t t) {
        // The angle is logged with six significant digits, so 3.14159265 appears as 3.14159.
        Log("DrawRotate", x, y, scale, angle, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawRotateAboutPoint(float x, float y, float cx, float cy, float sx, float sy, float angle,
                                        HANDLE_ID graph, int32_t t) {
        Log("DrawRotateAboutPoint", x, y, cx, cy, sx, sy, angle, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            HANDLE_ID graph, int32_t t) {
        Log("DrawQuad", x1, y1, x2, y2, x3, y3, x4, y4, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawRotateTiled(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float u, float v, double scale,
                                   double angle, HANDLE_ID graph, int32_t t) {
        Log("DrawRotateTiled", x1, y1, x2, y2, u, v, scale, angle, Name(graph), t);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t thickness) {
        // Lines, ovals and triangles name no graph, so these calls succeed with any values.
        Log("DrawLine", x1, y1, x2, y2, color, thickness);
        return 0;
    }
    static int32_t DrawOval(int32_t x, int32_t y, int32_t rx, int32_t ry, uint32_t color, int32_t fill, int32_t th) {
        Log("DrawOval", x, y, rx, ry, color, fill, th);
        return 0;
    }
    static int32_t DrawTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                uint32_t color, int32_t fill) {
        Log("DrawTriangle", x1, y1, x2, y2, x3, y3, color, fill);
        return 0;
    }
    static int32_t FilterInvert(HANDLE_ID graph) {
        Log("FilterInvert", graph);
        return Use(graph) ? 0 : -1;
    }
    static int32_t FilterLevels(HANDLE_ID graph, int32_t a, int32_t b, int32_t gamma, int32_t c, int32_t d) {
        // Filters change nothing in the state; the parameters and their order can be checked in
        // the log alone.
        Log("FilterLevels", graph, a, b, gamma, c, d);
        return Use(graph) ? 0 : -1;
    }
    static int32_t MaskCreateScreen() {
        // Creating or deleting the mask screen leaves the loaded masks alone; LiveMasks follows
        // only MaskLoadFile, MaskDelete and MaskDeleteAll.
        Log("MaskCreateScreen");
        return 0;
    }
    static int32_t MaskDeleteScreen() {
        Log("MaskDeleteScreen");
        return 0;
    }
    static int32_t MaskFillScreen(int32_t value) {
        Log("MaskFillScreen", value);
        return 0;
    }
    // Mask files are image files; their masks count apart from graphs.
    static HANDLE_ID MaskLoadFile(const char* path) {
        Log("MaskLoadFile", path);
        const std::string bytes = FileBytes(path);
        int32_t width = 0, height = 0;
        if (!Decode(bytes.data(), int32_t(bytes.size()), &width, &height)) return -1;
        // Taken directly from its own counter, so FailNextCreation does not reach masks; a load
        // fails only through its file.
        const HANDLE_ID mask = State().NextMask++;
        State().Masks[mask] = Graph{width, height, false};
        return mask;
    }
    static int32_t MaskQuerySize(HANDLE_ID mask, int32_t* width, int32_t* height) {
        const auto found = State().Masks.find(mask);
        // An unknown mask fails without being counted as a dead use.
        if (found == State().Masks.end()) return -1;
        *width = found->second.Width;
        *height = found->second.Height;
        return 0;
    }
    static int32_t MaskDraw(int32_t x, int32_t y, HANDLE_ID mask, int32_t combine) {
        // The log says only whether there was a mask: -1 gives "none" and any other number "mask",
        // even one already deleted. Expected lines therefore do not depend on handle numbers.
        Log("MaskDraw", x, y, mask == -1 ? std::string("none") : std::string("mask"), combine);
        return 0;
    }
    static int32_t MaskDeleteAll() {
        Log("MaskDeleteAll");
        // The counter is not set back, so handles from before stay unknown when new masks are
        // loaded.
        State().Masks.clear();
        return 0;
    }
    static int32_t MaskDelete(HANDLE_ID mask) {
        Log("MaskDelete");
        // The erase reports how many entries went, so a second delete of the same mask returns -1.
        return State().Masks.erase(mask) != 0 ? 0 : -1;
    }
    static int32_t EnableMasking(int32_t on) {
        Log("EnableMasking", on);
        return 0;
    }
    static HANDLE_ID CreateFont(const char* name, int32_t size, int32_t thickness, int32_t type, int32_t charSet,
                                int32_t edge, int32_t, HANDLE_ID) {
        // The last two parameters have no names and are neither kept nor logged. A name listed in
        // BrokenFonts still leaves this line before the call fails.
        Log("CreateFont", name, size, thickness, type, charSet, edge);
        for (const std::string& broken : State().BrokenFonts)
            if (broken == name) return -1;
        // Not restarted by ResetFonts, so an old handle can never mean a font made after the
        // reset.
        const HANDLE_ID font = State().NextFont++;
        State().Fonts[font] = Font{name, size, thickness, type, charSet, edge};
        return font;
    }
    static int32_t FontNameExists(const char* name, int32_t) {
        int32_t count = 0;
        // The name must match exactly, upper and lower case included, and a name listed twice
        // counts as 2. The character set is ignored.
        for (const std::string& installed : State().Installed) count += installed == name ? 1 : 0;
        return count;
    }
    static int32_t ResetFonts() {
        Log("ResetFonts");
        // All font handles become invalid at once. Text calls that still use one fail and count as
        // dead uses until the caller has created its fonts again; the default size is kept.
        State().Fonts.clear();
        State().FontResets += 1;
        return 0;
    }
    static int32_t SetFontCreateOption(int32_t glyphs) {
        Log("SetFontCreateOption", glyphs);
        return 0;
    }
    static int32_t SetDefaultFontName(const char* name, int32_t charSet) {
        Log("SetDefaultFontName", name, charSet);
        return 0;
    }
    static int32_t SetDefaultFontSize(int32_t size) {
        Log("SetDefaultFontSize", size);
        // Of the default settings only the size is kept, because StringWidth measures the default
        // font with it. At size 20 the text "ab" is 10 + 10 = 20 wide.
        State().DefaultFontSize = size;
        return 0;
    }
    static int32_t SetDefaultFontThickness(int32_t thickness) {
        Log("SetDefaultFontThickness", thickness);
        return 0;
    }
    static int32_t SetDefaultFontType(int32_t type) {
        Log("SetDefaultFontType", type);
        return 0;
    }
    static int32_t HardwareAccelerated() { return State().Hardware; }
    // The default font is not in the map, so it is reported as not valid here although StringWidth
    // and DrawString accept it.
    static int32_t FontIsValid(HANDLE_ID font) { return State().Fonts.count(font) != 0 ? 1 : 0; }
    static int32_t FontUsesTextureCache(HANDLE_ID font) {
        return State().Fonts.count(font) != 0 ? State().TextureCache : -1;
    }
    static int32_t StringWidth(const char* text, HANDLE_ID font) {
        const auto found = State().Fonts.find(font);
        // The default font passes without an entry; the size below must then not be read through
        // the iterator, which points at no font.
        if (found == State().Fonts.end() && font != DEFAULT_FONT) {
            State().DeadUses += 1;
            return -1;
        }
        // The default font is measured at the default size, as the library does.
        const int32_t size = font == DEFAULT_FONT ? State().DefaultFontSize : found->second.Size;
        const std::string s(text);
        int32_t width = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing. At size 16, "a"
        // followed by one three-byte character is four bytes but 8 + 16 = 24 wide.
        for (size_t at = 0; at < s.size(); ++at)
            if ((uint8_t(s[at]) & 0xC0) != 0x80) width += Utf8CharWidth(s, at, size);
        return width;
    }
    static std::string FontName(HANDLE_ID font) {
        // The library's default font needs no handle of its own.
        if (font == DEFAULT_FONT) return "Fdefault";
        const auto found = State().Fonts.find(font);
        if (found == State().Fonts.end()) {
            // The count for a dead font in the three string draws is made here, while their log
            // line is being put together.
            State().DeadUses += 1;
            return "dead";
        }
        // A font of size 24 with an edge of 2 gives "F24e2", and without an edge "F24". Two fonts
        // that differ only in name or thickness look alike in the log.
        std::string name = "F" + std::to_string(found->second.Size);
        if (found->second.Edge != 0) name += "e" + std::to_string(found->second.Edge);
        return name;
    }
    static int32_t DrawString(int32_t x, int32_t y, const char* text, uint32_t colour, HANDLE_ID font,
                              uint32_t edge) {
        Log("DrawString", x, y, text, colour, FontName(font), edge);
        // The line is already logged, so a draw made to fail by FailStringDraws can still be found
        // in the list.
        return State().FailDraws || (State().Fonts.count(font) == 0 && font != DEFAULT_FONT) ? -1 : 0;
    }
    static int32_t DrawStringScaled(float x, float y, double sx, double sy, const char* text, uint32_t colour,
                                    HANDLE_ID font, uint32_t edge) {
        Log("DrawStringScaled", x, y, sx, sy, text, colour, FontName(font), edge);
        // Unlike DrawString, the scaled and rotated draws refuse the default font: the log shows
        // "Fdefault", the result is -1, and no dead use is counted.
        return State().FailDraws || State().Fonts.count(font) == 0 ? -1 : 0;
    }
    static int32_t DrawStringRotated(int32_t x, int32_t y, double sx, double sy, double cx, double cy, double angle,
                                     uint32_t colour, HANDLE_ID font, uint32_t edge, const char* text) {
        // The text comes last here, after the font and the edge, while the other two string draws
        // log it before the colour.
        Log("DrawStringRotated", x, y, sx, sy, cx, cy, angle, colour, FontName(font), edge, text);
        return State().FailDraws || State().Fonts.count(font) == 0 ? -1 : 0;
    }
    static void RecordError(const char* line1, const char* line2, const char* line3) {
        // The first line becomes a std::string so that the rest can be joined to it. Empty lines
        // keep their bars: "a", "" and "" give "a||".
        State().Errors.push_back(std::string(line1) + "|" + line2 + "|" + line3);
    }
};
