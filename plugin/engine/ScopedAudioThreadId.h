#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// Marks the current thread as the audio thread while an audio-thread entry runs, so that code
// reachable from both sides can tell which way to post work back to the message thread.
class ScopedAudioThreadId
{
public:
    explicit ScopedAudioThreadId (std::atomic<std::uint64_t>& audioThreadIdToStamp) noexcept
        : audioThreadId (audioThreadIdToStamp),
          previous (audioThreadIdToStamp.exchange (currentThreadId()))
    {
    }

    ~ScopedAudioThreadId() noexcept { audioThreadId.store (previous); }

    ScopedAudioThreadId (const ScopedAudioThreadId&) = delete;
    ScopedAudioThreadId& operator= (const ScopedAudioThreadId&) = delete;

    // The operating system's id of the calling thread; only ever compared for equality.
    static std::uint64_t currentThreadId() noexcept
    {
        return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (juce::Thread::getCurrentThreadId()));
    }

private:
    std::atomic<std::uint64_t>& audioThreadId;
    const std::uint64_t previous;
};
