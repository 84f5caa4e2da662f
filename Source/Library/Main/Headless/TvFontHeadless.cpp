// The headless glyph source: the font platform contract over FreeType, with
// faces found through fontconfig (or a fixed list set by tests). Metrics
// follow the system back end's formulas at the supersampled pixel size, and
// glyphs arrive in the kinds the system back end gives for each font type.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TvChar.h"
#include "TvFont.h"
#include "TvLog.h"
#include "TvPlatform.h"
#include "TvHeadless.h"

namespace Tovix {

namespace {

// NO_BITMAP refuses bitmaps embedded in the font, so each shape comes from the outline. RenderOne
// must pair these flags with the mono render mode and GREY_LOAD_FLAGS with the normal one, as the
// target chooses the hinting.
constexpr FT_Int32 MONO_LOAD_FLAGS = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO;
constexpr FT_Int32 GREY_LOAD_FLAGS = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;
// The face that stands for the system's Japanese default.
const char16_t DefaultJapaneseFace[] = u"ＭＳ ゴシック";
// FontPlatform_Create looks this family up when no name is given or the named one is not found.
// With a fixed face list, the list needs an entry of this name for that to work.
const char DefaultFamilyUtf8[] = "IPAGothic";

// Started by the first OpenFace that has a file name, then shared by the faces opened after it.
FT_Library Library = nullptr;
// While true, FixedFaces alone answers face lookups and name listings, and fontconfig is not
// asked.
bool FixedFacesSet = false;
std::vector<HEADLESS_FONT_FACE> FixedFaces;

// Measures first, then converts. The measured size counts the terminator, so 1 or less means there
// is no text: "ab" measures 3, is converted into 3 bytes and cut to 2.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    const int bytes = String_Convert(text, -1, CHAR_CODE_UTF16LE, nullptr, 0, CHAR_CODE_UTF8);
    if (bytes <= 1) return out;
    out.resize(size_t(bytes));
    String_Convert(text, -1, CHAR_CODE_UTF16LE, out.data(), out.size(), CHAR_CODE_UTF8);
    out.resize(size_t(bytes - 1));
    return out;
}

// The same two steps as ToUtf8, but sizes are in bytes and the string counts units: "ab" measures
// 6 bytes, gets 3 units and is cut to 2.
std::u16string ToUtf16(const char* text) {
    std::u16string out;
    const int bytes = String_Convert(text, -1, CHAR_CODE_UTF8, nullptr, 0, CHAR_CODE_UTF16LE);
    if (bytes <= 2) return out;
    out.resize(size_t(bytes / 2));
    String_Convert(text, -1, CHAR_CODE_UTF8, out.data(), out.size() * 2, CHAR_CODE_UTF16LE);
    out.resize(size_t(bytes / 2 - 1));
    return out;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // skip
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// fontconfig keeps its configuration until the process ends; it is given
// back then, so that leak checks see only the library's own memory.
void UseFontconfig() {
    // Keeps FcFini from being registered for the process end more than once.
    static bool started = false;
    if (started) return;
    started = true;
    FcInit();
    std::atexit(FcFini);
}

// The file of a family, or empty when the system has no such family.
std::string FindFaceFile(const std::string& family) {
    // A family missing from the fixed list gives an empty result even when the system has it, so
    // results do not depend on the installed fonts.
    if (FixedFacesSet) {
        for (const HEADLESS_FONT_FACE& face : FixedFaces)
            if (SameName(ToUtf8(face.Family.c_str()), family)) return face.File;
        return {};
    }
    std::string file;
    UseFontconfig();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    // Added as a plain value, because in a parsed pattern name a "-" or ":" within the family
    // would end it.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // FcFontMatch expects both substitutions to have been made on the pattern: the configured
    // rules first, then defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        // fontconfig always offers something: only a face of that family counts.
        bool same = false;
        FcChar8* name = nullptr;
        // A font can carry its family name in several languages, so each is compared and any one
        // of them is enough.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (SameName(reinterpret_cast<const char*>(name), family)) same = true;
        FcChar8* path = nullptr;
        if (same && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        // The name and path strings belong to the match; the path has been copied into `file`
        // before this frees it.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Returns null for an empty file name or any FreeType failure. The caller owns the face and ends
// it with FT_Done_Face.
FT_Face OpenFace(const std::string& file) {
    if (file.empty()) return nullptr;
    if (Library == nullptr && FT_Init_FreeType(&Library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(Library, file.c_str(), 0, &face) != 0) return nullptr;
    return face;
}

// How many times larger than the final size glyphs are rendered, in each direction. The table
// shares its index with KindOf, so the two must change together: quality 2 gives factor 8 here and
// the X8 kind there.
int SupersamplingOf(int type) {
    if (!(type & FONT_TYPE_ANTIALIAS_BIT)) return 1;
    static const int Factor[4] = {1, 4, 8, 16};
    return Factor[(type & FONT_TYPE_QUALITY_MASK) >> FONT_TYPE_QUALITY_SHIFT];
}

// Among antialiased types only quality 0 gives grey levels; the others give one-bit pictures at
// the larger size.
int KindOf(int type) {
    if (!(type & FONT_TYPE_ANTIALIAS_BIT)) return FONT_GLYPH_KIND_BIT1;
    static const int Kind[4] = {FONT_GLYPH_KIND_LEVEL16, FONT_GLYPH_KIND_BIT1_X4, FONT_GLYPH_KIND_BIT1_X8,
                                FONT_GLYPH_KIND_BIT1_X16};
    return Kind[(type & FONT_TYPE_QUALITY_MASK) >> FONT_TYPE_QUALITY_SHIFT];
}

FT_Face FaceOf(FONT_HANDLE* font) { return static_cast<FT_Face>(font->Platform->SystemFont); }

// Turns FreeType's 26.6 fixed-point value (64 units to a pixel) into whole pixels, rounded up: 640
// gives 10 and 641 gives 11.
int64_t Ceil26(FT_Pos value) { return (int64_t(value) + 63) >> 6; }

// The system back end's metrics at pixel size size x s.
void FillMetrics(FONT_HANDLE* font, FT_Face face, int s) {
    // The face must already be set to this pixel size, as FontPlatform_Create does; the values
    // read below are at that scale and are divided by s.
    const int base = font->Metrics.Size * s;
    const int64_t ascent = Ceil26(face->size->metrics.ascender);
    // FreeType's descender is negative below the baseline, so it is negated before rounding up.
    const int64_t descent = Ceil26(-face->size->metrics.descender);
    const int64_t cellHeight = ascent + descent;
    const int64_t maxWidth = Ceil26(face->size->metrics.max_advance);
    // With size 16 and s 4, base is 64; a cell height of 72 gives a TopAdjust of 2 and a Height of
    // 19.
    font->Metrics.TopAdjust = uint16_t(cellHeight > base ? (cellHeight - base) / s : 0);
    // Italic cells are 1.35 times as wide, margin of 4 included: a maxWidth of 64 at s 4 gives 20
    // upright, and (2160 + 540) / 100 = 27 in italics.
    font->Metrics.CellSize = uint16_t(font->Metrics.Italic ? (maxWidth * 135 / s + 540) / 100 : maxWidth / s + 4);
    font->Metrics.Height = uint16_t(cellHeight / s + 1);
    // Rounded to the nearest pixel: an ascent of 58 at s 4 gives 60 / 4 = 15.
    font->Metrics.Ascent = int16_t((ascent + s / 2) / s);
    font->Metrics.KerningCount = 0;
    font->Kerning = nullptr;
}

// The glyph of `code` in the font's face rendered as the font's kind.
int RenderOne(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int updateFlag) {
    FT_Face face = FaceOf(font);
    const int kind = KindOf(font->Type);
    const bool mono = kind != FONT_GLYPH_KIND_LEVEL16;
    // Index 0 means the face lacks the character. A variation the face does not know also gives 0,
    // and the base character is not tried in its place.
    const FT_UInt index = variation != 0 ? FT_Face_GetCharVariantIndex(face, code, variation)
                                         : FT_Get_Char_Index(face, code);
    // The half-width and full-width spaces succeed even when the face lacks them: glyph 0 is then
    // loaded, and only its advance is used.
    const bool blank = code == 0x20 || code == 0x3000;
    if (index == 0 && !blank) return -1;
    if (FT_Load_Glyph(face, index, mono ? MONO_LOAD_FLAGS : GREY_LOAD_FLAGS) != 0) return -1;
    // Rounded to the nearest pixel and still at the supersampled scale.
    const int advance = int((face->glyph->advance.x + 32) >> 6);
    if (blank) return FontCache_RenderGlyph(font, slot, code, variation, 1, kind, nullptr, 0, 0, 0, 0, 0, advance,
                                            updateFlag);
    if (FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return -1;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // A glyph without ink is still handed to the cache, without pixels, so that its advance
    // counts.
    if (bitmap.rows == 0 || bitmap.width == 0)
        return FontCache_RenderGlyph(font, slot, code, variation, 0, kind, nullptr, 0, 0, 0, 0, 0, advance,
                                     updateFlag);
    const int ascent = int(Ceil26(face->size->metrics.ascender));
    const uint8_t* pixels = bitmap.buffer;
    int pitch = bitmap.pitch;
    // Declared outside the block because `pixels` points into it until the cache call below
    // returns.
    std::vector<uint8_t> levels;
    if (!mono) {
        // Grey outlines come as 0..16 levels, as the system's 4-bit grey.
        levels.resize(size_t(bitmap.width) * bitmap.rows);
        // Level 255 becomes 16 and 128 becomes 2048 / 255 = 8. Rows are packed without padding,
        // hence the new pitch.
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x)
                levels[y * bitmap.width + x] = uint8_t(16 * bitmap.buffer[ptrdiff_t(y) * bitmap.pitch + x] / 255);
        pixels = levels.data();
        pitch = int(bitmap.width);
    }
    // bitmap_top counts up from the baseline, while the cache is given the distance down from the
    // ascent line: ascent 58 and top 50 give 8.
    return FontCache_RenderGlyph(font, slot, code, variation, 0, kind, pixels, int(bitmap.width), int(bitmap.rows),
                                 pitch, face->glyph->bitmap_left, ascent - face->glyph->bitmap_top, advance,
                                 updateFlag);
}

}  // namespace

// fontconfig adds an application font file but removes only all of them at
// once: the files still registered are added again after a removal.
std::vector<std::string> PrivateFiles;

// A path relative to the current folder is kept whole: the faces are opened
// later, from wherever the process then is.
std::string AbsoluteFontPath(const char16_t* path) {
    std::error_code error;
    // The overload with an error code does not throw. A relative path is completed from the
    // current folder at the time of the call, so removal finds the file only if that folder is the
    // same as when it was added.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(ToUtf8(path)), error);
    return error ? ToUtf8(path) : absolute.lexically_normal().string();
}

int FontPlatform_AddPrivateFile(const char16_t* path) {
    UseFontconfig();
    const std::string file = AbsoluteFontPath(path);
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcFalse) return -1;
    // Recorded only once fontconfig has accepted it. A file added twice is listed twice, and each
    // removal takes one entry out.
    PrivateFiles.push_back(file);
    return 0;
}

int FontPlatform_RemovePrivateFile(const char16_t* path) {
    const std::string file = AbsoluteFontPath(path);
    const auto found = std::find(PrivateFiles.begin(), PrivateFiles.end(), file);
    if (found == PrivateFiles.end()) return -1;
    // Must come before the files are added again, or the removed one would return with them.
    PrivateFiles.erase(found);
    FcConfigAppFontClear(nullptr);
    for (const std::string& kept : PrivateFiles) FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(kept.c_str()));
    return 0;
}

// The list is copied. An empty list turns lookups back to fontconfig.
void Headless_SetFontFaces(const std::vector<HEADLESS_FONT_FACE>& faces) {
    FixedFaces = faces;
    FixedFacesSet = !faces.empty();
}

// The font's name, type, size and italic flag must be set beforehand. A font with DataImage set
// succeeds without a face.
int FontPlatform_Create(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, int systemCharSet) {
    if (font->DataImage) return 0;
    const int s = SupersamplingOf(font->Type);
    std::string family = ToUtf8(font->Name);
    // A request for the default skips the lookup of the given name and leaves `file` empty, which
    // leads into the fallback below.
    const bool standIn = family.empty() || std::u16string(font->Name) == DefaultJapaneseFace;
    std::string file = standIn ? std::string() : FindFaceFile(family);
    if (file.empty()) {
        // As the system does for a missing face: the Japanese default face,
        // and the stored name says which face that was.
        file = FindFaceFile(DefaultFamilyUtf8);
        family = DefaultFamilyUtf8;
    }
    FT_Face face = OpenFace(file);
    // Width 0 means the same as the height. On failure the face is closed here, since the font
    // does not hold it yet.
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, FT_UInt(font->Metrics.Size * s)) != 0) {
        if (face != nullptr) FT_Done_Face(face);
        Log_AddTextUTF16(u"フォントの作成に失敗しました\n");
        return -1;
    }
    // From here the font owns the face, and FontPlatform_Terminate gives it back.
    font->Platform->SystemFont = face;
    // A request for the default keeps the name it came with; otherwise the family actually opened
    // is stored.
    if (!standIn || family != DefaultFamilyUtf8) {
        const std::u16string used = ToUtf16(family.c_str());
        std::memset(font->Name, 0, sizeof font->Name);
        // One unit is held back, so a name that is cut still ends in zero.
        std::memcpy(font->Name, used.c_str(), std::min(used.size(), size_t(FONT_NAME_UNITS - 1)) * 2);
    }
    FillMetrics(font, face, s);
    return 0;
}

