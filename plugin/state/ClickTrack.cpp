/*
 * Compares click settings field by field and converts them to and from a versioned value tree,
 * which must use the same property names on both sides.
 */
#include "plugin/state/ClickTrack.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace Model
{
bool operator== (const ClickTrack& a, const ClickTrack& b)
{
    return a.enabled.load() == b.enabled.load() && a.bpm.load() == b.bpm.load() && a.volume.load() == b.volume.load();
}
} // namespace Model

juce::ValueTree writeClickTrackTree (const Model::ClickTrack& click)
{
    juce::ValueTree tree { "ClickTrackTree" };
    tree.setProperty (StateTree::version, 1, nullptr);
    tree.setProperty ("enabled", click.enabled.load(), nullptr);
    tree.setProperty ("bpm", static_cast<double> (click.bpm.load()), nullptr);
    tree.setProperty ("volume", static_cast<double> (click.volume.load()), nullptr);
    return tree;
}

bool readClickTrackTree (const juce::ValueTree& tree, Model::ClickTrack& click)
{
    if (! StateTree::isVersionedTree (tree, "ClickTrackTree"))
        return false;
    // All three reads run before the results are combined; chaining them with && would skip the
    // rest after one failure. A false result can therefore leave click partly updated.
    const bool hasEnabled = readBoolPropertyAtomic (tree, "enabled", click.enabled);
    const bool hasBpm = readFloatPropertyAtomic (tree, "bpm", click.bpm);
    const bool hasVolume = readFloatPropertyAtomic (tree, "volume", click.volume);
    return hasEnabled && hasBpm && hasVolume;
}
