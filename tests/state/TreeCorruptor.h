#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <limits>

namespace korvo::test
{
// A value a hand-edited or damaged file may hold where a number, flag or text was.
inline juce::var badValue (juce::Random& r)
{
    switch (r.nextInt (12))
    {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return -std::numeric_limits<double>::infinity();
        case 2: return 1.0e300;
        case 3: return "nan";
        case 4: return "1e99999999999";
        case 5: return "-2147483648";
        case 6: return "99999999999999999999999999";
        case 7: return "garbage";
        case 8: return juce::String();
        case 9: return r.nextInt64();
        case 10: return -r.nextDouble() * 1.0e9;
        default: return true;
    }
}

// Damages a tree in place the ways hand edits do: properties removed or given values of another
// kind, children removed, duplicated, renamed or added, at every depth.
inline void corrupt (juce::ValueTree& tree, juce::Random& r, int depth = 0)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        const auto roll = r.nextInt (10);
        if (roll == 0)
            tree.removeProperty (name, nullptr);
        else if (roll == 1)
            tree.setProperty (name, badValue (r), nullptr);
    }

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto roll = r.nextInt (20);
        if (roll == 0)
            tree.removeChild (i, nullptr);
        else if (roll == 1)
            tree.addChild (child.createCopy(), i, nullptr);
        else if (roll == 2 && tree.getNumChildren() > 1)
        {
            juce::ValueTree renamed { tree.getChild (r.nextInt (tree.getNumChildren())).getType() };
            renamed.copyPropertiesAndChildrenFrom (child, nullptr);
            tree.removeChild (i, nullptr);
            tree.addChild (renamed, i, nullptr);
        }
        else if (depth < 6)
            corrupt (child, r, depth + 1);
    }

    if (r.nextInt (8) == 0)
        tree.addChild (juce::ValueTree ("Unexpected").setProperty ("version", badValue (r), nullptr), r.nextInt (tree.getNumChildren() + 1), nullptr);
}
} // namespace korvo::test
