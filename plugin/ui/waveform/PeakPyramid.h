#pragma once

#include "plugin/core/WaveformPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Zoomed waveform bars of a track's audio. Min/max levels of doubling block sizes keep one request
// proportional to the bars asked for rather than to the samples in the window. The pyramid keeps
// no audio of its own: a request reads the few samples at its bars' edges from the audio it is
// given, which must be the audio the pyramid was built from, alive for that call.
class PeakPyramid
{
public:
    static constexpr int baseBlock = 64;

    // Channels of audio that need be alive only during the call they are given to.
    struct Audio
    {
        static constexpr int maxChannels = 16;
        int channels = 0;
        int samples = 0;
        std::array<const float*, maxChannels> data {};

        static Audio of (const juce::AudioBuffer<float>& buffer) noexcept;
    };

    // The finest level, built a run of samples at a time, so that a long track can be read in
    // slices while its audio is known to be alive.
    class Builder
    {
    public:
        explicit Builder (int numSamples);
        // The next count samples of every channel, from where the last call stopped; every run but
        // the last is a whole number of blocks.
        void add (const Audio& audio, int count);
        int getNumAdded() const noexcept { return added; }
        bool isComplete() const noexcept { return added >= numSamples; }

    private:
        friend class PeakPyramid;
        int numSamples = 0;
        int added = 0;
        std::vector<WaveformPeak> finest;
    };

    // Any thread: the coarser levels over a builder's finest one.
    explicit PeakPyramid (Builder&& built);
    // Any thread; one pass over the audio.
    explicit PeakPyramid (const Audio& audio);

    int getNumSamples() const noexcept { return numSamples; }
    int getNumLevels() const noexcept { return static_cast<int> (levels.size()); }
    // Bytes of peaks held, for reports and tests.
    std::size_t getBytesHeld() const noexcept;

    // barCount bars over startPercent..endPercent of the track (0..100), each the min and max over
    // every channel of its part of the window (0 when the part is silent or empty). Empty when
    // there is no audio, no bar, no window, or audio of another length than the pyramid's.
    std::vector<WaveformPeak> peaksForRange (const Audio& audio, float startPercent, float endPercent, int barCount) const;

private:
    static WaveformPeak samplesPeak (const Audio& audio, juce::int64 from, juce::int64 to) noexcept;
    WaveformPeak exactPeak (const Audio& audio, juce::int64 from, juce::int64 to) const noexcept;

    int numSamples = 0;
    std::vector<std::vector<WaveformPeak>> levels;
};
