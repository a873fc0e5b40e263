#pragma once

#include "shared/platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace korvo::test
{
// A private folder for one test's files, and audio written into it through the framework.
class FileTestFolder
{
public:
    FileTestFolder()
    {
        juce::String error;
        EXPECT_TRUE (folder.create ("korvo-files-test", error)) << error;
    }

    juce::File file (const juce::String& name) const { return folder.getFolder().getChildFile (name); }

    // A 16-bit WAV of the buffer, under any name (the extension need not say WAV).
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = 44100.0) const
    {
        auto target = file (name);
        target.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (target.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), 16, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
        {
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        }

        return target;
    }

    static juce::AudioBuffer<float> ramp (int channels, int samples)
    {
        juce::AudioBuffer<float> audio (channels, samples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                audio.setSample (c, i, (float) ((i % 200) - 100) / 128.0f * (c == 0 ? 1.0f : -0.5f));

        return audio;
    }

private:
    PrivateTempFolder folder;
};

// Runs work on a framework thread that has already been asked to exit.
inline void runOnExitingThread (std::function<void()> work)
{
    struct Runner final : juce::Thread
    {
        explicit Runner (std::function<void()> w) : juce::Thread ("exiting"), work (std::move (w)) {}
        void run() override
        {
            signalThreadShouldExit();
            work();
        }
        std::function<void()> work;
    } runner (std::move (work));

    runner.startThread();
    runner.waitForThreadToExit (-1);
}
} // namespace korvo::test
