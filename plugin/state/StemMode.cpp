/*
 * Converts between a stored stem mode number and a four-bit stem mask, and saves and loads the
 * mode of a track. stemMaskForMode and stemModeForMask are the two directions, and
 * sanitiseStemMode uses the second to bring a loaded number to a mode the other functions know.
 */
#include "plugin/state/StemMode.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace
{
int countBits (int bits) noexcept
{
    int count = 0;
    // Each step clears the lowest set bit: 13 goes to 12, 8 and 0, which counts 3. Bits above the
    // low four are dropped first.
    for (int b = bits & 15; b != 0; b &= b - 1)
        ++count;
    return count;
}
} // namespace

bool isStemComboMode (int mode) noexcept
{
    if (mode < StemModes::comboBase || mode > StemModes::comboBase + 15)
        return false;
    // One bit is a solo and four are the full mix, which have their own numbers. So 19 (16 + 3) is
    // a combination, but 17 and 31 are not.
    const auto bits = countBits (mode - StemModes::comboBase);
    return bits == 2 || bits == 3;
}

int stemComboMask (int mode) noexcept
{
    return isStemComboMode (mode) ? mode - StemModes::comboBase : 0;
}

int stemMaskForMode (int mode) noexcept
{
    if (mode >= StemModes::vocals && mode <= StemModes::bass)
        return 1 << (mode - 1);
    // The full mix and unknown modes both give 0, so a caller cannot tell them apart by the mask.
    return stemComboMask (mode);
}

int stemModeForMask (int mask) noexcept
{
    const auto bits = mask & 15;
    switch (countBits (bits))
    {
        case 1:
            switch (bits)
            {
                case StemModes::vocalsBit: return StemModes::vocals;
                case StemModes::drumsBit: return StemModes::drums;
                case StemModes::otherBit: return StemModes::other;
                default: return StemModes::bass;
            }
        case 2:
        case 3:
            return StemModes::comboBase + bits;
        // Reached with no bits or all four, so masks 0 and 15 both mean the full mix.
        default:
            return StemModes::fullMix;
    }
}

int sanitiseStemMode (int mode) noexcept
{
    if (mode >= StemModes::fullMix && mode <= StemModes::bass)
        return mode;
    // Going through the mask folds odd combinations into their plain form: 17 becomes 1 (vocals),
    // 31 becomes 0, and 19 stays 19.
    if (mode >= StemModes::comboBase && mode <= StemModes::comboBase + 15)
        return stemModeForMask (mode - StemModes::comboBase);
    return StemModes::fullMix;
}

juce::StringArray stemNamesForMode (int mode)
{
    const auto mask = stemMaskForMode (mode);
    juce::StringArray names;
    if ((mask & StemModes::vocalsBit) != 0) names.add ("Vocals");
    if ((mask & StemModes::drumsBit) != 0) names.add ("Drums");
    if ((mask & StemModes::bassBit) != 0) names.add ("Bass");
    if ((mask & StemModes::otherBit) != 0) names.add ("Other");
    return names;
}

namespace Model
{
bool operator== (const StemMode& a, const StemMode& b)
{
    return a.stemMode.load() == b.stemMode.load();
}
} // namespace Model

juce::ValueTree writeStemModeTree (const Model::StemMode& record)
{
    juce::ValueTree tree { "StemModeTree" };
    tree.setProperty (StateTree::version, 1, nullptr);
    tree.setProperty ("stemMode", static_cast<int> (record.stemMode.load()), nullptr);
    return tree;
}

bool readStemModeTree (const juce::ValueTree& tree, Model::StemMode& record)
{
    if (! StateTree::isVersionedTree (tree, "StemModeTree"))
        return false;
    std::int32_t mode = 0;
    if (! readIntProperty (tree, "stemMode", mode))
        return false;
    // Stored only once the property has been read, so a failed read leaves the record's mode
    // alone.
    record.stemMode.store (sanitiseStemMode (mode));
    return true;
}
