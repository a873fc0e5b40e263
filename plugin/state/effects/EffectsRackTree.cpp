/*
 * Converts a rack record to its state tree and back. Field tables pair each property name with a
 * member pointer and a range, and the same tables drive writing and reading, so both directions
 * cover the same fields; the EQ bands, which are arrays, get loops of their own. Effect types are
 * stored as text keys rather than numbers. Reading starts from the defaults, overlays whatever the
 * tree holds, clamps numbers into range and completes the effect order, so a partial tree still
 * gives a full record.
 */
#include "plugin/state/effects/EffectsRackTree.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Rack = Model::EffectsRack;
using Tail = Model::EffectsRackTail;

// One stored field: its property, its kind and, for numbers, the range the reader keeps.
struct RackField
{
    // Doubles as the property name in the tree, so a changed text no longer finds values stored
    // under the old one.
    const char* name;
    // A table entry sets exactly one of the three member pointers, and that one decides the kind:
    // the helpers test bool, then int, and take whatever is left as float.
    bool Rack::*boolField = nullptr;
    std::int32_t Rack::*intField = nullptr;
    float Rack::*floatField = nullptr;
    // Both limits are inclusive. They are floats for int fields too, which is exact for the small
    // whole numbers used in the tables, such as -12 and 24.
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// Leaves both limits at 0, since bool fields are read without a range.
RackField flag (const char* name, bool Rack::*field) { return { name, field, nullptr, nullptr }; }
RackField choice (const char* name, std::int32_t Rack::*field, int low, int high) { return { name, nullptr, field, nullptr, static_cast<float> (low), static_cast<float> (high) }; }
RackField amount (const char* name, float Rack::*field, float low, float high) { return { name, nullptr, nullptr, field, low, high }; }

// The fields before the EQ bands, in declared order.
const std::array<RackField, 37> headFields { {
    flag ("FilterEnabled", &Rack::FilterEnabled),
    choice ("FilterMode", &Rack::FilterMode, 0, 2),
    amount ("FilterCutoffHz", &Rack::FilterCutoffHz, 20.0f, 20000.0f),
    amount ("FilterResonance", &Rack::FilterResonance, 0.5f, 8.0f),
    flag ("DistortionEnabled", &Rack::DistortionEnabled),
    choice ("DistortionType", &Rack::DistortionType, 0, 1),
    amount ("DistortionDrive", &Rack::DistortionDrive, 0.0f, 1.0f),
    amount ("DistortionMix", &Rack::DistortionMix, 0.0f, 1.0f),
    flag ("ChorusEnabled", &Rack::ChorusEnabled),
    amount ("ChorusRate", &Rack::ChorusRate, 0.05f, 10.0f),
    amount ("ChorusDepth", &Rack::ChorusDepth, 0.0f, 1.0f),
    amount ("ChorusMix", &Rack::ChorusMix, 0.0f, 1.0f),
    flag ("DelayEnabled", &Rack::DelayEnabled),
    amount ("DelayTimeMs", &Rack::DelayTimeMs, 10.0f, 2000.0f),
    amount ("DelayFeedback", &Rack::DelayFeedback, 0.0f, 0.95f),
    amount ("DelayMix", &Rack::DelayMix, 0.0f, 1.0f),
    amount ("DelayLowCutHz", &Rack::DelayLowCutHz, 20.0f, 1500.0f),
    amount ("DelayHighCutHz", &Rack::DelayHighCutHz, 1500.0f, 20000.0f),
    flag ("ReverbEnabled", &Rack::ReverbEnabled),
    amount ("ReverbSize", &Rack::ReverbSize, 0.0f, 1.0f),
    amount ("ReverbDamping", &Rack::ReverbDamping, 0.0f, 1.0f),
    amount ("ReverbWidth", &Rack::ReverbWidth, 0.0f, 1.0f),
    amount ("ReverbMix", &Rack::ReverbMix, 0.0f, 1.0f),
    choice ("ReverbType", &Rack::ReverbType, 0, 3),
    amount ("ReverbLowCutHz", &Rack::ReverbLowCutHz, 20.0f, 1500.0f),
    amount ("ReverbHighCutHz", &Rack::ReverbHighCutHz, 1500.0f, 20000.0f),
    choice ("ReverbSpringCount", &Rack::ReverbSpringCount, 1, 3),
    amount ("ReverbSpringBass", &Rack::ReverbSpringBass, 0.0f, 1.0f),
    amount ("ReverbSpringTreble", &Rack::ReverbSpringTreble, 0.0f, 1.0f),
    amount ("ReverbPlateDecay", &Rack::ReverbPlateDecay, 0.0f, 1.0f),
    amount ("ReverbPlateDamp", &Rack::ReverbPlateDamp, 0.0f, 1.0f),
    amount ("ReverbPlateWidth", &Rack::ReverbPlateWidth, 0.0f, 1.0f),
    choice ("ReverbShimmerShift", &Rack::ReverbShimmerShift, -12, 24),
    amount ("ReverbShimmerAmount", &Rack::ReverbShimmerAmount, 0.0f, 1.0f),
    amount ("ReverbShimmerDecay", &Rack::ReverbShimmerDecay, 0.0f, 1.0f),
    amount ("ReverbShimmerDamp", &Rack::ReverbShimmerDamp, 0.0f, 1.0f),
    flag ("EqEnabled", &Rack::EqEnabled),
} };

// The fields after the EQ bands, in declared order.
const std::array<RackField, 50> restFields { {
    choice ("EqLowBandType", &Rack::EqLowBandType, 0, 2),
    choice ("EqHighBandType", &Rack::EqHighBandType, 0, 2),
    choice ("EqLowBandSlope", &Rack::EqLowBandSlope, 0, 1),
    choice ("EqHighBandSlope", &Rack::EqHighBandSlope, 0, 1),
    flag ("CompressorEnabled", &Rack::CompressorEnabled),
    amount ("CompressorThresholdDb", &Rack::CompressorThresholdDb, -60.0f, 0.0f),
    amount ("CompressorRatio", &Rack::CompressorRatio, 1.0f, 20.0f),
    amount ("CompressorAttackMs", &Rack::CompressorAttackMs, 0.1f, 200.0f),
    amount ("CompressorReleaseMs", &Rack::CompressorReleaseMs, 10.0f, 1000.0f),
    amount ("CompressorMakeupDb", &Rack::CompressorMakeupDb, 0.0f, 24.0f),
    amount ("CompressorMix", &Rack::CompressorMix, 0.0f, 1.0f),
    flag ("TapeSatEnabled", &Rack::TapeSatEnabled),
    amount ("TapeSatDrive", &Rack::TapeSatDrive, 0.0f, 1.0f),
    amount ("TapeSatToneHz", &Rack::TapeSatToneHz, 1000.0f, 20000.0f),
    amount ("TapeSatMix", &Rack::TapeSatMix, 0.0f, 1.0f),
    flag ("PhaserEnabled", &Rack::PhaserEnabled),
    amount ("PhaserRate", &Rack::PhaserRate, 0.05f, 10.0f),
    amount ("PhaserDepth", &Rack::PhaserDepth, 0.0f, 1.0f),
    amount ("PhaserCentreHz", &Rack::PhaserCentreHz, 100.0f, 8000.0f),
    amount ("PhaserFeedback", &Rack::PhaserFeedback, 0.0f, 0.9f),
    amount ("PhaserMix", &Rack::PhaserMix, 0.0f, 1.0f),
    flag ("FlangerEnabled", &Rack::FlangerEnabled),
    amount ("FlangerRate", &Rack::FlangerRate, 0.05f, 5.0f),
    amount ("FlangerDepth", &Rack::FlangerDepth, 0.0f, 1.0f),
    amount ("FlangerFeedback", &Rack::FlangerFeedback, 0.0f, 0.9f),
    amount ("FlangerMix", &Rack::FlangerMix, 0.0f, 1.0f),
    flag ("FreqShiftEnabled", &Rack::FreqShiftEnabled),
    amount ("FreqShiftHz", &Rack::FreqShiftHz, -1000.0f, 1000.0f),
    amount ("FreqShiftMix", &Rack::FreqShiftMix, 0.0f, 1.0f),
    flag ("TremoloEnabled", &Rack::TremoloEnabled),
    amount ("TremoloRate", &Rack::TremoloRate, 0.1f, 20.0f),
    amount ("TremoloDepth", &Rack::TremoloDepth, 0.0f, 1.0f),
    flag ("AutoPanEnabled", &Rack::AutoPanEnabled),
    amount ("AutoPanRate", &Rack::AutoPanRate, 0.1f, 20.0f),
    amount ("AutoPanDepth", &Rack::AutoPanDepth, 0.0f, 1.0f),
    flag ("LoFiEnabled", &Rack::LoFiEnabled),
    amount ("LoFiRateHz", &Rack::LoFiRateHz, 700.0f, 36000.0f),
    flag ("AirEnhancerEnabled", &Rack::AirEnhancerEnabled),
    amount ("AirEnhancerMidAmount", &Rack::AirEnhancerMidAmount, 0.0f, 1.0f),
    amount ("AirEnhancerHighAmount", &Rack::AirEnhancerHighAmount, 0.0f, 1.0f),
    flag ("AirEnhancerLink", &Rack::AirEnhancerLink),
    amount ("AirEnhancerTrimDb", &Rack::AirEnhancerTrimDb, -12.0f, 12.0f),
    flag ("BitCrushEnabled", &Rack::BitCrushEnabled),
    amount ("BitCrushAmount", &Rack::BitCrushAmount, 0.0f, 1.0f),
    flag ("FormantEnabled", &Rack::FormantEnabled),
    amount ("FormantSemitones", &Rack::FormantSemitones, -12.0f, 12.0f),
    flag ("NoiseEnabled", &Rack::NoiseEnabled),
    amount ("NoiseWhite", &Rack::NoiseWhite, 0.0f, 1.0f),
    amount ("NoiseDust", &Rack::NoiseDust, 0.0f, 1.0f),
    amount ("NoiseStatic", &Rack::NoiseStatic, 0.0f, 1.0f),
} };

// Separate from RackField because a pointer to a member of EffectsRackTail has a different type
// from one into EffectsRack. The member names have to match those of RackField, since the
// writeField and readField templates use them by name.
struct TailField
{
    const char* name;
    bool Tail::*boolField = nullptr;
    std::int32_t Tail::*intField = nullptr;
    float Tail::*floatField = nullptr;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// The slot holding the pointer picks the kind: the bool entries fill the first and leave the rest
// at their defaults, TailMode skips one slot and the float entries skip two.
const std::array<TailField, 9> tailFields { {
    { "TailApplyToReverb", &Tail::TailApplyToReverb },
    { "TailApplyToDelay", &Tail::TailApplyToDelay },
    { "TailDuck", nullptr, nullptr, &Tail::TailDuck, 0.0f, 1.0f },
    { "TailAttackMs", nullptr, nullptr, &Tail::TailAttackMs, 1.0f, 200.0f },
    { "TailHoldMs", nullptr, nullptr, &Tail::TailHoldMs, 0.0f, 1000.0f },
    { "TailReleaseMs", nullptr, nullptr, &Tail::TailReleaseMs, 5.0f, 3000.0f },
    { "TailDryLevel", nullptr, nullptr, &Tail::TailDryLevel, 0.0f, 1.0f },
    { "TailMode", nullptr, &Tail::TailMode, nullptr, 0.0f, 1.0f },
    { "TailEnvFloorDb", nullptr, nullptr, &Tail::TailEnvFloorDb, -60.0f, 0.0f },
} };

// A cut filter of a return that a stored rack does not mention plays open.
float openCutFor (const char* name)
{
    // These values differ from the record's own defaults: a tree without DelayLowCutHz reads as 20
    // Hz, not as the 150 Hz of a new rack.
    const juce::String n (name);
    if (n == "DelayLowCutHz" || n == "ReverbLowCutHz")
        return 20.0f;
    if (n == "DelayHighCutHz" || n == "ReverbHighCutHz")
        return 20000.0f;
    // Negative marks a field that is not one of the four cuts; the caller tests for it before
    // using the value.
    return -1.0f;
}

// Bands count from 0, so band 7 with "FreqHz" gives "EqBand7FreqHz". Writer and reader both build
// their names here, which keeps them in step.
juce::Identifier bandProperty (int band, const char* what)
{
    return juce::Identifier ("EqBand" + juce::String (band) + what);
}

// Works for the rack with RackField and for its tail with TailField. The null argument is the undo
// manager, so these writes are not recorded as undoable steps.
template <typename Record, typename Field>
void writeField (juce::ValueTree& tree, const Record& record, const Field& f)
{
    if (f.boolField != nullptr)
        tree.setProperty (f.name, record.*f.boolField, nullptr);
    else if (f.intField != nullptr)
        tree.setProperty (f.name, static_cast<int> (record.*f.intField), nullptr);
    else
        tree.setProperty (f.name, static_cast<double> (record.*f.floatField), nullptr);
}

// The readers' results are dropped because an absent property is no error: the field then keeps
// what it held before, which is why the caller loads the defaults first.
template <typename Record, typename Field>
void readField (const juce::ValueTree& tree, Record& record, const Field& f)
{
    if (f.boolField != nullptr)
        readRackBoolProperty (tree, f.name, record.*f.boolField);
    else if (f.intField != nullptr)
        readRackIntProperty (tree, f.name, record.*f.intField, static_cast<std::int32_t> (f.minimum), static_cast<std::int32_t> (f.maximum));
    else
        readRackFloatProperty (tree, f.name, record.*f.floatField, f.minimum, f.maximum);
}

juce::StringArray splitKeys (const juce::String& text)
{
    juce::StringArray pieces;
    // The empty third argument means no quote characters, so each comma separates. Spaces around a
    // key are trimmed, but an empty piece between two commas stays in the list and is left to the
    // callers' validity test.
    pieces.addTokens (text, ",", {});
    pieces.trim();
    return pieces;
}
} // namespace

bool readRackBoolProperty (const juce::ValueTree& tree, const juce::Identifier& name, bool& field)
{
    return readBoolProperty (tree, name, field);
}

bool readRackIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t& field, std::int32_t minimum, std::int32_t maximum)
{
    if (! readIntProperty (tree, name, field))
        return false;
    // Out-of-range numbers are pulled to the nearest limit, not rejected: a ReverbSpringCount of 7
    // becomes 3, and the result is still true.
    field = juce::jlimit (minimum, maximum, field);
    return true;
}

