#pragma once

#include "plugin/state/chops/SavedChops.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A chop's envelope settings as the engine copies them from its saved chop. Negative fades mean
// the engine's default fades.
struct ChopEnvelopeGroup
{
    float attackSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.0f;
    float fadeInSeconds = -1.0f;
    float fadeOutSeconds = -1.0f;

    static ChopEnvelopeGroup fromSavedChop (const SavedChop& chop) noexcept;

    // A neutral envelope leaves the audio as it is, so it is skipped.
    bool isNeutral() const noexcept;
};

bool operator== (const ChopEnvelopeGroup&, const ChopEnvelopeGroup&) noexcept;
bool operator!= (const ChopEnvelopeGroup&, const ChopEnvelopeGroup&) noexcept;

// The envelope's stages in samples for one chop.
struct ChopEnvelope
{
    std::int32_t attackSamples = 0;
    std::int32_t decaySamples = 0;
    std::int32_t releaseSamples = 0;

    // The stages of a chop of chopLength samples; stages longer than the chop together shrink in
    // proportion so that they fit. A chopLength of 0 or less keeps them as they are.
    static ChopEnvelope fromSeconds (const ChopEnvelopeGroup& group, float sampleRate, int chopLength) noexcept;

    // The gain at chop sample n: attack from 0 to 1, decay to the sustain level, then the sustain
    // level, and a release to 0 over the chop's last samples.
    float gainAt (float sustain, int n, int chopLength) const noexcept;
};

// Shapes count samples of every channel, from bufferStart on, by the chop's envelope;
// chopPosition is the chop sample that lands at bufferStart. Samples outside the chop are left
// alone. Audio thread safe.
void applyChopEnvelope (juce::AudioBuffer<float>& buffer, int bufferStart, int count, int chopPosition,
                        int chopLength, const ChopEnvelopeGroup& group, float sampleRate) noexcept;

// The same for a looping or held chop whose end is not known: attack and decay, then the sustain
// level; there is no release.
void applyChopEnvelopeOpenEnded (juce::AudioBuffer<float>& buffer, int bufferStart, int count, int chopPosition,
                                 const ChopEnvelopeGroup& group, float sampleRate) noexcept;
