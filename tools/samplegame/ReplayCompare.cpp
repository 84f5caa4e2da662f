// The replay driver's comparison of two runs. Frames are compared pixel for
// pixel; a device's run is held to the software frames within a tolerance
// per channel, and then every frame's figures are printed (how many pixels
// differ, by how much at most), so that a change in the device's drawing
// shows in the log before it passes the tolerance. Where the two renderers
// place texels by rules of their own (turned, scaled and four-corner
// pictures), a rectangle may let a stated number of pixels pass the
// tolerance, so that a picture drawn wrongly as a whole still fails. Where a
// filter computes in floating point on the device and in integers on the
// processor, a rectangle may have a tolerance of its own; and a frame may be
// compared on its own (with options of its own) and left out of the rest.
#include "ReplayCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TvBaseImage.h"
#include "TvChar.h"

namespace fs = std::filesystem;

namespace {

bool LoadPixels(const fs::path& path, Tovix::BASEIMAGE* image) {
    const std::u16string wide = path.u16string();
    return Tovix::BaseImage_Load(wide.c_str(), nullptr, 0, 0, 0, 0, 0, image, nullptr, nullptr) >= 0;
}

// A rectangle of the frames the comparison leaves out.
struct ExceptRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Holds(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

bool ReadExceptRect(const std::string& text, ExceptRect* rect) {
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &rect->Left, &rect->Top, &rect->Right, &rect->Bottom) == 4;
}

// A rectangle in which up to Count pixels may pass the tolerance.
struct AllowRect {
    ExceptRect Area;
    int64_t Count = 0;
};

bool ReadAllowRect(const std::string& text, AllowRect* rect) {
    long long count = 0;
    const ExceptRect& a = rect->Area;
    const int read = std::sscanf(text.c_str(), "%d,%d,%d,%d,%lld", &rect->Area.Left, &rect->Area.Top,
                                 &rect->Area.Right, &rect->Area.Bottom, &count);
    rect->Count = count;
    return read == 5 && count >= 0 && a.Left < a.Right && a.Top < a.Bottom;
}

// A rectangle with a tolerance of its own (per channel).
struct WithinRect {
    ExceptRect Area;
    int Allowed = 0;
};

bool ReadWithinRect(const std::string& text, WithinRect* rect) {
    const ExceptRect& a = rect->Area;
    const int read = std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &rect->Area.Left, &rect->Area.Top,
                                 &rect->Area.Right, &rect->Area.Bottom, &rect->Allowed);
    return read == 5 && rect->Allowed >= 0 && a.Left < a.Right && a.Top < a.Bottom;
}

struct CompareOptions {
    std::vector<ExceptRect> Except;  // none by default
    std::vector<AllowRect> Allow;    // none by default
    std::vector<WithinRect> Within;  // none by default
    int Allowed = 0;                 // per channel; 0: exact
    std::vector<std::string> Only;   // the frames compared; empty: all
    std::vector<std::string> Skip;   // frames left out
    bool Holds(int x, int y) const {
        return std::any_of(Except.begin(), Except.end(), [&](const ExceptRect& r) { return r.Holds(x, y); });
    }
    // The tolerance at (x, y): the first own rectangle's, else the frame's.
    int AllowedAt(int x, int y) const {
        for (const WithinRect& r : Within)
            if (r.Area.Holds(x, y)) return r.Allowed;
        return Allowed;
    }
    bool Compares(const std::string& frame) const {
        const bool only = Only.empty() || std::find(Only.begin(), Only.end(), frame) != Only.end();
        return only && std::find(Skip.begin(), Skip.end(), frame) == Skip.end();
    }
    // The first rectangle that lets pixels pass at (x, y), or -1.
    int AllowAt(int x, int y) const {
        for (size_t i = 0; i < Allow.size(); ++i)
            if (Allow[i].Area.Holds(x, y)) return int(i);
        return -1;
    }
};

// What two frames of one size differ by.
struct FrameDifference {
    int64_t Differing = 0;    // pixels that differ at all, outside the left-out rectangles
    int Largest = 0;          // the largest channel difference there
    int64_t LeftOut = 0;      // pixels that differ inside the left-out rectangles
    int64_t FirstBeyond = -1; // the first pixel beyond the tolerance
    std::vector<int64_t> Passed;  // per allowing rectangle: the pixels beyond the tolerance in it
};

int ChannelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16}) {
        const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
        if (d > largest) largest = d;
    }
    return largest;
}

FrameDifference Difference(const Tovix::BASEIMAGE& a, const Tovix::BASEIMAGE& b, const CompareOptions& options) {
    FrameDifference result;
    result.Passed.assign(options.Allow.size(), 0);
    for (int y = 0; y < a.Height; ++y) {
        for (int x = 0; x < a.Width; ++x) {
            const int d = ChannelDistance(Tovix::BaseImage_GetPixelRgb(&a, x, y), Tovix::BaseImage_GetPixelRgb(&b, x, y));
            if (d == 0) continue;
            if (options.Holds(x, y)) {
                ++result.LeftOut;
                continue;
            }
            ++result.Differing;
            result.Largest = std::max(result.Largest, d);
            if (d <= options.AllowedAt(x, y)) continue;
            const int allow = options.AllowAt(x, y);
            if (allow >= 0 && ++result.Passed[size_t(allow)] <= options.Allow[size_t(allow)].Count) continue;
            if (result.FirstBeyond < 0) result.FirstBeyond = int64_t(y) * a.Width + x;
        }
    }
    return result;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The save files of the two runs' games, byte for byte.
void CompareSaves(const fs::path& a, const fs::path& b, std::vector<std::string>* differences) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(a / "game" / "Save", error)) {
        const fs::path other = b / "game" / "Save" / entry.path().filename();
        if (ReadText(entry.path()) != ReadText(other)) {
            differences->push_back("save file " + entry.path().filename().string() + " differs or is missing in " + b.string());
        }
    }
}

