/*
 * Turns each track's audio into peaks in three hops: refresh() feeds slices to a builder on the
 * message thread, a worker job finishes the pyramid, and adopt() stores it back on the message
 * thread. A Source (generation, length, first channel pointer) identifies the audio throughout, so
 * results and requests that no longer match are dropped.
 */
#include "plugin/ui/screen/waveform/TrackPeakPyramids.h"

#include <algorithm>

TrackPeakPyramids::TrackPeakPyramids (ViewAudio view) : viewAudio (std::move (view)) {}

TrackPeakPyramids::~TrackPeakPyramids() = default;

bool TrackPeakPyramids::viewOf (int track, const Source& source, PeakPyramid::Audio& audio) const
{
    AudioView view;
    // Fails when the audio has changed since source was noted, so a pyramid is not read against
    // other samples.
    if (! viewAudio || ! viewAudio (track, view) || view.channels <= 0 || view.channels > AudioView::maxChannels
        || ! (sourceOf (view) == source))
        return false;
    audio.channels = view.channels;
    audio.samples = view.samples;
    std::copy (view.data.begin(), view.data.begin() + view.channels, audio.data.begin());
    return true;
}

void TrackPeakPyramids::refresh (int track)
{
    if (track < 0 || track >= numTracks)
        return;
    auto& entry = entries[(size_t) track];
    AudioView view;
    if (! viewAudio || ! viewAudio (track, view) || view.channels <= 0 || view.channels > AudioView::maxChannels || view.samples <= 0)
    {
        // This resets requested as well, so a build still under way for the old audio is refused
        // in adopt().
        entry = {};
        return;
    }
    const auto source = sourceOf (view);
    if (source == entry.requested)
        return;

    // Audio that is still the one published has not been retired, so it is alive for this call;
    // a swap between slices starts the reading again.
    if (entry.builder == nullptr || ! (source == entry.reading))
    {
        entry.builder = std::make_unique<PeakPyramid::Builder> (view.samples);
        entry.reading = source;
    }
    PeakPyramid::Audio audio;
    if (! viewOf (track, source, audio))
        return;
    // A track of 1,200,000 samples takes three refreshes: 524,288, 524,288 and the remaining
    // 151,424.
    entry.builder->add (audio, std::min (samplesPerSlice, view.samples - entry.builder->getNumAdded()));
    if (! entry.builder->isComplete())
        return;

    // Set at the hand-over, not on adoption, so refreshes during the worker's run do not start a
    // second build.
    entry.requested = source;
    entry.reading = {};
    ++pending;
    juce::WeakReference<TrackPeakPyramids> self (this);
    // std::function needs copyable captures, hence the shared pointer around the builder.
    workers.add ([self, track, source, finest = std::shared_ptr<PeakPyramid::Builder> (std::move (entry.builder))] {
        auto pyramid = std::make_shared<const PeakPyramid> (std::move (*finest));
        juce::MessageManager::callAsync ([self, track, source, pyramid] {
            if (auto* owner = self.get())
                owner->adopt (track, source, pyramid);
        });
    });
}

void TrackPeakPyramids::adopt (int track, Source source, std::shared_ptr<const PeakPyramid> pyramid)
{
    // Counted down for outdated results too, or waitUntilBuilt() would wait for them until its
    // timeout.
    pending = std::max (0, pending - 1);
    auto& entry = entries[(size_t) track];
    if (! (entry.requested == source))
        return;
    entry.built = source;
    entry.pyramid = std::move (pyramid);
}

bool TrackPeakPyramids::isReady (int track) const
{
    PeakPyramid::Audio audio;
    return track >= 0 && track < numTracks && entries[(size_t) track].pyramid != nullptr
           && viewOf (track, entries[(size_t) track].built, audio);
}

std::size_t TrackPeakPyramids::getBytesHeld (int track) const
{
    if (track < 0 || track >= numTracks || entries[(size_t) track].pyramid == nullptr)
        return 0;
    return entries[(size_t) track].pyramid->getBytesHeld();
}

std::vector<WaveformPeak> TrackPeakPyramids::peaksForRange (int track, float startPercent, float endPercent, int barCount) const
{
    PeakPyramid::Audio audio;
    if (track < 0 || track >= numTracks || entries[(size_t) track].pyramid == nullptr
        || ! viewOf (track, entries[(size_t) track].built, audio))
        return {};
    return entries[(size_t) track].pyramid->peaksForRange (audio, startPercent, endPercent, barCount);
}

bool TrackPeakPyramids::waitUntilBuilt (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pending > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Messages must be dispatched here, because adopt() arrives as one and lowers pending.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
