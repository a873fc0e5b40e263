/*
 * Checks the capture panel on two levels. The first tests are pure: they fill in a Shown value by
 * hand and compare the button mode, button text and status line that the panel's static functions
 * derive from it, and they drive the level trace without a panel. The fixture tests then build a
 * real panel over the editor and feed it by storing into the model's runtimeStatus, which the
 * panel reads when tick() or updateButtons() runs. Clicks arrive as posted messages, so a test
 * that presses a button must run the message loop before it looks at the outcome.
 */
#include "plugin/capture/CaptureManager.h"
#include "plugin/ui/capture/CapturePanelOverlay.h"
#include "plugin/core/PluginProcessor.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/commands/EditorCommandsFixture.h"

namespace korvo::test
{
using Shown = CapturePanelOverlay::Shown;
using Replacement = CaptureCompanionClient::Replacement;

// A table test in which each row changes as little of a state as it needs. Several rows set two or
// more conditions at once, and those fix which one wins when they compete for the single status
// line.
TEST (CapturePanelTexts, ThePrimaryButtonAndTheStatusLineFollowTheCaptureState)
{
    // In the rows below, mode 0 goes with the captions that offer no action (select, saving,
    // importing), 3 with starting or repeating a take, and 4 with stopping one.
    struct Case
    {
        const char* name;
        Shown state;
        int mode;
        const char* button;
        const char* status;
    };
    // Begins from a connected session with two applications listed, then applies the row's edit.
    // Rows that build their own Shown start from the default, disconnected state instead, so they
    // always expect mode 0, even with a take held.
    auto make = [] (auto edit) { Shown s; s.connected = true; s.listSize = 2; edit (s); return s; };
    // The value 1 makes the texts speak of following a new process, 2 of an application that has
    // ended. An application is selected as well, because these rows expect the button to stay
    // usable.
    const auto news = [] (Shown& s, int what) {
        s.selected = "pacat";
        s.targetNews = what;
        s.targetName = "Korvo Loop";
    };
    // Precedence shows in the combined rows. With an ended target, takeState 1 still gives the
    // waiting text and a held take still gives "Take ready", while takeState 2 gives the ended
    // text. A selected target that has ended also outranks an empty list: listSize 0 with
    // targetNews 2 yields mode 3, not the "No applications" line. Error 16 on a connected session
    // replaces the status text but leaves the button at START RECORDING.
    const std::vector<Case> cases {
        { "empty list", make ([] (Shown& s) { s.listSize = 0; }), 0, "SELECT AN APPLICATION", "No applications are producing audio." },
        { "nothing chosen", make ([] (Shown&) {}), 0, "SELECT AN APPLICATION", "Please select an application to record." },
        { "ready", make ([] (Shown& s) { s.selected = "firefox"; }), 3, "START RECORDING", "Ready. Press Start Recording when you are." },
        { "waiting", make ([] (Shown& s) { s.selected = "firefox"; s.takeState = 1; }), 4, "STOP RECORDING",
          "Waiting for the application to play its first sound." },
        { "recording", make ([] (Shown& s) { s.selected = "firefox"; s.takeState = 2; }), 4, "STOP RECORDING",
          "Recording. Press Stop Recording when you are done." },
        { "saving", make ([] (Shown& s) { s.selected = "firefox"; s.rendering = true; }), 0, "SAVING...", "Saving the take..." },
        { "take held", make ([] (Shown& s) { s.selected = "firefox"; s.held = true; }), 3, "RECORD AGAIN",
          "Take ready. Press Finish Import to place it on this track." },
        { "importing", make ([] (Shown& s) { s.selected = "firefox"; s.rendering = true; s.importing = true; }), 0, "IMPORTING...",
          "Importing the take onto this track..." },
        { "starting", Shown { false, true }, 0, "SELECT AN APPLICATION", "Starting audio capture..." },
        { "not running", Shown {}, 0, "SELECT AN APPLICATION", "Audio capture is not running." },
        { "reconnecting", [] { Shown s; s.retryCountdown = 10; return s; }(), 0, "SELECT AN APPLICATION", "Reconnecting to audio capture..." },
        { "error 3", [] { Shown s; s.errorCode = 3; return s; }(), 0, "SELECT AN APPLICATION", "Audio capture did not start in time. Trying again..." },
        { "silent companion, take kept", [] { Shown s; s.errorCode = 7; s.held = true; return s; }(), 0, "SELECT AN APPLICATION",
          "Audio capture stopped answering. Reconnecting... Your take is kept: press Finish Import to place it on this track." },
        { "reconnecting, take kept", [] { Shown s; s.launching = true; s.held = true; return s; }(), 0, "SELECT AN APPLICATION",
          "Starting audio capture... Your take is kept: press Finish Import to place it on this track." },
        { "connection lost", [] { Shown s; s.errorCode = 6; return s; }(), 0, "SELECT AN APPLICATION", "Audio capture stopped. Reconnecting..." },
        { "stopped companion ended, take kept", [] { Shown s; s.launching = true; s.errorCode = 7; s.held = true; s.replacement = Replacement::startingAnother; return s; }(),
          0, "SELECT AN APPLICATION",
          "Audio capture stopped answering, so it is starting again... Your take is kept: press Finish Import to place it on this track." },
        { "stopped companion waited for", [] { Shown s; s.launching = true; s.errorCode = 7; s.replacement = Replacement::waitingForAnswer; return s; }(),
          0, "SELECT AN APPLICATION", "Audio capture stopped answering. Waiting for it to answer..." },
        { "no answer", [] { Shown s; s.errorCode = 3; s.replacement = Replacement::noAnswer; return s; }(), 0, "SELECT AN APPLICATION",
          "Audio capture does not answer. Press Retry to start it again." },
        { "empty take", make ([] (Shown& s) { s.errorCode = 16; s.selected = "x"; }), 3, "START RECORDING",
          "That take captured no audio, so nothing was saved." },
        { "recording, following", make ([&] (Shown& s) { news (s, 1); s.takeState = 2; }), 4, "STOP RECORDING",
          "Following Korvo Loop's new process. Press Stop Recording when you are done." },
        { "recording, ended", make ([&] (Shown& s) { news (s, 2); s.takeState = 2; }), 4, "STOP RECORDING",
          "Korvo Loop has ended; recording silence until it plays again." },
        { "ready, following", make ([&] (Shown& s) { news (s, 1); }), 3, "START RECORDING",
          "Following Korvo Loop's new process. Press Start Recording when you are." },
        { "ready, ended, nothing listed", make ([&] (Shown& s) { news (s, 2); s.listSize = 0; }), 3, "START RECORDING",
          "Korvo Loop has ended; a take records silence until it plays again." },
        { "waiting, ended", make ([&] (Shown& s) { news (s, 2); s.takeState = 1; }), 4, "STOP RECORDING",
          "Waiting for the application to play its first sound." },
        { "take held, ended", make ([&] (Shown& s) { news (s, 2); s.held = true; }), 3, "RECORD AGAIN",
          "Take ready. Press Finish Import to place it on this track." },
    };
    for (const auto& c : cases)
    {
        // The checks do not stop the loop, so one run reports every failing row, and the trace
        // tells which row it was.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (CapturePanelOverlay::primaryButtonMode (c.state), c.mode);
        EXPECT_EQ (CapturePanelOverlay::primaryButtonText (c.state), c.button);
        EXPECT_EQ (CapturePanelOverlay::statusText (c.state), c.status);
    }
}

// Every code either side raises reads as words; only a code of some other version shows its number.
TEST (CapturePanelTexts, EveryErrorCodeThePanelCanShowHasWords)
{
    using KorvoCaptureIpc::CaptureError;
    // A code added to CaptureError is not picked up by itself: it has to be added to this list to
    // be covered.
    for (const auto code : { CaptureError::companionMissing, CaptureError::companionTimeout, CaptureError::protocolMismatch,
                             CaptureError::sharedMemoryFailed, CaptureError::connectionLost, CaptureError::companionNotAnswering,
                             CaptureError::writeFailed, CaptureError::formatChanged, CaptureError::captureDenied, CaptureError::tapStartFailed,
                             CaptureError::targetNotFound, CaptureError::noSources, CaptureError::emptyTake })
    {
        Shown s;
        s.errorCode = (int) code;
        const auto text = CapturePanelOverlay::statusText (s);
        // The fallback text prints the code, as in "Capture error 42.", so any digit means that
        // the code fell through to it.
        EXPECT_FALSE (text.containsAnyOf ("0123456789")) << (int) code << ": " << text;
        // The fallback for a two-digit code is 17 characters long, so this bound also rejects it,
        // along with an empty or one-word text.
        EXPECT_GT (text.length(), 30) << (int) code << ": " << text;
    }
    EXPECT_EQ (CapturePanelOverlay::errorText (42), "Capture error 42.");
}

TEST (CapturePanelTexts, TheRecordedTimeShowsWholeSeconds)
{
    // Seconds are padded to two digits and cut off, not rounded: 187.4 is 3 x 60 + 7.4 and shows
    // 07, and 59.9 stays at 59 instead of turning into a minute. A negative time shows as zero.
    EXPECT_EQ (CapturePanelOverlay::recordedTimeText (187.4), "3m 07s");
    EXPECT_EQ (CapturePanelOverlay::recordedTimeText (59.9), "0m 59s");
    EXPECT_EQ (CapturePanelOverlay::recordedTimeText (-1.0), "0m 00s");
}

// push() returns whether the trace needs a repaint, and getPositiveCount() tells how many visible
// columns hold a level above zero. The two are checked together because a repaint is due as long
// as a level is moving through the window.
TEST (CapturePanelTrace, SilenceCostsNoRepaintAndLevelsLeaveTheWindow)
{
    CapturePanelOverlay::MonitorWaveform trace;
    trace.setSize (14, 88); // 10 visible columns
    // Fatal on failure, because the push counts below only make sense with exactly ten columns.
    ASSERT_EQ (trace.visibleColumns(), 10);
    EXPECT_FALSE (trace.push (0.0f));
    EXPECT_TRUE (trace.push (0.5f));
    EXPECT_EQ (trace.getPositiveCount(), 1);
    // The level takes one column and these nine silent pushes fill the other nine, so it is still
    // visible at the end. Each push shifts it by a column, so each one needs a repaint although
    // the new value is silent.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (trace.push (0.0f)) << i;
    EXPECT_EQ (trace.getPositiveCount(), 1);
    EXPECT_TRUE (trace.push (0.0f)); // the level leaves the window: one last repaint clears it
    EXPECT_EQ (trace.getPositiveCount(), 0);
    EXPECT_FALSE (trace.push (0.0f));
    EXPECT_TRUE (trace.push (3.0f)); // clamped, still counted
    EXPECT_EQ (trace.getPositiveCount(), 1);
}

// Holds a shown panel of fixed size over the editor and model of the base fixture. Tests call
// tick() themselves, so countdowns advance by exact steps.
class CapturePanelTest : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the panel is constructed from editor().
        EditorCommandsFixture::SetUp();
        panel = std::make_unique<CapturePanelOverlay> (editor());
        panel->setSize (1484, 848);
        // Gives the panel a window of its own; a JUCE component with neither a parent nor a window
        // does not count as showing.
        panel->addToDesktop (0);
        panel->setVisible (true);
        // Raised here so that a test of closing can see the flag go down.
        model().runtimeStatus.uiRequests.showCapturePanel.store (true);
    }

    void TearDown() override
    {
        // The panel was built on editor(), so it has to go before the base fixture is torn down.
        panel.reset();
        EditorCommandsFixture::TearDown();
    }

    std::unique_ptr<CapturePanelOverlay> panel;
};