// May be called again, or for a font that never got a face, as the pointer is cleared after the
// release.
int FontPlatform_Terminate(FONT_HANDLE* font) {
    if (font->Platform != nullptr && font->Platform->SystemFont != nullptr) {
        FT_Done_Face(FaceOf(font));
        font->Platform->SystemFont = nullptr;
    }
    return 0;
}

// Drops the face itself, so FontPlatform_GetGlyph returns -1 until a face is created again.
int FontPlatform_ReleaseCache(FONT_HANDLE* font) { return FontPlatform_Terminate(font); }

int FontPlatform_CreateCacheDIB(const FONT_CREATE_SETTINGS*, FONT_HANDLE*, void*) { return 0; }
int FontPlatform_BeginGlyphDraw(FONT_HANDLE* font) { return FaceOf(font) != nullptr ? 0 : -1; }
int FontPlatform_EndGlyphDraw(FONT_HANDLE*) { return 0; }

int FontPlatform_GetGlyph(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation, int updateFlag) {
    if (FaceOf(font) == nullptr) return -1;
    return RenderOne(font, slot, code, variation, updateFlag);
}

// Works in two steps: families are gathered with a Japanese flag, from the fixed list or
// fontconfig, then one loop filters them into the request.
int FontPlatform_EnumFontNames(FONT_ENUM_REQUEST* request, int perCharSet, int charSet) {
    std::vector<std::pair<std::u16string, bool>> families;
    if (FixedFacesSet) {
        for (const HEADLESS_FONT_FACE& face : FixedFaces) families.emplace_back(face.Family, face.Japanese);
    } else {
        UseFontconfig();
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
            FcLangSet* langs = nullptr;
            // Only an exact "ja" entry in the font's language set counts as Japanese.
            const bool japanese = FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch &&
                                  FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
            families.emplace_back(ToUtf16(reinterpret_cast<const char*>(name)), japanese);
        }
        if (set != nullptr) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    // The filter must equal the family exactly, letter case included, unlike the comparison in
    // FindFaceFile.
    const std::u16string filter = request->Filter != nullptr ? request->Filter : u"";
    for (const auto& [family, japanese] : families) {
        if (family.empty() || family[0] == u'@') continue;
        if (!filter.empty() && family != filter) continue;
        if (request->JapaneseOnly && !japanese) continue;
        request->Found = 1;
        // Without a name buffer this only counts. Repeats are counted too and Max is not applied,
        // so the count can exceed the number of names a second call stores.
        if (request->Names == nullptr) {
            ++request->Count;
            continue;
        }
        bool repeat = false;
        for (int i = 0; i < request->Count && !repeat; ++i)
            repeat = family == std::u16string(request->Names + size_t(i) * FONT_ENUM_NAME_UNITS);
        if (repeat) continue;
        char16_t* slot = request->Names + size_t(request->Count) * FONT_ENUM_NAME_UNITS;
        std::memset(slot, 0, FONT_ENUM_NAME_UNITS * sizeof(char16_t));
        std::memcpy(slot, family.c_str(), std::min(family.size(), size_t(FONT_ENUM_NAME_UNITS - 1)) * 2);
        ++request->Count;
        // A Max of 0 or less sets no limit, so the buffer must then have room for every matching
        // name.
        if (request->Max > 0 && request->Count >= request->Max) break;
    }
    return 0;
}

}  // namespace Tovix
