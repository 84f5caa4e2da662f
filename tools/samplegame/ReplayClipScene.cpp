// The replay's clip scene and its comparison (ReplayClipScene.h).
#include "ReplayClipScene.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "TvBaseImage.h"
#include "TvChar.h"
#include "TvGraphics.h"
#include "TvMovie.h"
#include "TvThread.h"
#include "picture/PictureList.h"

#if defined(_WIN32)
#include "Windows/TvMovieWin.h"
#endif

namespace fs = std::filesystem;

namespace {

// The clip's own picture, centred on the 640 x 480 screen at its own size.
constexpr int32_t CLIP_PICTURE = 8;
constexpr int32_t CLIP_X = 320, CLIP_Y = 240;
constexpr int32_t CLIP_ANCHOR_CENTRE = 1;
constexpr int32_t CLIP_ZOOM = 100, CLIP_OPACITY = 255;
constexpr int32_t CLIP_NEUTRAL_COLOR = 100 << 16 | 100 << 8 | 100;

const char MEDIA_FOUNDATION[] = "media-foundation";
const char DIRECTSHOW[] = "directshow";

std::string ClipFile;
std::string ClipFramework;
bool ClipStarted = false;

// The decoder that plays a movie, by the framework names of the options.
std::string FrameworkOf(const Tovix::MOVIE_HANDLE& movie) {
    if (movie.Source != Tovix::MOVIE_SOURCE_PLATFORM) return "";
    return movie.ClipInfo.Kind == Tovix::MOVIE_PLATFORM_REALTIME ? DIRECTSHOW : MEDIA_FOUNDATION;
}

const Tovix::MOVIE_HANDLE* ClipMovie() {
    for (const Game_PictureSlot& slot : PictureList.slots) {
        if (slot.pictureId != CLIP_PICTURE) continue;
        const Tovix::GRAPH_HANDLE* graph = Tovix::Graphics_GetGraphEntry(slot.imageHandle, nullptr);
        if (graph == nullptr || graph->Shared == nullptr || graph->Shared->Movie <= 0) return nullptr;
        return Tovix::Movie_GetRecord(graph->Shared->Movie);
    }
    return nullptr;
}

// Polls a clip on its own clock (in real time, up to a bound) until it shows
// what the scene waits for: true when it did.
bool AwaitClip(const Tovix::MOVIE_HANDLE* movie, int waitMs, int pollMs, bool (*shown)(const Tovix::MOVIE_HANDLE*)) {
    const Tovix::HANDLE_ID handle = movie->Header.Handle;
    for (int waited = 0; waited < waitMs; waited += pollMs) {
        Tovix::Movie_UpdateFrame(handle, 0);
        if (shown(movie)) return true;
        Tovix::Thread_Sleep(pollMs);
    }
    return false;
}

// A clip on its own clock starts in real time: the scene waits for its first
// picture to replace the movie's black one (the clip's pictures are never
// black), so that the kept frames show the clip from the first.
constexpr int FIRST_PICTURE_WAIT_MS = 5000, FIRST_PICTURE_POLL_MS = 10;

bool ShowsPicture(const Tovix::MOVIE_HANDLE* movie) {
    const auto* pixels = static_cast<const uint8_t*>(movie->FrameImage.Pixels);
    return pixels != nullptr && (pixels[0] | pixels[1] | pixels[2]) != 0;
}

// A clip on its own clock can fall behind the game on a busy machine. The
// game restarts the looping clip when its position reaches the end, and the
// position runs on the graph's clock whether the pictures keep up or not
// (under Wine a start's first picture comes about 200 ms after it, whatever
// the load, while the position counts from the start): when a restart takes
// about as long as the half-second clip, every kept frame shows its first
// picture.
// Before each kept frame the scene waits for a picture other than the one
// the last kept frame showed, so that a kept run shows the clip moving
// unless it has stopped.
constexpr int NEXT_PICTURE_WAIT_MS = 1000, NEXT_PICTURE_POLL_MS = 2;
std::vector<uint8_t> LastKeptPicture;

size_t PictureBytes(const Tovix::MOVIE_HANDLE* movie) {
    const Tovix::BASEIMAGE& image = movie->FrameImage;
    return image.Pixels == nullptr || image.Height <= 0 ? 0 : size_t(image.Pitch) * size_t(image.Height);
}

// No picture at all is no new picture either.
bool ShowsNewPicture(const Tovix::MOVIE_HANDLE* movie) {
    const size_t bytes = PictureBytes(movie);
    if (bytes != LastKeptPicture.size()) return true;
    return bytes != 0 && std::memcmp(movie->FrameImage.Pixels, LastKeptPicture.data(), bytes) != 0;
}

// ---- the comparison ----

struct ClipArea {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Holds(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

struct ClipDifference {
    double Mean = 0;  // per colour byte inside the area
    int Peak = 0;
};

struct ClipCompareOptions {
    ClipArea Area;
    double MeanAllowed = 0;
    int PeakAllowed = 0;
    bool AnyFrame = false;
};

struct KeptFrame {
    std::string Name;
    Tovix::BASEIMAGE Image{};
};

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 255); }

ClipDifference AreaDifference(const Tovix::BASEIMAGE& a, const Tovix::BASEIMAGE& b, const ClipArea& area) {
    int64_t sum = 0, bytes = 0;
    ClipDifference d;
    for (int y = area.Top; y < area.Bottom; ++y) {
        for (int x = area.Left; x < area.Right; ++x) {
            const uint32_t p = Tovix::BaseImage_GetPixelRgb(&a, x, y), q = Tovix::BaseImage_GetPixelRgb(&b, x, y);
            for (int shift : {0, 8, 16}) {
                const int diff = std::abs(Channel(p, shift) - Channel(q, shift));
                sum += diff;
                bytes += 1;
                d.Peak = std::max(d.Peak, diff);
            }
        }
    }
    d.Mean = bytes > 0 ? double(sum) / double(bytes) : 0;
    return d;
}

// Pixels outside the area that differ at all: the rest of the game is drawn
// the same on every platform.
int64_t DifferencesOutside(const Tovix::BASEIMAGE& a, const Tovix::BASEIMAGE& b, const ClipArea& area) {
    int64_t count = 0;
    for (int y = 0; y < a.Height; ++y) {
        for (int x = 0; x < a.Width; ++x) {
            if (!area.Holds(x, y) && Tovix::BaseImage_GetPixelRgb(&a, x, y) != Tovix::BaseImage_GetPixelRgb(&b, x, y))
                count += 1;
        }
    }
    return count;
}

std::vector<KeptFrame> LoadFrames(const fs::path& folder) {
    std::vector<KeptFrame> frames;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".png") continue;
        KeptFrame frame;
        frame.Name = entry.path().filename().string();
        if (ReplayLoadPixels(entry.path(), &frame.Image)) frames.push_back(frame);
    }
    std::sort(frames.begin(), frames.end(), [](const KeptFrame& a, const KeptFrame& b) { return a.Name < b.Name; });
    return frames;
}

