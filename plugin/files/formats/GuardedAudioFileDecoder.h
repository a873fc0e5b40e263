#pragma once

#include "plugin/jobs/import/AudioFileDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The import's decoder: WAV, AIFF, FLAC, Ogg Vorbis, MP3 and Opus through guarded streams, so
// that a failed or stopped read is never taken for audio, with limits on what a header may claim.
class GuardedAudioFileDecoder final : public AudioFileDecoder
{
public:
    static constexpr int maxChannels = 16;
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static constexpr int blockSize = 65536;

    GuardedAudioFileDecoder();

    bool decode (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                 const std::function<bool()>& shouldStop, const std::function<void (float)>& progress,
                 juce::String& error) override;

    // The formats every import reads, in the order they are tried; the caller owns the manager.
    static void registerImportFormats (juce::AudioFormatManager& formats);

private:
    // The decode itself; shouldStop also answers true once the file changed.
    bool decodeUnchanged (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                          const std::function<bool()>& shouldStop, const std::function<void (float)>& progress, juce::String& error);

    juce::AudioFormatManager formats;
};