TEST_F (CapturePanelTest, TheCardIsCentredWithItsControlsInPlace)
{
    // Centred in 1484 x 848: (1484 - 520) / 2 = 482 and (848 - 524) / 2 = 162. The controls are
    // inset by 16 px, which leaves them 520 - 32 = 488 wide from x 498.
    EXPECT_EQ (panel->getCardBounds(), juce::Rectangle<int> (482, 162, 520, 524));
    EXPECT_EQ (panel->getPrimaryButton().getBounds(), juce::Rectangle<int> (498, 454, 488, 34));
    EXPECT_EQ (panel->getViewport().getBounds(), juce::Rectangle<int> (498, 272, 488, 170));
    EXPECT_EQ (panel->getSourceList().getHeight(), 170);
    EXPECT_FALSE (panel->getFinishImportButton().isVisible());
    EXPECT_FALSE (panel->getPrimaryButton().isEnabled());
    EXPECT_EQ (panel->getPrimaryButton().getText(), "SELECT AN APPLICATION");
}

TEST_F (CapturePanelTest, ALostOrFailedSessionIsRetriedEverySixtySixTicksButNotWhenItCannotHelp)
{
    struct Case
    {
        int code;
        bool retried;
    };
    for (const auto& c : std::vector<Case> { { 3, true }, { 6, true }, { 5, true }, { 1, false }, { 4, false } })
    {
        SCOPED_TRACE (c.code);
        panel->setVisible (false);
        panel->setVisible (true);
        model().runtimeStatus.captureErrorCode.store (c.code);
        panel->tick();
        // The tick that notices a retried error loads the full countdown; for the other codes it
        // stays at 0.
        EXPECT_EQ (panel->getRetryCountdown(), c.retried ? CapturePanelOverlay::retryTicks : 0);
        if (! c.retried)
            continue;
        // Stored again so that the error stands while the countdown runs, whatever the first tick
        // did to it.
        model().runtimeStatus.captureErrorCode.store (c.code);
        for (int i = 0; i < CapturePanelOverlay::retryTicks; ++i)
            panel->tick();
        EXPECT_EQ (panel->getRetryCountdown(), 0);
        // Reaching 0 and loading the next countdown take separate ticks, so two loads are
        // retryTicks + 1 ticks apart.
        panel->tick();
        EXPECT_EQ (panel->getRetryCountdown(), CapturePanelOverlay::retryTicks) << "the next retry";
        // Runs the countdown out so that the next code starts from 0 and its own first tick is
        // what gets measured.
        while (panel->getRetryCountdown() > 0)
            panel->tick();
    }
}

