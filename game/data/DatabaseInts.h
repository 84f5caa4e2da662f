// The integer cells of one database entry. Most types hold a few integer
// fields: a list of up to DATABASE_INLINE_INTS values is kept inside the
// entry, in the room a vector's pointers took, so reading a table allocates
// nothing for them (a game's load made one allocation for every entry's
// integers). Longer lists live on the heap as a vector's would. The list is
// no larger than the vector it replaces (a damaged file may declare millions
// of empty entries), offers the part of the vector's interface the game uses,
// and compares equal to a vector of the same values.
//
// Unlike a vector's, the values of a short list move with the entry: an
// address of a cell is only good until the table's entries move (the
// interpreter already looks its cells up again when a type grows).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

// Four on 64-bit builds, one on 32-bit ones: what fits beside the count and
// the capacity in a vector's size.
constexpr uint32_t DATABASE_INLINE_INTS = uint32_t((sizeof(std::vector<int32_t>) - 2 * sizeof(uint32_t)) / sizeof(int32_t));

class Game_DatabaseInts {
public:
    using value_type = int32_t;
    using size_type = size_t;
    using reference = int32_t&;
    using const_reference = const int32_t&;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;

    Game_DatabaseInts() = default;
    explicit Game_DatabaseInts(size_t count) { resize(count); }
    Game_DatabaseInts(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
    Game_DatabaseInts(const Game_DatabaseInts& other) { CopyFrom(other); }
    Game_DatabaseInts(Game_DatabaseInts&& other) noexcept { TakeFrom(other); }
    ~Game_DatabaseInts() { Release(); }

    Game_DatabaseInts& operator=(const Game_DatabaseInts& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    Game_DatabaseInts& operator=(Game_DatabaseInts&& other) noexcept {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    Game_DatabaseInts& operator=(std::initializer_list<int32_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    int32_t* data() { return OnHeap() ? heap_ : inline_; }
    const int32_t* data() const { return OnHeap() ? heap_ : inline_; }
    int32_t& operator[](size_t i) { return data()[i]; }
    const int32_t& operator[](size_t i) const { return data()[i]; }
    int32_t& back() { return data()[size_ - 1]; }
    const int32_t& back() const { return data()[size_ - 1]; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }

    void clear() { size_ = 0; }
    void reserve(size_t count) {
        if (count > capacity_) Reallocate(count);
    }
    // New values are `value` (zero by default), as a vector's resize gives.
    void resize(size_t count, int32_t value = 0) {
        if (count > capacity_) Reallocate(count);
        if (count > size_) std::fill(data() + size_, data() + count, value);
        size_ = uint32_t(count);
    }
    void push_back(int32_t value) {
        if (size_ == capacity_) Reallocate(size_t(capacity_) * 2);
        data()[size_++] = value;
    }
    void assign(size_t count, int32_t value) {
        clear();
        resize(count, value);
    }
    // Each value converted to int32_t as a vector's assign would.
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign(Iterator first, Iterator last) {
        clear();
        reserve(size_t(std::distance(first, last)));
        int32_t* at = data();
        for (; first != last; ++first) *at++ = int32_t(*first);
        size_ = uint32_t(at - data());
    }

    friend bool operator==(const Game_DatabaseInts& a, const Game_DatabaseInts& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const Game_DatabaseInts& a, const std::vector<int32_t>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    bool OnHeap() const { return capacity_ > DATABASE_INLINE_INTS; }
    void Release() {
        if (OnHeap()) ::operator delete(heap_);
        capacity_ = DATABASE_INLINE_INTS;
        size_ = 0;
    }
    // The values kept, in a block of `count` values (more than fit inline).
    void Reallocate(size_t count) {
        if (count > UINT32_MAX / sizeof(int32_t)) throw std::length_error("Game_DatabaseInts");
        int32_t* block = static_cast<int32_t*>(::operator new(count * sizeof(int32_t)));
        if (size_ > 0) std::memcpy(block, data(), size_t(size_) * sizeof(int32_t));
        if (OnHeap()) ::operator delete(heap_);
        heap_ = block;
        capacity_ = uint32_t(count);
    }
    void CopyFrom(const Game_DatabaseInts& other) {
        if (other.size_ > capacity_) {
            clear();
            Reallocate(other.size_);
        }
        if (other.size_ > 0) std::memcpy(data(), other.data(), size_t(other.size_) * sizeof(int32_t));
        size_ = other.size_;
    }
    // Takes the other's values; it is left empty.
    void TakeFrom(Game_DatabaseInts& other) {
        if (other.OnHeap()) heap_ = other.heap_;
        else std::memcpy(inline_, other.inline_, sizeof(inline_));
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = DATABASE_INLINE_INTS;
    }

    union {
        int32_t inline_[DATABASE_INLINE_INTS] = {};
        int32_t* heap_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = DATABASE_INLINE_INTS;
};

static_assert(sizeof(Game_DatabaseInts) == sizeof(std::vector<int32_t>), "an entry must not grow");
