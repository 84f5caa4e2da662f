// Writes the starting inputs of the format fuzz targets that the project's
// own writers make: images of every PNG colour type and depth and of the
// other loaders, archives of every coding, font data images, the save parts
// of the map and picture records, whole save files, and scripts of a network
// connection's traffic. One folder per target below <out>:
//   TvFuzzSeeds <out> <fallback font text>
// tools/make-fuzz-seeds.sh adds the game data of the sample game and the
// sounds of the reference encoders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../FuzzNetworkScript.h"
#include "ArchiveWriter.h"
#include "FontImageWriter.h"
#include "ImageWriter.h"
#include "TvChar.h"
#include "data/EventCommand.h"
#include "data/SaveBuffer.h"
#include "data/SaveFile.h"
#include "map/ActiveMap.h"
#include "map/Character.h"
#include "map/Player.h"
#include "picture/PictureList.h"
#include "picture/SystemState.h"

namespace {

using Bytes = ImageWriter::Bytes;
namespace fs = std::filesystem;

fs::path Out;

void Put(const std::string& target, const std::string& name, const Bytes& bytes, const Bytes& prefix = {}) {
    fs::create_directories(Out / target);
    Bytes whole = prefix;
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    std::ofstream(Out / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Rows of a gradient, so that every filter and a key have work to do.
std::vector<Bytes> Rows(uint32_t width, uint32_t height, int depth, int channels) {
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(depth) + 7) / 8;
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(i * 7 + y * 13);
        rows.push_back(row);
    }
    return rows;
}

// Images go to their loader's target, to the whole load chain (its first
// byte picks the post-processing) and to the graph target (four bytes of grid).
void PutImage(const std::string& loaderTarget, const std::string& name, const Bytes& file) {
    if (!loaderTarget.empty()) Put(loaderTarget, name, file);
    Put("FuzzImageChain", name, file, {0});
    Put("FuzzGraphFromMemory", name, file, {1, 1, 8, 8});
}

void PngSeeds() {
    struct Kind {
        int ColorType, Channels;
        std::vector<int> Depths;
    };
    const Kind kinds[] = {{0, 1, {1, 2, 4, 8, 16}}, {2, 3, {8, 16}}, {3, 1, {1, 2, 4, 8}}, {4, 2, {8, 16}}, {6, 4, {8, 16}}};
    for (const Kind& kind : kinds)
        for (int depth : kind.Depths) {
            const std::string name = "type" + std::to_string(kind.ColorType) + "-depth" + std::to_string(depth);
            std::vector<ImageWriter::PngChunk> extra;
            if (kind.ColorType == 3) {
                extra.push_back({"PLTE", Bytes(3 << depth > 768 ? 768 : 3 << depth, 0x40)});
                extra.push_back({"tRNS", {0, 128, 255}});
            }
            const std::vector<Bytes> rows = Rows(5, 4, depth, kind.Channels);
            PutImage("FuzzImagePng", name + ".png", ImageWriter::PngSimple(5, 4, depth, kind.ColorType, rows, {0, 1, 2, 3, 4}, extra, 2));
            if (kind.ColorType == 0 || kind.ColorType == 2) {
                // A transparency key of whole samples.
                extra = {{"tRNS", kind.ColorType == 0 ? Bytes{0, 7} : Bytes{0, 7, 0, 14, 0, 21}}};
                PutImage("FuzzImagePng", name + "-key.png", ImageWriter::PngSimple(5, 4, depth, kind.ColorType, rows, {4}, extra));
            }
        }
}

void OtherImageSeeds() {
    ImageWriter::BmpLayout bmp;
    bmp.width = 3, bmp.height = 2;
    bmp.pixelData = ImageWriter::BmpRows({Bytes(9, 0x20), Bytes(9, 0x80)}, false);
    PutImage("FuzzImageBmp", "rgb24.bmp", ImageWriter::BmpFile(bmp));
    bmp.bitCount = 8;
    bmp.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    bmp.pixelData = ImageWriter::BmpRows({{0, 1, 2}, {3, 2, 1}}, true);
    bmp.height = -2;
    PutImage("FuzzImageBmp", "palette8.bmp", ImageWriter::BmpFile(bmp));
    ImageWriter::BmpLayout masked;
    masked.width = 2, masked.height = 1, masked.bitCount = 32, masked.compression = 3;
    masked.masks[0] = 0xFF0000, masked.masks[1] = 0xFF00, masked.masks[2] = 0xFF;
    masked.pixelData = Bytes(8, 0x55);
    PutImage("FuzzImageBmp", "masks32.bmp", ImageWriter::BmpFile(masked));

    ImageWriter::TgaLayout tga;
    tga.width = 2, tga.height = 2, tga.pixelData = Bytes(12, 0x33);
    PutImage("FuzzImageTga", "true24.tga", ImageWriter::TgaFile(tga));
    tga.type = 10, tga.depth = 32, tga.footer = true;
    tga.pixelData = {0x81, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12};  // a run of two, then two raw pixels
    PutImage("FuzzImageTga", "rle32.tga", ImageWriter::TgaFile(tga));
    ImageWriter::TgaLayout mapped;
    mapped.type = 1, mapped.colorMapType = 1, mapped.depth = 8, mapped.width = 2, mapped.height = 1;
    mapped.mapLength = 2, mapped.mapEntryBits = 24, mapped.colorMap = Bytes(6, 0x66), mapped.pixelData = {0, 1};
    PutImage("FuzzImageTga", "mapped8.tga", ImageWriter::TgaFile(mapped));

    ImageWriter::DdsLayout dds;
    dds.data = Bytes(4 * 4 * 4, 0x77);
    PutImage("FuzzImageDds", "argb32.dds", ImageWriter::DdsFile(dds));
    for (const char* code : {"DXT1", "DXT5"}) {
        ImageWriter::DdsLayout block;
        block.pfFlags = 4, block.fourCC = ImageWriter::FourCC(code), block.bitCount = 0;
        block.data = Bytes(code[3] == '1' ? 8 : 16, 0x5A);
        PutImage("FuzzImageDds", std::string(code) + ".dds", ImageWriter::DdsFile(block));
    }
    Put("FuzzImageRaw", "bgra8.raw", ImageWriter::BgraFile(0x08080808, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    Put("FuzzImageRaw", "bgra16.raw", ImageWriter::BgraFile(0x10101010, 1, 1, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}));
}

// The first byte of an archive input picks the open: bit 2 the key "FuzzKey".
void ArchiveSeeds() {
    const std::vector<TovixTools::ArchiveWriterEntry> tree = {
        {"BasicData/Game.dat", "settings"}, {"Picture/a.png", std::string(600, 'p')}, {"empty.dat", ""}, {"Empty/", ""}};
    struct Coding {
        const char* Name;
        TovixTools::ArchiveWriterOptions Options;
    };
    std::vector<Coding> codings(6);
    codings[0].Name = "scrambled";
    codings[1].Name = "plain", codings[1].Options.Scramble = false, codings[1].Options.InfoPlain = true;
    codings[2].Name = "lz", codings[2].Options.LZ = true;
    codings[3].Name = "huffman-span", codings[3].Options.Huffman = true, codings[3].Options.HuffmanSpan = 0;
    codings[4].Name = "lz-huffman-keyed", codings[4].Options.LZ = codings[4].Options.Huffman = true;
    codings[4].Options.KeyText = "FuzzKey";
    codings[5].Name = "utf16-names", codings[5].Options.CodePage = 1200;
    for (const Coding& coding : codings) {
        const std::string image = TovixTools::ArchiveWriter_Build(tree, coding.Options);
        Put("FuzzArchive", std::string(coding.Name) + ".zelk", AsBytes(image), {uint8_t(coding.Options.KeyText.empty() ? 0 : 4)});
    }
    // The target's own building mode (bit 3): members from the input.
    Put("FuzzArchive", "built.bin", AsBytes("members of the archive the target builds"), {8, 6, 0});
}

// The first byte picks the edge size and cache slots.
void FontSeeds(const fs::path& fallbackText) {
    std::ifstream in(fallbackText);
    std::stringstream text;
    text << in.rdbuf();
    TovixTools::FontImage image;
    std::string error;
    if (!TovixTools::FontImage_ParseText(text.str(), &image, &error)) {
        std::fprintf(stderr, "TvFuzzSeeds: %s: %s\n", fallbackText.string().c_str(), error.c_str());
        return;
    }
    if (image.Glyphs.size() > 24) image.Glyphs.resize(24);  // a small seed covers the same paths
    for (uint8_t format = 0; format <= 2; ++format)
        for (bool compress : {false, true}) {
            TovixTools::FontImage variant = image;
            variant.Format = format;
            variant.Compress = compress;
            const int most = format == 0 ? 1 : format == 1 ? 15 : 255;
            for (auto& glyph : variant.Glyphs)
                for (uint8_t& pixel : glyph.Pixels) pixel = uint8_t(pixel ? most : 0);
            Put("FuzzFontImage", "format" + std::to_string(format) + (compress ? "-lz" : "") + ".fntf",
                AsBytes(TovixTools::FontImage_Build(variant)), {uint8_t(7 * format + 1)});
        }
}

template <typename Writer>
Bytes Saved(Writer write) {
    Game_SaveBuffer save;
    save.StartCounting();
    write(save);
    Bytes bytes(size_t(save.Position));
    save.StartWriting(bytes.data(), int32_t(bytes.size()));
    write(save);
    return bytes;
}

// Save parts as the newest format writes them; the targets' first bytes
// pick the part and the format (the last of each target's list).
void SaveSeeds() {
    Game_Character character;
    Game_MoveRoute route;
    for (int code : {1, 2, 3, 4, 13, 20}) {
        Game_MoveCommand command;
        command.Code = code;
        route.Commands.push_back(command);
    }
    character.Route = route;
    Put("FuzzMoveRouteSave", "route.sav", Saved([&](Game_SaveBuffer& save) { WriteMoveRouteToSave(save, route); }));
    constexpr uint8_t NEWEST_MAP_FORMAT = 14, NEWEST_SAVE_FORMAT = 43;
    Put("FuzzMapSave", "character.sav", Saved([&](Game_SaveBuffer& save) { WriteCharacterToSave(save, character); }),
        {0, NEWEST_MAP_FORMAT});
    Game_Player player;
    Put("FuzzMapSave", "player.sav", Saved([&](Game_SaveBuffer& save) { WritePlayerToSave(save, player); }),
        {1, NEWEST_MAP_FORMAT});
    Game_ActiveMap map;
    Put("FuzzMapSave", "map.sav", Saved([&](Game_SaveBuffer& save) { WriteActiveMapToSave(save, map); }),
        {2, NEWEST_MAP_FORMAT});
    Game_SystemState state;
    Put("FuzzPictureSave", "state-and-pictures.sav", Saved([&](Game_SaveBuffer& save) {
            WriteSystemStateToSave(save, state);
            WritePictureListToSave(save);
        }),
        {NEWEST_SAVE_FORMAT, 1});
}

Bytes SaveFileOf(const Game_SaveSnapshot& snapshot, uint32_t seconds) {
    std::vector<uint8_t> file = BuildSaveFile(snapshot, "Sample Game");
    FinishSaveHeader(file, seconds);
    return file;
}

// Whole save files: a fresh game (what value commands make), one with
// something in every part and a recording, and the same unscrambled.
void SaveFileSeeds() {
    Game_SaveSnapshot fresh;
    Put("FuzzSaveFile", "fresh.sav", SaveFileOf(fresh, 1));
    Game_SaveSnapshot full;
    full.Map.MapId = 1;
    full.Map.MapData.Header.Width = 4;
    full.Map.MapData.Header.Height = 3;
    ResizeMapLayers(&full.Map.MapData);
    full.Map.TileFlags = {0, 15};
    full.Map.Events.resize(2);
    full.Map.Events[1].Route.Commands.resize(2);
    full.Variables.MapSelfVariables = {{{1, 2}}};
    full.Variables.VariableBanks.assign(10, std::vector<int32_t>(3, 7));
    full.Variables.StringVariables = {"text", ""};
    full.Variables.CommonSelfIntegers.assign(1, std::vector<int32_t>(100, 1));
    full.Variables.CommonSelfStrings.assign(1, std::vector<std::string>(5, "s"));
    full.Pictures.slots.resize(2);
    full.Pictures.slots[0].pictureId = 1;
    full.Pictures.slots[0].sourceName = "Picture/sun.png";
    full.Pictures.slots[0].filterList = {{1, 2, 3, 4, 5}};
    full.Pictures.slots[1].pictureId = 9;
    full.Pictures.slots[1].isTextPicture = 1;
    full.Pictures.slots[1].textDrawer.sourceText = "shown";
    Game_DatabaseTable table;
    table.fieldCodes = {1000, 2000};
    table.entries = {{{5}, {"cell"}}};
    full.Database.tables = {table};
    full.StoreReplay = 1;
    full.Replay.Codes = {REPLAY_CODE_SEED, 30, REPLAY_CODE_SEED_CHECK};
    full.Replay.Values = {12345, REPLAY_BIT_RIGHT, 678};
    Put("FuzzSaveFile", "full.sav", SaveFileOf(full, 2));
    std::vector<uint8_t> plain = BuildSaveFile(full, "Sample Game");
    const uint8_t noSeeds[3] = {};
    const uint8_t filler[SAVE_HEADER_FILLER_BYTES] = {};
    FinishSaveHeaderWith(plain, noSeeds, filler);
    Put("FuzzSaveFile", "plain.sav", plain);
}

}  // namespace

// Connection scripts: messages in small pieces, a receive ring that wraps
// (a message stored across its end while an older one is still there), sends
// cut short and refused while more are queued, a bad length and a close.
void NetworkSeeds() {
    using namespace FuzzNetworkScript;
    const std::string target = "FuzzNetworkFrames";
    Writer pieces;
    pieces.Step(PEER_MESSAGE).Put(5, 2).Put('a', 1).Step(PEER_MESSAGE).Put(1, 2).Put('z', 1);
    pieces.Step(RECEIVE).Put(2, 2).Step(TAKE).Put(3, 2).Step(RECEIVE).Put(100, 2).Step(TAKE).Put(100, 2);
    Put(target, "pieces", pieces.Bytes);
    Writer wrap;
    wrap.Step(PEER_MESSAGE).Put(3000, 2).Put(1, 1).Step(RECEIVE).Put(4000, 2).Step(TAKE).Put(2500, 2);
    wrap.Step(PEER_MESSAGE).Put(2000, 2).Put(2, 1).Step(RECEIVE).Put(699, 2).Step(TAKE).Put(4000, 2);
    Put(target, "receive-wrap", wrap.Bytes);
    Writer sends;
    sends.Step(QUEUE).Put(10, 2).Put('q', 1).Step(QUEUE).Put(300, 2).Put('r', 1);
    sends.Step(SEND).Put(7, 2).Put(2, 1).Step(SEND).Put(0, 2).Put(0, 1).Step(SEND).Put(200, 2).Put(60, 1);
    sends.Step(QUEUE).Put(1, 2).Put('s', 1).Step(SEND).Put(1000, 2).Put(255, 1);
    Put(target, "short-sends", sends.Bytes);
    Writer sendWrap;
    sendWrap.Step(QUEUE).Put(3000, 2).Put(3, 1).Step(SEND).Put(2600, 2).Put(255, 1);
    sendWrap.Step(QUEUE).Put(2000, 2).Put(4, 1).Step(SEND).Put(3000, 2).Put(128, 1);
    Put(target, "send-wrap", sendWrap.Bytes);
    // A queued length word that ends exactly at the ring's capacity, its
    // body continuing at the start while older bytes wait to be sent.
    Writer lengthAtEnd;
    lengthAtEnd.Step(QUEUE).Put(2992, 2).Put(5, 1).Step(SEND).Put(500, 2).Put(254, 1);
    lengthAtEnd.Step(QUEUE).Put(992, 2).Put(6, 1).Step(QUEUE).Put(5, 2).Put(7, 1).Step(SEND).Put(8000, 2).Put(255, 1);
    Put(target, "length-at-ring-end", lengthAtEnd.Bytes);
    Writer bad;
    bad.Step(PEER_MESSAGE).Put(4, 2).Put(9, 1).Step(PEER_BYTES).Raw({0xFF, 0xFF, 0xFF, 0xFF, 'x'});
    bad.Step(RECEIVE).Put(64, 2).Step(QUEUE).Put(2, 2).Put(0, 1);
    Put(target, "negative-length", bad.Bytes);
    Writer closed;
    closed.Step(PEER_BYTES).Raw({3, 0, 0, 0, 'e', 'n'}).Step(PEER_CLOSE).Step(RECEIVE).Put(8, 2).Step(TAKE).Put(8, 2);
    Put(target, "cut-then-closed", closed.Bytes);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: TvFuzzSeeds <out> <fallback font text>\n");
        return 2;
    }
    Out = argv[1];
    Tovix::Base_SetCharCodeFormat(Tovix::CHAR_CODE_UTF8);
    PngSeeds();
    OtherImageSeeds();
    ArchiveSeeds();
    FontSeeds(argv[2]);
    SaveSeeds();
    SaveFileSeeds();
    NetworkSeeds();
    return 0;
}
