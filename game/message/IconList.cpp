// The icon list.
#include "message/IconList.h"

#include <algorithm>
#include <cctype>

#include "TvFile.h"
#include "message/GameFonts.h"
#include "picture/GraphicLoad.h"
#include "picture/GraphicsCalls.h"
#include "common/GameGlobals.h"
#include "common/GameText.h"

namespace {

constexpr const char* ICON_FOLDER = "BasicData/";
constexpr const char* ICON_NAME_PREFIX = "BasicData\\";
constexpr const char* ICON_LIST_FILE = "EncodedIconList.xxxxx";
constexpr const char* THREE_DIGIT_PATTERN = "icon???.png";
constexpr const char* FOUR_DIGIT_PATTERN = "icon????.png";
// A list line's number starts after its first four characters and is read
// from at most four.
constexpr size_t ICON_NUMBER_OFFSET = 4;
constexpr size_t ICON_NUMBER_CHARACTERS = 4;
constexpr size_t THREE_DIGIT_CHARACTERS = 3;
// The four-character search finds the shorter names again; it keeps only
// the numbers the three-character one cannot name.
constexpr int32_t FOUR_DIGIT_FIRST_NUMBER = 1000;
// A list of every icon is a few hundred kilobytes; a larger file is no list.
constexpr int64_t ICON_LIST_BYTES_LIMIT = int64_t(64) << 20;

// The number at the start of up to `characters` characters: blanks, a sign,
// then digits up to the first other character; none gives 0.
size_t Utf8CharacterBytes(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

int32_t LeadingNumber(std::string_view text, size_t characters) {
    text = text.substr(0, characters);
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

// The search's wildcard rule, matched here rather than by the platform's
// search (Wine takes "?" as exactly one character and also matches the
// short names of long ones): "?" is one character, but at the name's end or
// at a "." a run of "?" stands for fewer, down to none; letters match in
// either case.
bool MatchesSearchPattern(std::string_view name, std::string_view pattern) {
    size_t at = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '?') {
            if (at < name.size() && name[at] != '.') at += std::min(name.size() - at, Utf8CharacterBytes(name[at]));
            continue;
        }
        if (at >= name.size() || std::tolower(static_cast<unsigned char>(name[at])) !=
                                     std::tolower(static_cast<unsigned char>(pattern[p])))
            return false;
        ++at;
    }
    return at == name.size();
}

// The names of the folder's files that match the pattern, in the order the
// platform lists them, as UTF-8.
std::vector<std::string> FindNames(const std::string& folder, std::string_view pattern) {
    std::vector<std::string> names;
    Tovix::FIND_INFO info{};
    const Tovix::FIND_HANDLE find = Tovix::PlainStream_FindFirst(Utf8ToWide((folder + "*").c_str()), &info);
    if (find == Tovix::FIND_HANDLE(-1)) return names;
    do {
        std::string name = WideToUtf8(info.Name);
        if (!info.IsDirectory && MatchesSearchPattern(name, pattern)) names.push_back(std::move(name));
    } while (Tovix::PlainStream_FindNext(find, &info) == 0);
    Tovix::PlainStream_FindClose(find);
    return names;
}

// The list file's bytes, or false when it does not open.
bool ReadIconListFile(const std::string& path, std::string* bytes) {
    const Tovix::HANDLE_ID file = Tovix::File_OpenRead(path.c_str(), 0);
    if (file <= 0) return false;
    const int64_t size = Tovix::File_GetOpenSize(file, path.c_str());
    bytes->clear();
    if (size > 0 && size <= ICON_LIST_BYTES_LIMIT) {
        bytes->resize(size_t(size));
        const int64_t read = Tovix::File_Read(bytes->data(), size, file);
        bytes->resize(size_t(read > 0 ? read : 0));
    }
    Tovix::File_Close(file);
    return true;
}

void StoreIcon(Game_TextResources& resources, int32_t number, Tovix::HANDLE_ID graph) {
    std::vector<Tovix::HANDLE_ID>& handles = resources.iconHandles;
    if (handles.size() <= size_t(number)) handles.resize(size_t(number) + 1, 0);
    // The graph a later file of the same number displaces is nobody's.
    if (handles[size_t(number)] > 0) GraphicsCalls.DeleteGraph(handles[size_t(number)]);
    handles[size_t(number)] = graph;
    int32_t width = 0, height = 0;
    GraphicsCalls.QueryGraphSize(graph, &width, &height);
    resources.iconWidths[size_t(number)] = width;
    resources.iconHeights[size_t(number)] = height;
}

}  // namespace

