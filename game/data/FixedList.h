// A list of exactly N values whose storage is made only when a value is
// written. Records carry fixed arrays of texts that nearly every record of a
// game leaves empty (a common event's 100 texts and its wide lists): made at
// once, each record would allocate and later free them, and a read over
// them would walk them, for nothing. An unmade list reads as N empty values.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

template <typename T, size_t N>
class Game_FixedList {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Game_FixedList() = default;
    Game_FixedList(const Game_FixedList& other) : items_(other.items_ ? std::make_unique<Items>(*other.items_) : nullptr) {}
    Game_FixedList(Game_FixedList&&) noexcept = default;
    Game_FixedList& operator=(const Game_FixedList& other) {
        if (this != &other) items_ = other.items_ ? std::make_unique<Items>(*other.items_) : nullptr;
        return *this;
    }
    Game_FixedList& operator=(Game_FixedList&&) noexcept = default;

    static constexpr size_t size() { return N; }
    // Whether a value was ever written since the list was made or emptied.
    bool IsMade() const { return items_ != nullptr; }
    // Every value empty again, the storage released.
    void Clear() { items_.reset(); }

    const T& operator[](size_t index) const { return Shown()[index]; }
    T& operator[](size_t index) { return Made()[index]; }
    const_iterator begin() const { return Shown().data(); }
    const_iterator end() const { return Shown().data() + N; }
    iterator begin() { return Made().data(); }
    iterator end() { return Made().data() + N; }

    // Values compare, not storage: an unmade list equals a made one whose
    // values are all empty.
    bool operator==(const Game_FixedList& other) const {
        if (!items_ && !other.items_) return true;
        return std::equal(begin(), end(), other.begin());
    }

private:
    using Items = std::array<T, N>;
    static const Items& Empty() {
        static const Items empty{};
        return empty;
    }
    const Items& Shown() const { return items_ ? *items_ : Empty(); }
    Items& Made() {
        if (!items_) items_ = std::make_unique<Items>();
        return *items_;
    }
    std::unique_ptr<Items> items_;
};

// A list that starts as N empty values, whose storage is made only when it
// is written, and which may then take any length. A common event's lists 1
// to 5 keep their starting values in nearly every record of a game: made at
// once, each new record would allocate them for nothing. An unmade list
// reads as N empty values and equals a made one holding just those.
template <typename T, size_t N>
class Game_DefaultList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    Game_DefaultList() = default;
    Game_DefaultList& operator=(std::initializer_list<T> values) {
        Made().assign(values);
        return *this;
    }

    // Whether the list was written since it was made.
    bool IsMade() const { return made_; }
    // The values, N empty ones made first if the list is unmade; for writes
    // and for code that takes a vector.
    std::vector<T>& Made() {
        if (!made_) {
            items_.resize(N);
            made_ = true;
        }
        return items_;
    }
    const std::vector<T>& Shown() const { return made_ ? items_ : Starting(); }
    // Back to N empty values. A made list keeps its storage and is emptied in
    // place, only its entries not yet empty written, for the next read over it.
    void Reset() {
        if (!made_) return;
        items_.resize(N);
        for (T& item : items_) EmptyItem(item);
    }

    size_t size() const { return Shown().size(); }
    bool empty() const { return Shown().empty(); }
    const T& operator[](size_t index) const { return Shown()[index]; }
    T& operator[](size_t index) { return Made()[index]; }
    const_iterator begin() const { return Shown().begin(); }
    const_iterator end() const { return Shown().end(); }
    iterator begin() { return Made().begin(); }
    iterator end() { return Made().end(); }
    void resize(size_t count) { Made().resize(count); }
    void assign(size_t count, const T& value) { Made().assign(count, value); }

    bool operator==(const Game_DefaultList& other) const {
        if (!made_ && !other.made_) return true;
        return Shown() == other.Shown();
    }

private:
    static const std::vector<T>& Starting() {
        static const std::vector<T> starting(N);
        return starting;
    }
    static void EmptyItem(T& item) {
        if constexpr (std::is_arithmetic_v<T>) {
            item = T{};
        } else if (!item.empty()) {
            item.clear();
        }
    }
    std::vector<T> items_;
    bool made_ = false;
};
