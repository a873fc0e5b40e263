/*
 * Finishes a replacement of a track's audio on the audio thread and forwards the follow-up work to
 * the message thread. commitTrackAudio settles the length and play position, publishes the audio,
 * then sends ready-made peaks or a request to compute them. Each post holds a weak reference to
 * the engine, so a post that outlives the engine does nothing. Peak posts also carry the
 * audioGeneration they were made for, and their bodies drop the work if that value has changed
 * since. The reading methods go through publishedAudio and take no lock of their own.
 */
#include "plugin/jobs/TrackAudioCommit.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/jobs/BackgroundJobs.h"

#include <algorithm>

using namespace TrackAudioAccess;

namespace
{
// Wraps a view's channels in a buffer that points at them, for the framework's peak routines.
juce::AudioBuffer<float> referTo (const AudioView& view)
{
    // The buffer refers to the view's samples without copying them, so the audio must stay
    // readable while the buffer is in use. The cast drops const to fit the constructor; nothing
    // may write through the result.
    return juce::AudioBuffer<float> (const_cast<float* const*> (view.data.data()), view.channels, view.samples);
}
} // namespace

TrackAudioCommit::TrackAudioCommit (BackgroundJobs& owner) : jobs (owner)
{
}

void TrackAudioCommit::commitTrackAudio (int track, bool keepPlaying, std::vector<WaveformPeak>&& peaks) noexcept
{
    auto& engine = jobs.getEngine();
    const auto t = TrackState::clampTrackIndex (track);
    auto& state = engine.getTrackEngineState (t);
    const auto length = state.recordedBuffer.getNumSamples();
    state.recordedLength.store (length);
    // The playhead may equal the length, one past the last sample. A playhead of 9000 on a new
    // length of 4000 becomes 4000, and a length of 0 gives 0.
    state.playhead.store (std::clamp (state.playhead.load(), 0, std::max (length, 0)));
    publish (state, jobs.publishedAudio[(size_t) t]);

    // Comes after publish, because publishPeaksAsync captures the audioGeneration it finds, and
    // its post is dropped if that value differs by the time it runs.
    publishPeaksAsync (t, std::move (peaks));

    if (track != engine.getActiveTrack())
        return;

    auto& status = engine.getProcessor().runtimeStatus;
    status.activeTrackLength.store (length);
    engine.mainPlayback.pendingSeekPosition = std::clamp (engine.mainPlayback.pendingSeekPosition, 0, std::max (length, 0));
    engine.setPlaybackPosition (0, false);
    status.playbackStopped.store (! keepPlaying);
    if (! keepPlaying)
        engine.playbackStopped.store (true);
}

void TrackAudioCommit::publishPeaksAsync (int track, std::vector<WaveformPeak>&& peaks) noexcept
{
    if (peaks.empty())
    {
        requestFullPeaksRebuildForTrackAsync (track);
        return;
    }

    const auto t = TrackState::clampTrackIndex (track);
    const auto generation = jobs.getEngine().getTrackEngineState (t).audioGeneration.load();
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), t, generation, pairs = std::move (peaks)] {
        // Two replacements in quick succession queue two posts; the generation test lets the older
        // one fall through instead of showing old peaks over new audio.
        if (const auto engine = weak.lock())
            if (engine->getTrackEngineState (t).audioGeneration.load() == generation)
                if (auto* source = engine->getProcessor().getWaveformPeakSource (t))
                    source->setPeaks (pairs);
    });
    juce::ignoreUnused (posted);
}

void TrackAudioCommit::postSnapshotRefresh() noexcept
{
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf()] {
        if (const auto engine = weak.lock())
            engine->getProcessor().refreshSerializedInternalState();
    });
    juce::ignoreUnused (posted);
}

void TrackAudioCommit::postHostInternalStateChanged() noexcept
{
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf()] {
        if (const auto engine = weak.lock())
        {
            // The serialized state is refreshed before the host is told of the change, so a host
            // that asks for the state in response gets the new one.
            auto& processor = engine->getProcessor();
            processor.refreshSerializedInternalState();
            processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
        }
    });
    juce::ignoreUnused (posted);
}

