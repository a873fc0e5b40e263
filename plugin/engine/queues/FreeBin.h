#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Keeps the buffers and vectors that the audio thread retires until the message thread frees
// them. A retire into a full bin is refused; the audio thread makes room before it replaces audio
// (RealtimeManager::makeFreeBinRoom), so it never has to free memory itself.
class FreeBin
{
public:
    static constexpr int numSlots = 32;

    FreeBin() = default;
    FreeBin (const FreeBin&) = delete;
    FreeBin& operator= (const FreeBin&) = delete;

    // Audio thread. True when the memory was taken (the caller's object is left empty, nothing
    // freed) or there was none; false when every slot is full and the caller keeps it.
    bool retireBuffer (juce::AudioBuffer<float>& buffer) noexcept;
    bool retireVector (std::vector<float>& vector) noexcept;

    // Message thread: frees every full slot, unless reaping is held.
    void reap() noexcept;

    // Message thread: while a hold is taken, reap() frees nothing, so that a worker that took a
    // view of a track's audio can read it to its end although the audio thread retired it
    // meanwhile. Each hold is released once that worker has ended.
    void holdReaping() noexcept { holds.fetch_add (1); }
    void releaseReaping() noexcept { holds.fetch_sub (1); }

    int getNumFull() const noexcept;
    // Audio thread: how many retires are sure to be taken now (only the reaper changes it
    // meanwhile, and only upward).
    int getNumFree() const noexcept { return numSlots - getNumFull(); }

private:
    static constexpr std::int32_t slotFree = 0;
    static constexpr std::int32_t slotFull = 1;

    struct Slot
    {
        juce::AudioBuffer<float> buffer;
        std::vector<float> vector;
        std::atomic<std::int32_t> state { slotFree };
    };

    Slot* findFreeSlot() noexcept;

    std::array<Slot, numSlots> slots;
    std::atomic<int> holds { 0 };
};
