#include "capture-companion/CompanionHarness.h"
#include "capture-companion/PulseTestServer.h"
#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/ui/capture/CapturePanelOverlay.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <algorithm>
#include <cmath>

#include <signal.h>

namespace korvo::test
{
// The External Record panel against the real companion and a private sound server on which
// paplay plays a known tone: open, pick the application, record, stop and import.
class CapturePanelFlowTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        if (! PulseTestServer::shared().isRunning())
            GTEST_SKIP() << "no PulseAudio server: " << PulseTestServer::shared().failure();
        EditorCommandsFixture::SetUp();
        home = folders.roots.temporary.getChildFile ("home");
        home.createDirectory();
        auto roots = folders.roots;
        roots.userApplicationData = home.getChildFile (".config");
        const auto tools = TemporaryRoots::makeFolder (TemporaryRoots::makeFolder (folders.toolsFolder()).getChildFile ("Korvo Audio Capture"));
        ASSERT_TRUE (CompanionProcess::executable().createSymbolicLink (tools.getChildFile ("Korvo Audio Capture"), true));
        override = std::make_unique<FolderRoots::ScopedOverride> (roots);
        savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        model().runtimeStatus.captureCompanionAvailable.store (true);
        model().runtimeStatus.captureSystemSupported.store (true);

        panel = std::make_unique<CapturePanelOverlay> (editor());
        panel->setSize (1484, 848);
        panel->addToDesktop (0);
    }

    void TearDown() override
    {
        panel.reset();
        if (processor != nullptr)
            processor->stopCaptureSession();
        pumpUntil ([] { return false; }, 300);
        player.stop();
        EditorCommandsFixture::TearDown();
        override.reset();
        if (savedHome.isNotEmpty())
            ::setenv ("HOME", savedHome.toRawUTF8(), 1);
    }

    // The message thread's timers run and the host renders blocks, while done is false.
    bool runUntil (const std::function<bool()>& done, int timeoutMs = 15000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            renderBlock();
            SyntheticMouse::pump (10);
        }
        return true;
    }

    void click (const juce::String& id)
    {
        auto* button = dynamic_cast<juce::Button*> (panel->findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
        SyntheticMouse::pump (20);
    }

    CaptureCompanionClient& client() { return *model().getCaptureCompanionClient(); }

    // A steady tone of 440 Hz, played by the test's player.
    void playTone (double seconds)
    {
        juce::AudioBuffer<float> tone (2, (int) (rate * seconds));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                tone.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        const auto wav = folders.roots.temporary.getChildFile ("tone.wav");
        ASSERT_TRUE (writeFloatWav (wav, tone));
        ASSERT_TRUE (player.start (wav, "Korvo Test Tone", true));
    }

    // The card as it shows now, kept beside the build's other interface pictures.
    void keepPicture (const juce::String& fileName)
    {
        const juce::File artefacts (KORVO_UI_ARTEFACTS);
        artefacts.createDirectory();
        juce::FileOutputStream out (artefacts.getChildFile (fileName));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (panel->createComponentSnapshot (panel->getCardBounds()), out);
    }

    static constexpr double rate = 48000.0, frequency = 440.0;

    juce::File home;
    juce::String savedHome;
    std::unique_ptr<FolderRoots::ScopedOverride> override;
    std::unique_ptr<CapturePanelOverlay> panel;
    TonePlayer player;
};

