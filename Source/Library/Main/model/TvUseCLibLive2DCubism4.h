// The support types of the Live2D model framework: a string with cached
// conversions, a growable vector, the JSON value classes and their shared
// values, the id manager, and the renderer's shared objects. Only their
// creation at library start and their release at library end run in this
// program; the parser, model and renderer that would use them are not part
// of it.
#pragma once
#include <cstdint>

#include <new>
#include <utility>

#include "TvMemory.h"
#include "TvThread.h"

namespace Tovix {

// A string in UTF-8, with its narrow and wide forms made on first request.
class D_csmString {
public:
    // Texts up to this many bytes are kept in the object itself.
    static constexpr int INLINE_BYTES = 64;
    static constexpr int INLINE_MAX_LENGTH = INLINE_BYTES - 2;
    static constexpr int WIDE_INLINE_UNITS = 128;

    D_csmString();
    explicit D_csmString(const char* text);
    D_csmString(const D_csmString& other);
    D_csmString& operator=(const D_csmString& other);
    D_csmString& operator=(const char* text);
    virtual ~D_csmString();

    bool operator==(const char* text) const;
    bool operator==(const D_csmString& other) const;
    const char* GetRawString() const { return heap_ != nullptr ? heap_ : inline_; }
    int32_t GetLength() const { return length_; }
    int32_t GetHashcode() const { return hash_; }
    bool IsHeld() const { return heap_ != nullptr; }
    // The text in the library's default narrow and wide character codes.
    const char* GetNarrow();
    const char16_t* GetWide();

    // The hash of the bytes taken as signed chars: the sum of b[i] x 31^i
    // (32-bit wrap-around), with -1 stored as -2.
    static int32_t Hash(const char* bytes, int32_t length);

private:
    void Store(const char* text, int32_t length);
    void Clear();

    char* heap_ = nullptr;
    int32_t length_ = 0;
    int32_t hash_ = 0;
    char inline_[INLINE_BYTES] = {};
    int32_t narrowConverted_ = 0;
    char* narrowHeap_ = nullptr;
    int32_t narrowLength_ = 0;
    char narrowInline_[INLINE_BYTES] = {};
    int32_t wideConverted_ = 0;
    char16_t* wideHeap_ = nullptr;
    int32_t wideLength_ = 0;
    char16_t wideInline_[WIDE_INLINE_UNITS] = {};
};

// A growable array of T, allocated through the library.
template <typename T>
class D_csmVector {
public:
    D_csmVector() = default;
    D_csmVector(const D_csmVector&) = delete;
    D_csmVector& operator=(const D_csmVector&) = delete;
    virtual ~D_csmVector() { Clear(); }

    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }
    T& operator[](int32_t index) { return data_[index]; }
    const T& operator[](int32_t index) const { return data_[index]; }
    // False when the buffer could not grow (the vector is then unchanged).
    bool PushBack(const T& value);
    void Clear();

private:
    bool Grow();

    T* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

class D_JsonError;
class D_JsonBoolean;

class D_JsonValue {
public:
    D_JsonValue() = default;
    D_JsonValue(const D_JsonValue&) = delete;
    D_JsonValue& operator=(const D_JsonValue&) = delete;
    virtual ~D_JsonValue() = default;

    virtual const D_csmString& GetString() = 0;
    const char* GetRawString() { return GetString().GetRawString(); }
    const char* GetNarrowString();
    const char16_t* GetWideString();
    virtual int32_t ToInt(int32_t fallback) { return fallback; }
    virtual float ToFloat(float fallback) { return fallback; }
    virtual bool ToBoolean(bool fallback) { return fallback; }
    virtual int32_t GetSize() { return 0; }
    D_csmVector<D_csmString>* GetKeys();
    D_JsonValue* GetByIndex(int32_t index);
    D_JsonValue* GetByKey(const D_csmString& key);
    D_JsonValue* TypeMismatch();
    virtual bool IsError() { return false; }
    virtual bool IsNull() { return false; }
    virtual bool IsBool() { return false; }
    virtual bool IsString() { return false; }
    virtual bool Equals(bool) { return false; }
    virtual bool Equals(const char*) { return false; }
    virtual bool Equals(const D_csmString&) { return false; }
    virtual bool IsStatic() { return false; }
    virtual D_JsonValue* SetErrorNotForClientCall(const char* text);

