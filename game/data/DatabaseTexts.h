// The text cells of one database entry. A table's reader gives every entry
// it makes its room out of one block for the whole table
// (Game_DatabaseTextRoom): a game's load made one allocation for every
// entry's texts, and an entry's few short texts need no more than their
// slots. A list made any other way, or one that grows past its room, keeps
// its texts in a block of its own as a vector does. The list is no larger
// than the vector it replaces, offers the part of the vector's interface
// the game uses, and compares equal to a vector of the same texts.
//
// A shared block counts the lists holding room in it and goes with the
// last of them, so entries may be copied, moved and dropped in any order,
// across tables and databases. The count is not atomic: a database belongs
// to one thread at a time, as every game record does.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The head of a shared block; the text slots follow it.
struct alignas(std::string) Game_DatabaseTextBlock {
    size_t holders;
};

class Game_DatabaseTexts {
public:
    using value_type = std::string;
    using size_type = size_t;
    using reference = std::string&;
    using const_reference = const std::string&;
    using iterator = std::string*;
    using const_iterator = const std::string*;

    Game_DatabaseTexts() = default;
    explicit Game_DatabaseTexts(size_t count) { resize(count); }
    Game_DatabaseTexts(std::initializer_list<std::string> texts) { assign(texts.begin(), texts.end()); }
    Game_DatabaseTexts(const Game_DatabaseTexts& other) { assign(other.begin(), other.end()); }
    Game_DatabaseTexts(Game_DatabaseTexts&& other) noexcept { TakeFrom(other); }
    ~Game_DatabaseTexts() { Release(); }

