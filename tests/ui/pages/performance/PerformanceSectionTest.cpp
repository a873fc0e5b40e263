/*
 * The tests drive a PerformanceSection page of 1484 by 848 pixels, built on the fixture's editor,
 * and read back what it shows. A test changes the model, calls the page's tick() so that the page
 * takes the change in, then checks the button row, the strips and their tiles. Clicks go the other
 * way: they pass through the message loop, so the loop is pumped before the model, the undo name
 * or the info text is read. Pools given with givePools() decide which strips and buttons are
 * visible.
 */
#include "plugin/ui/pages/performance/PerformanceSection.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/pages/PagesFixture.h"

#include <memory>

using namespace korvo::test;

namespace
{
using B = PerformanceSection::Button;

class PerformanceSectionTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // The page is built from the fixture's editor, so the base SetUp() has to run first. The
        // tick at the end gives a test that changes nothing a page that has already read the
        // model.
        page = std::make_unique<PerformanceSection> (editor());
        page->setBounds (0, 0, 1484, 848);
        page->tick();
    }

    void TearDown() override
    {
        // The page goes before the editor it was built from.
        page.reset();
        PagesFixture::TearDown();
    }

    KorvoControlButton& button (B b) { return page->getButton (b); }

    // The visible buttons from left to right, with the gaps between them.
    juce::String row()
    {
        juce::String text;
        // -1 means that no button has been met yet, so the first one gets no gap in front of it.
        int lastRight = -1;
        // Walking the pixel columns sorts the buttons by position, whatever their order in the
        // enum. A button is taken at the column where it starts, and the gap is counted from the
        // previous right edge: one ending at 532 and the next starting at 542 give " +10 ".
        for (int x = 0; x < 1484; ++x)
            for (int b = 0; b < PerformanceSection::numButtons; ++b)
            {
                auto& candidate = button ((B) b);
                if (candidate.isVisible() && candidate.getX() == x)
                {
                    if (lastRight >= 0)
                        text << " +" << (x - lastRight) << " ";
                    text << candidate.getText();
                    lastRight = candidate.getRight();
                }
            }
        return text;
    }

    std::unique_ptr<PerformanceSection> page;
};

TEST_F (PerformanceSectionTest, WithoutSavedChopsOnlyTheHintShows)
{
    EXPECT_EQ (row(), "");
    for (int t = 0; t < PerformanceSection::numTracks; ++t)
        EXPECT_FALSE (page->getStrip (t).isVisible());
    // The image starts fully transparent, so a pixel with alpha above zero was drawn by paint().
    juce::Image image (juce::Image::ARGB, 1484, 848, true);
    juce::Graphics g (image);
    page->paint (g);
    int inked = 0;
    // The samples lie on the line y = 114 + 264 + 55 = 433, in a band centred on x = 742, the
    // middle of the page. More than ten inked samples count as text, which leaves the exact glyph
    // shapes open.
    for (int x = 400; x < 1084; x += 2)
        inked += image.getPixelAt (x, 114 + (848 - 320) / 2 + 55).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 10);
}

TEST_F (PerformanceSectionTest, OneTrackHidesOverlapAndTheRowIsCentred)
{
    // Each number is the count of saved chops of the track at that position, so here track 0 has
    // none and track 1 has four.
    givePools ({ 0, 4 });
    page->tick();
    EXPECT_EQ (row(), "FORCE MIDI HOLD +10 PLAYBACK SYNCED TO DAW +10 BYPASS SPACEBAR +10 CREATE REEL / SHORT");
    // Four buttons and three gaps of 10 make 680 pixels, so the row starts at x = (1484 - 680) / 2
    // = 402.
    const auto width = 130 + 220 + 150 + 150 + 30;
    EXPECT_EQ (button (B::forceMidiHold).getBounds(), juce::Rectangle<int> ((1484 - width) / 2, 84, 130, 30));
    EXPECT_TRUE (page->getStrip (1).isVisible());
    // A single strip of 110 pixels is centred in the space below the row: y = 114 + 528 / 2 = 378.
    EXPECT_EQ (page->getStrip (1).getBounds(), juce::Rectangle<int> (20, 114 + (848 - 210 - 110) / 2, 1444, 110));
}

