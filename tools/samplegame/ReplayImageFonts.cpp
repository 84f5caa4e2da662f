// Fonts from data images, kept for the whole run.
#include "ReplayImageFonts.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ImageFont {
    int32_t Size = 0;
    std::string Bytes;  // kept while the font lives: the library reads it
};
std::vector<ImageFont> ImageFonts;

}  // namespace

bool ReplayFonts_Load(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".fntf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ImageFonts.push_back({std::atoi(entry.path().stem().string().c_str()), bytes.str()});
    }
    // A size halfway between two images takes the smaller on every platform.
    std::sort(ImageFonts.begin(), ImageFonts.end(), [](const ImageFont& a, const ImageFont& b) { return a.Size < b.Size; });
    return !ImageFonts.empty();
}

Tovix::HANDLE_ID ReplayFonts_Create(const char*, int32_t size, int32_t, int32_t, int32_t, int32_t edgeSize, int32_t,
                                    Tovix::HANDLE_ID reuse) {
    const ImageFont* best = &ImageFonts.front();
    for (const ImageFont& font : ImageFonts) {
        if (std::abs(font.Size - size) < std::abs(best->Size - size)) best = &font;
    }
    Tovix::FONT_CREATE_SETTINGS settings;
    Tovix::FontCreateParams_InitFromDefaults(&settings);
    return Tovix::Font_CreateFromDataImage(&settings, best->Bytes.data(), best->Bytes.size(), edgeSize, reuse, 0);
}
