#include "plugin/core/PluginProcessor.h"
#include "plugin/core/WaveformPeakSource.h"
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/pages/topbar/PageTabComponent.h"
#include "plugin/ui/pages/topbar/TabPeaks.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"
#include "ui/pages/PagesFixture.h"

#include <memory>

using namespace korvo::test;

namespace
{
class TopBarTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        showPage (1);
        bar = std::make_unique<TopBarSection> (editor());
        bar->setBounds (0, 0, 1484, TopBarSection::height);
    }

    void TearDown() override
    {
        bar.reset();
        PagesFixture::TearDown();
    }

    void hover (SvgButton& button)
    {
        button.mouseEnter (SyntheticMouse::event (button));
        button.mouseExit (SyntheticMouse::event (button));
    }
    juce::String hintOf (SvgButton& button)
    {
        button.mouseEnter (SyntheticMouse::event (button));
        return lastInfoText();
    }

    std::unique_ptr<TopBarSection> bar;
};
} // namespace

TEST_F (TopBarTest, LayoutCentresTheTabsAndPlacesTheGroups)
{
    TopBarLayout::Inputs in;
    in.stopLabelWidth = 60.0f;
    in.groupButtons = { 0, 2, 2 };
    const auto l = TopBarLayout::compute (in);
    EXPECT_EQ (l.recTab, juce::Rectangle<int> (528, 8, 66, 48));
    EXPECT_EQ (l.prevArrow, juce::Rectangle<int> (614, 21, 22, 22));
    EXPECT_EQ (l.trackTab, juce::Rectangle<int> (642, 8, 200, 48));
    EXPECT_EQ (l.nextArrow, juce::Rectangle<int> (848, 21, 22, 22));
    EXPECT_EQ (l.tabsRight, 870);
    EXPECT_EQ (l.stopPill, juce::Rectangle<float> (1484 - 118 - 20, 16, 118, 32));
    EXPECT_EQ (l.stopButton, juce::Rectangle<int> (1484 - 20 - 34, 19, 26, 26));
    EXPECT_EQ (l.metronome, juce::Rectangle<int> (20, 3, 384, 60));
    // Two groups of 90 with 10 between, centred between the tabs and the pill.
    const auto g = 870 + ((1484 - 118 - 20) - 190 - 870) / 2;
    EXPECT_EQ (l.groupAreas[0], juce::Rectangle<float>());
    EXPECT_EQ (l.groupAreas[1], juce::Rectangle<float> ((float) g, 16, 90, 32));
    EXPECT_EQ (l.groupAreas[2], juce::Rectangle<float> ((float) g + 100, 16, 90, 32));
    EXPECT_EQ (l.groupButtons[1][0], juce::Rectangle<int> (g + 15, 19, 20, 20));
    EXPECT_EQ (l.groupButtons[2][1], juce::Rectangle<int> (g + 100 + 55, 19, 20, 20));

    // The standalone program's third group comes first; a 32-step pattern widens the metronome,
    // which the record page centres in the free space.
    in.groupButtons = { 2, 2, 2 };
    in.metronomeSteps = 32;
    in.iconButtonsVisible = false;
    const auto wide = TopBarLayout::compute (in);
    EXPECT_EQ (wide.groupAreas[0].getX(), (float) (870 + ((1484 - 118 - 20) - 290 - 870) / 2));
    EXPECT_EQ (wide.groupAreas[1].getX(), wide.groupAreas[0].getRight() + 10.0f);
    EXPECT_EQ (wide.metronome.getWidth(), 460);
    EXPECT_EQ (wide.metronome.getX(), juce::jmax (870, 870 + ((1484 - 118 - 20) - 460 - 870) / 2));

    // The bar lays itself out with the label measured in its font, and again for another stop key.
    EXPECT_EQ (bar->getTrackTab (0).getBounds(), juce::Rectangle<int> (642, 8, 200, 48));
    EXPECT_EQ (bar->getStopButton().getBounds().getY(), 19);
    const auto spacebarPill = bar->getLayout().stopPill;
    model().stopKey.key.store (1);
    bar->refresh();
    EXPECT_GT (bar->getLayout().stopPill.getWidth(), spacebarPill.getWidth());
    EXPECT_EQ (bar->getLayout().stopPill.getRight(), 1464.0f);
}

