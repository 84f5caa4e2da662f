// Arbitrary bytes as each kind of data file: the header, then a walk of
// mixed reads driven by the bytes themselves, then the checksum; no read
// may leave the buffer. Every text is read each way a reader reads one
// (returned, into a string that held text, appended to a list), and the
// ways must agree on the text, the position and the failure: most texts
// take an inline path in some of them and a general one in others.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "data/DataFile.h"

namespace {

// Limits on either side of the short texts' inline path.
constexpr int32_t TEXT_LIMITS[] = {1024, 16, 15, 1};

struct TextRead {
    std::string Text;
    int32_t Position;
    bool Failed;
    bool operator==(const TextRead&) const = default;
};

template <typename Read>
TextRead ReadFrom(Game_DataFileCursor& cursor, int32_t start, Read read) {
    cursor.Position = start;
    cursor.Failed = false;
    TextRead result{read(), 0, false};
    result.Position = cursor.Position;
    result.Failed = cursor.Failed;
    return result;
}

void ReadTextEveryWay(Game_DataFileCursor& cursor, int32_t maxBytes, bool keepCodes) {
    const int32_t start = cursor.Position;
    const TextRead returned = ReadFrom(cursor, start, [&] { return cursor.ReadText(maxBytes, keepCodes); });
    const TextRead into = ReadFrom(cursor, start, [&] {
        std::string text = "held before";
        cursor.ReadTextInto(&text, maxBytes, keepCodes);
        return text;
    });
    const TextRead appended = ReadFrom(cursor, start, [&] {
        std::vector<std::string> texts(1);
        cursor.AppendText(&texts, maxBytes, keepCodes);
        return texts.size() == 2 ? texts.back() : std::string("no text appended");
    });
    if (!(returned == into) || !(returned == appended)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    if (size < 1) return 0;
    const Game_DataFileKind kind = Game_DataFileKind(data[0] % DATA_FILE_KIND_COUNT);
    Game_DataFileCursor cursor;
    cursor.Assign(data + 1, size - 1);
    if (!cursor.ReadHeader(kind)) return 0;
    for (int step = 0; step < 64 && !cursor.Failed; ++step) {
        const uint8_t choice = cursor.ReadByte();
        switch (choice % 5) {
            case 0: cursor.ReadInt32(); break;
            case 1: cursor.ReadInt16(); break;
            case 2: ReadTextEveryWay(cursor, TEXT_LIMITS[(choice / 5) % 4], false); break;
            case 3: ReadTextEveryWay(cursor, TEXT_LIMITS[(choice / 5) % 4], true); break;
            default: cursor.CanHold(cursor.ReadInt32(), 4); break;
        }
    }
    cursor.VerifyChecksum("fuzz.dat");
    return 0;
}
