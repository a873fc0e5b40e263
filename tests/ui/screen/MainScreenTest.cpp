#include "ui/screen/ScreenFixture.h"

#include "plugin/ui/capture/CapturePanelOverlay.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "plugin/ui/screen/controls/ChopControlColours.h"
#include "plugin/ui/screen/controls/ChopModeGlyphButton.h"
#include "plugin/ui/screen/controls/ChopFrameGlyphButton.h"
#include "plugin/ui/screen/drops/DragDropOverlay.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
class MainScreenTest : public ScreenFixture
{
protected:
    int undoSteps() { return screenCommands().getUndoManager().getUndoDescriptions().size(); }
};
} // namespace

TEST_F (MainScreenTest, LaysOutTheColumnAndPoolAndShowsThePageViews)
{
    ASSERT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
    const auto w = 1484;
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &screen->getSkipPlayButton(), { w - 42, 127, 21, 21 } },
        { &screen->getChopModeToggle(), { w - 42, 154, 22, 22 } },
        { &screen->getChopFrameButton(), { w - 42, 182, 22, 22 } },
        { &screen->getClearChopsButton(), { w - 42, 210, 22, 22 } },
        { &screen->getChopCountSlider(), { w - 40, 238, 18, 72 } },
        { &screen->getPoolStrip (4), { 20, 336, w - 40, 113 } },
        { (juce::Component*) &screen->getDropOverlay(), { 0, 68, w, 819 - 68 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getComponentID();

    showPage (3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (screen->getPoolStrip (i).isVisible(), i == 2) << i;
    EXPECT_TRUE (screen->getChopCountSlider().isVisible());
    showPage (0);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE (screen->getPoolStrip (i).isVisible());
    EXPECT_FALSE (screen->getChopModeToggle().isVisible());
    EXPECT_FALSE (screen->getDropOverlay().isPromptShown()) << "the record page needs no audio";
}

// The first tick is a page change: a capture panel flag left from an earlier editor is lowered,
// the explore preview ends and the pool selections go.
TEST_F (MainScreenTest, APageChangeClosesTheCapturePanelAndClearsPoolState)
{
    auto& status = model().runtimeStatus;
    status.uiRequests.showCapturePanel.store (true);
    status.exploreOverride.active.store (true);
    makeEditor();
    EXPECT_FALSE (status.uiRequests.showCapturePanel.load());
    EXPECT_FALSE (status.exploreOverride.active.load());

    showPage (1);
    screen->getPoolStrip (0).tick();
    SyntheticMouse::click (*screen->getPoolStrip (0).getSaveTile());
    EXPECT_TRUE (screen->isPoolSaveModeOn());
    screen->getPoolStrip (0).setSelectedIndex (1);
    showPage (2);
    EXPECT_FALSE (screen->isPoolSaveModeOn());
    EXPECT_EQ (screen->getPoolStrip (0).getSelectedIndex(), -1);

    // An unchanged model costs no refresh.
    const auto refreshes = screen->getRefreshCount();
    for (int i = 0; i < 5; ++i)
        screen->tick();
    EXPECT_EQ (screen->getRefreshCount(), refreshes);
}

TEST_F (MainScreenTest, ALearnedControllerJoinsTheMappingWithinOneTick)
{
    auto& status = model().runtimeStatus;
    status.midiLearnSource.store (MidiBinding::sourceController);
    status.midiLearnController.store (74);
    status.midiLearnChannel.store (3);
    status.midiLearnLearnedTarget.store (MidiMapping::targetPitch);
    screen->tick();
    const auto binding = model().copyMidiMapping().bindings[(size_t) MidiMapping::targetPitch];
    EXPECT_EQ (binding.source, MidiBinding::sourceController);
    EXPECT_EQ (binding.cc, 74);
    EXPECT_EQ (binding.channel, 3);
    EXPECT_EQ (status.midiLearnLearnedTarget.load(), -1);
    EXPECT_EQ (model().copyMidiMapping().bindings[(size_t) MidiMapping::targetSpeed].source, MidiBinding::sourceNone);
}

// The pool's selection follows what starts playing on the page's track, from any source.
TEST_F (MainScreenTest, ThePoolSelectionFollowsPlayback)
{
    giveAnalysis (1);
    showPage (2);
    const auto boundaries = screenCommands().chops().getChopBoundaries();
    ASSERT_GE (boundaries.size(), 3u);
    model().setSavedChops (1, pool ({ { 90.0, 95.0 }, { boundaries[1], boundaries[2] } }));
    ASSERT_EQ (screenCommands().chops().getChopBoundaries(), boundaries);
    auto& status = model().runtimeStatus;
    const auto start = [&status] (int track, bool saved, int index) {
        status.nowPlayingTrack.store (track);
        status.nowPlayingSaved.store (saved ? 1 : 0);
        status.nowPlayingSavedIndex.store (saved ? index : -1);
        status.nowPlayingChop.store (saved ? -1 : index);
        status.playStartSerial.fetch_add (1);
    };
    auto& strip = screen->getPoolStrip (1);

    start (1, true, 0);
    screen->tick();
    EXPECT_EQ (strip.getSelectedIndex(), 0);
    start (1, false, 2); // the chop between the second and third boundaries is saved chop 1
    screen->tick();
    EXPECT_EQ (strip.getSelectedIndex(), 1);
    start (1, false, 5);
    screen->tick();
    EXPECT_EQ (strip.getSelectedIndex(), -1);
    strip.setSelectedIndex (0);
    start (4, true, 0);
    screen->tick();
    EXPECT_EQ (strip.getSelectedIndex(), 0) << "another track's playback leaves this page alone";
    screen->tick();
    EXPECT_EQ (strip.getSelectedIndex(), 0);
}

// A double-click sets 12 chops as one step; a drag shows each count live and leaves one step.
TEST_F (MainScreenTest, TheChopCountSliderMakesOneUndoStepPerGesture)
{
    giveAnalysis (0);
    showPage (1);
    auto& slider = screen->getChopCountSlider();
    screenCommands().chops().setChopCount (5);
    screen->tick();
    EXPECT_EQ ((int) slider.getValue(), 5) << "the slider follows the model";

    const auto before = undoSteps();
    slider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (model().trackChopCount (0).load(), 12);
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (screenCommands().getUndoManager().getUndoDescription(), "Chop Count Change");

    slider.onDragStart();
    for (int v = 13; v <= 20; ++v)
    {
        slider.setValue (v, juce::sendNotificationSync);
        EXPECT_EQ (model().trackChopCount (0).load(), v);
    }
    slider.onDragEnd();
    EXPECT_EQ (undoSteps(), before + 2);
    screenCommands().undo();
    EXPECT_EQ (model().trackChopCount (0).load(), 12);
}

TEST_F (MainScreenTest, ChopControlsChangeTheModeAndOnlyRaiseTheirDialogs)
{
    giveAnalysis (2);
    model().trackChopMode (2).store (1);
    showPage (3);
    auto& toggle = screen->getChopModeToggle();
    EXPECT_EQ (toggle.getMode(), 1);
    toggle.onHoverChanged (true);
    EXPECT_EQ (editorComponent->getInfoText(), "Spacey: chops sit in the calm gaps between hits (click for Transient)");
    EXPECT_EQ (toggle.getBackgroundColour(), ChopControlColours::brightened (ChopControlColours::modeNormal));
    toggle.onHoverChanged (false);
    EXPECT_TRUE (editorComponent->getInfoText().isEmpty());
    EXPECT_EQ (toggle.getBackgroundColour(), ChopControlColours::modeNormal);

    toggle.triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_EQ (model().trackChopMode (2).load(), 0);
    EXPECT_EQ (toggle.getMode(), 0);
    EXPECT_EQ (ChopModeGlyphButton::markerFraction (toggle.getMode()), 0.1f);
    EXPECT_EQ (screenCommands().getUndoManager().getUndoDescription(), "Chop Mode Change");

    const auto chopsBefore = model().copyChopPoints (2).points;
    auto& requests = model().runtimeStatus.uiRequests;
    screen->getClearChopsButton().triggerClick();
    screen->getChopFrameButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_TRUE (requests.confirmClearChops.load());
    EXPECT_EQ (requests.clearChopsTargetTrack.load(), 2);
    EXPECT_TRUE (requests.showFixedLengthFrame.load());
    EXPECT_EQ (requests.fixedLengthFrameTargetTrack.load(), 2);
    EXPECT_EQ (model().copyChopPoints (2).points, chopsBefore);

    screen->getChopFrameButton().onHoverChanged (true);
    EXPECT_TRUE (editorComponent->getInfoText().contains ("hold Ctrl and click it"));
}

TEST (ChopControlColoursTest, HoverBrightensEachChannelAndTheClearColourIsMuted)
{
    EXPECT_EQ (ChopControlColours::brightened (juce::Colour (0xFFB1905F)), juce::Colour (0xFFBEA279));
    EXPECT_EQ (ChopControlColours::brightened (juce::Colour (0xFF4CAF50)), juce::Colour (0xFF69BC6D));
    const auto clear = ChopControlColours::clearNormal();
    EXPECT_NEAR (clear.getSaturation(), juce::Colour (0xFFFA3E2D).getSaturation() * 0.45f, 0.01f);
    EXPECT_NEAR (clear.getBrightness(), juce::Colour (0xFFFA3E2D).getBrightness() * 0.7f, 0.01f);
}

TEST_F (MainScreenTest, SkipPlayTogglesOnlyOnATrackWithAudio)
{
    auto& status = model().runtimeStatus;
    showPage (1);
    screen->getSkipPlayButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_FALSE (status.chopSkipPlayback.load()) << "an empty track does nothing";

    giveAudio (0);
    screen->getSkipPlayButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_TRUE (status.chopSkipPlayback.load());
    EXPECT_FALSE (status.playbackStopped.load());
    EXPECT_TRUE (screen->isSkipPlayShown());

    screen->getSkipPlayButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_TRUE (status.playbackStopped.load());
    EXPECT_FALSE (screen->isSkipPlayShown());

    screen->getSkipPlayButton().triggerClick();
    SyntheticMouse::pump (20);
    status.playbackStopped.store (true);
    screen->tick();
    EXPECT_FALSE (screen->isSkipPlayShown()) << "a stop anywhere shows the play image within one tick";
}

// A window system that gives the keys back to the window around the screen (as it does once a
// dialog's window has gone) leaves them with the screen, which alone plays and undoes; while a
// dialog is up they stay with it. Keys the window hears with nothing focused still play.
TEST_F (MainScreenTest, KeysHandedToTheWindowAroundTheScreenComeBackToIt)
{
    juce::Component window;
    window.setWantsKeyboardFocus (true);
    window.setBounds (editorComponent->getLocalBounds());
    window.addAndMakeVisible (*editorComponent);
    // As once the splash has gone.
    screen->setVisible (true);
    window.addToDesktop (0);
    window.setVisible (true);
    SyntheticMouse::pump (50);
    if (! window.isShowing())
        GTEST_SKIP() << "no display";

    window.grabKeyboardFocus();
    SyntheticMouse::pump (50);
    EXPECT_TRUE (screen->hasKeyboardFocus (false)) << "the screen takes the keys back";

    juce::Component dialog;
    dialog.setWantsKeyboardFocus (true);
    dialog.setSize (100, 100);
    dialog.addToDesktop (0);
    dialog.setVisible (true);
    dialog.enterModalState (false);
    window.grabKeyboardFocus();
    SyntheticMouse::pump (50);
    EXPECT_FALSE (screen->hasKeyboardFocus (false)) << "no keys are taken from under an open dialog";
    dialog.exitModalState (0);
    dialog.removeFromDesktop();

    // With nothing focused the keys go to the window, and the screen plays them from there.
    giveAnalysis (0);
    model().setSavedChops (0, savedChops (2));
    showPage (1);
    juce::Component::unfocusAllComponents();
    SyntheticMouse::pump (20);
    played.clear();
    down.insert ('1');
    window.getPeer()->handleKeyUpOrDown (true);
    down.erase ('1');
    EXPECT_EQ (played, (std::vector<Played> { { 0, 0, true } })) << "a key the window hears plays the first saved chop";
    window.removeChildComponent (editorComponent.get());
    window.removeFromDesktop();
}

// The capture panel lies under the top bar: the bar's External Record button, which closes the
// panel, takes the pointer while the panel shows.
TEST_F (MainScreenTest, CapturePanelLeavesTheTopBar)
{
    // Hit tests look for visible components only, as the window's peer does.
    screen->setVisible (true);
    showPage (1);
    model().runtimeStatus.uiRequests.showCapturePanel.store (true);
    screen->tick();
    CapturePanelOverlay* panel = nullptr;
    for (auto* child : screen->getChildren())
        if (auto* p = dynamic_cast<CapturePanelOverlay*> (child))
            panel = p;
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 68, 1484, 819 - 68));

    auto* button = screen->getTopBar().findChildWithID ("captureButton");
    ASSERT_NE (button, nullptr);
    const auto centre = screen->getLocalPoint (button, button->getLocalBounds().getCentre());
    auto* hit = screen->getComponentAt (centre);
    ASSERT_TRUE (hit == button || button->isParentOf (hit))
        << (hit != nullptr ? hit->getName() : juce::String ("nothing")) << " at " << centre.toString() << " button " << button->getBounds().toString()
        << " visible " << (int) button->isVisible() << " screen " << (int) screen->isVisible() << " " << screen->getBounds().toString();
    SyntheticMouse::click (*hit);
    SyntheticMouse::pump (20);
    screen->tick();
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showCapturePanel.load());
    EXPECT_FALSE (panel->isVisible());
}