TEST_F (PerformanceSectionTest, StripsStackWithoutGapsAndNumberAcrossTracks)
{
    // Track 1 stays empty between two filled tracks, to show that it takes up neither a row nor a
    // number.
    givePools ({ 3, 0, 5 });
    page->tick();
    EXPECT_TRUE (row().startsWith ("OVERLAP +10 FORCE MIDI HOLD"));
    auto& first = page->getStrip (0);
    auto& third = page->getStrip (2);
    EXPECT_FALSE (page->getStrip (1).isVisible());
    // The 24 pixels are the normal distance between two visible strips; the hidden strip adds
    // nothing to it.
    EXPECT_EQ (third.getY(), first.getBottom() + 24);
    // The strips are ticked themselves before their tiles are read. Three chops on track 0 take
    // the numbers 1 to 3, so track 2 goes on with 4 to 8.
    first.tick();
    third.tick();
    ASSERT_EQ (third.getNumTiles(), 5);
    EXPECT_EQ (first.getTile (0)->getTitle(), "1");
    EXPECT_EQ (third.getTile (0)->getTitle(), "4");
    EXPECT_EQ (third.getTile (4)->getTitle(), "8");

    // The arguments are the track and the chop within that track, both counted from zero, not the
    // number shown on the tile. A pair of -1 clears the highlight.
    page->setHighlightedSavedChop (2, 1);
    EXPECT_TRUE (third.getTile (1)->isKeyHover());
    EXPECT_FALSE (first.getTile (1)->isKeyHover());
    page->setHighlightedSavedChop (-1, -1);
    EXPECT_FALSE (third.getTile (1)->isKeyHover());
}

TEST_F (PerformanceSectionTest, BanksAppearPast64SavedChops)
{
    // These add up to 64, which still fits one bank; the 65th chop below brings the bank buttons.
    givePools ({ 20, 20, 20, 4 });
    page->tick();
    EXPECT_FALSE (button (B::bankLabel).isVisible());

    givePools ({ 20, 20, 20, 5 });
    page->tick();
    ASSERT_TRUE (button (B::bankLabel).isVisible());
    EXPECT_EQ (button (B::bankLabel).getText(), "1/2");
    EXPECT_TRUE (button (B::nextBank).isActive());
    EXPECT_FALSE (button (B::previousBank).isActive());
    EXPECT_EQ (button (B::bankLabel).getX(), button (B::previousBank).getRight()); // one segmented group
    EXPECT_EQ (button (B::nextBank).getX(), button (B::bankLabel).getRight());

    button (B::nextBank).triggerClick();
    // triggerClick() only posts the click, so its effect is there once messages have been handled.
    SyntheticMouse::pump (20);
    EXPECT_EQ (model().runtimeStatus.performanceBank.load(), 1);
    EXPECT_EQ (button (B::bankLabel).getText(), "2/2");
    EXPECT_TRUE (lastInfoText().startsWith ("Performance keys play saved chops 65 to 65 of 65"));
    // On the last bank a further click must leave the bank where it is.
    button (B::nextBank).triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_EQ (model().runtimeStatus.performanceBank.load(), 1);

    // Deleting saved chops so that the bank no longer exists brings it back.
    givePools ({ 20, 20, 20, 2 });
    // 62 chops are left, so bank 1 has nothing to play, and the tick has to move the stored bank
    // back to 0.
    page->tick();
    EXPECT_EQ (model().runtimeStatus.performanceBank.load(), 0);
    EXPECT_FALSE (button (B::bankLabel).isVisible());
}