    static D_JsonBoolean* TrueValue;
    static D_JsonBoolean* FalseValue;
    static D_JsonError* ErrorValue;
    static D_JsonValue* NullValue;
    static D_csmVector<D_csmString>* EmptyStringVector;

protected:
    D_csmString text_;
};

class D_JsonBoolean : public D_JsonValue {
public:
    explicit D_JsonBoolean(bool value) : value_(value) {}
    const D_csmString& GetString() override;
    bool ToBoolean(bool) override { return value_; }
    bool IsBool() override { return true; }
    bool Equals(bool value) override { return value_ == value; }
    bool IsStatic() override { return true; }

private:
    bool value_;
};

class D_JsonString : public D_JsonValue {
public:
    explicit D_JsonString(const char* text) { text_ = text; }
    const D_csmString& GetString() override { return text_; }
    bool IsString() override { return true; }
    bool Equals(const char* text) override { return text_ == text; }
    bool Equals(const D_csmString& text) override { return text_ == text; }
};

class D_JsonError : public D_JsonString {
public:
    D_JsonError(const char* text, bool isStatic) : D_JsonString(text), static_(isStatic) {}
    bool IsError() override { return true; }
    bool IsStatic() override { return static_; }
    D_JsonValue* SetErrorNotForClientCall(const char* text) override;

private:
    bool static_;
};

class D_JsonNullValue : public D_JsonValue {
public:
    D_JsonNullValue() { text_ = "D_JsonNullValue"; }
    const D_csmString& GetString() override { return text_; }
    bool IsNull() override { return true; }
    bool IsStatic() override { return true; }
};

// The id manager: the framework's ids by slot, under its own lock.
constexpr int32_t LIVE2D_ID_SLOTS = 65536;
struct D_CubismIdManager {
    D_csmString* Ids[LIVE2D_ID_SLOTS];
    int32_t Count;
    LOCK_RECORD Lock;
};

// The renderer's state stack element and the two shared renderer objects;
// nothing in this program creates either.
struct D_CubismRenderStored {
    int32_t Values[16];
};
struct D_CubismRenderState_Tovix {
    D_csmVector<D_CubismRenderStored> Stack;
};
class D_CubismRendererShared {
public:
    virtual ~D_CubismRendererShared() = default;
};
extern D_CubismRenderState_Tovix* Live2D_RenderStateManager;
extern D_CubismRendererShared* Live2D_RendererShared;

void Live2D_CreateJsonStatics();
void Live2D_ReleaseJsonStatics();
D_CubismIdManager* Live2D_CreateIdManager();
void Live2D_DeleteIdManager(D_CubismIdManager* manager);
// Registers an id (a copy of the text) in the next slot; the slot, or -1
// when the manager is full or memory runs out.
int32_t Live2D_RegisterId(D_CubismIdManager* manager, const char* text);
void Live2D_FreeRenderStateManager();

// Objects of these classes live in library memory: null when it runs out.
template <typename T, typename... ARGS>
T* Live2D_New(ARGS&&... args) {
    void* memory = Memory_Alloc(sizeof(T), "TvUseCLibLive2DCubism4", __LINE__);
    return memory != nullptr ? new (memory) T(std::forward<ARGS>(args)...) : nullptr;
}

// Destroys and frees (null accepted).
template <typename T>
void Live2D_Delete(T* object) {
    if (object == nullptr) return;
    object->~T();
    Memory_Free(object);
}

template <typename T>
bool D_csmVector<T>::Grow() {
    const int32_t capacity = capacity_ > 0 ? capacity_ * 2 : 8;
    auto* data = static_cast<T*>(Memory_Alloc(sizeof(T) * size_t(capacity), "TvUseCLibLive2DCubism4", __LINE__));
    if (data == nullptr) return false;
    for (int32_t i = 0; i < size_; ++i) {
        new (&data[i]) T(data_[i]);
        data_[i].~T();
    }
    Memory_Free(data_);
    data_ = data;
    capacity_ = capacity;
    return true;
}

template <typename T>
bool D_csmVector<T>::PushBack(const T& value) {
    if (size_ == capacity_ && !Grow()) return false;
    new (&data_[size_]) T(value);
    size_ += 1;
    return true;
}

template <typename T>
void D_csmVector<T>::Clear() {
    for (int32_t i = 0; i < size_; ++i) data_[i].~T();
    if (data_ != nullptr) Memory_Free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace Tovix
