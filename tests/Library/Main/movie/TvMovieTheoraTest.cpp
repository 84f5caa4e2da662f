// The Theora movie reader on the clips tools/theora-fixtures.sh makes before
// the tests run: the index, decoded pictures against the source pattern in
// floating-point BT.601, seeking and advancing, and the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TvBaseImage.h"
#include "TvFile.h"
#include "TvMovieTheora.h"
#include "TvMovieYuvFixed.h"
#include "../tools/theoraclip/TheoraClipPattern.h"

using namespace Tovix;

namespace {

const char* const TheoraClipFolder = "theora-clips/";

std::vector<uint8_t> TheoraClipBytes(const std::string& name) {
    std::ifstream in(TheoraClipFolder + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TheoraClipShape {
    const char* name;
    int pictureX, pictureY, chromaShift;  // chromaShift: 1 for 4:2:0, 0 for 4:4:4
    int frames;
    double rate;
};
const TheoraClipShape OddClip{"odd.ogv", 5, 3, 1, 12, 24.0};
const TheoraClipShape FullClip{"full.ogv", 1, 3, 0, 6, 12.0};

uint8_t Bt601(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// B, G, R of one Y, U, V sample in floating point.
void Bt601Reference(int y, int u, int v, uint8_t out[3]) {
    const double l = 1.164 * (y - 16);
    out[0] = Bt601(l + 2.018 * (u - 128));
    out[1] = Bt601(l - 0.391 * (u - 128) - 0.813 * (v - 128));
    out[2] = Bt601(l + 1.596 * (v - 128));
}

// The fixed-point conversion as a pixel-by-pixel chain of 16-bit
// saturating steps: each colour product added or taken away in turn, then the
// rounding, then the shift. The block steps group these sums; they must give
// these bytes.
int16_t YuvChainClamp(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
int16_t YuvChainScale(int value, MovieYuv::FIXED_FACTOR f) {
    return YuvChainClamp(value * f.whole + ((int32_t(int16_t(value * 128)) * f.rest) >> 16));
}
uint8_t YuvChainByte(int16_t sum) {
    return uint8_t(std::clamp(YuvChainClamp(sum + MovieYuv::FIXED_ROUNDING) >> MovieYuv::FIXED_FRACTION_BITS, 0, 255));
}
void YuvChainReference(int y, int u, int v, uint8_t out[3]) {
    using namespace MovieYuv;
    const int16_t l = YuvChainScale(y - 16, LUMA_FACTOR);
    out[0] = YuvChainByte(YuvChainClamp(l + YuvChainScale(u - 128, U_TO_BLUE)));
    const int16_t lessU = YuvChainClamp(l - YuvChainScale(u - 128, U_TO_GREEN));
    out[1] = YuvChainByte(YuvChainClamp(lessU - YuvChainScale(v - 128, V_TO_GREEN)));
    out[2] = YuvChainByte(YuvChainClamp(l + YuvChainScale(v - 128, V_TO_RED)));
}

// Overwrites 4 big-endian bytes of the identification header at `field` and
// mends the page checksum so that only the header is wrong.
void PatchIdentification(std::vector<uint8_t>* file, size_t field, uint32_t value) {
    const uint8_t magic[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    const auto header = std::search(file->begin(), file->end(), std::begin(magic), std::end(magic)) - file->begin();
    const std::string text(file->begin(), file->begin() + header);
    const size_t page = text.rfind("OggS");
    for (int i = 0; i < 4; ++i) (*file)[size_t(header) + field + i] = uint8_t(value >> (24 - 8 * i));
    TheoraClip::MendOggPageChecksum(file->data() + page, file->size() - page);
}

}  // namespace

class MovieTheoraTest : public ::testing::Test {
protected:
    void SetUp() override { BaseImageSystem_Initialize(); }
    void TearDown() override { Close(); }

    THEORA_MOVIE* Open(const std::vector<uint8_t>& bytes) {
        Close();
        bytes_ = bytes;
        stream_ = MemStream_Open(bytes_.data(), uint32_t(bytes_.size()));
        movie_ = TheoraMovie_Open(File_GetMemStreamOps(), stream_);
        return movie_;
    }
    THEORA_MOVIE* OpenClip(const char* name) {
        const std::vector<uint8_t> bytes = TheoraClipBytes(name);
        if (bytes.empty()) return nullptr;
        return Open(bytes);
    }
    void Close() {
        TheoraMovie_Close(movie_);
        movie_ = nullptr;
        if (stream_ != nullptr) MemStream_Close(stream_);
        stream_ = nullptr;
    }
    // The largest difference of any colour byte of the current picture from
    // the float conversion of the pattern the clip was made from.
    int PictureError(const TheoraClipShape& clip, int frame) {
        const BASEIMAGE* image = TheoraMovie_GetFrameImage(movie_);
        int worst = 0;
        for (int y = 0; y < image->Height; ++y)
            for (int x = 0; x < image->Width; ++x) {
                const int cx = (clip.pictureX + x) >> clip.chromaShift, cy = (clip.pictureY + y) >> clip.chromaShift;
                uint8_t want[3];
                Bt601Reference(TheoraClip::PatternY(x, y, frame), TheoraClip::PatternU(cx, cy, frame),
                               TheoraClip::PatternV(cx, cy, frame), want);
                const uint8_t* got = static_cast<const uint8_t*>(image->Pixels) + y * image->Pitch + 4 * x;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[c]));
                if (got[3] != 255) return 999;
            }
        return worst;
    }

    std::vector<uint8_t> bytes_;
    MEM_STREAM* stream_ = nullptr;
    THEORA_MOVIE* movie_ = nullptr;
};

#define SKIP_WITHOUT_CLIPS()                                                                    \
    do {                                                                                        \
        if (TheoraClipBytes(OddClip.name).empty())                                              \
        { GTEST_SKIP() << "no clips in " << TheoraClipFolder << " (tools/theora-fixtures.sh needs libtheora-dev)"; } \
    } while (false)

// The clip with another stream first: every frame has its own packet, the
// keyframes are where the writer forced them, and the page table walks the
// file's pages with every packet counted once.
TEST_F(MovieTheoraTest, IndexesPagesPacketsKeyframesAndFrames) {
    SKIP_WITHOUT_CLIPS();
    THEORA_MOVIE* m = OpenClip(OddClip.name);
    ASSERT_NE(m, nullptr);
    THEORA_MOVIE_INFO info{};
    TheoraMovie_QueryInfo(m, &info);
    EXPECT_EQ(info.FrameRate, 24.0);
    EXPECT_EQ(info.FrameCount, 12);
    EXPECT_EQ(info.Width, 100);
    EXPECT_EQ(info.Height, 60);
    EXPECT_EQ(m->Info.width, 112u);
    EXPECT_EQ(m->Info.height, 64u);
    ASSERT_EQ(m->PacketCount, 12);
    for (int f = 0; f < 12; ++f) EXPECT_EQ(m->FrameTable[f], f);
    for (int p = 0; p < 12; ++p) EXPECT_EQ(m->KeyframeFlags[p], p % 4 == 0 ? 1 : 0) << p;
    ASSERT_GT(m->PageCount, 3);
    EXPECT_EQ(m->Pages[0].Offset, 0);
    int32_t packets = 0;
    for (int i = 0; i < m->PageCount; ++i) {
        EXPECT_EQ(m->Pages[i].FirstPacket, packets);
        EXPECT_EQ(std::string(bytes_.begin() + m->Pages[i].Offset, bytes_.begin() + m->Pages[i].Offset + 4), "OggS");
        if (i > 0) {
            EXPECT_GT(m->Pages[i].Offset, m->Pages[i - 1].Offset);
        }
        packets += m->Pages[i].PacketCount;
    }
    EXPECT_EQ(packets, 12);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m), 0);
}

// Pictures of the 4:2:0 clip (table path, picture at an odd offset of the
// coded frame) and the 4:4:4 clip (float path) against the float BT.601 of
// the source, visiting frames forwards, backwards (reading restarts at a
// keyframe page) and across keyframes. The margin around the picture in the
// coded frame is far from every ramp colour, so a wrong offset or an
// upside-down plane shows as a large error (40 and more). Measured worst
// error: 4:2:0 clip 6, 4:4:4 clip 7 (the codec's loss at quality 63).
TEST_F(MovieTheoraTest, DecodedPicturesMatchTheSourceInFloatBt601) {
    SKIP_WITHOUT_CLIPS();
    constexpr int Tolerance = 8;
    for (const TheoraClipShape& clip : {OddClip, FullClip}) {
        SCOPED_TRACE(clip.name);
        ASSERT_NE(OpenClip(clip.name), nullptr);
        EXPECT_LE(PictureError(clip, 0), Tolerance);
        for (int frame : {clip.frames - 1, 2, 1, clip.frames / 2 + 1, 0}) {
            TheoraMovie_SeekFrame(movie_, frame);
            EXPECT_EQ(TheoraMovie_GetCurrentFrame(movie_), frame);
            EXPECT_LE(PictureError(clip, frame), Tolerance) << "frame " << frame;
        }
    }
}

namespace {
// Where the movie last moved its reading (written by its decode thread).
int64_t TheoraLastSeek = -1;
int TheoraRecordSeek(void* data, int64_t offset, int origin) {
    TheoraLastSeek = offset;
    return File_GetMemStreamOps()->Seek(data, offset, origin);
}
}  // namespace

// A frame behind the decoded one restarts reading at the page that holds
// the keyframe before it whole, not at the file start: odd.ogv has a keyframe
// every 4 frames and two frames a page.
TEST_F(MovieTheoraTest, SeeksBackRestartAtTheKeyframePageBefore) {
    SKIP_WITHOUT_CLIPS();
    bytes_ = TheoraClipBytes(OddClip.name);
    stream_ = MemStream_Open(bytes_.data(), uint32_t(bytes_.size()));
    STREAM_FUNCTIONS ops = *File_GetMemStreamOps();
    ops.Seek = TheoraRecordSeek;
    movie_ = TheoraMovie_Open(&ops, stream_, 1);
    ASSERT_NE(movie_, nullptr);
    int32_t keyframePage = -1;
    for (int i = 0; i < movie_->PageCount; ++i)
        if (movie_->Pages[i].FirstPacket + movie_->Pages[i].Continued == 8) keyframePage = i;
    ASSERT_GE(keyframePage, 0);
    TheoraMovie_SeekFrame(movie_, 11);
    EXPECT_LE(PictureError(OddClip, 11), 8);
    TheoraMovie_SeekFrame(movie_, 9);
    EXPECT_LE(PictureError(OddClip, 9), 8);
    EXPECT_EQ(TheoraLastSeek, movie_->Pages[keyframePage].Offset);
    TheoraMovie_SeekFrame(movie_, 2);
    EXPECT_LE(PictureError(OddClip, 2), 8);
    EXPECT_EQ(TheoraLastSeek, 0);
}

// Advancing wraps at the end once; a seek to the frame already wanted is no
// change at all; seeks outside the movie are held to its first and last frame.
TEST_F(MovieTheoraTest, AdvanceWrapsAndSeeksClamp) {
    SKIP_WITHOUT_CLIPS();
    THEORA_MOVIE* m = OpenClip(OddClip.name);
    ASSERT_NE(m, nullptr);
    TheoraMovie_SeekFrame(m, 10);
    TheoraMovie_AdvanceFrames(m, 3);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m), 1);
    EXPECT_EQ(m->WantedPacket, 1);
    EXPECT_LE(PictureError(OddClip, 1), 8);
    TheoraMovie_AdvanceFrames(m, 0);
    TheoraMovie_AdvanceFrames(m, 12);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m), 1);
    EXPECT_EQ(TheoraMovie_FetchFrame(m), 1);  // the flags were cleared, the picture comes again
    EXPECT_EQ(TheoraMovie_FetchFrame(m), 0);  // and then is current
    TheoraMovie_SeekFrame(m, 1);
    EXPECT_EQ(TheoraMovie_FetchFrame(m), 0);
    TheoraMovie_SeekFrame(m, 99);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m), 11);
    TheoraMovie_SeekFrame(m, -5);
    EXPECT_EQ(TheoraMovie_GetCurrentFrame(m), 0);
}

