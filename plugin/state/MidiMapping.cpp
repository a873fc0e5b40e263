/*
 * Turns the three learned MIDI bindings into a property tree and back. The link between the two
 * directions is the target's name: the writer stores the text from targetName, and the reader
 * searches the same names to find the array slot. Slots without a source are not written, so a
 * target absent from the tree means an empty binding.
 */
#include "plugin/state/MidiMapping.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace
{
const juce::Identifier bindingType { "MidiBinding" };
const juce::Identifier targetId { "target" };
const juce::Identifier sourceId { "source" };
const juce::Identifier ccId { "cc" };
const juce::Identifier channelId { "channel" };
const juce::Identifier flagsId { "flags" };

// Searches just the valid targets, so the empty name that targetName gives for other numbers is
// never a match; -1 means unknown.
int targetFromName (const juce::String& name)
{
    for (int target = 0; target < MidiMapping::numTargets; ++target)
        if (name == MidiMapping::targetName (target))
            return target;
    return -1;
}
} // namespace

bool operator== (const MidiBinding& a, const MidiBinding& b)
{
    return a.source == b.source && a.cc == b.cc && a.channel == b.channel && a.flags == b.flags;
}

const char* MidiMapping::targetName (int target) noexcept
{
    // These texts are the stored form of a target. Changing one makes bindings saved under the old
    // text be skipped on reading.
    switch (target)
    {
        case targetSpeed: return "speedSemitone";
        case targetPitch: return "pitchSemitone";
        case targetTempo: return "tempoAdjustment";
        default: return "";
    }
}

void MidiMapping::adoptLearnedBinding (int target, std::int32_t source, std::int32_t cc, std::int32_t channel) noexcept
{
    if (target < 0 || target >= numTargets)
        return;
    // The controller number is kept for controllers only: a pitch bend learned with cc 7 is stored
    // with cc -1. Flags go back to 0.
    bindings[static_cast<size_t> (target)] = { source, source == MidiBinding::sourceController ? cc : -1, channel, 0 };
}

bool operator== (const MidiMapping& a, const MidiMapping& b)
{
    return a.bindings == b.bindings;
}

juce::ValueTree writeMidiMappingTree (const MidiMapping& mapping)
{
    juce::ValueTree tree { "MidiMappingTree" };
    tree.setProperty (StateTree::version, 1, nullptr);
    for (int target = 0; target < MidiMapping::numTargets; ++target)
    {
        const auto& binding = mapping.bindings[static_cast<size_t> (target)];
        if (binding.source == MidiBinding::sourceNone)
            continue;
        juce::ValueTree child { bindingType };
        child.setProperty (targetId, juce::String (MidiMapping::targetName (target)), nullptr);
        child.setProperty (sourceId, static_cast<int> (binding.source), nullptr);
        child.setProperty (ccId, static_cast<int> (binding.cc), nullptr);
        child.setProperty (channelId, static_cast<int> (binding.channel), nullptr);
        child.setProperty (flagsId, static_cast<int> (binding.flags), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

bool readMidiMappingTree (const juce::ValueTree& tree, MidiMapping& mapping)
{
    if (! StateTree::isVersionedTree (tree, "MidiMappingTree"))
        return false;

    // Cleared only once the tree is accepted, so a rejected tree leaves the old bindings, while an
    // accepted one without children empties all three.
    mapping = MidiMapping();
    for (const auto& child : tree)
    {
        if (! child.hasType (bindingType))
            continue;

        juce::String name;
        if (! readStringProperty (child, targetId, name))
            continue;
        const auto target = targetFromName (name);
        if (target < 0)
            continue;

        MidiBinding binding;
        // Source is the one number a binding must have; the results for the other three are
        // ignored, so their absence does not drop the child.
        if (! readIntProperty (child, sourceId, binding.source))
            continue;
        readIntProperty (child, ccId, binding.cc);
        readIntProperty (child, channelId, binding.channel);
        readIntProperty (child, flagsId, binding.flags);
        // If two children name the same target, the later one wins.
        mapping.bindings[static_cast<size_t> (target)] = binding;
    }
    return true;
}