TEST_F (CapturePanelFlowTest, ATakeOfAnotherApplicationLandsOnTheTrackAtItsPitch)
{
    playTone (8.0);
    ASSERT_FALSE (HasFatalFailure());

    model().activePage.activePage.store (1);
    editor().services().openExternalRecord();
    ASSERT_TRUE (model().runtimeStatus.uiRequests.showCapturePanel.load());
    panel->setVisible (true);

    // The player is listed as playing and, nobody having chosen, picked within three seconds.
    ASSERT_TRUE (runUntil ([&] { return client().getSelectedIdentifier().isNotEmpty(); }))
        << CapturePanelOverlay::statusText (panel->currentState());
    ASSERT_FALSE (client().getProcesses().empty());
    EXPECT_TRUE (client().getProcesses().front().isProducingAudio);
    EXPECT_TRUE (lastInfoText().contains ("because it is playing")) << lastInfoText();
    EXPECT_EQ (model().getCaptureManager()->getState(), 0) << "choosing writes nothing";
    runUntil ([&] { return panel->getPrimaryButton().isEnabled(); });
    EXPECT_EQ (panel->getPrimaryButton().getText(), "START RECORDING");

    click ("capturePrimaryButton");
    ASSERT_TRUE (runUntil ([&] { return model().getCaptureManager()->getState() == 2; }));
    EXPECT_EQ (panel->getPrimaryButton().getText(), "STOP RECORDING");
    ASSERT_TRUE (runUntil ([&] { return panel->getMonitorWaveform().getPositiveCount() > 10; })) << "the level trace moves";
    runUntil ([] { return false; }, 2000);

    click ("capturePrimaryButton");
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureTakeHeld.load(); }));
    // The panel shows the held take on its next refresh.
    runUntil ([&] { return panel->getFinishImportButton().isVisible() && panel->getPrimaryButton().getText() == "RECORD AGAIN"; }, 30000);
    EXPECT_TRUE (panel->getFinishImportButton().isVisible());
    EXPECT_EQ (panel->getPrimaryButton().getText(), "RECORD AGAIN");
    keepPicture ("capture-panel-take-ready.png");

    click ("captureFinishImport");
    ASSERT_TRUE (runUntil ([&] { return ! model().runtimeStatus.uiRequests.showCapturePanel.load(); }, 30000))
        << CapturePanelOverlay::statusText (panel->currentState());
    ASSERT_TRUE (runUntil ([&] { return model().trackHasAudio (0); }));

    // The take plays the tone at its pitch, with no gap inside it.
    const auto& audio = engine->getTrackEngineState (0).recordedBuffer;
    const int length = engine->getTrackEngineState (0).recordedLength.load();
    ASSERT_GT (length, (int) (rate * 1.5));
    int first = 0, last = length - 1;
    while (first < length && std::abs (audio.getSample (0, first)) < 0.05f)
        ++first;
    while (last > first && std::abs (audio.getSample (0, last)) < 0.05f)
        --last;
    ASSERT_GT (last - first, (int) rate);
    int crossings = 0, quiet = 0, longestQuiet = 0;
    for (int i = first + 1; i <= last; ++i)
    {
        crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f);
        quiet = std::abs (audio.getSample (0, i)) < 0.01f ? quiet + 1 : 0;
        longestQuiet = std::max (longestQuiet, quiet);
    }
    const double seconds = (last - first) / (double) engine->getTrackEngineState (0).sourceSampleRate;
    EXPECT_NEAR (crossings / 2.0 / seconds, frequency, 3.0);
    EXPECT_LT (longestQuiet, 48) << "a gap inside the take";
}
// One run of an application: the suite's player, outside this process's tree, under the name it
// gives the sound server. Its stream plays silence until its start file exists, then the signal,
// and the process ends.
struct ApplicationRun
{
    ApplicationRun (const juce::File& folder, const char* runName, const juce::AudioBuffer<float>& played)
        : wav (folder.getChildFile (juce::String (runName) + ".wav")), go (folder.getChildFile (juce::String (runName) + ".go")), signal (played)
    {
    }
    ~ApplicationRun()
    {
        if (processExists (pid))
            ::kill (pid, SIGTERM);
    }

    bool start (const std::string& applicationName)
    {
        if (! writeFloatWav (wav, signal))
            return false;
        pid = spawnOrphan ({ KORVO_TEST_PLAYER_EXECUTABLE, "--after", go.getFullPathName().toStdString(), applicationName,
                             wav.getFullPathName().toStdString() });
        return pid > 0 && waitForPlaybackStream (pid, 30000);
    }
    void play() const { go.create(); }

    juce::File wav, go;
    juce::AudioBuffer<float> signal;
    pid_t pid = -1;
};