// A companion that stopped answering leaves the take it fed held; the panel's reconnection keeps it
// ready to import, while closing the panel still discards it.
TEST_F (CapturePanelTest, NoticesAStoppedCompanionAndItsRetryKeepsTheHeldTake)
{
    const auto take = folders.roots.temporary.getChildFile ("Capture Recording.wav");
    ASSERT_TRUE (take.replaceWithText ("take"));
    // Hands the file over as a finished take, so no recording is needed.
    model().getCaptureManager()->onTakeFinished (take);
    ASSERT_TRUE (model().runtimeStatus.captureTakeHeld.load());
    model().runtimeStatus.captureErrorCode.store ((int) KorvoCaptureIpc::CaptureError::companionNotAnswering);

    panel->tick();
    ASSERT_EQ (panel->getRetryCountdown(), CapturePanelOverlay::retryTicks) << "the panel reconnects";
    // Lets messages posted by the reconnection run, since a take dropped by one of them would
    // otherwise go unnoticed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (take.existsAsFile());
    EXPECT_TRUE (model().runtimeStatus.captureTakeHeld.load());
    EXPECT_EQ (model().getHeldCaptureTake(), take.getFullPathName());
    panel->updateButtons();
    EXPECT_TRUE (panel->getFinishImportButton().isVisible());
    EXPECT_TRUE (CapturePanelOverlay::statusText (panel->currentState()).contains ("Your take is kept"));

    auto* close = dynamic_cast<juce::Button*> (panel->findChildWithID ("captureClose"));
    // The cast gives null if the ID is missing or belongs to something other than a button, and
    // the test must stop before using it.
    ASSERT_NE (close, nullptr);
    close->triggerClick();
    // triggerClick() only posts the click; nothing has been closed until the loop delivers it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (take.existsAsFile());
    EXPECT_FALSE (model().runtimeStatus.captureTakeHeld.load());
}

TEST_F (CapturePanelTest, ClosingLowersTheFlagAndEndsTheSession)
{
    auto* close = dynamic_cast<juce::Button*> (panel->findChildWithID ("captureClose"));
    ASSERT_NE (close, nullptr);
    close->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showCapturePanel.load());
    EXPECT_FALSE (model().runtimeStatus.captureSessionConnected.load());
}
} // namespace korvo::test
