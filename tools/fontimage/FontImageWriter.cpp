// Font data image writer and its text form.
//
// Text form, one item a line ('#' starts a comment):
//   version 0|1      format 0|1|2      compress 0|1     name <UTF-8 text>
//   size N  height N  topadjust N  cell N  ascent N  thickness N  italic 0|1
//   charset N  codepage N
//   kern <first> <second> <amount>          (codes as U+XXXX or decimal)
//   glyph <code> <offset x> <offset y> <advance> <width> <height>
//   followed by <height> rows of <width> pixels: format 0 '.' or '#',
//   format 1 one hex digit ('.' = 0), format 2 two hex digits a pixel.
#include "FontImageWriter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "ArchiveWriter.h"
#include "TvChar.h"

namespace TovixTools {

namespace {

constexpr size_t FNTF_HEADER_BLOCK_V1 = 388;  // name 256, metrics 64, format 1, reserved 67
// The version 0 metrics: the fields from thickness to the two zero bytes after the ascent. Version
// 1 adds a 4-byte kerning count and 40 zero bytes, which makes 64.
constexpr size_t FNTF_METRICS_V0_BYTES = 20;

// Appends the value's low bytes, lowest first: 0x184 in two bytes gives 84 01. Bytes from the
// ninth on are zero, because shifting a 64-bit value by 64 or more is undefined; this lets a call
// such as Put(block, 0, 40) write padding.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(i < 8 ? value >> (8 * i) & 0xFF : 0));
}

// Packs one byte a pixel into rows that each start on a byte boundary, and returns the bytes per
// row through pitch. A glyph 10 pixels wide takes (10 + 7) / 8 = 2 bytes a row in format 0, (40 +
// 7) / 8 = 5 in format 1 and 10 in format 2.
std::string PackPixels(const FontImageGlyph& glyph, uint8_t format, uint32_t* pitch) {
    const int bits = format == 0 ? 1 : format == 1 ? 4 : 8;
    *pitch = (uint32_t(glyph.Width) * bits + 7) / 8;
    std::string rows(size_t(*pitch) * glyph.Height, '\0');
    for (int y = 0; y < glyph.Height; ++y) {
        for (int x = 0; x < glyph.Width; ++x) {
            const size_t index = size_t(y) * glyph.Width + size_t(x);
            // Pixels missing at the end of the vector count as 0, so a short one still gives full
            // rows.
            const uint8_t v = index < glyph.Pixels.size() ? glyph.Pixels[index] : 0;
            char* row = &rows[size_t(y) * *pitch];
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
                // Any value but 0 sets the bit.
                if (v) row[x >> 3] = char(row[x >> 3] | (0x80 >> (x & 7)));
            } else if (bits == 4) {
                // An even x goes to the high half of the byte and an odd x to the low half; only
                // the value's low four bits are kept.
                row[x >> 1] = char(row[x >> 1] | ((v & 15) << ((x & 1) ? 0 : 4)));
            } else {
                row[x] = char(v);
            }
        }
    }
    return rows;
}

// Reads "U+0041" as hexadecimal, giving 65. Other words use base 0, so "65" and "0x41" give the
// same, and a leading 0 means octal. An empty word or one without a number throws, which
// FontImage_ParseText turns into an error.
uint32_t ParseCode(const std::string& word) {
    if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+')
        return uint32_t(std::stoul(word.substr(2), nullptr, 16));
    return uint32_t(std::stoul(word, nullptr, 0));
}

// At least four digits, more if needed: 0x41 becomes "U+0041" and 0x1F600 "U+1F600", forms that
// ParseCode reads back. The longest result, with eight digits, fits the buffer.
std::string CodeText(uint32_t code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(code));
    return buffer;
}

// Callers must test for -1, which marks a character that is no hex digit, before combining or
// storing the result.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-8 never needs more UTF-16 units than it has bytes, so the size plus a terminator is enough.
// The buffer's size is passed in bytes, hence the factor 2, and the string is then cut at the
// terminator.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    Tovix::String_Convert(text.c_str(), -1, Tovix::CHAR_CODE_UTF8, out.data(), out.size() * 2,
                          Tovix::CHAR_CODE_UTF16LE);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

// Four bytes a unit is ample: a single unit needs at most three in UTF-8, and a surrogate pair
// four for its two units.
std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out(text.size() * 4 + 1, '\0');
    Tovix::String_Convert(text.c_str(), -1, Tovix::CHAR_CODE_UTF16LE, out.data(), out.size(), Tovix::CHAR_CODE_UTF8);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

