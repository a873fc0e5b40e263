/*
 * Checks that splitting work into bands over several threads changes neither its order nor its
 * result. The first test runs counting tasks on the workers alone and checks who ran what and
 * when. The second gives the workers to a waveform stack's bar layer and compares its pixels with
 * those drawn by a single lane.
 */
#include "WaveformFixture.h"

#include "plugin/ui/waveform/WaveformRenderStack.h"
#include "plugin/ui/waveform/cache/BandWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

TEST (BandWorkersTest, RunsEveryBandOnceOverTheLanesAndTheCallersWorkInOrderAfterEach)
{
    for (const auto lanes : { 1, 2, 4 })
    {
        BandWorkers workers (lanes);
        ASSERT_EQ (workers.getLanes(), lanes);
        for (const auto bands : { 1, 3, 37 })
            for (auto pass = 0; pass < 20; ++pass)
            {
                std::vector<std::atomic<int>> runs (static_cast<std::size_t> (bands));
                // The list and the flag below have no lock, so the second callback must never run
                // on two threads at once.
                std::vector<int> order;
                std::set<int> lanesSeen;
                std::mutex seenMutex;
                auto afterItsBand = true;
                workers.run (
                    bands,
                    [&] (int lane, int band) {
                        // A task slow enough that every lane gets some.
                        std::this_thread::sleep_for (std::chrono::microseconds (band % 3 == 0 ? 200 : 20));
                        runs[static_cast<std::size_t> (band)].fetch_add (1);
                        // Tasks on different lanes insert into the same set, which needs the lock;
                        // the run counters are atomic and do without.
                        const std::lock_guard lock (seenMutex);
                        lanesSeen.insert (lane);
                    },
                    [&] (int band) {
                        // A count of 1 here proves the band's task had finished before its
                        // follow-up ran. Once false, the flag stays false for the whole pass.
                        afterItsBand = afterItsBand && runs[static_cast<std::size_t> (band)].load() == 1;
                        order.push_back (band);
                    });
                for (auto band = 0; band < bands; ++band)
                    EXPECT_EQ (runs[static_cast<std::size_t> (band)].load(), 1) << "band " << band << ", " << lanes << " lanes";
                std::vector<int> expected (static_cast<std::size_t> (bands));
                std::iota (expected.begin(), expected.end(), 0);
                EXPECT_EQ (order, expected) << lanes << " lanes";
                EXPECT_TRUE (afterItsBand) << lanes << " lanes";
                EXPECT_TRUE (std::all_of (lanesSeen.begin(), lanesSeen.end(), [&] (int lane) { return lane >= 0 && lane < lanes; }));
                // With nothing to share out, all work is expected on lane 0.
                if (lanes == 1 || bands == 1)
                {
                    EXPECT_EQ (lanesSeen, std::set<int> { 0 });
                }
            }
    }
}

TEST (BandWorkersTest, AZoomStepSplitOverLanesGivesThePixelsOfOneThread)
{
    // The bars, twenty glows and the chop layer's marks drawn anew in full after a zoom, at whole
    // scales (banded) and a fractional one, on the calling thread alone and over four lanes; and
    // the same while a region plays in a lane, its bars painted onto the rows of the pass.
    const auto peaks = korvo::test::rampPeaks (300);
    std::vector<SavedChopSpan> chops;
    // Each span is 0.06 wide but starts just 0.035 after the last, so neighbours overlap (0.1 to
    // 0.16, then 0.135 to 0.195) and need the separate rows assigned next.
    for (int i = 0; i < 20; ++i)
        chops.push_back ({ 0.1f + 0.035f * static_cast<float> (i), 0.16f + 0.035f * static_cast<float> (i), i });
    WaveformGeometry::assignSavedChopRows (chops);
    std::vector<ChopMarker> markers;
    for (int i = 0; i < 30; ++i)
        markers.push_back ({ 0.02f + 0.032f * static_cast<float> (i), i % 4 == 0, i % 7 == 0 });
    const auto paintAfterZoom = [&] (int lanes, float scale, float zoom, bool playing) {
        WaveformRenderStack stack ({ peaks.begin(), peaks.end() }, 300, 0);
        stack.setBounds (0, 0, 310, 120);
        stack.getBarLayer().setBandWorkers (std::make_shared<BandWorkers> (lanes));
        stack.setChopMarkers (markers);
        stack.setSavedChops (chops, 1);
        stack.setHoverSpan ({}, 3);
        if (playing)
        {
            WaveformRenderStack::Lanes played;
            played[0] = { 0.25f, 0.6f, 2, false, -1, false, 0, 1, true };
            stack.setHighlightLanes (played);
            stack.setPlayRange (0.25f, 0.6f, true);
            stack.setPlayhead (0.5f, true);
        }
        // This first picture fills the caches at the full view, so the second render is a redraw
        // after a zoom and not a first paint.
        korvo::test::render (stack, scale);
        stack.setVisibleRange (zoom, 1.0f - zoom);
        stack.setPeaks ({ peaks.begin(), peaks.end() }, 300);
        return korvo::test::render (stack, scale);
    };
    for (const auto playing : { false, true })
    for (const auto scale : { 1.0f, 2.0f, 4.0f, 1.5f })
    {
        const auto alone = paintAfterZoom (1, scale, 0.05f, playing);
        const auto split = paintAfterZoom (4, scale, 0.05f, playing);
        const juce::Image::BitmapData a (alone, juce::Image::BitmapData::readOnly), b (split, juce::Image::BitmapData::readOnly);
        auto differing = 0;
        // Rows are compared over width times 4 bytes, one ARGB pixel being 4, which leaves out any
        // padding at their ends.
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), static_cast<std::size_t> (a.width) * 4) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << "rows differ at " << scale << (playing ? ", playing" : "");
        auto painted = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                painted += a.getPixelColour (x, y).isTransparent() ? 0 : 1;
        // Two blank pictures would also be equal, so over a quarter of the pixels must be painted:
        // more than 9300 in a 310 by 120 image.
        EXPECT_GT (painted, a.width * a.height / 4) << "the stack drew at " << scale;
    }
}
