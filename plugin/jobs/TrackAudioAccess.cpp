/*
 * Swaps a track's playing audio on the audio thread and lets the message thread look at it without
 * a lock. publish puts its writes between two steps of the sequence, and viewPlaybackAudio accepts
 * what it read only if the sequence was even and did not move meanwhile. The writer never waits;
 * the reader gives up after 64 attempts.
 */
#include "plugin/jobs/TrackAudioAccess.h"

#include <algorithm>
#include <utility>

namespace TrackAudioAccess
{
void publish (const TrackEngineState& state, PublishedAudio& published) noexcept
{
    const auto& buffer = state.recordedBuffer;
    const auto channels = std::min (buffer.getNumChannels(), PublishedAudio::maxChannels);
    const auto samples = state.recordedLength.load() > 0 ? buffer.getNumSamples() : 0;

    // Goes from 6 to 7 here and to 8 at the end. This works for a single writer only: a second one
    // could make the number even midway.
    published.sequence.fetch_add (1);
    published.channels.store (channels);
    published.samples.store (samples);
    for (int c = 0; c < PublishedAudio::maxChannels; ++c)
        published.data[(size_t) c].store (c < channels ? buffer.getReadPointer (c) : nullptr);
    published.generation.store (state.audioGeneration.load());
    published.bufferSamples.store (buffer.getNumSamples());
    published.originalChannels.store (state.originalBuffer.getNumChannels());
    published.originalSamples.store (state.originalBuffer.getNumSamples());
    published.sequence.fetch_add (1);
}

void exchangePlaybackAudio (TrackEngineState& state, PublishedAudio& published, juce::AudioBuffer<float>& spare) noexcept
{
    std::swap (state.recordedBuffer, spare);
    state.audioGeneration.fetch_add (1);
    publish (state, published);
}

void retire (FreeBin& bin, juce::AudioBuffer<float>& buffer) noexcept
{
    const auto retired = bin.retireBuffer (buffer);
    jassert (retired);
    juce::ignoreUnused (retired);
}

bool viewPlaybackAudio (const PublishedAudio& published, AudioView& view) noexcept
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const auto before = published.sequence.load();
        if ((before & 1u) != 0)
            continue;

        view.channels = published.channels.load();
        view.samples = published.samples.load();
        for (int c = 0; c < PublishedAudio::maxChannels; ++c)
            view.data[(size_t) c] = published.data[(size_t) c].load();
        view.generation = published.generation.load();

        // If the sequence moved, say from 6 to 8, the pointers and sizes read may belong to
        // different buffers, so they are read again.
        if (published.sequence.load() == before)
            return view.channels > 0 && view.samples > 0;
    }
    return false;
}
} // namespace TrackAudioAccess
