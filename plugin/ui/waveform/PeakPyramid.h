#pragma once

#include "plugin/core/WaveformPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

// Zoomed waveform bars from an immutable snapshot of a track's audio. The snapshot is shared, never
// written, and outlives every reader that holds it, so the message thread can ask for bars while
// the engine replaces or frees its own buffer. Min/max levels of doubling block sizes keep one
// request proportional to the bars asked for rather than to the samples in the window.
class PeakPyramid
{
public:
    using Snapshot = std::shared_ptr<const juce::AudioBuffer<float>>;

    static constexpr int baseBlock = 64;

    // Any thread; costs one pass over the audio.
    explicit PeakPyramid (Snapshot audio);

    int getNumSamples() const noexcept { return numSamples; }
    int getNumLevels() const noexcept { return static_cast<int> (levels.size()); }

    // barCount bars over startPercent..endPercent of the track (0..100), each the min and max over
    // every channel of its part of the window (0 when the part is silent or empty). Empty when
    // there is no audio, no bar or no window.
    std::vector<WaveformPeak> peaksForRange (float startPercent, float endPercent, int barCount) const;

private:
    WaveformPeak samplesPeak (juce::int64 from, juce::int64 to) const noexcept;
    WaveformPeak exactPeak (juce::int64 from, juce::int64 to) const noexcept;

    Snapshot audio;
    int numSamples = 0;
    std::vector<std::vector<WaveformPeak>> levels;
};