void ReleaseFrames(std::vector<KeptFrame>& frames) {
    for (KeptFrame& frame : frames) Tovix::BaseImage_Release(&frame.Image);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const KeptFrame* SameName(const KeptFrame& frame, const std::vector<KeptFrame>& native) {
    for (const KeptFrame& candidate : native) {
        if (candidate.Name == frame.Name && candidate.Image.Width == frame.Image.Width &&
            candidate.Image.Height == frame.Image.Height)
            return &candidate;
    }
    return nullptr;
}

// The native frame the other run's frame is held to: the one of its name,
// or (a clip on a clock of its own) the closest of them all.
const KeptFrame* ReferenceOf(const KeptFrame& frame, const std::vector<KeptFrame>& native,
                             const ClipCompareOptions& options, ClipDifference* difference) {
    if (!options.AnyFrame) {
        const KeptFrame* same = SameName(frame, native);
        if (same != nullptr) *difference = AreaDifference(same->Image, frame.Image, options.Area);
        return same;
    }
    const KeptFrame* best = nullptr;
    for (const KeptFrame& candidate : native) {
        if (candidate.Image.Width != frame.Image.Width || candidate.Image.Height != frame.Image.Height) continue;
        const ClipDifference d = AreaDifference(candidate.Image, frame.Image, options.Area);
        if (best == nullptr || d.Mean < difference->Mean) {
            best = &candidate;
            *difference = d;
        }
    }
    return best;
}

int CompareClipRuns(const fs::path& nativeFolder, const fs::path& otherFolder, const ClipCompareOptions& options) {
    std::vector<KeptFrame> native = LoadFrames(nativeFolder), other = LoadFrames(otherFolder);
    std::vector<std::string> failures;
    if (native.empty() || other.size() != native.size()) failures.push_back("the runs kept different frames");
    if (ReadWhole(nativeFolder / "values.txt") != ReadWhole(otherFolder / "values.txt"))
        failures.push_back("values.txt differs");
    std::set<std::string> matched;
    ClipDifference worst;
    for (const KeptFrame& frame : other) {
        ClipDifference d;
        const KeptFrame* reference = ReferenceOf(frame, native, options, &d);
        if (reference == nullptr) {
            failures.push_back(frame.Name + ": no native frame to compare with");
            continue;
        }
        matched.insert(reference->Name);
        worst.Mean = std::max(worst.Mean, d.Mean);
        worst.Peak = std::max(worst.Peak, d.Peak);
        std::printf("TvReplayFrames clip-compare: %s against %s: mean %.2f, peak %d\n", frame.Name.c_str(),
                    reference->Name.c_str(), d.Mean, d.Peak);
        if (d.Mean > options.MeanAllowed || d.Peak > options.PeakAllowed)
            failures.push_back(frame.Name + ": the clip differs beyond the tolerance");
        // The game around the clip runs on the replay's clock in both runs.
        const KeptFrame* sameTime = SameName(frame, native);
        if (sameTime == nullptr) continue;
        if (const int64_t outside = DifferencesOutside(sameTime->Image, frame.Image, options.Area); outside > 0)
            failures.push_back(frame.Name + ": " + std::to_string(outside) + " pixels outside the clip differ");
    }
    // A clip on its own clock must be seen moving, not stuck on one picture.
    if (options.AnyFrame && matched.size() < 2) failures.push_back("the clip showed one picture only");
    ReleaseFrames(native);
    ReleaseFrames(other);
    for (const std::string& failure : failures) std::fprintf(stderr, "TvReplayFrames clip-compare: %s\n", failure.c_str());
    std::printf("TvReplayFrames clip-compare: %zu frames, largest mean %.2f (allowed %.2f), peak %d (allowed %d)\n",
                other.size(), worst.Mean, options.MeanAllowed, worst.Peak, options.PeakAllowed);
    return failures.empty() ? 0 : 1;
}

bool ReadArea(const std::string& text, ClipArea* area) {
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &area->Left, &area->Top, &area->Right, &area->Bottom) == 4 &&
           area->Left < area->Right && area->Top < area->Bottom;
}

}  // namespace

