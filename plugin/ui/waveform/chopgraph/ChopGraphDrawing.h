#pragma once

#include "plugin/core/WaveformPeak.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphPlayheadLayer.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class PluginProcessor;

// Arithmetic and drawing that both chop graphs share.
namespace ChopGraphDrawing
{
// The fade-out a chop uses: its own when it has one, else the global one; negative for none.
float fadeOutOf (const SavedChopEnvelope& envelope, float globalFadeOutSeconds) noexcept;

// The gain 0..1 of a chop of that length at a time inside it, on a millisecond grid, with its
// envelope and fade-out (the fade-in is not applied). A chop without length has gain 1.
float chopEnvelopeGainAt (const SavedChopEnvelope& envelope, float chopLengthSeconds, float globalFadeOutSeconds,
                          float timeSeconds);

// An alpha 0..1 as a byte, rounding halves to even.
juce::uint8 alphaByte (float alpha) noexcept;

// The peaks as bars twice: plain and faint, then shaped by the envelope in the colour.
void drawEnvelopedChopWaveform (juce::Graphics& g, juce::Rectangle<float> plotArea, const std::vector<WaveformPeak>& peaks,
                                float chopLengthSeconds, const SavedChopEnvelope& envelope, float globalFadeOutSeconds,
                                juce::uint32 rgb, float faintAlpha, float shapedAlpha);

// Where the voices that play the saved chop are, 0..1 across it (mirrored for a reversed chop):
// slot v + 1 for voice v, or slot 0 for the main playback path when no voice plays it.
ChopGraphPlayheadLayer::Positions chopPlayheads (const PluginProcessor& processor, int track, int savedChop,
                                                 float startPercent, float endPercent, bool reversed);

// A number the way the graphs print lengths and levels: up to six significant digits, no
// trailing zeros, no exponent below a million.
juce::String generalNumber (double value);
} // namespace ChopGraphDrawing
