/*
 * Stores a track's chop frames in a ValueTree and reads them back. Reading checks the version,
 * clears the record and then appends each usable frame, adjusted so that it lies within 0 to 100
 * percent of the track.
 */
#include "plugin/state/chops/ChopFrames.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier frameType { "ChopFrame" };
const juce::Identifier startId { "startPercent" };
const juce::Identifier spanId { "spanPercent" };
const juce::Identifier lengthIdId { "lengthId" };
const juce::Identifier targetBpmId { "targetBpm" };

// An infinite or NaN start becomes 0 and its frame is kept, while such a span becomes 0 and the
// reader then drops the frame.
double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}
} // namespace

double ChopFrame::endPercent (const ChopFrame& frame) noexcept
{
    return std::min (100.0, frame.startPercent + frame.spanPercent);
}

bool operator== (const ChopFrame& a, const ChopFrame& b)
{
    return a.startPercent == b.startPercent && a.spanPercent == b.spanPercent && a.lengthId == b.lengthId
           && a.targetBpm == b.targetBpm;
}

namespace Model
{
ChopFrames& ChopFrames::clear (ChopFrames& record)
{
    record.frames.fill (ChopFrame {});
    record.count = 0;
    record.revision = 0;
    return record;
}

// Frames past the count take part, so code that lowers the count must also reset the frames it
// gives up, or two records with the same frames in use compare unequal.
bool operator== (const ChopFrames& a, const ChopFrames& b)
{
    return a.count == b.count && a.frames == b.frames;
}
} // namespace Model

juce::ValueTree writeChopFramesTree (const Model::ChopFrames& record)
{
    juce::ValueTree tree { "ChopFramesTree" };
    tree.setProperty (StateTree::version, 1, nullptr);
    const auto n = juce::jlimit (0, Model::ChopFrames::maxFrames, static_cast<int> (record.count));
    for (int i = 0; i < n; ++i)
    {
        const auto& frame = record.frames[static_cast<size_t> (i)];
        juce::ValueTree child { frameType };
        child.setProperty (startId, frame.startPercent, nullptr);
        child.setProperty (spanId, frame.spanPercent, nullptr);
        child.setProperty (lengthIdId, static_cast<int> (frame.lengthId), nullptr);
        child.setProperty (targetBpmId, static_cast<double> (frame.targetBpm), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

bool readChopFramesTree (const juce::ValueTree& tree, Model::ChopFrames& out)
{
    // Checked before clearing, so a refused tree leaves out as it was.
    if (! StateTree::isVersionedTree (tree, "ChopFramesTree"))
        return false;

    Model::ChopFrames::clear (out);
    for (const auto& child : tree)
    {
        if (out.count >= Model::ChopFrames::maxFrames)
            break;
        if (! child.hasType (frameType) || ! child.hasProperty (startId) || ! child.hasProperty (spanId))
            continue;

        const auto start = finiteOrZero (StateTree::toDouble (child[startId]));
        const auto span = finiteOrZero (StateTree::toDouble (child[spanId]));
        if (! (span > 0.0))
            continue;

        ChopFrame frame;
        // Length and tempo are optional: the results of these reads are ignored, and the frame is
        // kept either way.
        readIntProperty (child, lengthIdId, frame.lengthId);
        readFloatProperty (child, targetBpmId, frame.targetBpm);
        frame.spanPercent = std::min (span, 100.0);
        // The span is limited first because the highest start depends on it. An overhanging frame
        // is moved, not shortened: start 90 with span 30 becomes start 70. A span of 250 becomes
        // 100, which forces the start to 0.
        frame.startPercent = juce::jlimit (0.0, std::max (100.0 - frame.spanPercent, 0.0), start);
        out.frames[static_cast<size_t> (out.count++)] = frame;
    }
    return true;
}