// A file cut inside its video keeps the frames it still holds whole; one cut
// inside the headers, a file that is not Ogg, frame rates with a zero
// numerator or denominator and a coded frame too large to play are refused.
TEST_F(MovieTheoraTest, RefusesBrokenFilesAndKeepsWhatACutFileHolds) {
    SKIP_WITHOUT_CLIPS();
    const std::vector<uint8_t> clip = TheoraClipBytes(OddClip.name);
    ASSERT_NE(Open(clip), nullptr);
    // Cut inside a page in the middle: the packets of the pages before it stay.
    const THEORA_PAGE_ENTRY middle = movie_->Pages[movie_->PageCount / 2];
    ASSERT_GT(middle.FirstPacket, 1);
    THEORA_MOVIE* cut = Open(std::vector<uint8_t>(clip.begin(), clip.begin() + middle.Offset + 30));
    ASSERT_NE(cut, nullptr);
    THEORA_MOVIE_INFO info{};
    TheoraMovie_QueryInfo(cut, &info);
    EXPECT_EQ(info.FrameCount, middle.FirstPacket);
    TheoraMovie_SeekFrame(cut, info.FrameCount - 1);
    EXPECT_LE(PictureError(OddClip, info.FrameCount - 1), 8);

    std::vector<uint8_t> zeroNumerator = clip, zeroDenominator = clip;
    PatchIdentification(&zeroNumerator, 22, 0);
    PatchIdentification(&zeroDenominator, 26, 0);
    std::vector<uint8_t> hugeFrame = clip;
    PatchIdentification(&hugeFrame, 10, 300u << 16 | 300u);  // 4800 x 4800 coded pixels
    std::vector<uint8_t> slowRate = clip;
    PatchIdentification(&slowRate, 22, 5);  // the mended checksum is accepted
    ASSERT_NE(Open(slowRate), nullptr);
    TheoraMovie_QueryInfo(movie_, &info);
    EXPECT_EQ(info.FrameRate, 5.0);

    const std::vector<uint8_t> refused[] = {
        {}, {'R', 'I', 'F', 'F', 0, 0, 0, 0}, {'O', 'g', 'g', 'S'},
        std::vector<uint8_t>(clip.begin(), clip.begin() + 200), zeroNumerator, zeroDenominator, hugeFrame,
    };
    for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(Open(refused[i]), nullptr) << "case " << i;
}

