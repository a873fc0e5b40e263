#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// One learned MIDI binding. Plain integers: the processor's copy is written on the message thread
// only and reaches the audio thread whole through its snapshot ring.
struct MidiBinding
{
    static constexpr std::int32_t sourceNone = 0;
    static constexpr std::int32_t sourceController = 1;
    static constexpr std::int32_t sourcePitchBend = 2;

    std::int32_t source = sourceNone; // any other value acts as none
    std::int32_t cc = -1;             // controller number when source is a controller
    std::int32_t channel = 0;         // 1..16 of the learned message; 0 when empty
    std::int32_t flags = 0;           // reserved, kept as read
};

bool operator== (const MidiBinding&, const MidiBinding&);

// Which MIDI message controls the active track's speed, pitch and tempo offset.
struct MidiMapping
{
    static constexpr int targetSpeed = 0;
    static constexpr int targetPitch = 1;
    static constexpr int targetTempo = 2;
    static constexpr int numTargets = 3;

    // The target's name in the tree; empty outside 0..2.
    static const char* targetName (int target) noexcept;

    std::array<MidiBinding, numTargets> bindings {};

    // Sets the entry of a learned target (0..2; others are ignored) and leaves the other two.
    void adoptLearnedBinding (int target, std::int32_t source, std::int32_t cc, std::int32_t channel) noexcept;
};

bool operator== (const MidiMapping&, const MidiMapping&);

juce::ValueTree writeMidiMappingTree (const MidiMapping&);
bool readMidiMappingTree (const juce::ValueTree&, MidiMapping&);
