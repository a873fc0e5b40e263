#pragma once

#include "plugin/state/chops/AutomationLane.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// A span of a track kept in its pool, with its own playback settings. The defaults are the values
// of a cleared pool slot.
struct SavedChop
{
    static constexpr int nameCapacity = 64; // UTF-8 bytes with the terminating zero

    std::int32_t id = 0;                   // 0..19, unique within the pool
    double startPercent = 0.0;
    double endPercent = 0.0;
    float speedSemitoneOffset = 0.0f;
    float pitchSemitoneOffset = 0.0f;
    float bpmPlusMinusOffset = 0.0f;
    float volumeDbOffset = 0.0f;           // -24..12
    bool isReversed = false;
    bool shouldLoop = false;
    bool allowOverlap = false;
    bool holdToSustain = false;
    bool useTailFx = false;
    float envelopeAttackSeconds = 0.0f;    // 0..5
    float envelopeDecaySeconds = 0.0f;     // 0..5
    float envelopeSustainLevel = 1.0f;     // 0..1
    float envelopeReleaseSeconds = 0.0f;   // 0..5
    float chopFadeInSeconds = -1.0f;       // 0..0.5; negative: the global fade applies
    float chopFadeOutSeconds = -1.0f;
    std::array<char, nameCapacity> name {};
    std::int32_t playbackMode = 0;         // 0..2
    bool snapAutomationPoints = true;
    bool fullRangeAutomation = false;
    AutomationLane speedLane;
    AutomationLane pitchLane;
    AutomationLane tempoLane;
    AutomationLane volumeLane;
};

bool operator== (const SavedChop&, const SavedChop&);

namespace Model
{
// A track's pool: up to 20 saved chops in pool order; only the first count exist.
struct SavedChops
{
    static constexpr int maxChops = 20;

    std::array<SavedChop, maxChops> chops {};
    std::int32_t count = 0;
    std::int32_t revision = 0; // kept by the processor's setter; never stored

    // Clears the slots and the count; the revision stays.
    static SavedChops& clear (SavedChops& record);
};

// Compares all slots and the count; the revision belongs to the setter.
bool operator== (const SavedChops&, const SavedChops&);
} // namespace Model

// Lane value ranges, per lane, in the normal and the wide range.
struct AutomationLaneRange
{
    float minValue;
    float maxValue;
};

AutomationLaneRange speedLaneRange (bool fullRange) noexcept;
AutomationLaneRange pitchLaneRange (bool fullRange) noexcept;
AutomationLaneRange tempoLaneRange (bool fullRange) noexcept;
AutomationLaneRange volumeLaneRange (bool fullRange) noexcept;

juce::ValueTree writeSavedChopsTree (const Model::SavedChops&);
bool readSavedChopsTree (const juce::ValueTree&, Model::SavedChops& out);

bool isNeutralChopEnvelope (const SavedChop& chop) noexcept;
juce::String savedChopName (const SavedChop& chop);

// Stores the text as UTF-8, cut after the last whole character that fits in 63 bytes.
void setSavedChopName (SavedChop& chop, const juce::String& text);

juce::String makeUniqueSavedChopName (const Model::SavedChops& pool);
juce::String oneBasedNumberText (int index);
