#include "capture-companion/CompanionHarness.h"
#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/platform/FolderRoots.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace
{
using namespace korvo::test;
using KorvoCaptureIpc::CaptureError;


juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& signal, int from, int count)
{
    juce::AudioBuffer<float> out (2, count);
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, signal, c, from, count);
    return out;
}

// A plug-in instance's capture objects with folder roots of their own, the tools folder holding
// the built companion, and a home folder that the companion the client starts shares.
class CaptureClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PulseTestServer::shared().isRunning())
            GTEST_SKIP() << "no PulseAudio server: " << PulseTestServer::shared().failure();
        base = PulseTestServer::shared().folder().getChildFile ("client" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        home = base.getChildFile ("home");
        home.createDirectory();
        auto roots = FolderRoots::underFolder (base);
        roots.userApplicationData = home.getChildFile (".config");
        roots.temporary.createDirectory();
        const auto tools = roots.commonApplicationData.getChildFile ("Korvo Sampler").getChildFile ("Korvo Audio Capture");
        tools.createDirectory();
        ASSERT_EQ (::symlink (CompanionProcess::executable().getFullPathName().toRawUTF8(),
                              tools.getChildFile ("Korvo Audio Capture").getFullPathName().toRawUTF8()), 0);
        override = std::make_unique<FolderRoots::ScopedOverride> (roots);
        savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        monitor = std::make_unique<CaptureMonitor> (status);
        manager = std::make_unique<CaptureManager> (status, *monitor);
        client = std::make_unique<CaptureCompanionClient> (status, *manager);
        manager->recordingsFolder = [this] { return base.getChildFile ("Session 1").getChildFile ("Recordings"); };
        manager->onTakeFinished = [this] (const juce::File& f) { takes.push_back (f); };
        // As the processor does: a ring released during a take goes once the take has ended.
        manager->onStateChanged = [this] {
            ++finished;
            if (manager->deferredRelease.load() && manager->getState() == 0)
                manager->unmapRing();
        };
    }

    void TearDown() override
    {
        client.reset();
        manager.reset();
        monitor.reset();
        if (savedHome.isNotEmpty())
            ::setenv ("HOME", savedHome.toRawUTF8(), 1);
        override.reset();
        // A companion the client started ends with its last session.
        int port = 0;
        juce::String token;
        pumpUntil ([&] { return ! CaptureRendezvous::read (home.getChildFile (".config/Korvo Audio Capture/rendezvous"), port, token); }, 3000);
        base.deleteRecursively();
    }

    bool connect()
    {
        client->startSession();
        pumpUntil ([this] { return status.captureSessionConnected.load() && manager->isRingMapped() && ! client->isSessionWanted(); }, 10000);
        return status.captureSessionConnected.load() && manager->isRingMapped();
    }

    const CaptureProcessEntry* entryFor (int pid)
    {
        for (const auto& e : client->getProcesses())
            if (e.pid == pid)
                return &e;
        return nullptr;
    }

    bool selectPlayer (int pid)
    {
        pumpUntil ([&] {
            if (entryFor (pid) == nullptr)
                client->requestProcessList();
            return entryFor (pid) != nullptr;
        }, 3000);
        const auto* entry = entryFor (pid);
        if (entry == nullptr)
            return false;
        client->selectProcess (*entry);
        pumpUntil ([this] { return client->getSelectedIdentifier().isNotEmpty(); }, 8000);
        return client->getSelectedIdentifier() == entry->identifier;
    }

    void recordUntilTakeEnds()
    {
        pumpUntil ([this] { return ! takes.empty() || manager->getState() == 0; }, 10000);
        pumpUntil ([this] { return finished > 0; }, 2000);
    }

    RuntimeStatus status;
    juce::File base, home;
    juce::String savedHome;
    std::unique_ptr<FolderRoots::ScopedOverride> override;
    std::unique_ptr<CaptureMonitor> monitor;
    std::unique_ptr<CaptureManager> manager;
    std::unique_ptr<CaptureCompanionClient> client;
    std::vector<juce::File> takes;
    int finished = 0;
};

