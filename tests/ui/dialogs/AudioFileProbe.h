#pragma once

#include <juce_core/juce_core.h>

namespace korvo::test
{
// What ffprobe reports of a file's first audio stream, "sample_rate" -> "48000" and so on: the
// codec, rate, channels, bits and the duration in seconds. Empty when ffprobe cannot run.
inline juce::StringPairArray probeAudioFile (const juce::File& file)
{
    juce::ChildProcess ffprobe;
    juce::StringPairArray values;
    if (! ffprobe.start ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                           "stream=sample_rate,channels,bits_per_raw_sample,bits_per_sample,codec_name:format=duration", "-of",
                           "default=nw=1", file.getFullPathName() }))
        return values;
    for (const auto& line : juce::StringArray::fromLines (ffprobe.readAllProcessOutput()))
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return values;
}

// Whether ffmpeg decodes the whole file without a single error.
inline bool decodesCleanly (const juce::File& file)
{
    juce::ChildProcess ffmpeg;
    if (! ffmpeg.start ({ "ffmpeg", "-nostdin", "-v", "error", "-i", file.getFullPathName(), "-f", "null", "-" },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto errors = ffmpeg.readAllProcessOutput();
    return ffmpeg.waitForProcessToFinish (10000) && ffmpeg.getExitCode() == 0 && errors.trim().isEmpty();
}
} // namespace korvo::test