TEST_F (TopBarTest, ArrowsStepTracksAndExplainWhereTheyStop)
{
    EXPECT_TRUE (bar->getPrevButton().isDisabled());
    EXPECT_EQ (hintOf (bar->getPrevButton()), "Already showing the first track");
    EXPECT_FALSE (bar->getNextButton().isDisabled());
    EXPECT_EQ (hintOf (bar->getNextButton()), "Show Audio Track B (Audio Track B)");

    bar->getNextButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_EQ (model().activePage.activePage.load(), 2);
    EXPECT_TRUE (bar->getTrackTab (1).isVisible());
    EXPECT_FALSE (bar->getTrackTab (0).isVisible());

    showPage (9);
    bar->refresh();
    EXPECT_TRUE (bar->getNextButton().isDisabled());
    EXPECT_EQ (hintOf (bar->getNextButton()), "Already showing the last track");

    showPage (0);
    bar->refresh();
    EXPECT_TRUE (bar->getPrevButton().isDisabled() && bar->getNextButton().isDisabled());
    EXPECT_EQ (hintOf (bar->getPrevButton()), "Track pages only. Pick a track tab to step between tracks.");
    EXPECT_FALSE (bar->areIconButtonsVisible());
    EXPECT_FALSE (bar->getSettingsButton().isVisible());

    model().runtimeStatus.uiRequests.showCapturePanel.store (true);
    bar->refresh();
    EXPECT_EQ (hintOf (bar->getPrevButton()), "Close External Record to change page.");
}

// Tabs rest at 1 for the active page and 0.55 for the others, all at 0.35 while External Record is
// open, when they ignore clicks; the settings, import and export buttons go grey and the globe peach.
TEST_F (TopBarTest, TabsDimAndLockWhileExternalRecordIsOpen)
{
    bar->refresh();
    EXPECT_EQ (bar->getTrackTab (0).getRestingAlpha(), 1.0f);
    EXPECT_EQ (bar->getTrackTab (4).getRestingAlpha(), 0.55f);
    EXPECT_EQ (bar->getRecTab().getRestingAlpha(), 0.55f);

    model().runtimeStatus.uiRequests.showCapturePanel.store (true);
    bar->refresh();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (bar->getTrackTab (i).getRestingAlpha(), 0.35f);
    EXPECT_TRUE (bar->getSettingsButton().isDisabled());
    EXPECT_NEAR (bar->getImportButton().getAlpha(), 0.35f, 0.01f);

    clickAt (bar->getRecTab(), { 5.0f, 5.0f });
    EXPECT_EQ (model().activePage.activePage.load(), 1);
    bar->getRecTab().mouseEnter (SyntheticMouse::event (bar->getRecTab()));
    EXPECT_EQ (lastInfoText(), "Close External Record to change page.");

    model().runtimeStatus.uiRequests.showCapturePanel.store (false);
    bar->refresh();
    EXPECT_FALSE (bar->getSettingsButton().isDisabled());
    clickAt (bar->getRecTab(), { 5.0f, 5.0f });
    EXPECT_EQ (model().activePage.activePage.load(), 0);
    EXPECT_EQ (bar->getRecTab().getRestingAlpha(), 1.0f);

    // A right click on the REC tab opens nothing and changes nothing.
    showPage (3);
    bar->refresh();
    clickAt (bar->getRecTab(), { 5.0f, 5.0f }, SyntheticMouse::right());
    EXPECT_EQ (model().activePage.activePage.load(), 3);
}

TEST (TabPeaksTest, BarsTakeTheLargestMagnitudeOfTheirShare)
{
    EXPECT_TRUE (TabPeaks::fromPairs ({}).empty());

    // 70 pairs: bins of 2, the last taking the remaining 4.
    std::deque<WaveformPeak> pairs (70);
    pairs[0] = { -0.25f, 0.1f };
    pairs[3] = { -0.1f, 0.75f };
    pairs[69] = { -0.9f, 0.2f };
    pairs[66] = { -0.3f, 0.3f };
    const auto bars = TabPeaks::fromPairs (pairs);
    ASSERT_EQ (bars.size(), 34u);
    EXPECT_EQ (bars[0], 0.25f);
    EXPECT_EQ (bars[1], 0.75f);
    EXPECT_EQ (bars[2], 0.0f);
    EXPECT_EQ (bars[33], 0.9f);

    // Fewer pairs than bars: the bars past the pairs are empty.
    const auto few = TabPeaks::fromPairs (std::deque<WaveformPeak> (5, WaveformPeak { -0.5f, 0.5f }));
    EXPECT_EQ (few[4], 0.5f);
    EXPECT_EQ (few[5], 0.0f);
}