// The table path (chroma half both ways) and the float path (any other
// chroma size) on every luma value and a spread of chroma pairs, against the
// float reference: within 2 of it, and never differing from each other by more.
TEST_F(MovieTheoraTest, TableAndFloatConversionsAgreeWithBt601) {
    std::vector<uint8_t> luma(256 * 2), half(128 * 2), full(256 * 2 * 2);
    for (int i = 0; i < 512; ++i) luma[size_t(i)] = uint8_t(i % 256);
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(256, 2, &image), 0);
    int worst = 0;
    for (int u = 0; u < 256; u += 17)
        for (int v = 0; v < 256; v += 15) {
            for (size_t i = 0; i < half.size(); i += 2) half[i] = uint8_t(u), half[i + 1] = uint8_t(v);
            for (size_t i = 0; i < full.size(); i += 2) full[i] = uint8_t(u), full[i + 1] = uint8_t(v);
            const THEORA_FRAME_STOCK tables{1, 0, luma.data(), half.data(), 256, 2, 256, 128, 1, 256, 0};
            const THEORA_FRAME_STOCK floats{1, 0, luma.data(), full.data(), 256, 2, 256, 256, 2, 512, 0};
            for (const THEORA_FRAME_STOCK* frame : {&tables, &floats}) {
                ASSERT_EQ(TheoraMovie_ConvertToXrgb(frame, 0, 0, &image), 0);
                for (int y = 0; y < 256; ++y) {
                    uint8_t want[3];
                    Bt601Reference(y, u, v, want);
                    const uint8_t* got = static_cast<const uint8_t*>(image.Pixels) + 4 * y;
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[c]));
                    EXPECT_EQ(got[3], 255);
                }
            }
        }
    EXPECT_LE(worst, 2);
    // The table path converts runs of pixels together and the rest one by one:
    // a pixel's colour must not depend on where its picture starts.
    for (int p = 0; p < 128; ++p) half[size_t(2 * p)] = uint8_t(2 * p), half[size_t(2 * p + 1)] = uint8_t(255 - p);
    const THEORA_FRAME_STOCK varied{1, 0, luma.data(), half.data(), 256, 2, 256, 128, 1, 256, 0};
    ASSERT_EQ(TheoraMovie_ConvertToXrgb(&varied, 0, 0, &image), 0);
    const std::vector<uint8_t> whole(static_cast<uint8_t*>(image.Pixels), static_cast<uint8_t*>(image.Pixels) + 4 * 256);
    for (const int start : {1, 3, 8, 243}) {
        BASEIMAGE part{};
        ASSERT_EQ(BaseImage_CreateXrgb8(256 - start, 1, &part), 0);
        ASSERT_EQ(TheoraMovie_ConvertToXrgb(&varied, start, 0, &part), 0);
        EXPECT_EQ(std::memcmp(part.Pixels, whole.data() + 4 * start, size_t(4 * (256 - start))), 0) << start;
        BaseImage_Release(&part);
    }
    // A picture that does not fit the planes is refused.
    const THEORA_FRAME_STOCK small{1, 0, luma.data(), half.data(), 256, 2, 256, 128, 1, 256, 0};
    EXPECT_EQ(TheoraMovie_ConvertToXrgb(&small, 1, 0, &image), -1);
    BaseImage_Release(&image);
}

