// ASIO sample types, the mixer format they give, and the driver search.
#include "TvSoundAsio.h"

#include <initializer_list>

#include "TvBase.h"
#include "TvChar.h"
#include "TvLog.h"

namespace Tovix {

namespace {

// Indexed by the driver's sample type; entries without a name are empty.
constexpr ASIO_SAMPLE_TYPE_INFO AsioSampleTypes[ASIO_SAMPLE_TYPE_COUNT] = {
    {u"ASIOSTInt16MSB", 16, 16, 0, 1},
    {u"ASIOSTInt24MSB", 24, 24, 0, 1},
    {u"ASIOSTInt32MSB", 32, 32, 0, 1},
    {u"ASIOSTFloat32MSB", 32, 32, 1, 1},
    {u"ASIOSTFloat64MSB", 64, 64, 1, 1},
    {}, {}, {},
    {u"ASIOSTInt32MSB16", 32, 16, 0, 1},
    {u"ASIOSTInt32MSB18", 32, 18, 0, 1},
    {u"ASIOSTInt32MSB20", 32, 20, 0, 1},
    {u"ASIOSTInt32MSB24", 32, 24, 0, 1},
    {}, {}, {}, {},
    {u"ASIOSTInt16LSB", 16, 16, 0, 0},
    {u"ASIOSTInt24LSB", 24, 24, 0, 0},
    {u"ASIOSTInt32LSB", 32, 32, 0, 0},
    {u"ASIOSTFloat32LSB", 32, 32, 1, 0},
    {u"ASIOSTFloat64LSB", 64, 64, 1, 0},
    {}, {}, {},
    {u"ASIOSTInt32LSB16", 32, 16, 0, 0},
    {u"ASIOSTInt32LSB18", 32, 18, 0, 0},
    {u"ASIOSTInt32LSB20", 32, 20, 0, 0},
    {u"ASIOSTInt32LSB24", 32, 24, 0, 0},
    {}, {}, {}, {},
    {u"ASIOSTDSDInt8LSB1", 8, 8, 0, 0},
    {u"ASIOSTDSDInt8MSB1", 8, 8, 0, 1},
    {}, {}, {}, {}, {}, {},
    {u"ASIOSTDSDInt8NER8", 8, 8, 0, 0},
};

// The mix is stereo whatever the sample type; the block size is calculated from this.
constexpr int ASIO_CHANNELS = 2;
constexpr int ASIO_FLOAT_BITS = 32;

}  // namespace

// Gives null for a number outside the table and for a gap in it, such as 5, whose entry has no
// name. The result points into the constant table: it stays valid and is not to be freed.
const ASIO_SAMPLE_TYPE_INFO* AsioSampleType_Find(long type) {
    if (type < 0 || type >= ASIO_SAMPLE_TYPE_COUNT) return nullptr;
    const ASIO_SAMPLE_TYPE_INFO* info = &AsioSampleTypes[type];
    return info->Name != nullptr ? info : nullptr;
}

// Takes null as not playable, so the result of AsioSampleType_Find can be passed straight in.
// Little-endian 32-bit float passes, 64-bit float does not.
int AsioSampleType_IsPlayable(const ASIO_SAMPLE_TYPE_INFO* type) {
    if (type == nullptr || type->BigEndian) return 0;
    if (type->FloatFlag) return type->Bits == ASIO_FLOAT_BITS ? 1 : 0;
    // Bits is the size of the container, not the valid bits: ASIOSTInt32LSB18 passes with its 32,
    // while the 8-bit DSD types drop out.
    return type->Bits == 16 || type->Bits == 24 || type->Bits == 32 ? 1 : 0;
}

// The type must not be null. For ASIOSTInt32LSB24 a block is 2 * 32 / 8 = 8 bytes, though only 24
// bits of each sample are valid.
SELFMIX_OUTPUT_FORMAT AsioSampleType_MixFormat(const ASIO_SAMPLE_TYPE_INFO* type, int rate) {
    SELFMIX_OUTPUT_FORMAT output{};
    output.Format.FormatTag = type->FloatFlag ? SOUND_FORMAT_TAG_FLOAT : SOUND_FORMAT_TAG_PCM;
    output.Format.Channels = ASIO_CHANNELS;
    output.Format.BitsPerSample = uint16_t(type->Bits);
    output.Format.BlockAlign = uint16_t(ASIO_CHANNELS * type->Bits / 8);
    output.ValidBits = type->ValidBits;
    output.FloatFlag = type->FloatFlag;
    output.BigEndian = type->BigEndian;
    output.RightJustified = 1;
    // Comes after BlockAlign is set, because the byte rate is calculated from it: 8 bytes at 48000
    // give 384000.
    AsioMixFormat_SetRate(&output, rate);
    return output;
}

// Changes only the two rate fields, so it can be used again on a finished format. The fraction is
// dropped, 44100.5 becoming 44100, and a rate of zero or below gives 0 in both fields.
void AsioMixFormat_SetRate(SELFMIX_OUTPUT_FORMAT* format, double rate) {
    const uint32_t whole = rate > 0 ? uint32_t(rate) : 0;
    format->Format.SamplesPerSec = whole;
    format->Format.AvgBytesPerSec = uint32_t(format->Format.BlockAlign) * whole;
}

// ---- Driver search -----------------------------------------------------------

namespace {

// What one driver key means for the search: ADDED and SKIPPED go on to the next key, ADDED_LAST
// counts the driver but ends the search, STOP ends it without adding. Drivers found earlier stay
// in the list in each case.
enum class ASIO_KEY_RESULT { ADDED, ADDED_LAST, SKIPPED, STOP };

// Keys opened while one driver key is looked at; all closed at its end.
struct ASIO_OPEN_KEYS {
    void* Driver = nullptr;
    void* ClassRoot = nullptr;
    void* ClassKey = nullptr;
    void* Server = nullptr;
};

// Closes in the reverse order of opening, subkeys before their parents. A key that was never
// reached is null and is passed over, so this works after a stop at any step.
void CloseKeys(const ASIO_REGISTRY_CALLS* registry, ASIO_OPEN_KEYS* keys) {
    for (void** key : {&keys->Server, &keys->ClassKey, &keys->ClassRoot, &keys->Driver}) {
        if (*key != nullptr) registry->CloseKey(*key);
        *key = nullptr;
    }
}

// Reads a text value; the text ends within the buffer whatever the registry
// stored (a value need not carry its terminator).
bool ReadText(const ASIO_REGISTRY_CALLS* registry, void* key, const char16_t* valueName, char16_t* text, int bytes) {
    // The size comes in bytes, the terminator is placed in characters; the buffer must hold at
    // least one character.
    const int chars = bytes / int(sizeof(char16_t));
    Base_MemFill(text, 0, size_t(bytes));
    // The result is used as the number of bytes read, negative on failure.
    const int read = registry->QueryValue(key, valueName, text, bytes);
    if (read < 0) {
        text[0] = 0;
        return false;
    }
    // In a buffer of 8 characters, 10 bytes read put the terminator at index 5; 16 bytes fill it,
    // so the last character gives way to the terminator at index 7.
    const int end = read / int(sizeof(char16_t));
    text[end < chars ? end : chars - 1] = 0;
    return true;
}

// Finds the class id's key below HKEY_CLASSES_ROOT\clsid (names compared in
// lower case); its name stays in the buffer.
bool FindClassKey(const ASIO_REGISTRY_CALLS* registry, ASIO_OPEN_KEYS* keys, const char16_t* classId,
                  char16_t* name) {
    // The class root stays open after success, since LookAtDriverKey opens the found key below it;
    // CloseKeys releases it later.
    if (registry->OpenClassRoot(&keys->ClassRoot) != 0) return false;
    for (int index = 0;; ++index) {
        Base_MemFill(name, 0, ASIO_KEY_NAME_CHARS * sizeof(char16_t));
        if (registry->EnumKey(keys->ClassRoot, index, name, ASIO_KEY_NAME_CHARS) != 0) return false;
        // The length is taken on the next line, so the name has to be ended first, even if it
        // filled the buffer.
        name[ASIO_KEY_NAME_CHARS - 1] = 0;
        registry->LowerCase(name, WideString_Length(name));
        // Only the key's name was lowered here; the caller must pass the class id already in lower
        // case.
        if (WideString_Compare(name, classId) == 0) return true;
    }
}

// Needs a free slot at list->Count, which the loop in AsioDrivers_Enumerate guarantees. The count
// rises only after the entry is filled, so a class id that can't be converted leaves a slot that
// doesn't count.
ASIO_KEY_RESULT AddDriver(const ASIO_REGISTRY_CALLS* registry, ASIO_OPEN_KEYS* keys, int index,
                          const char16_t* keyName, const char16_t* classId, ASIO_DRIVER_LIST* list) {
    ASIO_DRIVER_ENTRY& entry = list->Drivers[list->Count];
    if (registry->ClassIdFromText(classId, entry.ClassId) != 0) return ASIO_KEY_RESULT::STOP;
    entry.Driver = nullptr;
    const bool described = ReadText(registry, keys->Driver, u"description", entry.Name, ASIO_DESCRIPTION_BYTES);
    // Without a description the driver is listed under its key name, and the result then ends the
    // search after this driver.
    if (!described) WideString_CopySafe(entry.Name, sizeof entry.Name, keyName);
    list->Count += 1;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバをリストに追加しました", index);
    return described ? ASIO_KEY_RESULT::ADDED : ASIO_KEY_RESULT::ADDED_LAST;
}

// Follows one driver key through its class id to the library file registered for it. Opened keys
// are left in the structure on every return, and the caller closes them. A failed registry step
// stops the whole search; only a missing file skips just this driver.
ASIO_KEY_RESULT LookAtDriverKey(const ASIO_REGISTRY_CALLS* registry, void* root, int index, const char16_t* keyName,
                                ASIO_DRIVER_LIST* list, ASIO_OPEN_KEYS* keys) {
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバキー名は %s です", index, keyName);
    if (registry->OpenSubKey(root, keyName, &keys->Driver) != 0) return ASIO_KEY_RESULT::STOP;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバキー階層の取得に成功しました", index);
    char16_t classId[ASIO_CLASS_ID_TEXT_BYTES / sizeof(char16_t)];
    if (!ReadText(registry, keys->Driver, u"clsid", classId, ASIO_CLASS_ID_TEXT_BYTES)) return ASIO_KEY_RESULT::STOP;
    registry->LowerCase(classId, WideString_Length(classId));
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のCLSIDは %s です", index, classId);
    char16_t classKeyName[ASIO_KEY_NAME_CHARS];
    if (!FindClassKey(registry, keys, classId, classKeyName)) return ASIO_KEY_RESULT::STOP;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のCLSIDの情報を発見しました", index);
    if (registry->OpenSubKey(keys->ClassRoot, classKeyName, &keys->ClassKey) != 0) return ASIO_KEY_RESULT::STOP;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のCLSIDの情報階層の取得に成功しました", index);
    // COM keeps the path of a class's in-process DLL under this subkey.
    if (registry->OpenSubKey(keys->ClassKey, u"InprocServer32", &keys->Server) != 0) return ASIO_KEY_RESULT::STOP;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバのパスキーの取得に成功しました", index);
    char16_t path[ASIO_PATH_TEXT_BYTES / sizeof(char16_t)];
    if (!ReadText(registry, keys->Server, u"", path, ASIO_PATH_TEXT_BYTES)) return ASIO_KEY_RESULT::STOP;
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバのパスは %s です", index, path);
    if (!registry->FileExists(path)) {
        Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバDllの存在が確認できませんでした", index);
        return ASIO_KEY_RESULT::SKIPPED;
    }
    Log_AddFormatUTF16(u"ASIOドライバNo.%d のドライバDllの存在が確認できました", index);
    return AddDriver(registry, keys, index, keyName, classId, list);
}

}  // namespace

// Returns the number of drivers listed, 0 if the driver root can't be opened. The old list is
// discarded by resetting its count.
int AsioDrivers_Enumerate(const ASIO_REGISTRY_CALLS* registry, ASIO_DRIVER_LIST* list) {
    list->Count = 0;
    Log_IndentIn();
    Log_AddFormatUTF16(u"ASIOドライバの列挙を開始します");
    void* root = nullptr;
    if (registry->OpenDriverRoot(&root) == 0) {
        Log_AddFormatUTF16(u"ASIOドライバのレジストリ階層を取得しました");
        char16_t keyName[ASIO_KEY_NAME_CHARS];
        // The index counts registry keys, list->Count the accepted drivers. If the file of key 1
        // out of 0 to 2 is missing, two drivers are listed, and the log numbers them 0 and 2.
        for (int index = 0; list->Count < ASIO_DRIVER_MAX; ++index) {
            Base_MemFill(keyName, 0, sizeof keyName);
            if (registry->EnumKey(root, index, keyName, ASIO_KEY_NAME_CHARS) != 0) break;
            keyName[ASIO_KEY_NAME_CHARS - 1] = 0;
            ASIO_OPEN_KEYS keys;
            const ASIO_KEY_RESULT result = LookAtDriverKey(registry, root, index, keyName, list, &keys);
            // Closed before the result is looked at, so leaving the loop leaks no key.
            CloseKeys(registry, &keys);
            if (result == ASIO_KEY_RESULT::STOP || result == ASIO_KEY_RESULT::ADDED_LAST) break;
        }
        registry->CloseKey(root);
    }
    Log_AddFormatUTF16(u"ASIOドライバの列挙が完了しました");
    return list->Count;
}

}  // namespace Tovix
