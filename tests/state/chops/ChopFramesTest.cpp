/*
 * Builds small ValueTrees of chop frames, reads them into a record and checks what was clamped,
 * skipped or cut off. The helper makes one child tree for each frame, and the tests append these
 * in the order in which the record must hold them. Writing is checked with an empty record.
 */
#include "plugin/state/chops/ChopFrames.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

using korvo::test::makeTree;

namespace
{
// A void var leaves its property out altogether, so a test can tell an absent value from an
// infinite or NaN one, which is stored.
juce::ValueTree frame (juce::var start, juce::var span)
{
    auto f = makeTree ("ChopFrame", {}, false);
    if (! start.isVoid())
        f.setProperty ("startPercent", start, nullptr);
    if (! span.isVoid())
        f.setProperty ("spanPercent", span, nullptr);
    return f;
}
} // namespace

TEST (ChopFramesTree, clampsAndSkipsFramesThatCannotBeStored)
{
    auto tree = makeTree ("ChopFramesTree", {});
    tree.appendChild (frame (95.0, 10.0), nullptr);
    tree.appendChild (frame (10.0, 0.0), nullptr);
    tree.appendChild (frame (10.0, {}), nullptr);
    tree.appendChild (frame ({}, 10.0), nullptr);
    tree.appendChild (frame (-5.0, 150.0), nullptr);
    tree.appendChild (frame (std::numeric_limits<double>::infinity(), 5.0), nullptr);
    tree.appendChild (frame (5.0, std::numeric_limits<double>::quiet_NaN()), nullptr);

    Model::ChopFrames frames;
    ASSERT_TRUE (readChopFramesTree (tree, frames));
    // Start 95 with span 10 would end at 105, so the start moves back to 90. An infinite start
    // reads as 0, but a zero, absent or NaN span drops the frame, as does an absent start.
    ASSERT_EQ (frames.count, 3);
    EXPECT_TRUE ((frames.frames[0] == ChopFrame { 90.0, 10.0, -1, 0.0f }));
    EXPECT_TRUE ((frames.frames[1] == ChopFrame { 0.0, 100.0, -1, 0.0f }));
    EXPECT_TRUE ((frames.frames[2] == ChopFrame { 0.0, 5.0, -1, 0.0f }));
}

TEST (ChopFramesTree, keepsTheFirst128AcceptedFrames)
{
    auto tree = makeTree ("ChopFramesTree", {});
    tree.appendChild (makeTree ("Other", {}, false), nullptr);
    for (int i = 0; i < 200; ++i)
        tree.appendChild (frame (i * 0.1, 1.0), nullptr);
    Model::ChopFrames frames;
    readChopFramesTree (tree, frames);
    EXPECT_EQ (frames.count, 128);
    // The "Other" child takes no slot; if it did, slot 127 would hold 12.6.
    EXPECT_DOUBLE_EQ (frames.frames[127].startPercent, 12.7);
}

TEST (ChopFramesTree, clearedRecordWritesNoFramesAndEndStopsAt100)
{
    Model::ChopFrames cleared;
    const auto tree = writeChopFramesTree (cleared);
    EXPECT_EQ (static_cast<int> (tree["version"]), 1);
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_DOUBLE_EQ (ChopFrame::endPercent ({ 60.0, 50.0, -1, 0.0f }), 100.0);
    EXPECT_DOUBLE_EQ (ChopFrame::endPercent ({ 20.0, 30.0, -1, 0.0f }), 50.0);
}
