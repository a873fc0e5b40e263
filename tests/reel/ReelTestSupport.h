#pragma once

#include "core/TemporaryRoots.h"
#include "files/ExportTestSupport.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/reel/ReelRecordingManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

namespace korvo::test
{
// A recorder over a private folder tree: its tools folder holds the encoder a test chooses (the
// system's ffmpeg, or a stand-in script), reels go to a "Reels" folder in the tree, and a saved
// video is counted instead of shown.
class ReelFixture : public ::testing::Test
{
public:
    ReelFixture()
    {
        status.sampleRate.store (48000.0f);
        reels = TemporaryRoots::makeFolder (roots.roots.userDocuments.getChildFile ("Reels"));
        recorder = makeRecorder();
    }

    std::unique_ptr<ReelRecordingManager> makeRecorder()
    {
        auto made = std::make_unique<ReelRecordingManager> (status);
        made->outputFolderProvider = [this] { return reels; };
        made->revealSavedVideo = [this] (const juce::File& file) { revealed.add (file); };
        return made;
    }

    // The system's ffmpeg, or a shell script standing in for it.
    juce::File installEncoder (const juce::String& script = {}, mode_t mode = 0755)
    {
        auto tools = TemporaryRoots::makeFolder (roots.toolsFolder());
        auto encoder = tools.getChildFile ("ffmpeg");
        encoder.deleteFile();
        if (script.isEmpty())
            juce::File ("/usr/bin/ffmpeg").createSymbolicLink (encoder, false);
        else
        {
            EXPECT_TRUE (encoder.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n"));
            ::chmod (encoder.getFullPathName().toRawUTF8(), mode);
        }
        return encoder;
    }

    juce::File sessionsFolder() const
    {
        return roots.roots.temporary.getChildFile ("Korvo Sampler Reel Sessions");
    }

    // Pushes audio in blocks, as a host would, waiting whenever the ring is full so nothing drops.
    void pushAudio (const juce::AudioBuffer<float>& audio, int blockSize = 512)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                            audio.getNumChannels(), start, n);
            for (;;)
            {
                const auto drops = status.reelAudioXruns.load();
                recorder->pushAudioBlock (block);
                if (status.reelAudioXruns.load() == drops)
                    break;
                status.reelAudioXruns.store (drops);
                juce::Thread::sleep (2);
            }
        }
    }

    // Queues one frame filled by paint, waiting for a free slot.
    void queueFrame (double seconds, const std::function<void (juce::Graphics&, int, int)>& paint)
    {
        for (int attempt = 0; attempt < 5000; ++attempt)
        {
            const auto drops = status.reelDroppedFrames.load();
            if (auto* image = recorder->beginFrame())
            {
                juce::Graphics g (*image);
                paint (g, image->getWidth(), image->getHeight());
                recorder->commitFrame (seconds);
                return;
            }
            status.reelDroppedFrames.store (drops);
            juce::Thread::sleep (2);
        }
        ADD_FAILURE() << "the frame queue never freed a slot";
    }

    static void fillFrame (juce::Graphics& g, int, int) { g.fillAll (juce::Colours::darkorange); }

    // Runs the message loop until the session has ended.
    bool waitForIdle (int timeoutMs = 60000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (recorder->getState() != ReelState::Idle)
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }

    // A process id the test wrote to a file, and whether that process still runs.
    static bool processRuns (const juce::File& pidFile)
    {
        const int pid = pidFile.loadFileAsString().trim().getIntValue();
        return pid > 0 && ::kill (pid, 0) == 0;
    }

    juce::StringArray reelFiles() const { return filesUnder (reels); }
    juce::StringArray workFiles() const { return filesUnder (sessionsFolder()); }

    TemporaryRoots roots;
    RuntimeStatus status;
    juce::File reels;
    juce::Array<juce::File> revealed;
    std::unique_ptr<ReelRecordingManager> recorder;
};
} // namespace korvo::test
