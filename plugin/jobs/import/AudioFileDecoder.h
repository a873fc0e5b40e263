#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// What a decoded file says of itself.
struct DecodedAudioInfo
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    int channels = 0;
    juce::int64 length = 0;
};

// Turns an audio file into samples on a worker thread. The jobs hold it as an interface so that
// they stay clear of the file layer, which provides the real one.
class AudioFileDecoder
{
public:
    virtual ~AudioFileDecoder() = default;

    // Decodes the whole file into destination (sized here). shouldStop is asked between blocks;
    // progress gets the decoded fraction 0..1. False with a message a user can read when the file
    // is missing, unreadable, not audio, cut short, damaged, changed while it was read, or out of
    // the supported channel and rate range, and when shouldStop answered true; destination must
    // then be discarded.
    virtual bool decode (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                         const std::function<bool()>& shouldStop, const std::function<void (float)>& progress,
                         juce::String& error) = 0;
};
