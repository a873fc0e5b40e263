#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// One chop boundary of a track, in percent of the track's audio length.
struct ChopPoint
{
    double positionPercent = 0.0;
    std::int32_t priority = 0;              // a chop count of n makes the points of priority <= n active
    double originalPositionPercent = 0.0;   // where the analysis placed it; hand moves leave it
    bool locked = false;
    bool frozen = false;
    double lastPlayedStamp = 0.0;           // set when playback hits the point; never stored
};

bool operator== (const ChopPoint&, const ChopPoint&);

constexpr int numChopPoints = 64;
constexpr int numStemSlots = 4;
constexpr int numStemComboSlots = 4;

using ChopPointList = std::array<ChopPoint, numChopPoints>;

// Clears every field of all entries.
void clearChopPointArray (ChopPointList& points);

// One slot of the cache of combination rankings.
struct StemComboRanking
{
    std::int32_t mask = 0;                  // two or three stem bits; 0 marks a free slot
    ChopPointList transientRanking {};
    ChopPointList spaceyRanking {};
    std::int32_t numRealTransients = 0;
    std::int32_t numRealSpaceyPoints = 0;
    std::int32_t order = 0;                 // larger is newer; not stored
};

bool operator== (const StemComboRanking&, const StemComboRanking&);

// A valid combination mask: within 0..15 with two or three bits set.
bool isValidStemComboMask (int mask) noexcept;

namespace Model
{
// A track's chop points with the rankings the engine picks active chops from. A plain value
// copied whole; stem slots count 1 vocals, 2 drums, 3 other, 4 bass (index 0..3).
struct ChopPoints
{
    ChopPointList points {};
    ChopPointList transientRanking {};
    ChopPointList spaceyRanking {};
    std::int32_t numRealTransients = 0;
    std::int32_t numRealSpaceyPoints = 0;
    bool analysisValid = false;
    std::array<ChopPointList, numStemSlots> stemTransientRankings {};
    std::array<ChopPointList, numStemSlots> stemSpaceyRankings {};
    std::array<std::int32_t, numStemSlots> stemNumRealTransients {};
    std::array<std::int32_t, numStemSlots> stemNumRealSpacey {};
    std::array<bool, numStemSlots> stemRankingValid {};
    std::array<StemComboRanking, numStemComboSlots> comboRankings {};
    std::int32_t comboSequence = 0;
    bool mirroredForReverse = false;
    std::int32_t revision = 0;              // kept by the processor's setter; never stored

    static ChopPoints& clear (ChopPoints& record);

    // Clears the "frozen" pin of every point in every list; pins never outlive a restore.
    static void unfreezeAll (ChopPoints& record) noexcept;
};

// Compares everything a record holds except its revision, which belongs to the setter.
bool operator== (const ChopPoints&, const ChopPoints&);
} // namespace Model

juce::ValueTree writeChopPointsTree (const Model::ChopPoints&);

// False, with the record untouched, for an invalid tree, another type or a missing "version";
// otherwise the record is wholly replaced.
bool readChopPointsTree (const juce::ValueTree&, Model::ChopPoints& out);

juce::ValueTree writeChopPointTree (const ChopPoint&);
bool readChopPointTree (const juce::ValueTree&, ChopPoint& out);

void writeRankingTree (juce::ValueTree& parent, const juce::String& listName, const ChopPointList& points);
int readRankingTree (const juce::ValueTree& parent, const juce::String& listName, ChopPointList& out);
