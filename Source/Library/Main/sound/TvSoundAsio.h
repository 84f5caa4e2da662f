// The portable half of the ASIO output: the driver's sample types and the
// device format they give the self mixer, and the search for installed
// drivers in the registry, done through a table of registry calls so that
// its rules hold the same on every platform (the Windows back end passes the
// system's registry, tests a registry of their own).
#pragma once
#include <cstdint>

#include "TvSound.h"

namespace Tovix {

// ---- Sample types ------------------------------------------------------------

struct ASIO_SAMPLE_TYPE_INFO {
    const char16_t* Name;
    int Bits;
    int ValidBits;
    int FloatFlag;
    int BigEndian;
};
constexpr int ASIO_SAMPLE_TYPE_COUNT = 41;

// The table entry of a driver's sample type; null for a type outside the
// table or an empty entry.
const ASIO_SAMPLE_TYPE_INFO* AsioSampleType_Find(long type);
// 1 when the self mixer can write the type: little-endian integers in 16,
// 24 or 32-bit containers and 32-bit floats. Big-endian samples, 64-bit
// floats and DSD bit streams it cannot write.
int AsioSampleType_IsPlayable(const ASIO_SAMPLE_TYPE_INFO* type);
// The self mixer's output for the type at a rate: two channels, each in a
// buffer of its own, samples narrower than a 32-bit container right-justified
// (the driver reads the low bits).
SELFMIX_OUTPUT_FORMAT AsioSampleType_MixFormat(const ASIO_SAMPLE_TYPE_INFO* type, int rate);
// A new rate for a mixer format made above (the driver's rate-change call).
void AsioMixFormat_SetRate(SELFMIX_OUTPUT_FORMAT* format, double rate);

// ---- Driver search -----------------------------------------------------------

constexpr int ASIO_DRIVER_MAX = 32;
constexpr int ASIO_DRIVER_NAME_CHARS = 256;
constexpr int ASIO_CLASS_ID_BYTES = 16;
// What each registry read may take, in bytes.
constexpr int ASIO_CLASS_ID_TEXT_BYTES = 256;
constexpr int ASIO_PATH_TEXT_BYTES = 512;
constexpr int ASIO_DESCRIPTION_BYTES = 256;
constexpr int ASIO_KEY_NAME_CHARS = 256;

struct ASIO_DRIVER_ENTRY {
    uint8_t ClassId[ASIO_CLASS_ID_BYTES];
    char16_t Name[ASIO_DRIVER_NAME_CHARS];
    void* Driver;  // the loaded driver's interface, null when not loaded
};

struct ASIO_DRIVER_LIST {
    ASIO_DRIVER_ENTRY Drivers[ASIO_DRIVER_MAX];
    int Count;
};

// The registry as the search sees it. Keys are opaque; every call answers 0
// on success. A value read gives the bytes it stored (which need not end in
// a terminator) or -1.
struct ASIO_REGISTRY_CALLS {
    // The drivers' key (HKEY_LOCAL_MACHINE\software\asio) and the class-id
    // key (HKEY_CLASSES_ROOT\clsid).
    int (*OpenDriverRoot)(void** key);
    int (*OpenClassRoot)(void** key);
    int (*EnumKey)(void* key, int index, char16_t* name, int nameChars);
    int (*OpenSubKey)(void* key, const char16_t* name, void** subKey);
    // An empty value name reads the key's default value.
    int (*QueryValue)(void* key, const char16_t* valueName, void* data, int bytes);
    void (*CloseKey)(void* key);
    void (*LowerCase)(char16_t* text, int chars);
    // 1 when the path names an existing file (not a folder).
    int (*FileExists)(const char16_t* path);
    int (*ClassIdFromText)(const char16_t* text, uint8_t classId[ASIO_CLASS_ID_BYTES]);
};

// Fills the list from the registry, writing every step to the log (one level
// in). The search stops at the first driver key whose lookup fails and right
// after a driver without a description has been added under its key name; a
// driver whose file is missing is only skipped. Gives the count found.
int AsioDrivers_Enumerate(const ASIO_REGISTRY_CALLS* registry, ASIO_DRIVER_LIST* list);

}  // namespace Tovix
