/*
 * Empties the ring that postFromAudioThread fills. Both loops destroy a callback and clear its
 * entry before they advance readIndex, since that store hands the entry back to the audio thread.
 */
#include "plugin/engine/queues/MessageThreadCallbackFifo.h"

MessageThreadCallbackFifo::~MessageThreadCallbackFifo()
{
    discardMessageThreadCallbacks();
}

void MessageThreadCallbackFifo::drainMessageThreadCallbacks() noexcept
{
    for (;;)
    {
        const auto r = readIndex.load();
        if (r == writeIndex.load())
            return;

        auto& entry = entries[static_cast<size_t> (r)];
        try
        {
            if (entry.invoke != nullptr)
                entry.invoke (entry.storage);
        }
        catch (...)
        {
            // This function is noexcept, so an exception that got past here would end the program.
            // Control goes on to the destroy step below, so a callback that threw is still
            // released.
            discardedExceptions.fetch_add (1);
        }

        if (entry.destroy != nullptr)
            entry.destroy (entry.storage);
        entry.invoke = nullptr;
        entry.destroy = nullptr;
        readIndex.store ((r + 1) % capacity);
    }
}

void MessageThreadCallbackFifo::discardMessageThreadCallbacks() noexcept
{
    for (auto r = readIndex.load(); r != writeIndex.load(); r = readIndex.load())
    {
        auto& entry = entries[static_cast<size_t> (r)];
        if (entry.destroy != nullptr)
            entry.destroy (entry.storage);
        entry.invoke = nullptr;
        entry.destroy = nullptr;
        readIndex.store ((r + 1) % capacity);
    }
}

int MessageThreadCallbackFifo::getNumPending() const noexcept
{
    // Adding capacity handles the wrap: write 2 and read 250 give 8.
    return (writeIndex.load() - readIndex.load() + capacity) % capacity;
}