// The 32 x 2 (AVX2) and 16 x 2 (SSE2) steps against the pixel-pair steps
// on random planes, from every kind of starting column, from even and odd
// rows, with row ends of every length and a lone last row: the same bytes at
// every level the machine has.
TEST_F(MovieTheoraTest, EveryConversionStepLevelGivesTheSamePixels) {
    constexpr int width = 254, height = 8;
    std::mt19937 rng(4201);
    std::vector<uint8_t> luma(size_t(width * height)), chroma(size_t(width * (height / 2)));
    for (uint8_t& b : luma) b = uint8_t(rng());
    for (uint8_t& b : chroma) b = uint8_t(rng());
    const THEORA_FRAME_STOCK planes{1, 0, luma.data(), chroma.data(), width, height, width, width / 2, height / 2, width, 0};
    struct {
        int x, y, rows;
    } const cases[] = {{0, 0, 6}, {1, 0, 5}, {2, 1, 6}, {7, 1, 7}, {16, 0, 8}, {33, 3, 4}, {62, 0, 1}, {3, 5, 1}};
    for (const auto& c : cases) {
        BASEIMAGE image{};
        ASSERT_EQ(BaseImage_CreateXrgb8(width - c.x - 3, c.rows, &image), 0);
        std::vector<uint8_t> plain;
        for (int level = MovieYuv::YUV_STEPS_PLAIN; level <= MovieYuv::StepLevelBest(); ++level) {
            MovieYuv::SetStepLevel(level);
            ASSERT_EQ(TheoraMovie_ConvertToXrgb(&planes, c.x, c.y, &image), 0);
            const auto* pixels = static_cast<const uint8_t*>(image.Pixels);
            const std::vector<uint8_t> got(pixels, pixels + size_t(image.Pitch) * c.rows);
            if (level == MovieYuv::YUV_STEPS_PLAIN) plain = got;
            EXPECT_EQ(got, plain) << "start " << c.x << "," << c.y << ", level " << level;
        }
        // The pixel-pair level itself against the chain of single steps.
        int wrong = 0;
        for (int row = 0; row < c.rows; ++row)
            for (int x = 0; x < image.Width; ++x) {
                const int fx = c.x + x, fy = c.y + row;
                const uint8_t* pair = &chroma[size_t((fy / 2) * width + 2 * (fx / 2))];
                uint8_t want[3];
                YuvChainReference(luma[size_t(fy * width + fx)], pair[0], pair[1], want);
                wrong += std::memcmp(&plain[size_t(row * image.Pitch + 4 * x)], want, 3) != 0;
            }
        EXPECT_EQ(wrong, 0) << "start " << c.x << "," << c.y;
        BaseImage_Release(&image);
    }
    MovieYuv::SetStepLevel(MovieYuv::StepLevelBest());
}

