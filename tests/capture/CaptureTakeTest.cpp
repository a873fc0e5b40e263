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
        // A copy: a list that arrives while the choice is waited for replaces the client's.
        const auto* listed = entryFor (pid);
        if (listed == nullptr)
            return false;
        const auto entry = *listed;
        client->selectProcess (entry);
        pumpUntil ([this] { return client->getSelectedIdentifier().isNotEmpty(); }, 8000);
        return client->getSelectedIdentifier() == entry.identifier;
    }

    // A take of a playing client through a companion the test started, a second into its sound.
    void startTakeThrough (CompanionProcess& companion, TonePlayer& player, int seed)
    {
        const auto wav = base.getChildFile ("played.wav");
        ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (30.0, seed)));
        ASSERT_TRUE (player.start (wav, "Korvo Test Tone", true));
        ASSERT_TRUE (companion.start());
        ASSERT_TRUE (connect());
        ASSERT_TRUE (selectPlayer (player.pid()));
        manager->startTake();
        pumpUntil ([this] { return manager->getFramesWritten() > 48000; }, 5000);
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
    CompanionProcess companion (home);
    TonePlayer player;
    startTakeThrough (companion, player, 8);
    ASSERT_FALSE (HasFatalFailure());
    companion.kill();

    recordUntilTakeEnds();
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::connectionLost);
    EXPECT_FALSE (status.captureSessionConnected.load());
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_TRUE (takes.front().existsAsFile());
    EXPECT_GT (manager->getFramesWritten(), 48000);
    EXPECT_FALSE (manager->isRingMapped());
}

// A player run again pass after pass, each pass a new process: the take goes on through the end of
// a pass with no error, holds the next pass too, and is kept when stopped.
TEST_F (CaptureClientTest, KeepsTheTakeWhenTheApplicationStopsAndHoldsItsNextPass)
{
    const auto first = makeTestSignal (1.0, 21), second = makeTestSignal (1.0, 22);
    const auto wav1 = base.getChildFile ("1.wav"), wav2 = base.getChildFile ("2.wav");
    ASSERT_TRUE (writeFloatWav (wav1, padded (first)));
    // The companion follows the next pass once the server announces its stream: the pass's
    // silence in front lets the take hold all of its signal.
    ASSERT_TRUE (writeFloatWav (wav2, padded (second)));
    TonePlayer pass;
    ASSERT_TRUE (pass.start (wav1, "Korvo Test Tone", true));
    const auto firstPid = pass.pid();

    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    ASSERT_TRUE (connect());
    ASSERT_TRUE (selectPlayer (firstPid));
    const auto identifier = client->getSelectedIdentifier();
    manager->startTake();
    pumpUntil ([&] { return ! processExists (firstPid); }, 10000);
    ASSERT_FALSE (processExists (firstPid));

    // Two and a half seconds of silence after the pass: the companion's watch has run twice.
    const auto atEnd = manager->getFramesWritten();
    pumpUntil ([&] { return manager->getFramesWritten() > atEnd + 120000; }, 10000);
    EXPECT_GT (manager->getFramesWritten(), atEnd + 120000) << "the take goes on while nothing plays";
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_EQ (manager->getState(), 2);
    EXPECT_EQ (client->getSelectedIdentifier(), identifier);

    ASSERT_TRUE (pass.start (wav2, "Korvo Test Tone", true));
    const auto secondPid = pass.pid();
    pumpUntil ([&] { return ! processExists (secondPid); }, 10000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    manager->requestStop();
    recordUntilTakeEnds();

    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (takes.front().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    int lag1 = 0, lag2 = 0;
    double level1 = 0, level2 = 0;
    EXPECT_GE (bestCorrelation (got, first, lag1, level1), 0.99);
    EXPECT_GE (bestCorrelation (got, second, lag2, level2), 0.99) << "the next pass is in the take";
    EXPECT_GT (lag2, lag1 + first.getNumSamples() + 120000);
}

// A companion stopped by a signal answers nothing: the client gives it up within seconds, as a lost
// connection, and the take it fed is kept.
TEST_F (CaptureClientTest, NoticesAStoppedCompanionAndKeepsTheTake)
{
    CompanionProcess companion (home);
    TonePlayer player;
    startTakeThrough (companion, player, 9);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_EQ (::kill (companion.pid(), SIGSTOP), 0);

    pumpUntil ([this] { return ! takes.empty(); }, 30000);
    const auto frames = manager->getFramesWritten();
    ::kill (companion.pid(), SIGCONT);
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::companionNotAnswering);
    EXPECT_FALSE (status.captureSessionConnected.load());
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_TRUE (takes.front().existsAsFile());
    EXPECT_GT (frames, 48000);
    pumpUntil ([this] { return finished > 0; }, 2000);
    EXPECT_FALSE (manager->isRingMapped());
}

// The companion this client started is reaped when it ends with its last session, while the
// client lives on.
TEST_F (CaptureClientTest, ReapsTheCompanionItStartedWhenItEnds)
{
    ASSERT_TRUE (connect()) << "error " << status.captureErrorCode.load();
    const auto exe = CompanionProcess::executable().getLinkedTarget().getFullPathName();
    pid_t started = -1;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 2 && fields[2].getIntValue() == (int) ::getpid()
            && juce::File (entry.getChildFile ("exe").getLinkedTarget()).getFullPathName() == exe)
            started = (pid_t) entry.getFileName().getIntValue();
    }
    ASSERT_GT (started, 0) << "the client started the companion as its child";

    client->disconnectSession();
    const auto path = juce::File ("/proc/" + juce::String (started));
    pumpUntil ([&] { return ! path.exists(); }, 10000);
    EXPECT_FALSE (path.exists()) << "the ended companion stays behind as a defunct child";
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