// Produces a 24-byte plain header, then one compressed block (name, metrics, format, glyph
// entries, kerning), then the pixel data. Glyphs keep the order they have in the image, and each
// is compressed on its own, so its entry alone is enough to find its rows.
std::string FontImage_Build(const FontImage& image) {
    std::string pixels;
    std::string entries;
    uint32_t largest = 0, high = 0;
    for (const FontImageGlyph& glyph : image.Glyphs) {
        uint32_t pitch = 0;
        std::string rows = PackPixels(glyph, image.Format, &pitch);
        // Measured before compression, so it is the size of the largest glyph once unpacked.
        largest = std::max<uint32_t>(largest, uint32_t(rows.size()));
        if (image.Compress) rows = ArchiveWriter_LZEncode(rows);
        // An entry takes 32 bytes, counting the zero byte after the compression flag and the eight
        // zeros at its end.
        Put(entries, glyph.Code, 4);
        Put(entries, image.Compress ? 1 : 0, 1);
        Put(entries, 0, 1);
        Put(entries, uint16_t(glyph.OffsetX), 2);
        Put(entries, uint16_t(glyph.OffsetY), 2);
        Put(entries, uint16_t(glyph.Advance), 2);
        Put(entries, glyph.Width, 2);
        Put(entries, glyph.Height, 2);
        // The offset counts from the start of the pixel data, not of the file, and must be taken
        // before this glyph's rows are appended.
        Put(entries, pixels.size(), 4);
        Put(entries, pitch, 4);
        Put(entries, 0, 8);
        pixels += rows;
        // Counts the codes that do not fit in 16 bits.
        if (glyph.Code >= 0x10000) ++high;
    }
    // Sorted in a copy, since the image is const: by first code, then by second, so (65, 90) comes
    // before (66, 65).
    std::vector<FontImageKerning> kerning = image.Kerning;
    std::sort(kerning.begin(), kerning.end(), [](const FontImageKerning& a, const FontImageKerning& b) {
        return a.First != b.First ? a.First < b.First : a.Second < b.Second;
    });
    std::string block;
    // The name always fills 128 units, 256 bytes: a shorter one is padded with zeros and a longer
    // one is cut.
    for (size_t i = 0; i < 128; ++i) Put(block, i < image.Name.size() ? image.Name[i] : 0, 2);
    Put(block, image.Thickness, 2);
    Put(block, image.Size, 2);
    Put(block, image.Height, 2);
    Put(block, image.TopAdjust, 2);
    Put(block, image.Italic, 1);
    Put(block, 0, 1);
    Put(block, image.CellSize, 2);
    Put(block, image.CharSet, 2);
    Put(block, image.CodePage, 2);
    Put(block, uint16_t(image.Ascent), 2);
    Put(block, 0, 2);
    // The kerning count and the pairs after the glyph entries belong to version 1 only; a version
    // 0 image is written without its kerning.
    if (image.Version >= 1) {
        Put(block, kerning.size(), 4);
        Put(block, 0, 40);
    }
    block.push_back(char(image.Format));
    block.append(67, '\0');
    block += entries;
    if (image.Version >= 1) {
        for (const FontImageKerning& pair : kerning) {
            Put(block, pair.First, 4);
            Put(block, pair.Second, 4);
            Put(block, uint32_t(pair.Amount), 4);
            Put(block, 0, 4);
        }
    }
    const std::string packed = ArchiveWriter_LZEncode(block);
    std::string out = "FNTF";
    Put(out, image.Version, 2);
    Put(out, 0, 2);
    // Where the pixel data begins: the header's 24 bytes (4 + 2 + 2 + 4 * 4) plus the compressed
    // block. A block of 1000 bytes gives 1024.
    Put(out, 24 + packed.size(), 4);
    Put(out, largest, 4);
    Put(out, image.Glyphs.size(), 4);
    Put(out, high, 4);
    out += packed;
    out += pixels;
    static_assert(FNTF_HEADER_BLOCK_V1 == 256 + 64 + 1 + 67, "the header block's fixed part");
    (void)FNTF_METRICS_V0_BYTES;
    return out;
}

