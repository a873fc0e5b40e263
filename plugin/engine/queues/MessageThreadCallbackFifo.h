#pragma once

#include "plugin/engine/ScopedAudioThreadId.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Hands callbacks from the audio thread to the message thread without locking or allocating: each
// callback is built inside a fixed entry. Posts from any other thread go through the framework's
// message manager instead. Every callback must hold only weak references to what it works on.
class MessageThreadCallbackFifo
{
public:
    static constexpr int capacity = 256;          // one entry is always free: at most 255 wait
    static constexpr std::size_t storageBytes = 128;

    MessageThreadCallbackFifo() = default;
    ~MessageThreadCallbackFifo();

    MessageThreadCallbackFifo (const MessageThreadCallbackFifo&) = delete;
    MessageThreadCallbackFifo& operator= (const MessageThreadCallbackFifo&) = delete;

    // The id that audio-thread entries stamp (ScopedAudioThreadId).
    std::atomic<std::uint64_t>& audioThreadIdStamp() noexcept { return audioThreadId; }

    // Any thread. From the stamped audio thread the callback goes into the FIFO; false when it is
    // full (the callback is destroyed, the caller must not count on it). From any other thread it
    // is posted to the message manager; false when that fails.
    template <typename Callback>
    [[nodiscard]] bool post (Callback&& callback);

    // Message thread: runs every waiting callback, also those queued while it runs. An exception
    // from a callback is discarded and draining goes on.
    void drainMessageThreadCallbacks() noexcept;

    // Destroys every waiting callback without running it.
    void discardMessageThreadCallbacks() noexcept;

    // Callbacks waiting in the FIFO (not those posted to the message manager).
    int getNumPending() const noexcept;

    // Callbacks whose exception the drain discarded, for the engine's report.
    int getNumDiscardedExceptions() const noexcept { return discardedExceptions.load(); }

private:
    struct Entry
    {
        alignas (std::max_align_t) std::byte storage[storageBytes];
        void (*invoke) (void*) = nullptr;
        void (*destroy) (void*) noexcept = nullptr;
    };

    template <typename Callback>
    bool postFromAudioThread (Callback&& callback) noexcept;

    std::atomic<std::uint64_t> audioThreadId { 0 };
    std::atomic<std::int32_t> readIndex { 0 };
    std::atomic<std::int32_t> writeIndex { 0 };
    std::atomic<int> discardedExceptions { 0 };
    std::array<Entry, capacity> entries;
};

template <typename Callback>
bool MessageThreadCallbackFifo::post (Callback&& callback)
{
    if (audioThreadId.load() == ScopedAudioThreadId::currentThreadId())
        return postFromAudioThread (std::forward<Callback> (callback));

    // Callbacks may be move-only; the framework's queue wants a copyable function.
    auto shared = std::make_shared<std::decay_t<Callback>> (std::forward<Callback> (callback));
    return juce::MessageManager::callAsync ([shared] { (*shared)(); });
}

template <typename Callback>
bool MessageThreadCallbackFifo::postFromAudioThread (Callback&& callback) noexcept
{
    using Stored = std::decay_t<Callback>;
    static_assert (sizeof (Stored) <= storageBytes, "a callback posted from the audio thread must fit its entry");
    static_assert (alignof (Stored) <= alignof (std::max_align_t), "over-aligned callback");
    static_assert (std::is_nothrow_destructible_v<Stored>, "callback destructors must not throw");
    static_assert (std::is_nothrow_constructible_v<Stored, Callback&&>, "callbacks must be built without throwing");

    const auto w = writeIndex.load();
    const auto r = readIndex.load();
    const auto room = (w < r ? r - w : r + capacity - w) - 1;
    if (room < 1)
        return false;

    auto& entry = entries[static_cast<size_t> (w)];
    new (entry.storage) Stored (std::forward<Callback> (callback));
    entry.invoke = [] (void* storage) { (*std::launder (static_cast<Stored*> (storage)))(); };
    entry.destroy = [] (void* storage) noexcept { std::launder (static_cast<Stored*> (storage))->~Stored(); };
    writeIndex.store ((w + 1) % capacity);
    return true;
}
