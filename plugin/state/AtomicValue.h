#pragma once

#include <atomic>

// A lock-free atomic field of a model record that can still be copied with its record: the audio
// thread reads the processor's live copies while the message thread writes them, and undo
// commands and restores work on whole-record copies. Every store is a sequentially consistent
// exchange.
template <typename T>
class AtomicValue
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "model fields must be lock-free");

    constexpr AtomicValue (T initial = T {}) noexcept : value (initial) {}
    AtomicValue (const AtomicValue& other) noexcept : value (other.load()) {}

    AtomicValue& operator= (const AtomicValue& other) noexcept
    {
        store (other.load());
        return *this;
    }

    AtomicValue& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    T load() const noexcept { return value.load(); }
    void store (T newValue) noexcept { value.exchange (newValue); }
    T exchange (T newValue) noexcept { return value.exchange (newValue); }

    operator T() const noexcept { return load(); }

private:
    std::atomic<T> value;
};
