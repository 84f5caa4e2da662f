// Arbitrary registry answers to the ASIO driver search: every key, name,
// value and file test is taken from the input, values of any length and
// without terminators, as a damaged or hostile registry may give them.
#include <cstdint>
#include <cstring>

#include "FuzzHooks.h"
#include "TvChar.h"
#include "TvLog.h"
#include "TvSoundAsio.h"

using namespace Tovix;

namespace {

struct FUZZ_ASIO_INPUT {
    const uint8_t* Data;
    size_t Size;
    size_t At;
    int OpenKeys;
};
FUZZ_ASIO_INPUT FuzzAsio{};

uint8_t FuzzAsioByte() { return FuzzAsio.At < FuzzAsio.Size ? FuzzAsio.Data[FuzzAsio.At++] : 0; }

// Copies input bytes; what is missing reads as zero.
void FuzzAsioCopy(void* to, size_t bytes) {
    auto* out = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < bytes; ++i) out[i] = FuzzAsioByte();
}

int FuzzAsioOpen(void** key) {
    if (FuzzAsioByte() & 1) return -1;
    *key = &FuzzAsio;
    FuzzAsio.OpenKeys += 1;
    return 0;
}

const ASIO_REGISTRY_CALLS FuzzAsioRegistry = {
    [](void** key) { return FuzzAsioOpen(key); },
    [](void** key) { return FuzzAsioOpen(key); },
    // As the system does: a name that does not fit is refused.
    [](void*, int, char16_t* name, int nameChars) {
        const int length = FuzzAsioByte();
        if (length == 0 || length >= nameChars) return -1;
        FuzzAsioCopy(name, size_t(length) * 2);
        name[length] = 0;
        return 0;
    },
    [](void*, const char16_t*, void** subKey) { return FuzzAsioOpen(subKey); },
    // A value longer than the room is refused; one that fits is copied as
    // stored, terminator or not.
    [](void*, const char16_t*, void* data, int bytes) {
        const int length = FuzzAsioByte() | FuzzAsioByte() << 8;
        if (length == 0xFFFF || length > bytes) return -1;
        FuzzAsioCopy(data, size_t(length));
        return length;
    },
    [](void*) { FuzzAsio.OpenKeys -= 1; },
    [](char16_t* text, int chars) {
        for (int i = 0; i < chars; ++i) {
            if (text[i] >= u'A' && text[i] <= u'Z') text[i] = char16_t(text[i] + 32);
        }
    },
    // The path is read whole, so a text without its end shows.
    [](const char16_t* path) { return WideString_Length(path) >= 0 && (FuzzAsioByte() & 1) ? 1 : 0; },
    [](const char16_t* text, uint8_t classId[ASIO_CLASS_ID_BYTES]) {
        if (WideString_Length(text) == 0 || (FuzzAsioByte() & 1)) return -1;
        FuzzAsioCopy(classId, ASIO_CLASS_ID_BYTES);
        return 0;
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    // The lines are still formatted (their texts read); only the file is not written.
    Log_SetOutputEnabled(0);
    FuzzAsio = FUZZ_ASIO_INPUT{data, size, 0, 0};
    static ASIO_DRIVER_LIST list;
    const int count = AsioDrivers_Enumerate(&FuzzAsioRegistry, &list);
    if (count < 0 || count > ASIO_DRIVER_MAX || count != list.Count || FuzzAsio.OpenKeys != 0) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        if (WideString_Length(list.Drivers[i].Name) >= ASIO_DRIVER_NAME_CHARS) __builtin_trap();
    }
    return 0;
}
