/*
 * Checks a ring of slots through which a writer hands whole records to one reader. The writer
 * changes liveValue() and calls publish(), which makes that slot the published one and moves the
 * writer on to a slot that is neither published nor held by the reader. acquire() claims the
 * latest published slot and keeps it until the next acquire(), so the reader can use the reference
 * while publications go on. The tests run on one thread and pin down slot numbers; a hook inside
 * acquire() stands in for a writer on another thread.
 */
#include "plugin/core/SnapshotRing.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace
{
// The vector gives the record heap storage, so copying a filled record would allocate; revision is
// the counter that replaceWithRevision sets.
struct Record
{
    int payload = 0;
    std::vector<int> list;
    std::int32_t revision = 0;
};

void publishPayload (SnapshotRing<Record>& ring, int payload)
{
    ring.liveValue().payload = payload;
    ring.publish();
}
} // namespace

TEST (SnapshotRing, FirstAcquireFindsTheInitialRecord)
{
    SnapshotRing<Record> ring;
    // Before the first acquire the reader holds no slot, which shows as index -1 and a null
    // current record, although slot 1 is already published.
    EXPECT_EQ (ring.getPublishedIndex(), 1);
    EXPECT_EQ (ring.getWriteIndex(), 2);
    EXPECT_EQ (ring.getReadIndex(), -1);
    EXPECT_EQ (ring.getCurrent(), nullptr);
    EXPECT_EQ (ring.acquire().payload, 0);

    SnapshotRing<Record> seeded (Record { 42, { 1, 2 }, 0 });
    const auto& first = seeded.acquire();
    EXPECT_EQ (first.payload, 42);
    EXPECT_EQ (seeded.getCurrent(), &first);
}

TEST (SnapshotRing, ReaderSeesOnlyTheLatestPublication)
{
    SnapshotRing<Record> ring;
    // The reader holds a slot before the two publications; payload 1 is then overtaken by 2 and is
    // never seen.
    ring.acquire();
    publishPayload (ring, 1);
    publishPayload (ring, 2);
    EXPECT_EQ (ring.acquire().payload, 2);

    const auto* held = &ring.acquire();
    EXPECT_EQ (&ring.acquire(), held) << "no publication: the same slot again";
    EXPECT_EQ (held->payload, 2);
}

TEST (SnapshotRing, WriterSkipsTheSlotTheReaderHolds)
{
    // Reader on slot 3, writer on slot 2: the publication fills 2 and moves on to 4.
    SnapshotRing<Record> ring;
    // The first acquire takes slot 1. Payload 1 goes to slot 2, which the reader takes, and
    // payload 2 to slot 3, which it takes next.
    ring.acquire();
    publishPayload (ring, 1);
    ring.acquire();
    publishPayload (ring, 2);
    ASSERT_EQ (ring.acquire().payload, 2);
    ASSERT_EQ (ring.getReadIndex(), 3);
    // Payloads 3, 4 and 5 fill slots 4, 0 and 1, leaving the writer on 2, right before the held
    // slot 3.
    for (int payload : { 3, 4, 5 })
        publishPayload (ring, payload);
    ASSERT_EQ (ring.getWriteIndex(), 2);

    publishPayload (ring, 6);
    EXPECT_EQ (ring.getPublishedIndex(), 2);
    EXPECT_EQ (ring.getWriteIndex(), 4);

    // Reader on slot 0, writer on slot 4: the publication fills 4 and wraps to 1.
    SnapshotRing<Record> wrapping;
    // Starting at slot 2, the four payloads fill 2, 3, 4 and 0, so the reader gets slot 0. The
    // next three fill 1, 2 and 3 and leave the writer on 4.
    for (int payload : { 1, 2, 3, 4 })
        publishPayload (wrapping, payload);
    ASSERT_EQ (wrapping.acquire().payload, 4);
    ASSERT_EQ (wrapping.getReadIndex(), 0);
    for (int payload : { 5, 6, 7 })
        publishPayload (wrapping, payload);
    ASSERT_EQ (wrapping.getWriteIndex(), 4);

    publishPayload (wrapping, 8);
    EXPECT_EQ (wrapping.getPublishedIndex(), 4);
    EXPECT_EQ (wrapping.getWriteIndex(), 1);
}