// The chosen application ends, another application of the same program plays, then the chosen one
// plays again in a new process: the panel says when it has ended and when the take follows its new
// process, and the other application never reaches the take.
TEST_F (CapturePanelFlowTest, SaysWhenItFollowsTheNextProcessAndWhenTheApplicationHasEnded)
{
    const auto folder = folders.roots.temporary;
    ApplicationRun chosen (folder, "chosen", makeTestSignal (1.0, 41)), other (folder, "other", makeTestSignal (1.0, 42)),
        again (folder, "again", makeTestSignal (1.0, 43));
    const auto status = [this] { return CapturePanelOverlay::statusText (panel->currentState()); };
    const juce::String ended = "Korvo Test Tone has ended; recording silence until it plays again.";

    ASSERT_TRUE (chosen.start ("Korvo Test Tone"));
    editor().services().openExternalRecord();
    panel->setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return client().getSelectedIdentifier().isNotEmpty() && panel->getPrimaryButton().isEnabled(); }))
        << status();
    click ("capturePrimaryButton");
    ASSERT_TRUE (runUntil ([&] { return model().getCaptureManager()->getState() == 2; })) << status();
    EXPECT_EQ (status(), "Recording. Press Stop Recording when you are done.");

    chosen.play();
    ASSERT_TRUE (runUntil ([&] { return status() == ended; })) << status();
    EXPECT_FALSE (processExists (chosen.pid));

    // Another application of the same program plays to its end: the take stays with the chosen one.
    ASSERT_TRUE (other.start ("Another Tone"));
    other.play();
    ASSERT_TRUE (runUntil ([&] { return ! processExists (other.pid); }));
    EXPECT_EQ (status(), ended);

    ASSERT_TRUE (again.start ("Korvo Test Tone"));
    ASSERT_TRUE (runUntil ([&] { return status() == "Following Korvo Test Tone's new process. Press Stop Recording when you are done."; }))
        << status();
    EXPECT_EQ (client().getTargetPid(), again.pid);
    again.play();
    ASSERT_TRUE (runUntil ([&] { return status() == ended; })) << status();
    // The picture once the list, asked for every few ticks, has caught up with the end too.
    runUntil ([&] { return std::none_of (client().getProcesses().begin(), client().getProcesses().end(),
                                         [&] (const CaptureProcessEntry& e) { return e.pid == again.pid; }); }, 5000);
    keepPicture ("capture-panel-application-ended.png");

    click ("capturePrimaryButton");
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureTakeHeld.load(); }, 30000)) << status();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (juce::File (model().getHeldCaptureTake()).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> take (2, (int) reader->lengthInSamples);
    reader->read (&take, 0, take.getNumSamples(), 0, true, true);
    int lag = 0;
    double levelDb = 0;
    EXPECT_GE (bestCorrelation (take, chosen.signal, lag, levelDb), 0.99);
    EXPECT_GE (bestCorrelation (take, again.signal, lag, levelDb), 0.99) << "the chosen application's new process is in the take";
    EXPECT_LT (bestCorrelation (take, other.signal, lag, levelDb), 0.3) << "the other application is in the take";
}