    Game_DatabaseTexts& operator=(const Game_DatabaseTexts& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    Game_DatabaseTexts& operator=(Game_DatabaseTexts&& other) noexcept {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    Game_DatabaseTexts& operator=(std::initializer_list<std::string> texts) {
        assign(texts.begin(), texts.end());
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    std::string* data() { return data_; }
    const std::string* data() const { return data_; }
    std::string& operator[](size_t i) { return data_[i]; }
    const std::string& operator[](size_t i) const { return data_[i]; }
    std::string& back() { return data_[size_ - 1]; }
    const std::string& back() const { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    // Keeps the room, as a vector keeps its capacity.
    void clear() {
        std::destroy(begin(), end());
        size_ = 0;
    }
    void reserve(size_t count) {
        if (count > capacity_) MoveTo(Allocate(count), count);
    }
    // New texts are empty.
    void resize(size_t count) {
        if (count < size_) {
            std::destroy(data_ + count, end());
            size_ = uint32_t(count);
            return;
        }
        reserve(count);
        std::uninitialized_value_construct(end(), data_ + count);
        size_ = uint32_t(count);
    }
    // `args` may name a text of this list: the new text is made before the
    // old ones move to a larger block.
    template <typename... Args>
    std::string& emplace_back(Args&&... args) {
        if (size_ == capacity_) return GrowWith(std::forward<Args>(args)...);
        ::new (static_cast<void*>(end())) std::string(std::forward<Args>(args)...);
        return data_[size_++];
    }
    void push_back(const std::string& text) { emplace_back(text); }
    void push_back(std::string&& text) { emplace_back(std::move(text)); }
    void assign(size_t count, const std::string& text) {
        const std::string kept = text;  // it may be one of the texts replaced
        clear();
        reserve(count);
        while (size_ < count) emplace_back(kept);
    }
    // The range must not lie in this list. Texts already there are
    // assigned over, keeping their storage.
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign(Iterator first, Iterator last) {
        reserve(size_t(std::distance(first, last)));
        size_t i = 0;
        for (; first != last && i < size_; ++first, ++i) data_[i] = *first;
        if (i < size_) resize(i);
        for (; first != last; ++first) emplace_back(*first);
    }

    friend bool operator==(const Game_DatabaseTexts& a, const Game_DatabaseTexts& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const Game_DatabaseTexts& a, const std::vector<std::string>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    friend class Game_DatabaseTextRoom;

    // Room for `count` texts in a block of this list's own.
    static std::string* Allocate(size_t count) {
        if (count > UINT32_MAX || count > SIZE_MAX / sizeof(std::string)) throw std::length_error("Game_DatabaseTexts");
        return static_cast<std::string*>(::operator new(count * sizeof(std::string)));
    }
    // The texts moved into `room` of `count` slots, now this list's own
    // block; the old room is given up.
    void MoveTo(std::string* room, size_t count) {
        std::uninitialized_move(begin(), end(), room);
        std::destroy(begin(), end());
        GiveUpRoom();
        data_ = room;
        capacity_ = uint32_t(count);
    }
    template <typename... Args>
    std::string& GrowWith(Args&&... args) {
        const size_t count = capacity_ == 0 ? 1 : size_t(capacity_) * 2;
        std::string* room = Allocate(count);
        try {
            ::new (static_cast<void*>(room + size_)) std::string(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(room);
            throw;
        }
        MoveTo(room, count);
        return data_[size_++];
    }
    // The room freed, or this list's hold on a shared block dropped; the
    // texts in it must already be gone.
    void GiveUpRoom() {
        if (shared_ != nullptr) Drop(shared_);
        else if (data_ != nullptr) ::operator delete(data_);
        data_ = nullptr;
        shared_ = nullptr;
        capacity_ = 0;
    }
    static void Drop(Game_DatabaseTextBlock* block) {
        if (--block->holders == 0) ::operator delete(block);
    }
    void Release() {
        clear();
        GiveUpRoom();
    }
    // Takes the other's texts and room; it is left empty, with none.
    void TakeFrom(Game_DatabaseTexts& other) {
        data_ = std::exchange(other.data_, nullptr);
        shared_ = std::exchange(other.shared_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    std::string* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    // The shared block data_ lies in, or null when the room is the list's own.
    Game_DatabaseTextBlock* shared_ = nullptr;
};

// On 64-bit builds an entry does not grow; 32-bit ones take one pointer more
// than a vector's three.
static_assert(sizeof(Game_DatabaseTexts) <= sizeof(std::vector<std::string>) + (sizeof(void*) < 8 ? sizeof(void*) : 0),
              "an entry must not grow");
static_assert(sizeof(Game_DatabaseTextBlock) % alignof(std::string) == 0, "slots follow the head aligned");

// One block of text slots that a table's reader hands out to the entries it
// makes, in turn. The room holds the block while it hands out slots; each
// list given slots holds it after.
class Game_DatabaseTextRoom {
public:
    explicit Game_DatabaseTextRoom(size_t slots) {
        if (slots == 0) return;
        if (slots > (SIZE_MAX - sizeof(Game_DatabaseTextBlock)) / sizeof(std::string)) throw std::length_error("Game_DatabaseTextRoom");
        block_ = static_cast<Game_DatabaseTextBlock*>(::operator new(sizeof(Game_DatabaseTextBlock) + slots * sizeof(std::string)));
        block_->holders = 1;
        left_ = slots;
    }
    ~Game_DatabaseTextRoom() {
        if (block_ != nullptr) Game_DatabaseTexts::Drop(block_);
    }
    Game_DatabaseTextRoom(const Game_DatabaseTextRoom&) = delete;
    Game_DatabaseTextRoom& operator=(const Game_DatabaseTextRoom&) = delete;

    // Gives `texts` the next `count` slots as its room, in place of any it
    // had (its texts are dropped). Past the block's end it gets a block of
    // its own instead.
    void Lend(Game_DatabaseTexts& texts, size_t count) {
        texts.Release();
        if (count == 0) return;
        if (count > left_) {
            texts.reserve(count);
            return;
        }
        texts.data_ = Slots() + next_;
        texts.capacity_ = uint32_t(count);
        texts.shared_ = block_;
        ++block_->holders;
        next_ += count;
        left_ -= count;
    }

private:
    std::string* Slots() { return reinterpret_cast<std::string*>(reinterpret_cast<char*>(block_) + sizeof(Game_DatabaseTextBlock)); }

    Game_DatabaseTextBlock* block_ = nullptr;
    size_t next_ = 0;
    size_t left_ = 0;
};
