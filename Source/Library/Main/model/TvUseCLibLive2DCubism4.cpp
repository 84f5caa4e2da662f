/*
 * Holds the support objects of the Live2D code: a string that keeps short text inline and caches
 * its narrow and wide conversions, the fallback answers of JSON values, and a locked table of ids.
 * JSON lookups that do not apply return one shared error object instead of failing, so
 * Live2D_CreateJsonStatics has to run before values are used and Live2D_ReleaseJsonStatics after
 * the last use. The render state manager and shared renderer objects are released here as well.
 */
#include "TvUseCLibLive2DCubism4.h"

#include <cstring>

#include "TvChar.h"

namespace Tovix {

// Shared by all JSON values, and null before creation and after release; the lookups below then
// return null too.
D_JsonBoolean* D_JsonValue::TrueValue = nullptr;
D_JsonBoolean* D_JsonValue::FalseValue = nullptr;
D_JsonError* D_JsonValue::ErrorValue = nullptr;
D_JsonValue* D_JsonValue::NullValue = nullptr;
D_csmVector<D_csmString>* D_JsonValue::EmptyStringVector = nullptr;
D_CubismRenderState_Tovix* Live2D_RenderStateManager = nullptr;
D_CubismRendererShared* Live2D_RendererShared = nullptr;

namespace {

const char SupportSourcePath[] = "TvUseCLibLive2DCubism4";
constexpr int32_t HASH_MULTIPLIER = 31;
constexpr int32_t HASH_RESERVED = -1;
// Hash gives -2 in place of -1, so a computed hash never equals the reserved value.
constexpr int32_t HASH_REPLACEMENT = -2;
constexpr char TYPE_MISMATCH_TEXT[] = "D_JsonError:type mismatch";

void FreeIfHeld(void* block) {
    if (block != nullptr) Memory_Free(block);
}

// One missing format is enough to set the defaults again, as both are needed by the conversions
// below.
void EnsureDefaultFormats() {
    if (DefaultCharFormat == 0 || DefaultWideFormat == 0) CharCode_SetDefaultFormats();
}

// Converts the UTF-8 text into the format: into the inline buffer when the
// result (terminator included) is smaller than it, else into a new heap
// block. Returns the bytes written, or -1 (heap then null).
int ConvertInto(const char* text, int format, void* inlineBuffer, int inlineBytes, void** heap) {
    // The first call has no destination and only measures; the second one writes. A size of zero
    // or less counts as failure.
    const int bytes = String_Convert(text, -1, CHAR_CODE_UTF8, nullptr, 0, format);
    if (bytes <= 0) return -1;
    void* destination = inlineBuffer;
    // A result of exactly inlineBytes already goes to the heap.
    if (bytes >= inlineBytes) {
        *heap = Memory_Alloc(size_t(bytes), SupportSourcePath, __LINE__);
        if (*heap == nullptr) return -1;
        destination = *heap;
    }
    return String_Convert(text, -1, CHAR_CODE_UTF8, destination, size_t(bytes), format);
}

}  // namespace

// ---------------------------------------------------------------------------
// D_csmString

D_csmString::D_csmString() = default;

D_csmString::D_csmString(const char* text) { Store(text, String_Length(CHAR_CODE_UTF8, text)); }

D_csmString::D_csmString(const D_csmString& other) { Store(other.GetRawString(), other.length_); }

// A deep copy: the two strings never share a heap block, so each frees its own.
D_csmString& D_csmString::operator=(const D_csmString& other) {
    // Without this test, Clear would wipe the text before it is copied from itself.
    if (this == &other) return *this;
    Clear();
    Store(other.GetRawString(), other.length_);
    return *this;
}

// The text must not point into this string's own buffers, since Clear empties or frees them before
// Store reads it.
D_csmString& D_csmString::operator=(const char* text) {
    Clear();
    Store(text, String_Length(CHAR_CODE_UTF8, text));
    return *this;
}

D_csmString::~D_csmString() { Clear(); }

// Overwrites heap_ without freeing it, so the string must be new or just cleared. Null text or a
// negative length is stored as the empty string.
void D_csmString::Store(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    char* destination = inline_;
    if (length > INLINE_MAX_LENGTH) {
        heap_ = static_cast<char*>(Memory_Alloc(size_t(length) + 1, SupportSourcePath, __LINE__));
        // Out of memory: the string stays empty rather than cut.
        if (heap_ == nullptr) length = 0;
        else destination = heap_;
    }
    if (length > 0) std::memcpy(destination, text, size_t(length));
    destination[length] = 0;
    length_ = length;
    // Computed last, from the text and length really stored, so it also fits when the allocation
    // failed.
    hash_ = Hash(GetRawString(), length_);
}

// Resetting the two converted flags matters as much as freeing the blocks: otherwise the getters
// would return the old text's conversion. A hash of 0 is also what Hash gives for no bytes.
void D_csmString::Clear() {
    FreeIfHeld(heap_);
    FreeIfHeld(narrowHeap_);
    FreeIfHeld(wideHeap_);
    heap_ = narrowHeap_ = nullptr;
    wideHeap_ = nullptr;
    length_ = hash_ = 0;
    inline_[0] = 0;
    narrowConverted_ = wideConverted_ = 0;
    narrowLength_ = wideLength_ = 0;
}

// Works from the last byte to the first: "ab" gives 98, then 97 + 31 * 98 = 3135. Bytes are
// widened as signed on every platform, and the unsigned arithmetic lets overflow wrap in a defined
// way.
int32_t D_csmString::Hash(const char* bytes, int32_t length) {
    uint32_t h = 0;
    for (int32_t i = length - 1; i >= 0; --i) h = uint32_t(int32_t(static_cast<signed char>(bytes[i]))) + uint32_t(HASH_MULTIPLIER) * h;
    const auto hash = int32_t(h);
    return hash == HASH_RESERVED ? HASH_REPLACEMENT : hash;
}

// Null equals nothing, not even an empty string. Lengths are compared first, then bytes from the
// end; the hash plays no part.
bool D_csmString::operator==(const char* text) const {
    if (text == nullptr) return false;
    const int32_t length = String_Length(CHAR_CODE_UTF8, text);
    if (length != length_) return false;
    const char* own = GetRawString();
    for (int32_t i = length - 1; i >= 0; --i) {
        if (own[i] != text[i]) return false;
    }
    return true;
}

bool D_csmString::operator==(const D_csmString& other) const { return *this == other.GetRawString(); }

// Converts on the first call and keeps the result, so the pointer holds only until the string is
// assigned to or destroyed.
const char* D_csmString::GetNarrow() {
    if (!narrowConverted_) {
        EnsureDefaultFormats();
        void* heap = nullptr;
        const int bytes = ConvertInto(GetRawString(), DefaultCharFormat, narrowInline_, INLINE_BYTES, &heap);
        narrowHeap_ = static_cast<char*>(heap);
        // A failed conversion reads as an empty string, and the flag set below keeps it from being
        // tried again.
        if (bytes < 0) narrowInline_[0] = 0;
        narrowLength_ = bytes > 0 ? bytes - 1 : 0;
        narrowConverted_ = 1;
    }
    return narrowHeap_ != nullptr ? narrowHeap_ : narrowInline_;
}

const char16_t* D_csmString::GetWide() {
    if (!wideConverted_) {
        EnsureDefaultFormats();
        void* heap = nullptr;
        const int bytes = ConvertInto(GetRawString(), DefaultWideFormat, wideInline_, int(sizeof wideInline_), &heap);
        wideHeap_ = static_cast<char16_t*>(heap);
        if (bytes < 0) wideInline_[0] = 0;
        // Sizes come back in bytes, terminator included: 10 bytes are 5 units, so the length is 4.
        wideLength_ = bytes > 0 ? bytes / int(sizeof(char16_t)) - 1 : 0;
        wideConverted_ = 1;
    }
    return wideHeap_ != nullptr ? wideHeap_ : wideInline_;
}

// ---------------------------------------------------------------------------
// JSON values

const char* D_JsonValue::GetNarrowString() {
    // The value's own text object caches the conversion.
    GetString();
    // GetString had to run first, as some values, such as booleans, fill text_ only there.
    return text_.GetNarrow();
}

const char16_t* D_JsonValue::GetWideString() {
    GetString();
    return text_.GetWide();
}

D_csmVector<D_csmString>* D_JsonValue::GetKeys() { return EmptyStringVector; }

D_JsonValue* D_JsonValue::GetByIndex(int32_t) { return ErrorValue; }

// The base answer for values without members: callers get the shared error object and can go on
// asking it instead of testing for null.
D_JsonValue* D_JsonValue::GetByKey(const D_csmString&) { return ErrorValue; }

// The message is written into the one shared error object, so it replaces the text of an earlier
// error.
D_JsonValue* D_JsonValue::TypeMismatch() {
    if (ErrorValue != nullptr) ErrorValue->SetErrorNotForClientCall(TYPE_MISMATCH_TEXT);
    return ErrorValue;
}

// Drops the text here; D_JsonError has its own version that keeps it.
D_JsonValue* D_JsonValue::SetErrorNotForClientCall(const char*) { return ErrorValue; }

// Assigning text_ clears its cached conversions, so pointers from an earlier GetNarrowString or
// GetWideString on this value end here.
const D_csmString& D_JsonBoolean::GetString() {
    text_ = value_ ? "true" : "false";
    return text_;
}

D_JsonValue* D_JsonError::SetErrorNotForClientCall(const char* text) {
    text_ = text;
    return this;
}

// Must not run twice without a release between, since it overwrites the pointers without deleting
// the old objects.
void Live2D_CreateJsonStatics() {
    D_JsonValue::TrueValue = Live2D_New<D_JsonBoolean>(true);
    D_JsonValue::FalseValue = Live2D_New<D_JsonBoolean>(false);
    const D_csmString errorText("ERROR");
    D_JsonValue::ErrorValue = Live2D_New<D_JsonError>(errorText.GetRawString(), true);
    D_JsonValue::NullValue = Live2D_New<D_JsonNullValue>();
    D_JsonValue::EmptyStringVector = Live2D_New<D_csmVector<D_csmString>>();
}

void Live2D_ReleaseJsonStatics() {
    Live2D_Delete(D_JsonValue::TrueValue);
    // Cleared so that a late lookup finds null instead of a deleted object; TypeMismatch tests for
    // this.
    D_JsonValue::TrueValue = nullptr;
    Live2D_Delete(D_JsonValue::FalseValue);
    D_JsonValue::FalseValue = nullptr;
    Live2D_Delete(D_JsonValue::ErrorValue);
    D_JsonValue::ErrorValue = nullptr;
    Live2D_Delete(D_JsonValue::NullValue);
    D_JsonValue::NullValue = nullptr;
    Live2D_Delete(D_JsonValue::EmptyStringVector);
    D_JsonValue::EmptyStringVector = nullptr;
}

// ---------------------------------------------------------------------------
// The id manager and the renderer's shared objects

D_CubismIdManager* Live2D_CreateIdManager() {
    // Raw memory on which no constructor runs, so the lock, the slots and the count are each set
    // up by hand.
    auto* manager = static_cast<D_CubismIdManager*>(Memory_Alloc(sizeof(D_CubismIdManager), SupportSourcePath, __LINE__));
    if (manager == nullptr) return nullptr;
    CriticalSection_Initialize(&manager->Lock);
    std::memset(manager->Ids, 0, sizeof manager->Ids);
    manager->Count = 0;
    return manager;
}

// Does not take the lock, so no other thread may still be using the manager.
void Live2D_DeleteIdManager(D_CubismIdManager* manager) {
    if (manager == nullptr) return;
    CriticalSection_Delete(&manager->Lock);
    for (int32_t i = 0; i < manager->Count; ++i) {
        Live2D_Delete(manager->Ids[i]);
        manager->Ids[i] = nullptr;
    }
    manager->Count = 0;
    Memory_Free(manager);
}

// Returns the new id's slot, or -1 without a manager, with a full table or when the string cannot
// be created. Equal texts are not looked for: registering one twice gives two slots.
int32_t Live2D_RegisterId(D_CubismIdManager* manager, const char* text) {
    if (manager == nullptr) return -1;
    // Covers both the test of Count and its increase, so two threads cannot receive the same slot.
    CriticalSection_Lock(&manager->Lock, SupportSourcePath, __LINE__);
    int32_t slot = -1;
    if (manager->Count < LIVE2D_ID_SLOTS) {
        D_csmString* id = Live2D_New<D_csmString>(text);
        if (id != nullptr) {
            // Count grows only once the string exists, which keeps every slot below it filled.
            slot = manager->Count++;
            manager->Ids[slot] = id;
        }
    }
    CriticalSection_Unlock(&manager->Lock);
    return slot;
}

// Both pointers are nulled after deletion, so later code can tell that the objects are gone.
void Live2D_FreeRenderStateManager() {
    Live2D_Delete(Live2D_RenderStateManager);
    Live2D_RenderStateManager = nullptr;
    Live2D_Delete(Live2D_RendererShared);
    Live2D_RendererShared = nullptr;
}

}  // namespace Tovix
