#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"

#include <algorithm>
#include <cstring>

TrackPeakPyramids::TrackPeakPyramids (ViewAudio view) : viewAudio (std::move (view)) {}

TrackPeakPyramids::~TrackPeakPyramids() { workers.removeAllJobs (true, 10000); }

bool TrackPeakPyramids::matchesPlaying (int track, const Source& source) const
{
    AudioView view;
    if (! viewAudio || ! viewAudio (track, view) || view.channels <= 0)
        return false;
    return source == Source { view.generation, view.samples, view.data.front() };
}

void TrackPeakPyramids::refresh (int track)
{
    if (track < 0 || track >= numTracks)
        return;
    auto& entry = entries[(size_t) track];
    AudioView view;
    if (! viewAudio || ! viewAudio (track, view) || view.channels <= 0 || view.channels > AudioView::maxChannels || view.samples <= 0)
    {
        entry = {};
        return;
    }
    const Source source { view.generation, view.samples, view.data.front() };
    if (source == entry.requested)
        return;

    // Audio that is still the one published has not been retired, so it is alive for this call;
    // a swap between slices starts the copy again.
    if (entry.copy == nullptr || ! (source == entry.copying))
    {
        entry.copy = std::make_shared<juce::AudioBuffer<float>> (view.channels, view.samples);
        entry.copying = source;
        entry.copied = 0;
    }
    const auto count = std::min (samplesPerSlice, view.samples - entry.copied);
    for (int c = 0; c < view.channels; ++c)
        std::memcpy (entry.copy->getWritePointer (c, entry.copied), view.data[(size_t) c] + entry.copied, sizeof (float) * (size_t) count);
    entry.copied += count;
    if (entry.copied < view.samples)
        return;
    // A swap while copying leaves a mixture; the next refresh copies the new audio.
    if (! matchesPlaying (track, source))
    {
        entry.copy.reset();
        return;
    }

    entry.requested = source;
    ++pending;
    juce::WeakReference<TrackPeakPyramids> self (this);
    workers.addJob ([self, track, source, audio = std::shared_ptr<const juce::AudioBuffer<float>> (std::move (entry.copy))] {
        auto pyramid = std::make_shared<const PeakPyramid> (audio);
        juce::MessageManager::callAsync ([self, track, source, pyramid] {
            if (auto* owner = self.get())
                owner->adopt (track, source, pyramid);
        });
    });
    entry.copy.reset();
    entry.copying = {};
}

void TrackPeakPyramids::adopt (int track, Source source, std::shared_ptr<const PeakPyramid> pyramid)
{
    pending = std::max (0, pending - 1);
    auto& entry = entries[(size_t) track];
    if (! (entry.requested == source))
        return;
    entry.built = source;
    entry.pyramid = std::move (pyramid);
}

bool TrackPeakPyramids::isReady (int track) const
{
    if (track < 0 || track >= numTracks)
        return false;
    const auto& entry = entries[(size_t) track];
    return entry.pyramid != nullptr && matchesPlaying (track, entry.built);
}

std::vector<WaveformPeak> TrackPeakPyramids::peaksForRange (int track, float startPercent, float endPercent, int barCount) const
{
    if (! isReady (track))
        return {};
    return entries[(size_t) track].pyramid->peaksForRange (startPercent, endPercent, barCount);
}

bool TrackPeakPyramids::waitUntilBuilt (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pending > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