// The strip comes from the track's overview, is recomputed only when its audio changes, and a
// finished import refreshes it even when nothing else looks changed.
TEST_F (TopBarTest, TabStripsFollowTheOverviewAndNothingElse)
{
    auto& tab = bar->getTrackTab (2);
    bar->refresh();
    EXPECT_TRUE (tab.getPeaks().empty());
    EXPECT_TRUE (tab.isEmptyTrack);

    giveAudio (2);
    auto* source = model().getWaveformPeakSource (2);
    ASSERT_NE (source, nullptr);
    std::vector<WaveformPeak> pairs (340, WaveformPeak { -0.2f, 0.4f });
    source->setPeaks (pairs);
    bar->refresh();
    ASSERT_EQ (tab.getPeaks().size(), 34u);
    EXPECT_EQ (tab.getPeaks()[10], 0.4f);
    EXPECT_FALSE (tab.isEmptyTrack);
    EXPECT_EQ (tab.getTrackName(), "Audio Track C");
    EXPECT_TRUE (tab.getDetailText().endsWith ("  120 BPM")) << tab.getDetailText();

    const auto updates = tab.getPeakUpdates();
    const auto repaints = bar->getRepaintCount();
    for (int i = 0; i < 30; ++i)
        bar->refresh();
    EXPECT_EQ (tab.getPeakUpdates(), updates);
    EXPECT_EQ (bar->getRepaintCount(), repaints);

    // While an import runs the strip waits; when it ends the strip is read again.
    model().runtimeStatus.importingTrack.store (2);
    pairs.assign (340, WaveformPeak { -0.8f, 0.1f });
    source->setPeaks (pairs);
    bar->refresh();
    EXPECT_EQ (tab.getPeaks()[10], 0.4f);
    model().runtimeStatus.importingTrack.store (-1);
    bar->refresh();
    EXPECT_EQ (tab.getPeaks()[10], 0.8f);
}

TEST_F (TopBarTest, TabTextsAndStripGeometry)
{
    model().trackOriginalTempo (3).store (119.95f);
    model().trackTempoOffset (3).store (0.0f);
    giveAudio (3);
    model().getWaveformPeakSource (3)->setPeaks (std::vector<WaveformPeak> (68, WaveformPeak { -0.5f, 0.5f }));
    model().setTrackDisplayName (3, "Night Drive");
    bar->refresh();
    auto& tab = bar->getTrackTab (3);
    EXPECT_EQ (tab.getTrackName(), "Night Drive");
    EXPECT_TRUE (tab.getDetailText().endsWith ("  120 BPM")) << tab.getDetailText();
    model().trackOriginalTempo (3).store (119.9f);
    bar->refresh();
    EXPECT_TRUE (tab.getDetailText().endsWith ("  119.9 BPM")) << tab.getDetailText();

    const auto strip = tab.stripGeometry();
    EXPECT_EQ (strip.name, juce::Rectangle<float> (48, 8, 144, 16));
    EXPECT_EQ (strip.detail, juce::Rectangle<float> (48, 24, 82, 16));
    EXPECT_EQ (strip.x0, 136.0f);
    EXPECT_FLOAT_EQ (strip.x0 + 34.0f * strip.step, 192.0f);
    EXPECT_EQ (strip.barWidth, 1.0f);
    EXPECT_EQ (strip.tallest, 12.0f);

    tab.setPeaks ({});
    EXPECT_EQ (tab.stripGeometry().detail.getWidth(), 144.0f);
}

// The stop control is grey and ignores clicks while the DAW drives playback or nothing plays.
TEST_F (TopBarTest, StopControlFollowsPlayback)
{
    auto& status = model().runtimeStatus;
    status.playbackStopped.store (true);
    bar->refresh();
    EXPECT_TRUE (bar->isStopDisabled());
    status.playbackStopped.store (false);
    bar->refresh();
    EXPECT_FALSE (bar->isStopDisabled());
    bool self = false, children = false;
    bar->getStopHotspot().getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    clickAt (bar->getStopHotspot(), { 3.0f, 3.0f });
    EXPECT_TRUE (status.stopRequested.load());

    // A gate chop sounding from the DAW.
    status.nowPlaying.store (true);
    status.nowPlayingTrack.store (0);
    model().trackTriggerMode (0).store (1);
    bar->refresh();
    EXPECT_TRUE (bar->isStopDisabled());
}