TEST_F (PerformanceSectionTest, SwitchesAreUndoableAndFollowTheModel)
{
    // Two tracks need saved chops here, because the overlap button is hidden with one.
    givePools ({ 2, 2 });
    page->tick();
    // The value is a function, so that it reads the live model at each call: before the click,
    // after it and after the undo.
    struct Case
    {
        B which;
        const char* undoName;
        std::function<bool()> value;
    } cases[] = {
        { B::overlap, "Performance Polyphony", [this] { return model().performancePolyphony.isPolyphonic.load(); } },
        { B::forceMidiHold, "Force Midi Hold", [this] { return model().performanceForceMidiHold.isEnabled.load(); } },
        { B::playWithDaw, "Playback Synced To DAW", [this] { return model().performancePlayWithDaw.isEnabled.load(); } },
        { B::bypassSpacebar, "Bypass Spacebar", [this] { return model().performanceBypassSpacebar.isEnabled.load(); } },
    };
    for (const auto& c : cases)
    {
        // The starting value is read rather than assumed, so the loop holds for switches that
        // begin on or off.
        const auto before = c.value();
        EXPECT_EQ (button (c.which).isActive(), before) << c.undoName;
        button (c.which).triggerClick();
        SyntheticMouse::pump (20);
        EXPECT_EQ (c.value(), ! before) << c.undoName;
        EXPECT_EQ (lastUndoName(), c.undoName);
        EXPECT_EQ (button (c.which).isActive(), ! before) << c.undoName;
        editor().undo();
        EXPECT_EQ (c.value(), before) << c.undoName;
        // The undo changes the model; the button shows the old value again after the page's tick.
        page->tick();
        EXPECT_EQ (button (c.which).isActive(), before) << c.undoName;
    }

    model().performancePlayWithDaw.isEnabled.store (true);
    page->tick();
    page->getStrip (0).tick();
    ASSERT_GT (page->getStrip (0).getNumTiles(), 0);
    EXPECT_NE (page->getStrip (0).getTile (0)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    model().stopKey.key.store (Model::StopKey::shiftSpacebar);
    page->tick();
    EXPECT_FALSE (button (B::bypassSpacebar).isVisible());
}

TEST_F (PerformanceSectionTest, TheReelButtonChecksForTheEncoder)
{
    givePools ({ 1 });
    page->tick();
    // Replacing the check makes the result independent of whether the machine has an encoder.
    page->videoEncoderAvailable = [] { return false; };
    button (B::reel).triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_EQ (lastInfoText(), "Video export unavailable: the ffmpeg component is not installed (reinstall the plugin to add it)");
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showReelRecorder.load());
    page->videoEncoderAvailable = [] { return true; };
    button (B::reel).triggerClick();
    SyntheticMouse::pump (20);
    EXPECT_TRUE (model().runtimeStatus.uiRequests.showReelRecorder.load());
}

TEST_F (PerformanceSectionTest, HoverTextsReadTheSwitchAsItIsNow)
{
    givePools ({ 1, 1 });
    page->tick();
    // Painting the button as highlighted stands in for the mouse being over it, and painting it
    // plain stands in for leaving.
    const auto hoverText = [this] (B b) {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        button (b).paintButton (g, true, false);
        // The text has to be copied between the two paints, since the second one clears the info
        // bar.
        const auto text = lastInfoText();
        button (b).paintButton (g, false, false);
        return text;
    };
    EXPECT_TRUE (hoverText (B::overlap).startsWith ("Overlap is off:"));
    // There is no tick before the next hover, so the text must come from the model at that moment.
    model().performancePolyphony.isPolyphonic.store (true);
    EXPECT_TRUE (hoverText (B::overlap).startsWith ("Overlap is on:"));
    model().performancePlayWithDaw.isEnabled.store (true);
    // The notice about silence is expected with the switch on, a host position available and the
    // host not playing.
    model().runtimeStatus.hostPositionAvailable.store (true);
    model().runtimeStatus.hostPlaying.store (false);
    EXPECT_TRUE (hoverText (B::playWithDaw).endsWith (" Your DAW is stopped, so this page is silent. Click to turn it off."));
    EXPECT_EQ (hoverText (B::reel), "Record a vertical video reel of performance mode");
    EXPECT_TRUE (lastInfoText().isEmpty()); // leaving clears the bar
}

class StandalonePerformanceTest : public PerformanceSectionTest
{
protected:
    void SetUp() override
    {
        // The flag has to be set before the base SetUp() runs, as the page is built and ticked in
        // there.
        standalone = true;
        PerformanceSectionTest::SetUp();
    }
};

TEST_F (StandalonePerformanceTest, TheHostSwitchesAreHiddenInTheStandaloneProgram)
{
    givePools ({ 1, 1 });
    page->tick();
    EXPECT_EQ (row(), "OVERLAP +10 FORCE MIDI HOLD +10 CREATE REEL / SHORT");
}
} // namespace