bool readRackFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float& field, float minimum, float maximum)
{
    // Reads into a local first, so that a value that is not finite never reaches the field.
    auto value = std::numeric_limits<float>::quiet_NaN();
    if (! readFloatProperty (tree, name, value))
        return false;
    // The check comes before the clamp because NaN fails both comparisons in jlimit and would pass
    // through. NaN and infinity leave the field as it was, while a DelayFeedback of 1.5 becomes
    // 0.95. True therefore says that the property was read, not that the field changed.
    if (std::isfinite (value))
        field = juce::jlimit (minimum, maximum, value);
    return true;
}

// Works in two passes: the first takes the named types in their given order, the second fills in
// the missing ones. Text that names no type gives the default order.
Model::EffectsRack::EffectOrder parseEffectOrderKeys (const juce::String& keys)
{
    // Marks the types already in result, in both passes. It keeps each type to a single entry and
    // tells the second pass which ones are missing.
    std::array<bool, numEffectTypes> taken {};
    std::vector<EffectType> result;
    result.reserve (numEffectTypes);

    for (const auto& piece : splitKeys (keys))
    {
        const auto type = effectTypeFromKey (piece);
        if (isValidEffectType (type) && ! taken[static_cast<size_t> (type)])
        {
            result.push_back (type);
            taken[static_cast<size_t> (type)] = true;
        }
    }

    const auto& defaults = Rack::defaultOrder;
    // Walks the default order from the front and marks what it inserts, so later missing types can
    // line up behind earlier ones. With delay and formant named in that order, eq to noise follow
    // formant one after another and reverb goes behind delay: delay, reverb, formant, eq and so on
    // to noise.
    for (size_t i = 0; i < defaults.size(); ++i)
    {
        const auto type = defaults[i];
        if (taken[static_cast<size_t> (type)])
            continue;

        // Stays at the front only for the first default type, formant, which has no predecessor.
        auto insertAt = result.begin();
        // The test runs before the decrement, so the body sees i - 1 down to 0 and the unsigned
        // index does not wrap into it; for i = 0 the body is skipped.
        for (size_t j = i; j-- > 0;)
        {
            const auto before = defaults[j];
            if (taken[static_cast<size_t> (before)])
            {
                // A taken type is already in result, so find cannot return end() and the step of
                // one stays within the vector.
                insertAt = std::find (result.begin(), result.end(), before) + 1;
                break;
            }
        }
        // Inserting may invalidate iterators, so insertAt is worked out anew for each missing
        // type.
        result.insert (insertAt, type);
        taken[static_cast<size_t> (type)] = true;
    }

    Model::EffectsRack::EffectOrder order {};
    // The default order holds every type once and taken bars repeats, so result has exactly
    // numEffectTypes entries and fills the array without running past it.
    std::copy (result.begin(), result.end(), order.begin());
    return order;
}

