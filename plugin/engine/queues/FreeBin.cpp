/*
 * Hands retired memory over through slots whose state flag says which side may touch them. A
 * retire fills a free slot and then marks it full; reap empties full slots and marks them free.
 */
#include "plugin/engine/queues/FreeBin.h"

FreeBin::Slot* FreeBin::findFreeSlot() noexcept
{
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == slotFree)
            return &slot;
    return nullptr;
}

bool FreeBin::retireBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() == 0 && buffer.getNumSamples() == 0)
        return true;

    auto* slot = findFreeSlot();
    if (slot == nullptr)
        return false;

    slot->buffer = std::move (buffer);
    slot->state.store (slotFull, std::memory_order_release);
    return true;
}

bool FreeBin::retireVector (std::vector<float>& vector) noexcept
{
    // An empty vector can still own memory, so its capacity counts too.
    if (vector.empty() && vector.capacity() == 0)
        return true;

    auto* slot = findFreeSlot();
    if (slot == nullptr)
        return false;

    slot->vector.swap (vector);
    slot->state.store (slotFull, std::memory_order_release);
    return true;
}

void FreeBin::reap() noexcept
{
    // Nothing is lost under a hold: full slots wait for a later reap.
    if (holds.load() > 0)
        return;
    for (auto& slot : slots)
    {
        if (slot.state.load (std::memory_order_acquire) != slotFull)
            continue;
        // Moved into locals, so the slot is free again before the memory is released at the end of
        // the pass.
        auto buffer = std::move (slot.buffer);
        std::vector<float> vector;
        vector.swap (slot.vector);
        slot.state.store (slotFree, std::memory_order_release);
    }
}

int FreeBin::getNumFull() const noexcept
{
    int full = 0;
    for (const auto& slot : slots)
        full += slot.state.load (std::memory_order_acquire) == slotFull ? 1 : 0;
    return full;
}