bool ReplayLoadPixels(const fs::path& path, Tovix::BASEIMAGE* image) {
    const std::u16string wide = path.u16string();
    return Tovix::BaseImage_Load(wide.c_str(), nullptr, 0, 0, 0, 0, 0, image, nullptr, nullptr) >= 0;
}

bool ReplayClip_Configure(const std::string& file, const std::string& framework) {
    ClipFile = file;
    ClipFramework = framework;
#if defined(_WIN32)
    Tovix::MovieWin_SetMediaFoundationDisabled(framework == DIRECTSHOW ? 1 : 0);
    Tovix::MovieWin_SetDirectShowDisabled(framework == MEDIA_FOUNDATION ? 1 : 0);
    return framework.empty() || framework == DIRECTSHOW || framework == MEDIA_FOUNDATION;
#else
    // Natively no framework plays movies: the library's decoder only.
    return framework.empty();
#endif
}

std::string ReplayClip_Start() {
    Game_PictureShowArgs args;
    args.x = CLIP_X, args.y = CLIP_Y;
    args.anchor = CLIP_ANCHOR_CENTRE;
    args.zoomX = args.zoomY = CLIP_ZOOM;
    args.opacity = CLIP_OPACITY;
    args.colorWord = CLIP_NEUTRAL_COLOR;
    ShowPicturesFromFile(CLIP_PICTURE, CLIP_PICTURE, ClipFile, args);
    ClipStarted = true;
    const Tovix::MOVIE_HANDLE* movie = ClipMovie();
    if (movie == nullptr) return "the clip " + ClipFile + " did not open as a movie";
    const std::string framework = FrameworkOf(*movie);
    if (framework != ClipFramework)
        return "the clip played through \"" + framework + "\", not \"" + ClipFramework + "\"";
    if (ClipFramework == DIRECTSHOW && !AwaitClip(movie, FIRST_PICTURE_WAIT_MS, FIRST_PICTURE_POLL_MS, ShowsPicture))
        return "the clip showed no picture within " + std::to_string(FIRST_PICTURE_WAIT_MS) + " ms";
    return "";
}

bool ReplayClip_PlaysInRealTime() { return ClipStarted && ClipFramework == DIRECTSHOW; }

void ReplayClip_AwaitNewPicture() {
    const Tovix::MOVIE_HANDLE* movie = ReplayClip_PlaysInRealTime() ? ClipMovie() : nullptr;
    if (movie == nullptr) return;
    AwaitClip(movie, NEXT_PICTURE_WAIT_MS, NEXT_PICTURE_POLL_MS, ShowsNewPicture);
    const auto* pixels = static_cast<const uint8_t*>(movie->FrameImage.Pixels);
    LastKeptPicture.assign(pixels, pixels + PictureBytes(movie));
}

int ReplayClip_Compare(const std::vector<std::string>& args) {
    ClipCompareOptions options;
    bool area = false;
    for (size_t i = 3; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--any-frame") {
            options.AnyFrame = true;
        } else if (args[i] == "--area" && hasValue && ReadArea(args[i + 1], &options.Area)) {
            area = true, ++i;
        } else if (args[i] == "--mean" && hasValue) {
            options.MeanAllowed = std::atof(args[++i].c_str());
        } else if (args[i] == "--peak" && hasValue) {
            options.PeakAllowed = std::atoi(args[++i].c_str());
        } else {
            return 2;
        }
    }
    if (!area) return 2;
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    return CompareClipRuns(args[1], args[2], options);
}
