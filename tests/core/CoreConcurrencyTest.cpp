/*
 * Runs the classes that pass data between threads under real contention and checks that a reader
 * never gets a mixture of two writes. In each test a writer thread publishes values that can be
 * checked against each other, while the test's own thread reads and compares them. Atomic flags
 * tell the reader when the writer has finished.
 */
#include "plugin/core/RuntimeStatus.h"
#include "plugin/core/SnapshotRing.h"
#include "plugin/core/WaveformPeakSource.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
// Large enough that a copy takes a while, so a writer that reused the reader's slot would be
// caught mid-copy.
struct Stamped
{
    std::array<std::int64_t, 512> values {};
    std::int32_t revision = 0;

    // Gives every element the same number, so a copy mixing two publications shows up as unequal
    // elements, such as 7 at the front and 6 further back.
    void stamp (std::int64_t sequence)
    {
        values.fill (sequence);
    }

    bool isWhole() const
    {
        for (auto v : values)
            if (v != values[0])
                return false;
        return true;
    }
};

// Progress of the hammering writer, shared with the hook below.
std::atomic<std::int64_t> hammerPublished { 0 };
// Also releases the hook near the end of a run: a reader that loads 99998 of 100000 publications
// would otherwise wait for 100002, which never comes.
std::atomic<bool> hammerWriterDone { false };

// Holds the reader between its load and its claim until the writer has published four more
// times: the interleaving in which a writer could come round to the slot being claimed.
struct OvertakingHook
{
    static void betweenLoadAndClaim() noexcept
    {
        const auto start = hammerPublished.load();
        while (hammerPublished.load() < start + 4 && ! hammerWriterDone.load())
            std::this_thread::yield();
    }
};

// Publishes sequences 1 to publications from a second thread while this one acquires records until
// it has seen the last. Each record must be whole, no older than the one before, and unchanged
// while held.
template <typename Ring>
void hammer (Ring& ring, std::int64_t publications)
{
    // Both are globals shared by the tests, so they are reset before the writer starts; a done
    // flag left over from an earlier run would let the hook return at once.
    hammerPublished = 0;
    hammerWriterDone = false;

    std::thread writer ([&]
    {
        for (std::int64_t sequence = 1; sequence <= publications; ++sequence)
        {
            ring.liveValue().stamp (sequence);
            ring.publish();
            hammerPublished.fetch_add (1);
        }
        hammerWriterDone = true;
    });

    std::int64_t lastSeen = 0;
    // Failures are noted here instead of asserted in the loop, so that control always reaches the
    // join below.
    juce::String failure;
    bool sawFinal = false;
    while (! sawFinal && failure.isEmpty())
    {
        // Read before acquire(), so the pass that ends the loop took its record after the last
        // publication.
        const bool finished = hammerWriterDone.load();
        // Held by reference, so the checks below read the ring's slot itself and would notice it
        // being rewritten.
        const auto& record = ring.acquire();
        const auto sequence = record.values[0];

        if (! record.isWhole())
            failure = "torn record at sequence " + juce::String (sequence);
        else if (sequence < lastSeen)
            failure = "an older record came back: " + juce::String (sequence);
        // Read it again while the writer keeps publishing: the held slot must not move.
        else if (! record.isWhole() || record.values[0] != sequence)
            failure = "the held record changed at sequence " + juce::String (sequence);

        lastSeen = sequence;
        sawFinal = finished && sequence == publications;
    }
    writer.join();
    EXPECT_TRUE (failure.isEmpty()) << failure;
    EXPECT_EQ (lastSeen, publications);
}
} // namespace

TEST (SnapshotRingConcurrency, ReaderAlwaysSeesWholeRecords)
{
    SnapshotRing<Stamped> ring;
    hammer (ring, 100000);
}

TEST (SnapshotRingConcurrency, ReaderOvertakenBeforeItsClaimStillSeesWholeRecords)
{
    SnapshotRing<Stamped, OvertakingHook> ring;
    hammer (ring, 100000);
}

// The path is derived from the name, so a name from one publication with a path from another, such
// as "take 5.wav" with "/music/take 6.wav", fails the comparison.
TEST (RuntimeStatusConcurrency, ImportedFileInfoArrivesAsAPair)
{
    RuntimeStatus status;
    status.reset (false);
    constexpr int publications = 20000;
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        for (int i = 1; i <= publications; ++i)
            status.publishImportedFileInfo ("take " + juce::String (i) + ".wav",
                                            "/music/take " + juce::String (i) + ".wav");
        writerDone = true;
    });

    bool sawFinal = false;
    while (! sawFinal)
    {
        const bool finished = writerDone.load();
        const auto info = status.copyImportedFileInfo();
        // The reader may run before the first publication, when there is no pair to compare yet.
        if (info.fileName.isNotEmpty())
        {
            ASSERT_EQ (info.filePath, "/music/" + info.fileName);
        }
        sawFinal = finished && info.fileName == "take " + juce::String (publications) + ".wav";
    }
    writer.join();
}

// The flag works as a handshake: the opener raises a request only when it is clear, and this
// thread clears it only after reading. Both sides therefore stay on the same round i; for i = 7
// the tracks are 7 and (7 + 4) % 9 = 2.
TEST (RuntimeStatusConcurrency, RequestParametersTravelWithTheirFlag)
{
    RuntimeStatus status;
    status.reset (false);
    auto& requests = status.uiRequests;
    constexpr int rounds = 20000;

    std::thread opener ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            while (requests.confirmDuplicateTrack.load())
                std::this_thread::yield();
            requests.raiseDuplicateTrack (i % 9, (i + 4) % 9);
        }
    });

    for (int i = 0; i < rounds; ++i)
    {
        while (! requests.confirmDuplicateTrack.load())
            std::this_thread::yield();
        ASSERT_EQ (requests.duplicateSourceTrack.load(), i % 9);
        ASSERT_EQ (requests.duplicateTargetTrack.load(), (i + 4) % 9);
        // Cleared last, because the opener may overwrite both tracks as soon as the flag is down.
        requests.confirmDuplicateTrack.exchange (false);
    }
    opener.join();
}

TEST (WaveformPeakSourceConcurrency, JobsAudioAndViewShareOneSource)
{
    WaveformPeakSource source;
    juce::AudioBuffer<float> audio (2, 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, std::sin (static_cast<float> (i) * 0.01f));

    std::atomic<bool> stop { false };
    std::thread job ([&]
    {
        for (int pass = 0; pass < 50; ++pass)
            source.computeRange (audio, 0, audio.getNumSamples());
        stop = true;
    });
    // The position keeps growing and can pass 441000, the second argument, after 6891 posts of 64,
    // so the bar's range may be tested beyond the end too.
    std::thread audioThread ([&]
    {
        double position = 0.0;
        while (! stop.load())
            source.postPlayhead (position += 64.0, 44100.0 * 10.0);
    });

    int copies = 0;
    // The second condition keeps the loop going until one set of peaks has been taken, even if the
    // job finishes before the first pass.
    while (! stop.load() || copies == 0)
    {
        // The lock is held across the whole pass, so the bar, the bin count and the peaks are
        // compared while the job is computing.
        const juce::ScopedLock guard (source.getLock());
        source.applyPendingPlayhead();
        ASSERT_GE (source.getPlayheadBar(), -1);
        ASSERT_LT (source.getPlayheadBar(), source.getNumBins());
        if (source.takeDirty())
        {
            ASSERT_EQ (source.getPeaks().size(), static_cast<std::size_t> (source.getNumBins()));
            ++copies;
        }
    }
    job.join();
    audioThread.join();
    EXPECT_GT (copies, 0);
}