// The revision is not written. The reader looks properties up by name, so the sequence in which
// they are set does not matter to it.
juce::ValueTree writeEffectsRackTree (const Model::EffectsRack& rack)
{
    juce::ValueTree tree { "EffectsRackTree" };
    // Required for reading back: readEffectsRackTree turns away a tree without a version.
    tree.setProperty (StateTree::version, 1, nullptr);

    juce::StringArray order;
    for (const auto type : rack.order)
        order.add (effectKey (type));
    tree.setProperty ("OrderKeys", order.joinIntoString (","), nullptr);

    juce::StringArray shown;
    // Goes by type number, so the keys come out in table order, whatever the rack's effect order
    // is.
    for (int type = 0; type < numEffectTypes; ++type)
        if (rack.shown[static_cast<size_t> (type)])
            shown.add (effectKey (type));
    // Written even when no type is shown. The empty text then reads back as nothing shown, whereas
    // a missing property would bring back the default set.
    tree.setProperty ("ShownKeys", shown.joinIntoString (","), nullptr);
    tree.setProperty ("SelectedEffectKey", effectKey (rack.selectedEffect), nullptr);

    for (const auto& f : headFields)
        writeField (tree, rack, f);
    for (int band = 0; band < Rack::numEqBands; ++band)
    {
        const auto b = static_cast<size_t> (band);
        tree.setProperty (bandProperty (band, "FreqHz"), static_cast<double> (rack.EqBandFreqHz[b]), nullptr);
        tree.setProperty (bandProperty (band, "GainDb"), static_cast<double> (rack.EqBandGainDb[b]), nullptr);
        tree.setProperty (bandProperty (band, "Q"), static_cast<double> (rack.EqBandQ[b]), nullptr);
    }
    for (const auto& f : restFields)
        writeField (tree, rack, f);
    for (const auto& f : tailFields)
        writeField (tree, rack.tail, f);
    return tree;
}

