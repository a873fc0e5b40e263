#include "plugin/ui/pages/keyboard/ChopKeyMap.h"
#include "plugin/ui/pages/keyboard/PlayRequestQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<double> boundaries (int n, double first)
{
    std::vector<double> list;
    for (int i = 0; i < n; ++i)
        list.push_back (first + i * (90.0 / (n > 0 ? n : 1)));
    return list;
}

TEST (ChopKeyMap, TrackPageKeysAreSavedChopsThenChopSegments)
{
    struct Case
    {
        int saved, points;
        double first;
        int keys;
    } cases[] = {
        { 3, 12, 0.0, 15 },  // the first boundary at the start: one key per boundary
        { 3, 12, 1.5, 16 },  // a lead-in segment before the first boundary
        { 3, 12, 0.01, 15 }, // 0.01 itself is no lead-in
        { 20, 50, 1.0, 64 }, // the keyboard stops at 64 keys
        { 3, 0, 0.0, 3 },    // no chops: saved chops only
        { -2, 0, 0.0, 0 },   // a negative count is none
        { 70, 0, 0.0, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChopKeyMap::trackPageKeyCount (c.saved, boundaries (c.points, c.first)), c.keys) << c.saved << " " << c.points << " " << c.first;
}

TEST (ChopKeyMap, RecordPageNumbersSavedChopsAcrossTracksInBanksOf64)
{
    const ChopKeyMap::Counts counts { 20, 0, 20, 20, 10, 0, 0, 0, 0 }; // 70 in all, track 1 empty
    EXPECT_EQ (ChopKeyMap::recordPageKeyCount (counts, 0), 64);
    EXPECT_EQ (ChopKeyMap::recordPageKeyCount (counts, 1), 6);
    EXPECT_EQ (ChopKeyMap::recordPageKeyCount (counts, 2), 0);
    EXPECT_EQ (ChopKeyMap::recordPageKeyCount ({ -5, 3 }, 0), 3);

    struct Case
    {
        int bank, key;
        bool found;
        int track, savedChop;
    } cases[] = {
        { 0, 0, true, 0, 0 },   { 0, 19, true, 0, 19 }, { 0, 20, true, 2, 0 }, // the empty track takes no keys
        { 0, 63, true, 4, 3 },  { 1, 0, true, 4, 4 },   { 1, 5, true, 4, 9 },  { 1, 6, false, -1, -1 },
        { 0, -1, false, -1, -1 }, { -1, 3, false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        ChopKeyMap::SavedChopKey out;
        ASSERT_EQ (ChopKeyMap::bankKeyToSavedChop (counts, c.bank, c.key, out), c.found) << c.bank << " " << c.key;
        if (! c.found)
            continue;
        EXPECT_EQ (out.track, c.track) << c.bank << " " << c.key;
        EXPECT_EQ (out.savedChop, c.savedChop) << c.bank << " " << c.key;
        EXPECT_EQ (ChopKeyMap::recordPageKeyOf (counts, c.bank, c.track, c.savedChop), c.key);
    }
    EXPECT_EQ (ChopKeyMap::recordPageKeyOf (counts, 1, 0, 5), -1); // in the bank before
    EXPECT_EQ (ChopKeyMap::recordPageKeyOf (counts, 0, 1, 0), -1); // a track without that chop
    EXPECT_EQ (ChopKeyMap::recordPageKeyOf (counts, 0, 9, 0), -1);
}

// The ring refuses while `open` is false; what it took is recorded in order.
struct FakeRing
{
    bool open = true;
    std::vector<PlayRequestQueue::Request> taken;
    PlayRequestQueue::Sender sender()
    {
        return [this] (const PlayRequestQueue::Request& r) {
            if (open)
                taken.push_back (r);
            return open;
        };
    }
};

using Kind = PlayRequestQueue::Kind;

TEST (PlayRequestQueue, RefusedRequestsAreRetriedInOrderBehindNothingNew)
{
    FakeRing ring;
    PlayRequestQueue queue (ring.sender());
    ring.open = false;
    queue.submit ({ Kind::triggerChop, 2, 4 });
    queue.submit ({ Kind::releaseChop, 2, 4 });
    ASSERT_EQ (queue.size(), 2);
    queue.retry();
    EXPECT_EQ (queue.size(), 2);

    ring.open = true;
    // A new request waits behind the older ones rather than overtaking them.
    queue.submit ({ Kind::triggerSavedChop, 1, 0 });
    ASSERT_EQ (ring.taken.size(), 3u);
    EXPECT_EQ (ring.taken[0].kind, Kind::triggerChop);
    EXPECT_EQ (ring.taken[1].kind, Kind::releaseChop);
    EXPECT_EQ (ring.taken[2].kind, Kind::triggerSavedChop);
    EXPECT_TRUE (queue.empty());
}

TEST (PlayRequestQueue, AFullQueueGivesUpItsOldestTriggerNeverARelease)
{
    FakeRing ring;
    PlayRequestQueue queue (ring.sender());
    ring.open = false;
    for (int i = 0; i < PlayRequestQueue::capacity; ++i)
        queue.submit ({ i == 0 ? Kind::releaseSavedChop : Kind::triggerChop, 0, i });
    queue.submit ({ Kind::triggerChop, 0, 99 }); // no room: the oldest trigger goes, not the release before it
    queue.submit ({ Kind::releaseChop, 0, 100 });
    ASSERT_EQ (queue.size(), PlayRequestQueue::capacity);

    ring.open = true;
    queue.retry();
    ASSERT_EQ ((int) ring.taken.size(), PlayRequestQueue::capacity);
    EXPECT_EQ (ring.taken.front().kind, Kind::releaseSavedChop);
    EXPECT_EQ (ring.taken.back().kind, Kind::releaseChop);
    EXPECT_EQ (ring.taken.back().index, 100);
    std::vector<int> triggers;
    for (const auto& r : ring.taken)
        if (! PlayRequestQueue::isRelease (r.kind))
            triggers.push_back (r.index);
    ASSERT_EQ (triggers.size(), 30u);
    EXPECT_EQ (triggers.front(), 3); // triggers 1 and 2 made room
    EXPECT_EQ (triggers.back(), 99);
}
} // namespace
