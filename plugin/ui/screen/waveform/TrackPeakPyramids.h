#pragma once

#include "plugin/ui/screen/waveform/SerialJobThread.h"
#include "plugin/ui/waveform/PeakPyramid.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// One zoom pyramid per track, rebuilt whenever the track's playing audio changes. The message
// thread reads the engine's published audio while its view is guaranteed alive, a slice per
// refresh so that a long track never stalls it, into the pyramid's finest level, and a worker
// builds the coarser levels. No copy of the audio is kept: a request reads the samples at its
// bars' edges from the view it takes in the same call, so no zoomed bar ever reads memory the
// engine may have retired.
class TrackPeakPyramids
{
public:
    static constexpr int numTracks = 9;
    // Samples of each channel that one refresh reads.
    static constexpr int samplesPerSlice = 1 << 19;

    // The shape of a track's playing audio as the engine published it, readable only during the
    // call that filled it.
    struct AudioView
    {
        static constexpr int maxChannels = 16;
        int channels = 0;
        int samples = 0;
        std::array<const float*, maxChannels> data {};
        int generation = 0;
    };
    using ViewAudio = std::function<bool (int track, AudioView&)>;

    explicit TrackPeakPyramids (ViewAudio viewAudio);
    ~TrackPeakPyramids();

    // Message thread: when the track's audio is not the one its pyramid (built or under way) was
    // made from, reads the next slice of it and, once all is read, hands the finest level to the
    // worker; forgets the pyramid of a track without audio.
    void refresh (int track);

    // Message thread: bars of the track's current pyramid; empty while none matches the audio
    // that plays now, so a zoomed view keeps its bars and asks again.
    std::vector<WaveformPeak> peaksForRange (int track, float startPercent, float endPercent, int barCount) const;

    bool isReady (int track) const;
    // Bytes the track's pyramid holds (0 while none is built), for reports and tests.
    std::size_t getBytesHeld (int track) const;
    // Until every queued build has been handed back; for tests and benchmarks.
    bool waitUntilBuilt (int timeoutMs);

private:
    struct Source
    {
        int generation = -1;
        int samples = 0;
        const float* first = nullptr;
        bool operator== (const Source& o) const noexcept { return generation == o.generation && samples == o.samples && first == o.first; }
    };
    struct Entry
    {
        Source requested, built, reading;
        std::unique_ptr<PeakPyramid::Builder> builder;
        std::shared_ptr<const PeakPyramid> pyramid;
    };

    void adopt (int track, Source source, std::shared_ptr<const PeakPyramid> pyramid);
    // The track's audio now, when it is the audio source describes.
    bool viewOf (int track, const Source& source, PeakPyramid::Audio& audio) const;
    static Source sourceOf (const AudioView& view) noexcept { return { view.generation, view.samples, view.data.front() }; }

    ViewAudio viewAudio;
    std::array<Entry, numTracks> entries;
    SerialJobThread workers { "Peak Pyramids" };
    int pending = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackPeakPyramids)
};
