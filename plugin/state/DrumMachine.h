#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

constexpr int numDrumRows = 4;   // 0 cymbal, 1 snare (or clap), 2 kick, 3 bass
constexpr int numDrumSteps = 32; // sixteenths; 0..15 bar 1, 16..31 bar 2
constexpr int numDrumGenres = 21;

using DrumPattern = std::array<std::array<bool, numDrumSteps>, numDrumRows>;

// One preset of the drum machine's list.
struct DrumPresetEntry
{
    static constexpr std::int32_t kindGenre = 0;  // built-in: the pattern comes from the genre table
    static constexpr std::int32_t kindUser = 1;   // an editable copy with its own steps and name
    static constexpr std::int32_t kindCustom = 2; // the empty "CUSTOM" slot

    std::int32_t kind = kindGenre;
    std::int32_t genreIndex = 0; // kind 0: genre row 0..19; kind 1: its origin or -1; kind 2: -1
    juce::String name;           // kind 1 only
    DrumPattern steps {};        // kind 1 only
};

bool operator== (const DrumPresetEntry&, const DrumPresetEntry&);

namespace Model
{
// The session's drum machine (and metronome). The list is the one part of the model that lives
// on the heap; it is copied on the writer's thread only.
struct DrumMachine
{
    // A stored list longer than this is cut: a crafted state must not make the message thread
    // build an unbounded list.
    static constexpr int maxEntries = 256;

    std::int32_t activeIndex = 1;
    std::vector<DrumPresetEntry> entries;
    DrumPattern pattern {};             // derived by refreshActivePattern; not stored
    std::int32_t selectionRevision = 0;
    float swing = 0.0f;                 // 0..1
    bool snareIsClap = false;
    std::int32_t stepCount = 16;        // 16 or 32
    bool syncToDaw = false;
    bool isMetronome = false;           // derived; not stored
    std::int32_t revision = 0;          // kept by the processor's setter; never stored

    DrumMachine() = default;
    DrumMachine (const DrumMachine&) = default;
    DrumMachine& operator= (const DrumMachine&) = default;
    ~DrumMachine() = default;

    void refreshActivePattern();
};

// Compares every field but the revision.
bool operator== (const DrumMachine&, const DrumMachine&);

// The reset's drum machine: the default list, active index 1, the derived pattern.
DrumMachine makeDefaultDrumMachine();
} // namespace Model

std::vector<DrumPresetEntry> makeDefaultDrumPresetEntries();
DrumPattern drumPatternForEntry (const DrumPresetEntry& entry);
juce::String drumGenreName (const DrumPresetEntry& entry);

juce::ValueTree writeDrumMachineTree (const Model::DrumMachine&);
bool readDrumMachineTree (const juce::ValueTree&, Model::DrumMachine&);