// One frame of both runs; with a tolerance its figures are printed.
void CompareFrame(const fs::path& a, const fs::path& b, const fs::path& frame, const CompareOptions& options,
                  std::vector<std::string>* differences) {
    Tovix::BASEIMAGE first{}, second{};
    if (!LoadPixels(a / frame, &first)) {
        differences->push_back(frame.string() + ": does not load from " + a.string());
        return;
    }
    if (!LoadPixels(b / frame, &second)) {
        differences->push_back(frame.string() + ": missing or damaged in " + b.string());
    } else if (first.Width != second.Width || first.Height != second.Height) {
        differences->push_back(frame.string() + ": sizes differ");
    } else {
        const FrameDifference d = Difference(first, second, options);
        if (options.Allowed > 0 || !options.Within.empty()) {
            std::printf("TvReplayFrames compare: %s: %lld pixels differ, by at most %d per channel; %lld more in the "
                        "left-out rectangles\n",
                        frame.string().c_str(), static_cast<long long>(d.Differing), d.Largest,
                        static_cast<long long>(d.LeftOut));
            for (size_t i = 0; i < options.Allow.size(); ++i) {
                const AllowRect& r = options.Allow[i];
                std::printf("TvReplayFrames compare: %s: %lld pixels beyond the tolerance in %d,%d,%d,%d (%lld let "
                            "pass)\n",
                            frame.string().c_str(), static_cast<long long>(d.Passed[i]), r.Area.Left, r.Area.Top,
                            r.Area.Right, r.Area.Bottom, static_cast<long long>(r.Count));
            }
        }
        if (d.FirstBeyond >= 0) {
            differences->push_back(frame.string() + ": pixels differ, first at (" +
                                   std::to_string(d.FirstBeyond % first.Width) + ", " +
                                   std::to_string(d.FirstBeyond / first.Width) + ")");
        }
    }
    Tovix::BaseImage_Release(&first);
    Tovix::BaseImage_Release(&second);
}

int Compare(const fs::path& a, const fs::path& b, const CompareOptions& options) {
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    std::vector<std::string> differences;
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(a)) {
        if (entry.path().extension() == ".png" && options.Compares(entry.path().filename().string()))
            frames.push_back(entry.path().filename());
    }
    std::sort(frames.begin(), frames.end());
    for (const auto& entry : fs::directory_iterator(b)) {
        if (entry.path().extension() == ".png" && !fs::exists(a / entry.path().filename())) {
            differences.push_back(entry.path().filename().string() + ": only in " + b.string());
        }
    }
    for (const fs::path& frame : frames) CompareFrame(a, b, frame, options, &differences);
    if (ReadText(a / "values.txt") != ReadText(b / "values.txt")) differences.push_back("values.txt differs");
    const std::string soundA = ReadText(a / "sound.wav"), soundB = ReadText(b / "sound.wav");
    if (soundA != soundB) {
        size_t at = 0;
        while (at < soundA.size() && at < soundB.size() && soundA[at] == soundB[at]) ++at;
        differences.push_back("sound.wav differs (" + std::to_string(soundA.size()) + " and " +
                              std::to_string(soundB.size()) + " bytes, first difference at byte " + std::to_string(at) + ")");
    }
    if (ReadText(a / "midi.txt") != ReadText(b / "midi.txt")) differences.push_back("midi.txt differs");
    CompareSaves(a, b, &differences);
    if (frames.empty()) differences.push_back("no frames in " + a.string());
    for (const std::string& difference : differences) std::fprintf(stderr, "TvReplayFrames compare: %s\n", difference.c_str());
    if (!differences.empty()) return 1;
    std::printf("TvReplayFrames compare: %zu frames, the values, the mixed sound and the MIDI calls equal\n",
                frames.size());
    return 0;
}

}  // namespace

bool ReplaySameFrames(const fs::path& a, const fs::path& b) {
    Tovix::BASEIMAGE first{}, second{};
    const bool loaded = LoadPixels(a, &first) && LoadPixels(b, &second);
    const bool same = loaded && first.Width == second.Width && first.Height == second.Height &&
                      Difference(first, second, CompareOptions{}).FirstBeyond < 0;
    Tovix::BaseImage_Release(&first);
    Tovix::BaseImage_Release(&second);
    return same;
}

int ReplayCompareWithOptions(const std::vector<std::string>& args) {
    CompareOptions options;
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return -1;
        ExceptRect rect;
        if (args[i] == "--except" && ReadExceptRect(args[i + 1], &rect)) {
            options.Except.push_back(rect);
            continue;
        }
        if (args[i] == "--tolerance" && std::sscanf(args[i + 1].c_str(), "%d", &options.Allowed) == 1) continue;
        AllowRect allow;
        if (args[i] == "--allow" && ReadAllowRect(args[i + 1], &allow)) {
            options.Allow.push_back(allow);
            continue;
        }
        WithinRect within;
        if (args[i] == "--within" && ReadWithinRect(args[i + 1], &within)) {
            options.Within.push_back(within);
            continue;
        }
        if (args[i] == "--only" || args[i] == "--skip") {
            (args[i] == "--only" ? options.Only : options.Skip).push_back(args[i + 1]);
            continue;
        }
        return -1;
    }
    return Compare(args[1], args[2], options);
}