// Reads the text line by line into a fresh image. On failure it returns false, with the reason in
// error unless that is null, and the image holds what was read up to there.
bool FontImage_ParseText(const std::string& text, FontImage* image, std::string* error) {
    *image = FontImage{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures the line counter by reference, so the message names the line being read at the
    // moment of failure.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    try {
        while (std::getline(lines, line)) {
            ++number;
            // Text with CR LF line ends leaves the CR on the line, where it would end up in the
            // name or spoil a row's width.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream words(line);
            std::string key;
            if (!(words >> key) || key[0] == '#') continue;
            // Takes the next number from the current line, in decimal, hexadecimal with 0x or
            // octal with a leading 0. A missing or unreadable one throws, and both are reported as
            // "bad number".
            auto number16 = [&]() {
                std::string w;
                if (!(words >> w)) throw std::invalid_argument("value missing");
                return std::stol(w, nullptr, 0);
            };
            if (key == "version") image->Version = uint16_t(number16());
            else if (key == "format") image->Format = uint8_t(number16());
            else if (key == "compress") image->Compress = number16() != 0;
            else if (key == "size") image->Size = uint16_t(number16());
            else if (key == "height") image->Height = uint16_t(number16());
            else if (key == "topadjust") image->TopAdjust = uint16_t(number16());
            else if (key == "cell") image->CellSize = uint16_t(number16());
            else if (key == "ascent") image->Ascent = int16_t(number16());
            else if (key == "thickness") image->Thickness = uint16_t(number16());
            else if (key == "italic") image->Italic = uint8_t(number16());
            else if (key == "charset") image->CharSet = uint16_t(number16());
            else if (key == "codepage") image->CodePage = uint16_t(number16());
            else if (key == "name") {
                std::string rest;
                // Takes the rest of the line, so a name may contain spaces; only those before it
                // are skipped.
                std::getline(words >> std::ws, rest);
                image->Name = Utf8ToUtf16(rest);
            } else if (key == "kern") {
                std::string a, b;
                // If a word is missing its string stays empty, and ParseCode then throws.
                words >> a >> b;
                FontImageKerning pair;
                pair.First = ParseCode(a);
                pair.Second = ParseCode(b);
                pair.Amount = int32_t(number16());
                image->Kerning.push_back(pair);
            } else if (key == "glyph") {
                std::string code;
                words >> code;
                FontImageGlyph glyph;
                glyph.Code = ParseCode(code);
                glyph.OffsetX = int16_t(number16());
                glyph.OffsetY = int16_t(number16());
                glyph.Advance = int16_t(number16());
                glyph.Width = uint16_t(number16());
                glyph.Height = uint16_t(number16());
                // Depends on the format read so far, so the format line has to come before the
                // first glyph.
                const int per = image->Format == 2 ? 2 : 1;
                for (int y = 0; y < glyph.Height; ++y) {
                    if (!std::getline(lines, line)) return fail("glyph rows missing");
                    // Rows are taken from the same stream as the other lines and must be counted
                    // here to keep later messages right. They are read raw: a row starting with
                    // '#' is pixels, not a comment, and no blank or comment line may stand between
                    // rows.
                    ++number;
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (line.size() != size_t(glyph.Width) * per) return fail("row of the wrong width");
                    for (int x = 0; x < glyph.Width; ++x) {
                        int v = 0;
                        if (image->Format == 0) {
                            if (line[x] != '.' && line[x] != '#') return fail("pixel not '.' or '#'");
                            v = line[x] == '#';
                        } else if (image->Format == 1) {
                            v = line[x] == '.' ? 0 : HexValue(line[x]);
                        } else {
                            // The high digit comes first: "a3" is 10 * 16 + 3 = 163. If either
                            // character is no digit, v becomes -1 and is refused below.
                            const int hi = HexValue(line[2 * x]), lo = HexValue(line[2 * x + 1]);
                            v = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
                        }
                        if (v < 0) return fail("pixel not a hex digit");
                        glyph.Pixels.push_back(uint8_t(v));
                    }
                }
                image->Glyphs.push_back(std::move(glyph));
            } else {
                return fail("unknown key " + key);
            }
        }
    } catch (const std::exception&) {
        return fail("bad number");
    }
    // Checked once all lines are read, so these two messages carry the number of the last line.
    if (image->Version > 1) return fail("version above 1");
    if (image->Format > 2) return fail("format above 2");
    return true;
}

// Writes the form that FontImage_ParseText reads, with the format ahead of the glyphs because the
// parser needs it for their rows. Each glyph's Pixels must hold Width * Height values, as they are
// indexed directly.
std::string FontImage_WriteText(const FontImage& image) {
    std::ostringstream out;
    // The one-byte fields are cast to int, since a stream would print them as characters.
    out << "version " << image.Version << "\nformat " << int(image.Format) << "\ncompress " << (image.Compress ? 1 : 0)
        << "\nname " << Utf16ToUtf8(image.Name) << "\nsize " << image.Size << "\nheight " << image.Height
        << "\ntopadjust " << image.TopAdjust << "\ncell " << image.CellSize << "\nascent " << image.Ascent
        << "\nthickness " << image.Thickness << "\nitalic " << int(image.Italic) << "\ncharset " << image.CharSet
        << "\ncodepage " << image.CodePage << "\n";
    for (const FontImageKerning& pair : image.Kerning)
        out << "kern " << CodeText(pair.First) << " " << CodeText(pair.Second) << " " << pair.Amount << "\n";
    static const char Hex[] = "0123456789abcdef";
    for (const FontImageGlyph& glyph : image.Glyphs) {
        out << "glyph " << CodeText(glyph.Code) << " " << glyph.OffsetX << " " << glyph.OffsetY << " " << glyph.Advance
            << " " << glyph.Width << " " << glyph.Height << "\n";
        for (int y = 0; y < glyph.Height; ++y) {
            for (int x = 0; x < glyph.Width; ++x) {
                // Format 0 keeps only whether a pixel is set, so a 5 is written as '#' and read
                // back as 1. In format 1 a 10 is written as 'a' and 0 as '.', and in format 2 a 10
                // becomes "0a".
                const uint8_t v = glyph.Pixels[size_t(y) * glyph.Width + size_t(x)];
                if (image.Format == 0) out << (v ? '#' : '.');
                else if (image.Format == 1) out << (v ? Hex[v & 15] : '.');
                else out << Hex[v >> 4] << Hex[v & 15];
            }
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace TovixTools