bool readEffectsRackTree (const juce::ValueTree& tree, Model::EffectsRack& rack)
{
    if (! StateTree::isVersionedTree (tree, "EffectsRackTree"))
        return false;

    // Comes after the type check, so a refused tree leaves the record alone. The reset takes in
    // every member, so the revision is 0 afterwards.
    rack.setDefaults();

    if (tree.hasProperty ("OrderKeys"))
        rack.order = parseEffectOrderKeys (tree["OrderKeys"].toString());

    if (tree.hasProperty ("ShownKeys"))
    {
        // The stored list replaces the default set instead of adding to it, so the flags are
        // cleared before the named types are switched on.
        rack.shown.fill (false);
        for (const auto& piece : splitKeys (tree["ShownKeys"].toString()))
        {
            const auto type = effectTypeFromKey (piece);
            if (isValidEffectType (type))
                rack.shown[static_cast<size_t> (type)] = true;
        }
    }

    if (tree.hasProperty ("SelectedEffectKey"))
    {
        const auto type = effectTypeFromKey (tree["SelectedEffectKey"].toString());
        // An unknown key leaves the selection on the default, the filter.
        if (isValidEffectType (type))
            rack.selectedEffect = type;
    }

    for (const auto& f : headFields)
    {
        // The open value goes in before the read and only if the property is absent; a stored
        // cutoff is handled by readField as usual. The four names concerned are all float entries,
        // so using floatField is valid.
        const auto open = openCutFor (f.name);
        if (open >= 0.0f && ! tree.hasProperty (f.name))
            rack.*f.floatField = open;
        readField (tree, rack, f);
    }
    for (int band = 0; band < Rack::numEqBands; ++band)
    {
        const auto b = static_cast<size_t> (band);
        // Each band has its own default frequency, which stays if the property is absent. Present
        // values are clamped, so a gain of 18 dB becomes 15 dB.
        readRackFloatProperty (tree, bandProperty (band, "FreqHz"), rack.EqBandFreqHz[b], 20.0f, 20000.0f);
        readRackFloatProperty (tree, bandProperty (band, "GainDb"), rack.EqBandGainDb[b], -15.0f, 15.0f);
        readRackFloatProperty (tree, bandProperty (band, "Q"), rack.EqBandQ[b], 0.3f, 10.0f);
    }
    for (const auto& f : restFields)
        readField (tree, rack, f);
    for (const auto& f : tailFields)
        readField (tree, rack.tail, f);
    // Also the result when values were clamped, keys dropped or properties absent; false is kept
    // for a tree of the wrong kind.
    return true;
}
