// A work buffer of an upload into a Direct3D 9 texture, taken from the
// library's heaps: a request the heaps cannot meet leaves it empty rather
// than throwing out of the upload, so the caller can log and fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "TvLog.h"
#include "TvMemory.h"

namespace Tovix {

class D3D9_WORK_BUFFER {
public:
    D3D9_WORK_BUFFER() = default;
    D3D9_WORK_BUFFER(const D3D9_WORK_BUFFER&) = delete;
    D3D9_WORK_BUFFER& operator=(const D3D9_WORK_BUFFER&) = delete;
    D3D9_WORK_BUFFER(D3D9_WORK_BUFFER&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    D3D9_WORK_BUFFER& operator=(D3D9_WORK_BUFFER&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~D3D9_WORK_BUFFER() {
        if (bytes_ != nullptr) Memory_Free(bytes_);
    }
    // Replaces the contents by `size` bytes of unspecified value; false
    // (logged) when the heaps cannot give them.
    bool Allocate(size_t size) {
        if (bytes_ != nullptr) Memory_Free(bytes_);
        bytes_ = static_cast<uint8_t*>(Memory_Alloc(size > 0 ? size : 1, __FILE__, __LINE__));
        if (bytes_ == nullptr)
            Log_AddTextUTF16(u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
        return bytes_ != nullptr;
    }
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }

private:
    uint8_t* bytes_ = nullptr;
};

}  // namespace Tovix
