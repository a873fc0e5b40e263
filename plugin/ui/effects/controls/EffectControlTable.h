#pragma once

#include "plugin/state/effects/EffectsRack.h"
#include "plugin/ui/effects/controls/EffectValueText.h"

#include <array>

// The vocabulary of the rack's detail panel: every knob and every switch of every effect type,
// with where it writes in the rack record. The section builds one control per row.
namespace EffectControls
{
constexpr int everyReverbType = -1;
constexpr int numKnobs = 59;
constexpr int numSwitches = 18;

struct Knob
{
    EffectType effect;
    int reverbType;             // the reverb type group the knob belongs to, or everyReverbType
    const char* label;
    const char* componentId;
    double minimum, maximum, step, resetValue;
    double midPoint;            // the value at the middle of the travel; 0 for a linear knob
    bool bipolar;
    EffectValueText text;
    // The value the knob shows, and the store of a knob value; band is the section's selected
    // EQ band (0..7), read only by the EQ knobs.
    float (*read) (const Model::EffectsRack&, int band);
    void (*write) (Model::EffectsRack&, int band, float value);

    bool hasMidPoint() const noexcept { return midPoint > 0.0; }
};

// Which of an effect's switches are visible: always, with the low or the high EQ band selected,
// or in cut mode.
enum class SwitchGroup
{
    always,
    lowBand,
    highBand,
    cutSlope
};

struct Switch
{
    EffectType effect;
    SwitchGroup group;
    const char* label;
    const char* componentId;
    const char* tooltip;
    const char* undoName;
    int segment;                // 0 alone, 1 first, 2 middle, 3 last of a row
    void (*apply) (Model::EffectsRack&, int band);
    bool (*isActive) (const Model::EffectsRack&, int band);
};

extern const std::array<Knob, numKnobs> knobs;
extern const std::array<Switch, numSwitches> switches;

// The selected EQ band is an end band set to cut.
bool isEqCutMode (const Model::EffectsRack&, int band) noexcept;
} // namespace EffectControls
