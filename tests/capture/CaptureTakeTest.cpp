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
using Replacement = CaptureCompanionClient::Replacement;

// How long a state the test waits for may take on a loaded machine before the test gives up.
constexpr int stateWaitMs = 30000;

// The running companions that this process started, as its children in /proc, but for one the
// test started itself.
std::vector<pid_t> companionsStartedHere (pid_t besides = -1)
{
    const auto exe = CompanionProcess::executable().getLinkedTarget().getFullPathName();
    std::vector<pid_t> started;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].getIntValue() == (int) ::getpid()
            && juce::File (entry.getChildFile ("exe").getLinkedTarget()).getFullPathName() == exe
            && entry.getFileName().getIntValue() != (int) besides)
            started.push_back ((pid_t) entry.getFileName().getIntValue());
    }
    return started;
}

// The connections waiting to be accepted on a loopback port that is listened on: a stopped
// companion's accept queue, which holds every attempt to reach it.
int queuedConnections (int port)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/net/tcp").loadFileAsString());
    const auto local = "0100007F:" + juce::String::toHexString (port).toUpperCase().paddedLeft ('0', 4);
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line.trim(), " ", "");
        if (fields.size() > 4 && fields[1] == local && fields[3] == "0A")
            return fields[4].fromFirstOccurrenceOf (":", false, false).getHexValue32();
    }
    return -1;
}

