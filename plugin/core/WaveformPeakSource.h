#pragma once

#include "plugin/core/WaveformPeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

// numBins min/max pairs over the buffer's samples: the last bin takes the remainder of the
// integer division, and every bin's min and max start at 0. Touches no shared state.
std::vector<WaveformPeak> computePeakPairs (const juce::AudioBuffer<float>& buffer, int numBins);

// One track's overview and the playhead it shows. Job threads and the message thread store
// peaks under the source's lock; the audio thread only posts the playhead, without locking; the
// waveform view takes the lock, applies the posted playhead and copies what changed.
class WaveformPeakSource
{
public:
    static constexpr float overviewWidth = 1408.0f;
    static constexpr float defaultBarWidth = 1.0f;
    static constexpr float defaultBarGap = 0.0f;
    static constexpr float defaultMargin = 5.0f;

    WaveformPeakSource();

    WaveformPeakSource (const WaveformPeakSource&) = delete;
    WaveformPeakSource& operator= (const WaveformPeakSource&) = delete;

    int getNumBins() const noexcept { return numBins; }
    float getBarWidth() const noexcept { return barWidth; }
    float getBarGap() const noexcept { return barGap; }
    float getMargin() const noexcept { return margin; }

    // Any thread but the audio thread; each takes the lock.
    void setPeaks (const std::vector<WaveformPeak>& pairs);
    void computeRange (const juce::AudioBuffer<float>& buffer, int firstSample, int endSample);
    void clear();

    // Audio thread: lock-free, allocation-free.
    void postPlayhead (double position, double length) noexcept;

    // The view's side; the caller holds getLock() for all of these.
    const juce::CriticalSection& getLock() const noexcept { return lock; }
    void applyPendingPlayhead() noexcept;
    int getPlayheadBar() const noexcept { return playheadBar; }
    float getPlayheadFraction() const noexcept { return playheadFraction; }
    bool takeDirty() noexcept { return std::exchange (dirty, false); }
    bool takePlayheadMoved() noexcept { return std::exchange (playheadMoved, false); }
    const std::deque<WaveformPeak>& getPeaks() const noexcept { return peaks; }

private:
    int numBins = 0;
    std::deque<WaveformPeak> peaks;
    float barWidth = defaultBarWidth;
    float barGap = defaultBarGap;
    float margin = defaultMargin;
    juce::CriticalSection lock;
    bool dirty = false;
    bool playheadMoved = false;
    int playheadBar = -1;
    float playheadFraction = 0.0f;
    std::atomic<float> pendingPlayheadFraction { 0.0f };
    std::atomic<bool> playheadPending { false };
};
