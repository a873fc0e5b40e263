#pragma once

#include "shared/stem-protocol/StemModelInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// What a separation or a cache load delivers for one track: four stems fitted to the track's
// playing audio (its rate, length, channels and direction), their mono mixes, and flags that tell
// the engine what to do with the cache. Shared between the message thread and the audio thread.
struct StemTrackResult
{
    bool ok = false;
    int trackIndex = -1;
    std::uint64_t generation = 0;
    StemSeparation::StemModelInfo modelInfo;
    bool reversed = false;
    double sampleRate = 0.0;
    bool fromCache = false;
    bool cacheInvalid = false;      // the cache did not match or a stem failed: clear it
    bool needsSeparation = false;   // the cache could not serve: separate instead
    bool deferred = false;          // answered without a job: the request stays pending
    juce::String error;             // a failed separation's reason, for the user
    std::int64_t sourceNumSamples = 0;  // the separated audio as imported, for the cache entry
    double sourceSampleRate = 0.0;

    juce::AudioBuffer<float> vocals, drums, bass, other;
    std::vector<float> vocalsMono, drumsMono, bassMono, otherMono;
    juce::AudioBuffer<float> comboAudio;
    std::vector<float> comboMono;
    int comboMode = -1;
};