// Whether a shared memory section of that name is still in the system.
bool ringExists (const juce::String& name)
{
    return name.isNotEmpty() && juce::File ("/dev/shm").getChildFile (name.trimCharactersAtStart ("/")).exists();
}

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
        pumpUntil ([this] { return status.captureSessionConnected.load() && manager->isRingMapped() && ! client->isSessionWanted(); }, stateWaitMs);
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
        }, stateWaitMs);
        // A copy: a list that arrives while the choice is waited for replaces the client's.
        const auto* listed = entryFor (pid);
        if (listed == nullptr)
            return false;
        const auto entry = *listed;
        client->selectProcess (entry);
        pumpUntil ([this] { return client->getSelectedIdentifier().isNotEmpty(); }, stateWaitMs);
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
        startTakeOfASecond();
    }

    void startTakeOfASecond()
    {
        manager->startTake();
        pumpUntil ([this] { return manager->getFramesWritten() > 48000; }, stateWaitMs);
        ASSERT_GT (manager->getFramesWritten(), 48000);
    }

    // The companion goes on with silence once the player has ended: a take stopped when 300 ms of
    // it have come holds the player's last sound, however late it was delivered.
    void stopAfterTheLastSound()
    {
        const auto atEnd = manager->getFramesWritten();
        pumpUntil ([&] { return manager->getFramesWritten() > atEnd + 14400; }, stateWaitMs);
        manager->requestStop();
        recordUntilTakeEnds();
    }

    void recordUntilTakeEnds()
    {
        pumpUntil ([this] { return ! takes.empty() || manager->getState() == 0; }, stateWaitMs);
        pumpUntil ([this] { return finished > 0; }, stateWaitMs);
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
    pumpUntil ([&] {
        if (entryFor (otherPid) == nullptr)
            client->requestProcessList();
        return entryFor (otherPid) != nullptr;
    }, stateWaitMs);
    EXPECT_NE (entryFor (otherPid), nullptr);

    manager->startTake();
    pumpUntil ([&] { return ! processExists (player.pid()); }, stateWaitMs);
    stopAfterTheLastSound();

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
    pumpUntil ([&] { return ! processExists (firstPid); }, stateWaitMs);
    ASSERT_FALSE (processExists (firstPid));

    // Two and a half seconds of silence after the pass: the companion's watch has run twice.
    const auto atEnd = manager->getFramesWritten();
    pumpUntil ([&] { return manager->getFramesWritten() > atEnd + 120000; }, stateWaitMs);
    EXPECT_GT (manager->getFramesWritten(), atEnd + 120000) << "the take goes on while nothing plays";
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_EQ (manager->getState(), 2);
    EXPECT_EQ (client->getSelectedIdentifier(), identifier);

    ASSERT_TRUE (pass.start (wav2, "Korvo Test Tone", true));
    const auto secondPid = pass.pid();
    pumpUntil ([&] { return ! processExists (secondPid); }, stateWaitMs);
    stopAfterTheLastSound();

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

// A killed companion leaves no ring in the system, whether it dies in the middle of a take or before
// it has heard that the plug-in holds its view.
TEST_F (CaptureClientTest, AKilledCompanionLeavesNoRing)
{
    struct Case
    {
        const char* when;
        bool midTake;
    };
    for (const auto& c : { Case { "mid-take", true }, Case { "as soon as its ring is mapped", false } })
    {
        SCOPED_TRACE (c.when);
        CompanionProcess companion (home);
        TonePlayer player;
        if (c.midTake)
        {
            startTakeThrough (companion, player, 10);
            ASSERT_FALSE (HasFatalFailure());
        }
        else
        {
            ASSERT_TRUE (companion.start());
            client->startSession();
            pumpUntil ([this] { return manager->isRingMapped(); }, stateWaitMs);
            ASSERT_TRUE (manager->isRingMapped());
        }
        const auto ring = client->getRingName();
        ASSERT_TRUE (ring.startsWith ("/kvb."));
        companion.kill();
        pumpUntil ([this] { return ! status.captureSessionConnected.load() && manager->getState() == 0; }, stateWaitMs);
        EXPECT_FALSE (ringExists (ring)) << ring;
        client->disconnectSession();
    }
}

// A companion stopped by a signal mid-take answers nothing: the client gives it up within seconds
// and keeps the take it fed. One that the client started is ended, with its ring, and another is
// started; one that another program started is never ended, and is waited for. On the companion
// that answers, the application is chosen again.
class StoppedCompanionTest : public CaptureClientTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (StoppedCompanionTest, AStoppedCompanionIsReplacedAndTheChoiceKept)
{
    const bool startedByTheClient = GetParam();
    const auto wav = base.getChildFile ("played.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (60.0, 9)));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone", true));
    CompanionProcess other (home);
    if (! startedByTheClient)
    {
        ASSERT_TRUE (other.start());
    }
    ASSERT_TRUE (connect()) << "error " << status.captureErrorCode.load();
    const auto startedHere = companionsStartedHere (other.pid());
    ASSERT_EQ (startedHere.size(), startedByTheClient ? 1u : 0u);
    const auto stopped = startedByTheClient ? startedHere.front() : other.pid();
    ASSERT_TRUE (selectPlayer (player.pid()));
    const auto chosen = client->getSelectedIdentifier();
    startTakeOfASecond();
    ASSERT_FALSE (HasFatalFailure());
    const auto ring = client->getRingName();
    ASSERT_EQ (::kill (stopped, SIGSTOP), 0);

    // Given up within seconds: what was done is known at once, and the take ends where the
    // companion left it.
    const auto expected = startedByTheClient ? Replacement::startingAnother : Replacement::waitingForAnswer;
    pumpUntil ([&] { return client->getReplacement() == expected; }, stateWaitMs);
    ASSERT_EQ (client->getReplacement(), expected);
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::companionNotAnswering);
    EXPECT_FALSE (status.captureSessionConnected.load());
    EXPECT_TRUE (status.captureLaunchInProgress.load());
    pumpUntil ([this] { return ! takes.empty(); }, stateWaitMs);
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_TRUE (takes.front().existsAsFile());
    EXPECT_GT (manager->getFramesWritten(), 48000);
    EXPECT_FALSE (ringExists (ring));

    if (! startedByTheClient)
    {
        // Two attempts to reach it later, it lives on, and nothing was started beside it.
        int port = 0;
        juce::String token;
        ASSERT_TRUE (other.readRendezvous (port, token));
        pumpUntil ([&] { return queuedConnections (port) >= 2; }, stateWaitMs);
        EXPECT_GE (queuedConnections (port), 2);
        EXPECT_EQ (client->getReplacement(), Replacement::waitingForAnswer);
        EXPECT_TRUE (processExists (stopped)) << "a companion another program started was ended";
        EXPECT_TRUE (companionsStartedHere (stopped).empty()) << "a companion was started beside one that may yet answer";
        pumpUntil ([this] { return finished > 0; }, stateWaitMs);
        EXPECT_FALSE (manager->isRingMapped()) << "the ring went with the take it fed";
        ::kill (stopped, SIGCONT);
    }

    pumpUntil ([&] { return status.captureSessionConnected.load() && client->getSelectedIdentifier() == chosen; }, stateWaitMs);
    EXPECT_EQ (client->getSelectedIdentifier(), chosen) << "the application is chosen again";
    EXPECT_EQ (client->getReplacement(), Replacement::none);
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_TRUE (manager->isRingMapped());
    EXPECT_EQ (takes.size(), 1u);
    EXPECT_TRUE (takes.front().existsAsFile()) << "the take is kept";
    if (startedByTheClient)
    {
        EXPECT_FALSE (juce::File ("/proc/" + juce::String (stopped)).exists()) << "the stopped companion was not ended and reaped";
        const auto now = companionsStartedHere();
        ASSERT_EQ (now.size(), 1u);
        EXPECT_NE (now.front(), stopped);
    }
}

INSTANTIATE_TEST_SUITE_P (Starters, StoppedCompanionTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& starter) { return starter.param ? "StartedByTheClient" : "StartedByAnotherProgram"; });

// The companion this client started is reaped when it ends with its last session, while the
// client lives on.
TEST_F (CaptureClientTest, ReapsTheCompanionItStartedWhenItEnds)
{
    ASSERT_TRUE (connect()) << "error " << status.captureErrorCode.load();
    const auto started = companionsStartedHere();
    ASSERT_EQ (started.size(), 1u) << "the client started the companion as its child";

    client->disconnectSession();
    const auto path = juce::File ("/proc/" + juce::String (started.front()));
    pumpUntil ([&] { return ! path.exists(); }, stateWaitMs);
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
    pumpUntil ([this] { return ! client->isSessionWanted(); }, stateWaitMs);
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::companionMissing);
    EXPECT_FALSE (status.captureLaunchInProgress.load());
    ASSERT_TRUE (PulseTestServer::shared().start());
}
} // namespace