TEST (SnapshotRing, RandomInterleavingsKeepTheHeldSlotIntact)
{
    // The fixed seed repeats the same interleaving on each run, so a failing step can be reached
    // again.
    std::mt19937 random (1234);
    SnapshotRing<Record> ring;
    int lastPublished = 0;
    const Record* held = &ring.acquire();
    int heldPayload = held->payload;

    for (int step = 0; step < 20000; ++step)
    {
        // About two steps in three publish, so the writer often goes round the ring while the
        // reader keeps one slot.
        if (random() % 3 != 0)
        {
            publishPayload (ring, ++lastPublished);
            ASSERT_NE (ring.getWriteIndex(), ring.getPublishedIndex());
            ASSERT_NE (ring.getWriteIndex(), ring.getReadIndex());
            // The payload is read through the pointer taken at the last acquire, so a write into
            // that slot would show here.
            ASSERT_EQ (held->payload, heldPayload) << "the reader's slot changed under it at step " << step;
        }
        else
        {
            held = &ring.acquire();
            heldPayload = held->payload;
            ASSERT_EQ (heldPayload, lastPublished);
        }
    }
}

// The revisions passed in, 0, 0 and 77, are ignored: the ring counts on from its live record and
// gives 1, 2 and 3. Plain replace keeps the 50 it is given.
TEST (SnapshotRing, ReplaceCountsFromTheLiveRevision)
{
    SnapshotRing<Record> ring;
    ring.replaceWithRevision (Record { 1, {}, 0 });
    ring.replaceWithRevision (Record { 2, {}, 0 });
    ring.replaceWithRevision (Record { 3, {}, 77 });
    EXPECT_EQ (ring.liveValue().revision, 3);

    const auto& seen = ring.acquire();
    EXPECT_EQ (seen.payload, 3);
    EXPECT_EQ (seen.revision, 3);

    ring.replace (Record { 4, {}, 50 });
    EXPECT_EQ (ring.acquire().revision, 50) << "records without a counter are taken as they are";
}

namespace
{
// Runs the given work once, at the point where the reader has loaded the published slot but not
// yet claimed it: the moment a writer on another thread could get ahead of the reader.
struct InterleavingHook
{
    static inline std::function<void()> once;

    static void betweenLoadAndClaim()
    {
        if (once)
        {
            // The work is moved out and the member cleared before the call, so a further pass
            // through the hook does nothing. The explicit null is needed because a moved-from
            // std::function has an unspecified state.
            auto work = std::move (once);
            once = nullptr;
            work();
        }
    }
};
} // namespace

TEST (SnapshotRing, AReaderOvertakenBeforeItsClaimTakesTheNewerSlot)
{
    using Ring = SnapshotRing<Record, InterleavingHook>;
    Ring ring;

    // Four publications between the reader's load and its claim bring the writer round to the
    // very slot the reader loaded.
    InterleavingHook::once = [&ring]
    {
        // The reader has loaded slot 1. The payloads fill slots 2, 3, 4 and 0, which puts the
        // writer on 1, so claiming the loaded slot would share it with the writer.
        for (int payload : { 1, 2, 3, 4 })
        {
            // publishPayload takes a ring without a hook, which is another type, so its two steps
            // are written out here.
            ring.liveValue().payload = payload;
            ring.publish();
        }
    };

    const auto& held = ring.acquire();
    EXPECT_EQ (held.payload, 4);
    EXPECT_EQ (ring.getReadIndex(), ring.getPublishedIndex());

    // Five publications are enough to pass the held slot 0: they fill 1, 2, 3, 4 and, skipping 0,
    // slot 1 again.
    for (int payload : { 5, 6, 7, 8, 9 })
    {
        ring.liveValue().payload = payload;
        ring.publish();
        ASSERT_EQ (held.payload, 4) << "the writer filled the reader's slot";
    }
    EXPECT_EQ (ring.acquire().payload, 9);
}

TEST (SnapshotRing, AcquireNeitherAllocatesNorLocks)
{
    SnapshotRing<Record> ring (Record { 1, std::vector<int> (1000, 7), 0 });
    ring.acquire();
    ring.liveValue().list.assign (2000, 3);
    ring.publish();

    // The guard starts after the writer's work, since growing the list to 2000 entries may
    // allocate and that is allowed on the writer's side.
    korvo::test::AudioThreadGuard guard;
    const auto& seen = ring.acquire();
    // The second call covers the path where nothing new was published.
    const auto& again = ring.acquire();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (seen.list.size(), 2000u);
    EXPECT_EQ (&seen, &again);
}
