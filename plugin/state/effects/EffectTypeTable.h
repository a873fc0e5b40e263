#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The row index of the effect-type table; -1 (noEffectType) stands for no type at all.
using EffectType = std::int32_t;

constexpr EffectType noEffectType = -1;
constexpr int numEffectTypes = 18;

// Named rows of the table, in the numbering that the rack record and the chain share.
namespace EffectTypes
{
constexpr EffectType filter = 0;
constexpr EffectType distortion = 1;
constexpr EffectType chorus = 2;
constexpr EffectType delay = 3;
constexpr EffectType reverb = 4;
constexpr EffectType eq = 5;
constexpr EffectType compressor = 6;
constexpr EffectType tapesat = 7;
constexpr EffectType phaser = 8;
constexpr EffectType flanger = 9;
constexpr EffectType freqshift = 10;
constexpr EffectType tremolo = 11;
constexpr EffectType autopan = 12;
constexpr EffectType lofi = 13;
constexpr EffectType air = 14;
constexpr EffectType bitcrush = 15;
constexpr EffectType formant = 16;
constexpr EffectType noise = 17;
} // namespace EffectTypes

// Picker group of a type; the picker shows the groups in this order.
using EffectCategory = std::int32_t;

namespace EffectCategories
{
constexpr EffectCategory driveAndSaturation = 0;
constexpr EffectCategory modulation = 1;
constexpr EffectCategory pitch = 2;
constexpr EffectCategory time = 3;
constexpr EffectCategory enhance = 4;
constexpr EffectCategory filterAndEq = 5;
constexpr EffectCategory dynamics = 6;
} // namespace EffectCategories

constexpr int numEffectCategories = 7;

struct EffectTypeInfo
{
    const char* key;          // stable identifier in the state trees, never shown
    const char* name;         // display name
    const char* shortName;    // caption for narrow slot tiles
    const char* description;  // picker line and tooltip
    EffectCategory category;  // picker group
    bool shownByDefault;      // in a new track's rack
    bool hidden;              // never offered nor drawn, whatever a stored rack says
};

extern const std::array<EffectTypeInfo, numEffectTypes> effectTypeTable;

constexpr bool isValidEffectType (EffectType type) noexcept { return type >= 0 && type < numEffectTypes; }

// True for a type the user can neither see nor switch off; such a type must never sound.
bool isHiddenEffectType (EffectType type) noexcept;

juce::String effectDisplayName (EffectType type);
juce::String effectKey (EffectType type);
int effectTypeFromKey (const juce::String& key);

// Title of a picker group; empty outside 0..6.
juce::String effectCategoryTitle (int category);