// Closing External Record while it records a take asks first; only a yes throws the take away.
TEST_F (TopBarTest, ExternalRecordAsksBeforeDiscardingARunningTake)
{
    auto& requests = model().runtimeStatus.uiRequests;
    requests.showCapturePanel.store (true);
    bar->refresh();
    auto running = true;
    bar->isTakeRunning = [&running] { return running; };
    std::function<void()> pending;
    bar->askToDiscardTake = [&pending] (std::function<void()> onConfirmed) { pending = std::move (onConfirmed); };

    bar->getCaptureButton().mouseEnter (SyntheticMouse::event (bar->getCaptureButton()));
    const auto text = lastInfoText();
    if (model().runtimeStatus.captureSystemSupported.load() && model().runtimeStatus.captureCompanionAvailable.load())
    {
        EXPECT_EQ (text, "Cancel the recording and close External Record. Nothing is loaded onto the track.");
    }

    bar->getCaptureButton().triggerClick();
    SyntheticMouse::pump (20);
    ASSERT_TRUE (pending != nullptr);
    EXPECT_TRUE (requests.showCapturePanel.load());
    pending();
    EXPECT_FALSE (requests.showCapturePanel.load());

    // Without a take it closes at once.
    requests.showCapturePanel.store (true);
    running = false;
    pending = nullptr;
    bar->getCaptureButton().triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_EQ (pending, nullptr);
    EXPECT_FALSE (requests.showCapturePanel.load());
}

TEST_F (TopBarTest, IconButtonsRaiseTheirRequests)
{
    auto& requests = model().runtimeStatus.uiRequests;
    auto imports = 0, exports = 0;
    bar->openImportDialog = [&imports] { ++imports; };
    bar->openExportDialog = [&exports] { ++exports; };
    bar->getSettingsButton().triggerClick();
    bar->getExportButton().triggerClick();
    bar->getImportButton().triggerClick();
    SyntheticMouse::pump (30);
    EXPECT_TRUE (requests.showSamplerSettings.load());
    EXPECT_EQ (exports, 1);
    EXPECT_EQ (imports, 1);
    EXPECT_EQ (hintOf (bar->getSettingsButton()), "Set the default fade out, HD Resample, Gain Stage, Limiter and the display scale");

    // Outside the standalone program there is no projects group.
    EXPECT_EQ (bar->getSaveProjectButton(), nullptr);
    EXPECT_EQ (bar->getProjectsButton(), nullptr);
}

TEST_F (TopBarTest, ABarMadeOnTheRecordPageHidesItsIconsAndCentresTheMetronome)
{
    bar.reset();
    showPage (0);
    bar = std::make_unique<TopBarSection> (editor());
    bar->setBounds (0, 0, 1484, TopBarSection::height);
    EXPECT_FALSE (bar->getSettingsButton().isVisible());
    EXPECT_FALSE (bar->getImportButton().isVisible());
    EXPECT_GT (bar->getMetronome().getX(), 20);
    EXPECT_EQ (bar->getMetronome().getY(), 3);
}

namespace
{
class TopBarStandaloneTest : public TopBarTest
{
protected:
    TopBarStandaloneTest() { standalone = true; }
};
} // namespace

// The save button's click says where the project went, and that stays on the bar: neither the
// hint the button shows again while the pointer rests on it nor the pointer leaving replaces it.
TEST_F (TopBarStandaloneTest, ASaveShowsWhereTheProjectWentUntilSomethingElseIsShown)
{
    auto* save = bar->getSaveProjectButton();
    ASSERT_NE (save, nullptr);
    save->mouseEnter (SyntheticMouse::event (*save));
    EXPECT_EQ (lastInfoText(), "Save the project. A new session folder is claimed on the first save.");

    save->triggerClick();
    SyntheticMouse::pump (20);
    const auto folder = model().getCurrentSessionFolder().getFileName();
    ASSERT_TRUE (folder.startsWith ("Session ")) << "the save claimed a session folder";
    const auto saved = "Saved Untitled Project to " + folder;
    EXPECT_EQ (lastInfoText(), saved);
    // The button asks for its hint again after a click while the pointer is on it.
    save->mouseEnter (SyntheticMouse::event (*save));
    EXPECT_EQ (lastInfoText(), saved);
    save->mouseExit (SyntheticMouse::event (*save));
    EXPECT_EQ (lastInfoText(), saved) << "the outcome stays when the pointer leaves";

    // Back on the button, its hint shows again and goes when the pointer leaves.
    save->mouseEnter (SyntheticMouse::event (*save));
    EXPECT_EQ (lastInfoText(), "Save the project to " + folder + ".");
    save->mouseExit (SyntheticMouse::event (*save));
    EXPECT_EQ (lastInfoText(), juce::String());
}