TEST_F (CaptureClientTest, ATakeOfThePlayingClientIsA24BitWavOfWhatItPlayed)
{
    const auto signal = makeTestSignal (2.0, 7), other = makeTestSignal (4.0, 6);
    const auto wav = base.getChildFile ("played.wav"), otherWav = base.getChildFile ("other.wav");
    ASSERT_TRUE (writeFloatWav (wav, padded (signal, 1.5)));
    ASSERT_TRUE (writeFloatWav (otherWav, other));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone", true));

    // Another application plays at the same time: a copy of the player under another name.
    const auto otherProgram = base.getChildFile ("otherplayer");
    ASSERT_TRUE (juce::File ("/usr/bin/pacat").copyFileTo (otherProgram));
    otherProgram.setExecutePermission (true);
    const auto otherPid = spawnOrphan ({ otherProgram.getFullPathName().toStdString(), "--playback", "--client-name=Other",
                                         "-d", "korvo_test", "--file-format=wav", otherWav.getFullPathName().toStdString() });
    ASSERT_GT (otherPid, 0);
    ASSERT_TRUE (waitForPlaybackStream (otherPid, 5000));

    // No companion runs: the client starts it, connects, maps the ring and gets the list.
    ASSERT_TRUE (connect()) << "error " << status.captureErrorCode.load();
    ASSERT_TRUE (selectPlayer (player.pid()));
    EXPECT_EQ (client->getSelectedSampleRate(), 48000.0);
    client->requestProcessList();
    pumpUntil ([&] { return entryFor (otherPid) != nullptr; }, 2000);
    EXPECT_NE (entryFor (otherPid), nullptr);

    manager->startTake();
    pumpUntil ([&] { return ! processExists (player.pid()); }, 8000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    manager->requestStop();
    recordUntilTakeEnds();

    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    const auto take = takes.front();
    EXPECT_TRUE (take.getFileName().startsWith ("Capture Recording "));
    EXPECT_EQ (take.getParentDirectory().getFileName(), "Recordings");

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::riffInfoComment], "Korvo Sampler External Record capture");
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    EXPECT_EQ ((juce::int64) got.getNumSamples(), manager->getFramesWritten());

    int lag = 0;
    double levelDb = 0;
    EXPECT_GE (bestCorrelation (got, signal, lag, levelDb), 0.99);
    EXPECT_NEAR (levelDb, 0.0, 0.5);
    EXPECT_EQ (status.captureRingOverruns.load(), 0);
    EXPECT_LT (bestCorrelation (got, part (other, 48000, 48000), lag, levelDb), 0.3) << "the other application is in the take";
    ::kill (otherPid, SIGTERM);

    client->disconnectSession();
    EXPECT_FALSE (status.captureSessionConnected.load());
}

TEST_F (CaptureClientTest, TheCompanionKilledMidTakeKeepsTheTakeAndReportsTheLostConnection)
{
    const auto wav = base.getChildFile ("played.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (10.0, 8)));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone", true));

    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    ASSERT_TRUE (connect());
    ASSERT_TRUE (selectPlayer (player.pid()));
    manager->startTake();
    pumpUntil ([this] { return manager->getFramesWritten() > 48000; }, 5000);
    companion.kill();

    recordUntilTakeEnds();
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::connectionLost);
    EXPECT_FALSE (status.captureSessionConnected.load());
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_TRUE (takes.front().existsAsFile());
    EXPECT_GT (manager->getFramesWritten(), 48000);
    EXPECT_FALSE (manager->isRingMapped());
}

TEST_F (CaptureClientTest, AStopBeforeAnyAudioIsAnEmptyTakeAndLeavesNoFile)
{
    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    ASSERT_TRUE (connect());
    manager->startTake();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (manager->getState(), 1);
    manager->requestStop();
    recordUntilTakeEnds();
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::emptyTake);
    EXPECT_TRUE (takes.empty());
    EXPECT_FALSE (base.getChildFile ("Session 1/Recordings").containsSubDirectories());
    EXPECT_EQ (base.getChildFile ("Session 1/Recordings").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (CaptureClientTest, ACompanionThatCannotServeIsGivenUpAfterTwoStarts)
{
    // No audio server: the companion ends at once with 2, every start fails.
    PulseTestServer::shared().stop();
    client->startSession();
    pumpUntil ([this] { return ! client->isSessionWanted(); }, 12000);
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::companionMissing);
    EXPECT_FALSE (status.captureLaunchInProgress.load());
    ASSERT_TRUE (PulseTestServer::shared().start());
}
} // namespace
