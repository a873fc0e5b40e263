#pragma once

#include "plugin/engine/queues/FreeBin.h"
#include "plugin/engine/TrackEngineState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// The spare buffers a track keeps for its jobs, and the one way a track's playing audio is
// exchanged on the audio thread and read on the message thread without a lock.
namespace TrackAudioAccess
{
inline juce::AudioBuffer<float>& importDecodeAudio (TrackEngineState& state) noexcept { return state.workBuffers[0]; }
inline juce::AudioBuffer<float>& importResultAudio (TrackEngineState& state) noexcept { return state.workBuffers[1]; }
inline juce::AudioBuffer<float>& resampledAudio (TrackEngineState& state) noexcept { return state.workBuffers[2]; }
inline juce::AudioBuffer<float>& reversedAudio (TrackEngineState& state) noexcept { return state.workBuffers[3]; }

// The playing buffer's shape and channel pointers as the audio thread last published them.
// The sequence is odd while a publication is under way.
struct PublishedAudio
{
    static constexpr int maxChannels = 16;
    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<std::int32_t> channels { 0 };
    std::atomic<std::int32_t> samples { 0 };
    std::array<std::atomic<const float*>, maxChannels> data {};
    std::atomic<std::int32_t> generation { 0 };
    // The whole buffers' shapes for reports: the playing one also while it holds no audio yet,
    // and the audio as imported.
    std::atomic<std::int32_t> bufferSamples { 0 };
    std::atomic<std::int32_t> originalChannels { 0 };
    std::atomic<std::int32_t> originalSamples { 0 };
};

struct AudioView
{
    int channels = 0;
    int samples = 0;
    std::array<const float*, PublishedAudio::maxChannels> data {};
    std::int32_t generation = 0;
};

// Audio thread: publishes what the track plays now. Every change of the playing buffer calls it.
void publish (const TrackEngineState& state, PublishedAudio& published) noexcept;

// Audio thread: exchanges the contents of the playing buffer with a spare one, advances the
// track's audio generation (voices and posted peaks of the old audio see they are stale) and
// publishes the new audio.
void exchangePlaybackAudio (TrackEngineState& state, PublishedAudio& published, juce::AudioBuffer<float>& spare) noexcept;

// Audio thread: hands a replaced buffer to the free bin. The caller made room first
// (RealtimeManager::makeFreeBinRoom), so the audio thread frees nothing and a message-thread view
// of the old audio stays readable until the bin is emptied.
void retire (FreeBin& bin, juce::AudioBuffer<float>& buffer) noexcept;

// Message thread: a consistent view of the track's playing audio; false for a track without
// audio or while the audio thread is publishing. The memory a view points at stays alive until
// the message thread empties the free bin, so a view taken before an exchange stays readable;
// its generation tells whether it is still what plays.
bool viewPlaybackAudio (const PublishedAudio& published, AudioView& view) noexcept;
} // namespace TrackAudioAccess