void TrackAudioCommit::requestFullPeaksRebuildForTrackAsync (int track) noexcept
{
    const auto k = TrackState::clampTrackIndex (track);
    const auto generation = jobs.getEngine().getTrackEngineState (k).audioGeneration.load();
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), k, generation] {
        if (const auto engine = weak.lock())
            engine->jobs().commits().rebuildFullPeaks (k, generation);
    });
    juce::ignoreUnused (posted);
}

void TrackAudioCommit::requestPeaksRebuildAsync (int begin, int end) noexcept
{
    const auto generation = jobs.getEngine().activeTrackEngineState().audioGeneration.load();
    const auto posted = jobs.postToMessageThread ([weak = jobs.getEngine().weakSelf(), begin, end, generation] {
        if (const auto engine = weak.lock())
            engine->jobs().commits().rebuildPeaksRange (begin, end, generation);
    });
    juce::ignoreUnused (posted);
}

void TrackAudioCommit::rebuildFullPeaks (int track, int generation) const
{
    AudioView view;
    auto* source = jobs.getEngine().getProcessor().getWaveformPeakSource (track);
    if (source == nullptr || source->getNumBins() == 0 || ! viewPlaybackAudio (jobs.publishedAudio[(size_t) track], view)
        || view.generation != generation)
        return;

    const auto pairs = computePeakPairs (referTo (view), source->getNumBins());
    // Tested a second time because the audio thread can replace the audio while the peaks are
    // being computed, and the result could then mix two recordings.
    if (jobs.publishedAudio[(size_t) track].generation.load() == generation)
        source->setPeaks (pairs);
}

void TrackAudioCommit::rebuildPeaksRange (int begin, int end, int generation) const
{
    const auto a = jobs.getEngine().getActiveTrack();
    AudioView view;
    auto* source = jobs.getEngine().getProcessor().getWaveformPeakSource (a);
    if (source == nullptr || ! viewPlaybackAudio (jobs.publishedAudio[(size_t) a], view) || view.generation != generation)
        return;
    // The requested range is in samples and may reach outside the audio, so both ends are held
    // within 0 and view.samples.
    source->computeRange (referTo (view), std::clamp (begin, 0, view.samples), std::clamp (end, 0, view.samples));
}

std::vector<WaveformPeak> TrackAudioCommit::getPeaksForRange (int track, float startPercent, float endPercent, int numBins) const
{
    std::vector<WaveformPeak> result;
    const auto k = TrackState::clampTrackIndex (track);
    AudioView view;
    if (numBins <= 0 || ! viewPlaybackAudio (jobs.publishedAudio[(size_t) k], view))
        return result;

    const auto s = percentToSampleIndex (startPercent, view.samples);
    const auto e = percentToSampleIndex (endPercent, view.samples);
    if (e - s <= 0)
        return result;

    result.reserve ((size_t) numBins);
    // The last bin takes the remainder of the division: 10 samples in 4 bins give a step of 2 and
    // bins of 2, 2, 2 and 4. With more bins than samples the step is 1 and the surplus bins read
    // nothing, so they return a default WaveformPeak and the result still has numBins entries.
    const auto step = std::max (1, (e - s) / numBins);
    for (int i = 0; i < numBins; ++i)
    {
        const auto lo = s + step * i;
        const auto hi = i == numBins - 1 ? e : std::min (s + step * (i + 1), e);
        WaveformPeak peak;
        for (int c = 0; c < view.channels; ++c)
            for (int j = lo; j < hi; ++j)
            {
                peak.min = std::min (peak.min, view.data[(size_t) c][j]);
                peak.max = std::max (peak.max, view.data[(size_t) c][j]);
            }
        result.push_back (peak);
    }

    if (jobs.publishedAudio[(size_t) k].generation.load() != view.generation)
        result.clear();
    return result;
}

KorvoChopAnalysis::Channels TrackAudioCommit::getTrackChannels (int track) const
{
    KorvoChopAnalysis::Channels channels;
    AudioView view;
    if (! viewPlaybackAudio (jobs.publishedAudio[(size_t) TrackState::clampTrackIndex (track)], view) || view.samples <= 0)
        return channels;
    // Copies channel pointers, not samples. They are good only as long as the buffers behind them,
    // which is why ChopAnalysisQueue holds the free bin's reaping before it starts its worker.
    channels.data.assign (view.data.begin(), view.data.begin() + view.channels);
    channels.length = view.samples;
    return channels;
}
