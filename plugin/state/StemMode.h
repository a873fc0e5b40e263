#pragma once

#include "plugin/state/AtomicValue.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// A track plays its full mix (0), one stem alone (1 vocals, 2 drums, 3 other, 4 bass) or a
// combination of two or three stems (16 + mask; mask bits vocals 1, drums 2, other 4, bass 8).
// Every function here is total: any int is accepted.
namespace StemModes
{
constexpr int fullMix = 0;
constexpr int vocals = 1;
constexpr int drums = 2;
constexpr int other = 3;
constexpr int bass = 4;
constexpr int comboBase = 16;

constexpr int vocalsBit = 1;
constexpr int drumsBit = 2;
constexpr int otherBit = 4;
constexpr int bassBit = 8;
} // namespace StemModes

bool isStemComboMode (int mode) noexcept;
int stemComboMask (int mode) noexcept;
int stemMaskForMode (int mode) noexcept;
int stemModeForMask (int mask) noexcept;
int sanitiseStemMode (int mode) noexcept;

// The stems of a mode in display order: "Vocals", "Drums", "Bass", "Other".
juce::StringArray stemNamesForMode (int mode);

namespace Model
{
struct StemMode
{
    AtomicValue<std::int32_t> stemMode { StemModes::fullMix };
};

bool operator== (const StemMode&, const StemMode&);
} // namespace Model

juce::ValueTree writeStemModeTree (const Model::StemMode&);
bool readStemModeTree (const juce::ValueTree&, Model::StemMode&);
