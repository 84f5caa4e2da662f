// A recording stand-in for the graphics calls of the picture code: graphs
// are numbers in a live set with a size, every call is logged as a line, and
// a call on a graph that is not live fails and is counted. "Image files" are
// the bytes "IMG" followed by a width and a height (two little-endian
// int32); anything else does not decode. Installed for the life of the
// object, together with an error-window recorder that keeps all three lines.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/GameFailureHooks.h"
#include "picture/GraphicsCalls.h"

class FakeGraphics {
public:
    struct Graph {
        int32_t Width = 0, Height = 0;
        bool Soft = false;
    };

    FakeGraphics() {
        State() = FakeGraphicsState();
        GraphicsCalls = Game_GraphicsCalls{
            GraphFromMemory, RecreateGraphFromMemory, LoadGraphFile,   LoadBlendImageFile,
            CreateEmptyGraph, CreateDrawableScreen,   GraphFromSoftImage, DeriveGraph,
            DeleteGraph,     QueryGraphSize,          CopyDrawScreenRectToGraph, CreateSoftImage,
            CopyDrawScreenToSoftImage, DeleteSoftImage, SelectDrawScreen, SetBlendMode,
            SetBrightness,   DrawImageAt,             DrawImageWithBlendImage, DrawRect,
            ColorFromRgb,    FilterGauss,             FilterHsb,
            GraphCount,      MoviePlay,               MoviePause,
            MovieSeek,       MovieTell,               MovieGetState,
            MovieSetPlaySpeed, MovieSetVolume, MovieTotalFrames, MovieFrameTime,
            DrawImagePart,   DrawImageStretch,        DrawImageStretchF, EnableMasking,
        };
        FailureHooks.ShowErrorWindow = RecordError;
    }
    ~FakeGraphics() {
        GraphicsCalls = LibraryGraphicsCalls;
        FailureHooks = DefaultFailureHooks;
    }

    // The bytes of an image file (or a movie file) of that size.
    static std::string ImageBytes(int32_t width, int32_t height, bool movie = false) {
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
    static int32_t LiveSoftImages() { return int32_t(State().Live.size()) - LiveGraphs(); }
    static bool IsLive(HANDLE_ID handle) { return State().Live.count(handle) != 0; }
    static Graph Size(HANDLE_ID handle) { return State().Live.at(handle); }
    // Calls that named a graph that was not live.
    static int32_t DeadHandleUses() { return State().DeadUses; }
    static std::vector<std::string>& Calls() { return State().Calls; }
    // Each error window as its three lines joined by "|".
    static std::vector<std::string>& Errors() { return State().Errors; }
    // Graphs made from files whose name holds one of these play as movies.
    struct Movie {
        int32_t Position = 0;
        int32_t Playing = 0;
        int32_t Volume = -1;
        double Speed = 1.0;
        int64_t Frames = 0;
        int64_t FrameTime = 0;  // 1/1000 ms
    };
    static std::map<HANDLE_ID, Movie>& Movies() { return State().Movies; }
    // Pretends a graph (already made) is a movie.
    static void MakeMovie(HANDLE_ID graph) { State().Movies[graph] = Movie(); }
    // Graphs the count reports besides the live ones.
    static int32_t& ExtraGraphCount() { return State().ExtraCount; }
    // The next creation of any graph fails.
    static void FailNextCreation() { State().FailNext = true; }

private:
    struct FakeGraphicsState {
        std::map<HANDLE_ID, Graph> Live;
        HANDLE_ID Next = 0x04000001;
        int32_t DeadUses = 0;
        bool FailNext = false;
        std::vector<std::string> Calls;
        std::vector<std::string> Errors;
        std::map<HANDLE_ID, Movie> Movies;
        int32_t ExtraCount = 0;
    };
    static FakeGraphicsState& State() {
        static FakeGraphicsState state;
        return state;
    }

    template <typename... Values>
    static void Log(const char* name, Values... values) {
        std::ostringstream line;
        line << name << "(";
        const char* separator = "";
        ((line << separator << values, separator = ","), ...);
        line << ")";
        State().Calls.push_back(line.str());
    }
    static bool Use(HANDLE_ID handle) {
        if (IsLive(handle)) return true;
        State().DeadUses += 1;
        return false;
    }
    static HANDLE_ID Make(int32_t width, int32_t height, bool soft = false) {
        if (State().FailNext) {
            State().FailNext = false;
            return -1;
        }
        const HANDLE_ID handle = State().Next++;
        State().Live[handle] = Graph{width, height, soft};
        return handle;
    }
    static bool Decode(const void* image, int32_t bytes, int32_t* width, int32_t* height) {
        if (image == nullptr || bytes < 11) return false;
        if (std::memcmp(image, "IMG", 3) != 0 && std::memcmp(image, "MOV", 3) != 0) return false;
        std::memcpy(width, static_cast<const char*>(image) + 3, 4);
        std::memcpy(height, static_cast<const char*>(image) + 7, 4);
        return true;
    }
    static HANDLE_ID FromFile(const char* path) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        int32_t width = 0, height = 0;
        if (!Decode(bytes.data(), int32_t(bytes.size()), &width, &height)) return -1;
        const HANDLE_ID graph = Make(width, height);
        if (graph != -1 && bytes.compare(0, 3, "MOV") == 0) MakeMovie(graph);
        return graph;
    }

