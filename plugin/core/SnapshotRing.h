#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Reader-side hook of SnapshotRing: runs between the reader's load of the published slot and its
// claim of that slot. The product's hook does nothing; tests put a writer's work there to replay
// the interleaving that would otherwise make the writer reuse the slot being claimed.
struct NoSnapshotRingHook
{
    static void betweenLoadAndClaim() noexcept {}
};

// Latest-value mailbox from one writer thread to one reader thread. The writer edits the live copy
// and publishes it into a free slot; the reader takes the newest published slot and may read it
// until its next acquire. The writer never fills the slot the reader holds, so the reader always
// sees a complete record, and the reader's side neither locks, waits nor allocates.
template <typename T, typename ReaderHook = NoSnapshotRingHook>
class SnapshotRing
{
public:
    static constexpr int numSlots = 5;

    SnapshotRing() : SnapshotRing (T {}) {}

    // A default record goes into slot 0 and the initial live copy into slot 1, so the first
    // acquire always finds a publication.
    explicit SnapshotRing (const T& initial)
    {
        publish();
        value = initial;
        publish();
    }

    SnapshotRing (const SnapshotRing&) = delete;
    SnapshotRing& operator= (const SnapshotRing&) = delete;

    // Writer side.
    T& liveValue() noexcept { return value; }
    const T& liveValue() const noexcept { return value; }

    void publish()
    {
        const auto w = writeIndex.load();
        slots[static_cast<std::size_t> (w)] = value;
        publishedIndex.exchange (w);

        auto next = w;
        do
            next = (next == numSlots - 1) ? 0 : next + 1;
        while (next == readIndex.load());

        writeIndex.exchange (next);
    }

    // Replaces the live copy without a revision counter and publishes it.
    void replace (const T& incoming)
    {
        value = incoming;
        publish();
    }

    // Replaces the live copy, keeps counting from the live copy's own revision (the incoming
    // record's revision is ignored) and publishes it.
    void replaceWithRevision (const T& incoming)
    {
        const auto revision = value.revision;
        value = incoming;
        value.revision = revision + 1;
        publish();
    }

    // Reader side. The claim is checked against the published slot after it is made: a slot that
    // stopped being the published one before the claim was seen may already be the writer's next
    // slot, so the reader claims the newer one instead. Once a claim is seen while its slot is
    // still published, every later choice of the writer avoids it.
    const T& acquire() noexcept
    {
        auto p = publishedIndex.load();
        for (;;)
        {
            ReaderHook::betweenLoadAndClaim();
            readIndex.exchange (p);
            const auto stillPublished = publishedIndex.load();
            if (stillPublished == p)
                break;
            p = stillPublished;
        }

        current = &slots[static_cast<std::size_t> (p)];
        return *current;
    }

    // The slot taken by the last acquire; null before the first.
    const T* getCurrent() const noexcept { return current; }

    // Index state, for tests and diagnostics.
    std::int32_t getWriteIndex() const noexcept { return writeIndex.load(); }
    std::int32_t getReadIndex() const noexcept { return readIndex.load(); }
    std::int32_t getPublishedIndex() const noexcept { return publishedIndex.load(); }

private:
    T value {};
    std::atomic<std::int32_t> writeIndex { 0 };
    std::atomic<std::int32_t> readIndex { -1 };
    std::atomic<std::int32_t> publishedIndex { 0 };
    std::array<T, numSlots> slots {};
    const T* current = nullptr;
};