// Every luma value under every U and a spread of V (both ends included),
// at every step level, against the chain of single steps: grouping the
// colour terms per block changes no byte, including where sums saturate.
TEST_F(MovieTheoraTest, BlockStepsGiveTheSingleStepChainOnEveryLuma) {
    constexpr int width = 256;
    std::vector<uint8_t> luma(2 * width), chroma(width);
    for (int x = 0; x < width; ++x) luma[size_t(x)] = uint8_t(x), luma[size_t(width + x)] = uint8_t(255 - x);
    const THEORA_FRAME_STOCK planes{1, 0, luma.data(), chroma.data(), width, 2, width, width / 2, 1, width, 0};
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXrgb8(width, 2, &image), 0);
    int wrong = 0;
    for (int level = MovieYuv::YUV_STEPS_PLAIN; level <= MovieYuv::StepLevelBest(); ++level) {
        MovieYuv::SetStepLevel(level);
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; v += 17) {
                for (int i = 0; i < width; i += 2) chroma[size_t(i)] = uint8_t(u), chroma[size_t(i + 1)] = uint8_t(v);
                ASSERT_EQ(TheoraMovie_ConvertToXrgb(&planes, 0, 0, &image), 0);
                for (int p = 0; p < 2 * width; ++p) {
                    uint8_t expect[3];
                    YuvChainReference(luma[size_t(p)], u, v, expect);
                    const uint8_t* got = static_cast<const uint8_t*>(image.Pixels) + (p / width) * image.Pitch + 4 * (p % width);
                    wrong += std::memcmp(got, expect, 3) != 0 || got[3] != 255;
                }
            }
    }
    MovieYuv::SetStepLevel(MovieYuv::StepLevelBest());
    EXPECT_EQ(wrong, 0);
    BaseImage_Release(&image);
}