    static HANDLE_ID GraphFromMemory(const void* image, int32_t bytes) {
        int32_t width = 0, height = 0;
        Log("GraphFromMemory", bytes);
        if (!Decode(image, bytes, &width, &height)) return -1;
        const HANDLE_ID graph = Make(width, height);
        if (graph != -1 && std::memcmp(image, "MOV", 3) == 0) MakeMovie(graph);
        return graph;
    }
    static int32_t RecreateGraphFromMemory(const void* image, int32_t bytes, HANDLE_ID graph) {
        Log("RecreateGraphFromMemory", bytes, graph);
        int32_t width = 0, height = 0;
        if (!Use(graph) || !Decode(image, bytes, &width, &height)) return -1;
        State().Live[graph].Width = width;
        State().Live[graph].Height = height;
        return 0;
    }
    static HANDLE_ID LoadGraphFile(const char* path) {
        Log("LoadGraphFile", path);
        return FromFile(path);
    }
    static HANDLE_ID LoadBlendImageFile(const char* path) {
        Log("LoadBlendImageFile", path);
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
        return Make(State().Live[soft].Width, State().Live[soft].Height);
    }
    static HANDLE_ID DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height, HANDLE_ID source) {
        Log("DeriveGraph", x, y, width, height);
        if (!Use(source)) return -1;
        return Make(width, height);
    }
    static int32_t DeleteGraph(HANDLE_ID graph) {
        Log("DeleteGraph", graph);
        if (!Use(graph) || State().Live[graph].Soft) return -1;
        State().Live.erase(graph);
        return 0;
    }
    static int32_t QueryGraphSize(HANDLE_ID graph, int32_t* width, int32_t* height) {
        if (!Use(graph)) return -1;
        *width = State().Live[graph].Width;
        *height = State().Live[graph].Height;
        return 0;
    }
    static int32_t CopyDrawScreenRectToGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph) {
        Log("CopyDrawScreenRectToGraph", x1, y1, x2, y2, graph);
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
        if (!Use(soft) || !State().Live[soft].Soft) return -1;
        State().Live.erase(soft);
        return 0;
    }
    static int32_t SelectDrawScreen(HANDLE_ID screen) {
        Log("SelectDrawScreen", screen);
        return 0;
    }
    static int32_t SetBlendMode(int32_t mode, int32_t parameter) {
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
    static int32_t DrawImageStretch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HANDLE_ID graph,
                                    int32_t transparent) {
        Log("DrawImageStretch", x1, y1, x2, y2, graph, transparent);
        return Use(graph) ? 0 : -1;
    }
    static int32_t DrawImageStretchF(float x1, float y1, float x2, float y2, HANDLE_ID graph, int32_t transparent) {
        Log("DrawImageStretchF", x1, y1, x2, y2, graph, transparent);
        return Use(graph) ? 0 : -1;
    }
    static int32_t EnableMasking(int32_t enable) {
        Log("EnableMasking", enable);
        return 0;
    }
    static int32_t DrawImageWithBlendImage(int32_t x, int32_t y, HANDLE_ID graph, int32_t transparent,
                                           HANDLE_ID blend, int32_t border, int32_t range) {
        Log("DrawImageWithBlendImage", x, y, graph, transparent, blend, border, range);
        return Use(graph) && Use(blend) ? 0 : -1;
    }
    static int32_t DrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t fill) {
        Log("DrawRect", x1, y1, x2, y2, color, fill);
        return 0;
    }
    // The colour code as 0xRRGGBB.
    static uint32_t ColorFromRgb(int32_t red, int32_t green, int32_t blue) {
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
    static int32_t GraphCount() { return LiveGraphs() + ExtraGraphCount(); }
    static Movie* FindMovie(HANDLE_ID graph) {
        const auto found = State().Movies.find(graph);
        return found == State().Movies.end() || !IsLive(graph) ? nullptr : &found->second;
    }
    static int32_t MoviePlay(HANDLE_ID graph) {
        Log("MoviePlay", graph);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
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
        movie->Position = milliseconds;
        return 0;
    }
    static int32_t MovieTell(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        return movie == nullptr ? -1 : movie->Position;
    }
    static int32_t MovieGetState(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        return movie == nullptr ? -1 : movie->Playing;
    }
    static int32_t MovieSetPlaySpeed(HANDLE_ID graph, double rate) {
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        movie->Speed = rate;
        return 0;
    }
    static int32_t MovieSetVolume(int32_t volume, HANDLE_ID graph) {
        Log("MovieSetVolume", volume, graph);
        Movie* movie = FindMovie(graph);
        if (movie == nullptr) return -1;
        movie->Volume = volume;
        return 0;
    }
    static int64_t MovieTotalFrames(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        return movie == nullptr ? -1 : movie->Frames;
    }
    static int64_t MovieFrameTime(HANDLE_ID graph) {
        Movie* movie = FindMovie(graph);
        return movie == nullptr ? -1 : movie->FrameTime;
    }
    static void RecordError(const char* line1, const char* line2, const char* line3) {
        State().Errors.push_back(std::string(line1) + "|" + line2 + "|" + line3);
    }
};
