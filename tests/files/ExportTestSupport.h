#pragma once

#include "core/TemporaryRoots.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <cmath>
#include <vector>

namespace korvo::test
{
struct ProgramResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs a program from an argument vector and collects what it prints.
inline ProgramResult runProgram (const juce::StringArray& arguments, int timeoutMs = 60000, bool withErrors = true)
{
    ProgramResult result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0)))
        return result;
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
        process.kill();
    result.exitCode = (int) process.getExitCode();
    return result;
}

// Files past the limit cannot grow, as on a full disk: writes fail with an error instead of
// raising a signal. Process wide, for the life of the object.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// Two channels of distinct tones with a little noise, so that a swapped channel, a shifted start
// or a lost block shows as a poor match.
inline juce::AudioBuffer<float> makeStereoMaterial (int samples, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (7);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        buffer.setSample (0, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * t)
                                    + 0.01f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 662.0 * t + 0.3));
    }
    return buffer;
}

// Every file in a folder tree, by path relative to the folder.
inline juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// A folder the test cannot create files in, whoever runs it.
inline juce::File unwritableFolder (const juce::File& scratch)
{
    if (::geteuid() == 0)
        return juce::File ("/proc");
    auto folder = scratch.getChildFile ("read-only");
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    return folder;
}
} // namespace korvo::test

namespace korvo::test
{
// What an independent decoder makes of a file: the stream's rate and channels as ffprobe reports
// them, every tag it found, and the samples ffmpeg decodes (at decodeRate when given).
struct DecodedFile
{
    int sampleRate = 0;
    int channels = 0;
    juce::StringPairArray tags;
    juce::AudioBuffer<float> audio;
};

inline DecodedFile decodeWithFfmpeg (const juce::File& file, const juce::File& scratch, int decodeRate = 0)
{
    DecodedFile decoded;
    const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries",
                                     "stream=sample_rate,channels:format_tags:stream_tags", "-of", "json",
                                     file.getFullPathName() },
                                   60000, false);
    const auto json = juce::JSON::parse (probe.output);
    const auto streams = json["streams"];
    EXPECT_TRUE (streams.isArray() && streams.size() > 0) << "ffprobe: " << probe.output;
    if (! streams.isArray() || streams.size() == 0)
        return decoded;
    const auto stream = streams[0];
    decoded.sampleRate = stream["sample_rate"].toString().getIntValue();
    decoded.channels = (int) stream["channels"];
    for (const auto& owner : { json["format"], stream })
        if (auto* object = owner["tags"].getDynamicObject())
            for (const auto& property : object->getProperties())
                decoded.tags.set (property.name.toString().toLowerCase(), property.value.toString());

    const auto raw = scratch.getChildFile (file.getFileName() + ".f32");
    juce::StringArray arguments { "ffmpeg", "-v", "error", "-y", "-i", file.getFullPathName() };
    if (decodeRate > 0)
        arguments.addArray ({ "-ar", juce::String (decodeRate) });
    arguments.addArray ({ "-f", "f32le", "-c:a", "pcm_f32le", raw.getFullPathName() });
    const auto run = runProgram (arguments);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    raw.deleteFile();
    const int channels = std::max (1, decoded.channels);
    const int frames = (int) (data.getSize() / sizeof (float) / (size_t) channels);
    decoded.audio.setSize (channels, frames);
    const auto* samples = static_cast<const float*> (data.getData());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            decoded.audio.setSample (c, i, samples[(size_t) i * (size_t) channels + (size_t) c]);
    return decoded;
}

// Signal-to-noise ratio in dB of b against a over their common channels, at the lag of b (within
// maxLag samples) that matches a best.
struct Match
{
    int lag = 0;
    double snrDb = -1000.0;
};

inline Match bestMatch (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int maxLag)
{
    Match best;
    const int channels = std::min (a.getNumChannels(), b.getNumChannels());
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double signal = 0.0, noise = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const int j = i + lag;
                const double x = a.getSample (c, i);
                const double y = j >= 0 && j < b.getNumSamples() ? b.getSample (c, j) : 0.0;
                signal += x * x;
                noise += (x - y) * (x - y);
            }
        const double snr = noise <= 0.0 ? 1000.0 : 10.0 * std::log10 (signal / noise);
        if (snr > best.snrDb)
            best = { lag, snr };
    }
    return best;
}

// Samples that a 24-bit (or 16-bit) file holds exactly, so that a lossless round trip can be
// compared sample for sample.
inline void quantise (juce::AudioBuffer<float>& buffer, int bits)
{
    const float scale = (float) (1 << (bits - 1));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, std::round (buffer.getSample (c, i) * scale) / scale);
}

// A tools folder whose lame is the system's encoder, or a stand-in script.
inline juce::File installLame (const TemporaryRoots& roots, const juce::String& script = {})
{
    auto tools = TemporaryRoots::makeFolder (roots.toolsFolder());
    auto lame = tools.getChildFile ("lame");
    lame.deleteFile();
    if (script.isEmpty())
        juce::File ("/usr/bin/lame").createSymbolicLink (lame, false);
    else
    {
        EXPECT_TRUE (lame.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n"));
        ::chmod (lame.getFullPathName().toRawUTF8(), 0755);
    }
    return lame;
}
} // namespace korvo::test