TEST_F (CapturePanelFlowTest, ALostCompanionIsReconnectedWhileThePanelShows)
{
    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    editor().services().openExternalRecord();
    panel->setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureSessionConnected.load(); }));

    companion.kill();
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureErrorCode.load() == 6; }));
    EXPECT_EQ (CapturePanelOverlay::statusText (panel->currentState()), "Audio capture stopped. Reconnecting...");
    // The panel retries; the client starts the companion again from the tools folder.
    // Connected again, the lost connection is no longer shown; an empty list may say so at once.
    ASSERT_TRUE (runUntil ([&] {
        const auto code = model().runtimeStatus.captureErrorCode.load();
        return model().runtimeStatus.captureSessionConnected.load() && (code == 0 || code == (int) KorvoCaptureIpc::CaptureError::noSources);
    }, 20000)) << CapturePanelOverlay::statusText (panel->currentState());
    EXPECT_FALSE (CapturePanelOverlay::statusText (panel->currentState()).contains ("Reconnecting"));
}
// A companion that another program started stops answering mid-take: the panel keeps the take,
// says that the companion is waited for and, once nothing has answered in time, says so and offers
// Retry rather than trying again and again; the stopped companion is never ended. Retry reconnects
// with the application still chosen and the take still ready to import.
TEST_F (CapturePanelFlowTest, AStoppedCompanionThatDoesNotAnswerIsOfferedARetry)
{
    using Replacement = CaptureCompanionClient::Replacement;
    playTone (120.0);
    ASSERT_FALSE (HasFatalFailure());
    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    editor().services().openExternalRecord();
    panel->setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return client().getSelectedIdentifier().isNotEmpty(); }, 30000))
        << CapturePanelOverlay::statusText (panel->currentState());
    const auto chosen = client().getSelectedIdentifier();
    runUntil ([&] { return panel->getPrimaryButton().isEnabled(); });
    click ("capturePrimaryButton");
    ASSERT_TRUE (runUntil ([&] { return model().getCaptureManager()->getFramesWritten() > (juce::int64) rate; }, 30000));

    ASSERT_EQ (::kill (companion.pid(), SIGSTOP), 0);
    ASSERT_TRUE (runUntil ([&] { return client().getReplacement() == Replacement::waitingForAnswer; }, 30000));
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureTakeHeld.load(); }, 30000));
    EXPECT_EQ (CapturePanelOverlay::statusText (panel->currentState()),
               "Audio capture stopped answering. Waiting for it to answer... Your take is kept: press Finish Import to place it on this track.");
    ASSERT_TRUE (runUntil ([&] { return client().getReplacement() == Replacement::noAnswer; },
                           CaptureCompanionClient::timeoutMs + 30000));
    runUntil ([&] { return panel->getRetryButton().isVisible(); });
    EXPECT_TRUE (panel->getRetryButton().isVisible());
    EXPECT_TRUE (panel->getFinishImportButton().isVisible());
    EXPECT_EQ (CapturePanelOverlay::statusText (panel->currentState()),
               "Audio capture does not answer. Press Retry to start it again. Your take is kept: press Finish Import to place it on this track.");
    keepPicture ("capture-panel-no-answer.png");
    // Longer than the panel's retry interval: it waits for the user.
    for (int i = 0; i <= CapturePanelOverlay::retryTicks; ++i)
        panel->tick();
    EXPECT_EQ (panel->getRetryCountdown(), 0);
    EXPECT_FALSE (model().runtimeStatus.captureLaunchInProgress.load());
    EXPECT_EQ (client().getReplacement(), Replacement::noAnswer);
    EXPECT_TRUE (processExists (companion.pid())) << "a companion that another program started was ended";

    ::kill (companion.pid(), SIGCONT);
    click ("captureRetry");
    ASSERT_TRUE (runUntil ([&] { return model().runtimeStatus.captureSessionConnected.load() && client().getSelectedIdentifier() == chosen; },
                           CaptureCompanionClient::timeoutMs + 30000))
        << CapturePanelOverlay::statusText (panel->currentState());
    runUntil ([&] { return ! panel->getRetryButton().isVisible(); });
    EXPECT_FALSE (panel->getRetryButton().isVisible());
    EXPECT_EQ (CapturePanelOverlay::statusText (panel->currentState()), "Take ready. Press Finish Import to place it on this track.");
    EXPECT_TRUE (model().runtimeStatus.captureTakeHeld.load());
}

TEST_F (CapturePanelFlowTest, WithoutASoundServerThePanelSaysSoAndStopsTrying)
{
    const auto server = juce::SystemStats::getEnvironmentVariable ("PULSE_SERVER", {});
    ::setenv ("PULSE_SERVER", folders.roots.temporary.getChildFile ("no-server").getFullPathName().toRawUTF8(), 1);
    editor().services().openExternalRecord();
    panel->setVisible (true);
    const bool gaveUp = runUntil ([&] { return model().runtimeStatus.captureErrorCode.load() == 1; }, 20000);
    ::setenv ("PULSE_SERVER", server.toRawUTF8(), 1);
    ASSERT_TRUE (gaveUp) << CapturePanelOverlay::statusText (panel->currentState());

    EXPECT_TRUE (CapturePanelOverlay::statusText (panel->currentState()).contains ("could not start")) << CapturePanelOverlay::statusText (panel->currentState());
    // No further start of the companion: the panel does not retry this failure.
    runUntil ([] { return false; }, 3000);
    EXPECT_EQ (panel->getRetryCountdown(), 0);
    EXPECT_EQ (model().runtimeStatus.captureErrorCode.load(), 1);
    EXPECT_FALSE (model().runtimeStatus.captureLaunchInProgress.load());
}
} // namespace korvo::test