std::vector<Game_IconFile> ReadIconListText(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<Game_IconFile> files;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string line(bytes.substr(0, end));
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        std::erase(line, '\r');
        if (line.size() < ICON_NUMBER_OFFSET) continue;
        const int32_t number = LeadingNumber(std::string_view(line).substr(ICON_NUMBER_OFFSET), ICON_NUMBER_CHARACTERS);
        files.push_back({ICON_NAME_PREFIX + line, number});
    }
    return files;
}

std::vector<Game_IconFile> SearchIconFiles(const std::string& folder) {
    std::vector<Game_IconFile> files;
    for (const std::string& name : FindNames(folder, THREE_DIGIT_PATTERN)) {
        const std::string_view digits = std::string_view(name).substr(std::min(name.size(), ICON_NUMBER_OFFSET));
        files.push_back({ICON_NAME_PREFIX + name, LeadingNumber(digits, THREE_DIGIT_CHARACTERS)});
    }
    for (const std::string& name : FindNames(folder, FOUR_DIGIT_PATTERN)) {
        const std::string_view digits = std::string_view(name).substr(std::min(name.size(), ICON_NUMBER_OFFSET));
        const int32_t number = LeadingNumber(digits, ICON_NUMBER_CHARACTERS);
        if (number >= FOUR_DIGIT_FIRST_NUMBER) files.push_back({ICON_NAME_PREFIX + name, number});
    }
    return files;
}

void LoadIconFiles(Game_TextResources& resources, const std::vector<Game_IconFile>& files) {
    if (resources.iconWidths.size() < size_t(ICON_NUMBER_LIMIT)) resources.iconWidths.resize(ICON_NUMBER_LIMIT, 0);
    if (resources.iconHeights.size() < size_t(ICON_NUMBER_LIMIT)) resources.iconHeights.resize(ICON_NUMBER_LIMIT, 0);
    for (const Game_IconFile& file : files) {
        if (file.Number < 0 || file.Number >= ICON_NUMBER_LIMIT) continue;
        const Tovix::HANDLE_ID graph = LoadSplitGraphic(1, 1, nullptr, true, file.Name);
        if (graph != -1) StoreIcon(resources, file.Number, graph);
    }
}

void LoadIconList() {
    Game_TextResources& resources = TextResources;
    ClearFontCaches(resources);
    for (const Tovix::HANDLE_ID graph : resources.iconHandles) {
        if (graph > 0) GraphicsCalls.DeleteGraph(graph);
    }
    resources.iconHandles.clear();
    resources.iconWidths.assign(ICON_NUMBER_LIMIT, 0);
    resources.iconHeights.assign(ICON_NUMBER_LIMIT, 0);
    const std::string folder = DataFolderPrefix + ICON_FOLDER;
    std::string list;
    // A list file, which an archive can hold, stands for the folder search.
    if (ReadIconListFile(folder + ICON_LIST_FILE, &list)) LoadIconFiles(resources, ReadIconListText(list));
    else LoadIconFiles(resources, SearchIconFiles(folder));
}

bool FindIcon(const Game_TextResources& resources, int32_t number, Tovix::HANDLE_ID* graph, int32_t* width,
              int32_t* height) {
    if (number < 0 || number >= ICON_NUMBER_LIMIT || size_t(number) >= resources.iconHandles.size()) return false;
    if (resources.iconHandles[size_t(number)] <= 0) return false;
    *graph = resources.iconHandles[size_t(number)];
    *width = size_t(number) < resources.iconWidths.size() ? resources.iconWidths[size_t(number)] : 0;
    *height = size_t(number) < resources.iconHeights.size() ? resources.iconHeights[size_t(number)] : 0;
    return true;
}
