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
inline ProgramResult runProgram (const juce::StringArray& arguments, int timeoutMs = 60000)
{
    ProgramResult result;
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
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
