// A list of exactly N values whose storage is made only when a value is
// written. Records carry fixed arrays of texts that nearly every record of a
// game leaves empty (a common event's 100 texts and its wide lists): made at
// once, each record would allocate and later free them, and a read over
// them would walk them, for nothing. An unmade list reads as N empty values.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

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
