#include "plugin/ui/pages/header/TrackHeaderLayout.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/pages/settings/ScaleSlider.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// The header, the top bar with its tabs and the sampler settings of the real Standalone
// application, driven by the X pointer and keyboard, with the sound on a private server.
class PagesFlowTest : public WaveformFlowFixture
{
protected:
    PagesFlowTest() : WaveformFlowFixture ("korvo-pages-home", "pages-flow") {}

    void SetUp() override
    {
        WaveformFlowFixture::SetUp();
        header = TrackHeaderLayout::layOut (1484, TrackHeaderSection::height, juce::roundToInt (TrackHeaderSection::measureSourceBlock()));
        TopBarLayout::Inputs in;
        in.stopLabelWidth = TopBarSection::stopLabelWidth (0);
        in.groupButtons = { 2, 2, 2 };
        bar = TopBarLayout::compute (in);
    }

    // A part of the header, of the top bar or of the canvas, cut from a screenshot.
    juce::Image part (const juce::Image& shot, juce::Rectangle<int> logical, int headerY = 79) const
    {
        return shot.getClippedImage (onScreen (logical.translated (0, headerY))).createCopy();
    }
    juce::Image inHeader (const juce::Image& shot, juce::Rectangle<int> r) const { return part (shot, r); }
    juce::Image inBar (const juce::Image& shot, juce::Rectangle<int> r) const { return part (shot, r, 0); }

    void clickHeader (juce::Rectangle<int> r) { click (r.getCentre().translated (0, 79)); }
    void clickBar (juce::Rectangle<int> r) { click (r.getCentre()); }

    static bool differs (const juce::Image& a, const juce::Image& b, int atLeast = 20) { return differingPixels (a, b, 24) >= atLeast; }
    static int nonBackdrop (const juce::Image& image)
    {
        auto n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += XScreen::isBackdrop (image.getPixelAt (x, y)) ? 0 : 1;
        return n;
    }

    double playedSeconds (const juce::String& name) { return loudSeconds (recordWhile (name, [] { XScreen::xdotool ({ "key", "1" }); }), rate); }

    // One toggle of the header: a click changes it, Ctrl+Z brings back what it showed.
    void toggleAndUndo (const juce::String& name, juce::Rectangle<int> button)
    {
        moveTo ({ 700, 700 });
        const auto before = inHeader (shoot (name + "-before"), button);
        clickHeader (button);
        moveTo ({ 700, 700 });
        const auto on = inHeader (shoot (name + "-on"), button);
        EXPECT_TRUE (differs (before, on, 200)) << name << " lights up";
        key ("ctrl+z");
        const auto undone = inHeader (shoot (name + "-undone"), button);
        EXPECT_FALSE (differs (before, undone, 10)) << "one Ctrl+Z turns " << name << " off again";
    }

    int canvasPercent() const { return juce::roundToInt (checks.getCanvas().getWidth() * 100.0 / 1484.0); }

    TrackHeaderLayout header;
    TopBarLayout bar;
};
} // namespace

TEST_F (PagesFlowTest, HeaderTopBarTabsAndSettingsWorkLikeAUserExpects)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    moveTo ({ 700, 700 });
    auto shot = shoot ("imported");

    // The tab shows the track's name, key and tempo, and a strip of level bars on its right.
    const auto stripArea = juce::Rectangle<int> (bar.trackTab.getX() + 136, 8 + 26, 56, 14);
    EXPECT_GT (nonBackdrop (inBar (shot, stripArea)), 40) << "the tab's peak strip";
    const auto tabA = inBar (shot, bar.trackTab);

    // Pages by the arrows and the tabs.
    clickBar (bar.nextArrow);
    moveTo ({ 700, 700 });
    shot = shoot ("track-b");
    EXPECT_TRUE (differs (tabA, inBar (shot, bar.trackTab), 200)) << "the next arrow shows track B's tab";
    clickBar (bar.prevArrow);
    moveTo ({ 700, 700 });
    shot = shoot ("track-a-again");
    EXPECT_FALSE (differs (tabA, inBar (shot, bar.trackTab), 60)) << "the previous arrow comes back to track A";
    const auto groups = inBar (shot, bar.groupAreas[1].toNearestInt());
    clickBar (bar.recTab);
    moveTo ({ 700, 700 });
    shot = shoot ("rec-page");
    EXPECT_GT (nonBackdrop (inBar (shot, { 20, 22, 156, 23 })), 30) << "the wordmark on the REC page";
    EXPECT_TRUE (differs (groups, inBar (shot, bar.groupAreas[1].toNearestInt()), 50)) << "the icon groups go";
    clickBar (bar.trackTab);
    moveTo ({ 700, 700 });
    shot = shoot ("back-on-a");
    EXPECT_FALSE (differs (tabA, inBar (shot, bar.trackTab), 60));

    // Rename the track in the header.
    const auto nameBefore = inHeader (shot, header.nameLabel);
    clickHeader (header.nameLabel);
    juce::Thread::sleep (200);
    key ("ctrl+a");
    XScreen::xdotool ({ "type", "--delay", "40", "Night Loop" });
    key ("Return");
    moveTo ({ 700, 700 });
    shot = shoot ("renamed");
    EXPECT_TRUE (differs (nameBefore, inHeader (shot, header.nameLabel), 40)) << "the header shows the new name";
    EXPECT_TRUE (differs (tabA, inBar (shot, bar.trackTab), 20)) << "and so does the tab";

    // Speed: twelve steps up, an octave, and the saved chop is over in about half the time.
    saveChopAtFirstBurst();
    const auto plain = playedSeconds ("plain");
    const auto speedBefore = inHeader (shoot ("before-speed"), header.groups[1].value);
    for (int i = 0; i < 12; ++i)
    {
        clickHeader (header.groups[1].upArrow);
        juce::Thread::sleep (60);
    }
    moveTo ({ 700, 700 });
    shot = shoot ("speed-octave-up");
    EXPECT_TRUE (differs (speedBefore, inHeader (shot, header.groups[1].value))) << "the header shows the new speed";
    const auto fast = playedSeconds ("octave-up");
    EXPECT_GT (plain, 0.04) << "the chop plays from the keyboard";
    EXPECT_GT (fast, 0.0);
    EXPECT_LT (fast, plain * 0.75) << "an octave up it is over in about half the time: " << fast << " s against " << plain << " s";
    for (int i = 0; i < 12; ++i)
        key ("ctrl+z");
    shot = shoot ("speed-undone");
    EXPECT_FALSE (differs (speedBefore, inHeader (shot, header.groups[1].value), 10)) << "each step is one undo step";

    // Pitch and tempo adjustment step with their arrows.
    for (const auto index : { 0, 2 })
    {
        const auto valueBefore = inHeader (shot, header.groups[(size_t) index].value);
        clickHeader (header.groups[(size_t) index].upArrow);
        moveTo ({ 700, 700 });
        shot = shoot (index == 0 ? "pitch-up" : "tempo-up");
        EXPECT_TRUE (differs (valueBefore, inHeader (shot, header.groups[(size_t) index].value))) << "group " << index;
        key ("ctrl+z");
        shot = shoot (index == 0 ? "pitch-undone" : "tempo-undone");
    }

    toggleAndUndo ("reverse", header.reverse);
    toggleAndUndo ("overlap", header.overlap);
    toggleAndUndo ("midi-hold", header.midiHold);

    // The stem buttons: with no separation engine installed they are dimmed and say so.
    moveTo (header.stems[0].getCentre().translated (0, 79));
    shoot ("stem-hover");
    XScreen::xdotool ({ "keydown", "ctrl" });
    click (header.stems[3].getCentre().translated (0, 79));
    XScreen::xdotool ({ "keyup", "ctrl" });
    moveTo ({ 700, 700 });
    shoot ("stem-ctrl-click");

    // The tab menu: duplicate track A onto the empty track B happens at once.
    moveTo (bar.trackTab.getCentre());
    XScreen::xdotool ({ "click", "3" });
    juce::Thread::sleep (400);
    shoot ("tab-menu");
    key ("Down");
    key ("Down");
    shoot ("tab-menu-duplicate");
    key ("Return");
    juce::Thread::sleep (800);
    clickBar (bar.nextArrow);
    moveTo ({ 700, 700 });
    shot = shoot ("duplicated-onto-b");
    EXPECT_GT (nonBackdrop (inBar (shot, stripArea)), 40) << "track B now holds the audio";

    // Deleting asks first: the menu's delete only raises the question, and the audio stays.
    moveTo (bar.trackTab.getCentre());
    XScreen::xdotool ({ "click", "3" });
    juce::Thread::sleep (400);
    key ("Down");
    shoot ("tab-menu-delete");
    key ("Return");
    juce::Thread::sleep (800);
    moveTo ({ 700, 700 });
    shot = shoot ("delete-asked");
    EXPECT_GT (nonBackdrop (inBar (shot, stripArea)), 40) << "nothing is deleted before the user agrees";
    clickBar (bar.prevArrow);

    // The sampler settings: the scale slider resizes the window in 10 % steps while it is dragged.
    // The window moves to the screen's corner first, so that it fits there at 200 %.
    const auto window = XScreen::findWindow ("Korvo Sampler");
    ASSERT_TRUE (window.isNotEmpty());
    XScreen::xdotool ({ "windowmove", window, "0", "0" });
    juce::Thread::sleep (400);
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    const auto gear = bar.groupButtons[2][1];
    clickBar (gear);
    juce::Thread::sleep (300);
    shoot ("settings-open");
    ScaleSlider geometry;
    geometry.setRange (50, 400, 10);
    geometry.setBounds (0, 0, 234, 30);
    const juce::Rectangle<int> slider (532 + 130, 274 + 126, 234, 30);
    const auto xOf = [&] (double value) { return slider.getX() + (int) geometry.getPositionOfValue (value); };
    moveTo ({ xOf (100), slider.getCentreY() });
    const auto pressX = onScreen (juce::Point<int> (xOf (100), slider.getCentreY()));
    XScreen::xdotool ({ "mousedown", "1" });
    std::vector<int> seen;
    for (int step = 1; step <= 5; ++step)
    {
        const auto target = 100.0 + 20.0 * step;
        const auto x = pressX.x + (xOf (target) - xOf (100));
        XScreen::xdotool ({ "mousemove", juce::String (x), juce::String (pressX.y) });
        juce::Thread::sleep (350);
        ASSERT_TRUE (checks.waitForCanvas (0)) << checks.failure;
        seen.push_back (canvasPercent());
    }
    XScreen::xdotool ({ "mouseup", "1" });
    ASSERT_TRUE (checks.waitForCanvas (200)) << checks.failure;
    shoot ("scale-200");
    for (const auto percent : seen)
        EXPECT_EQ (percent % 10, 0) << "the window only takes 10 % steps: " << percent;
    EXPECT_EQ (seen.back(), 200);

    // Back to 100 %: the slider now sits twice as large on the screen.
    const auto canvas = checks.getCanvas().getPosition();
    const auto at200 = canvas + juce::Point<int> (xOf (200) * 2, slider.getCentreY() * 2);
    XScreen::xdotool ({ "mousemove", juce::String (at200.x), juce::String (at200.y) });
    juce::Thread::sleep (150);
    XScreen::xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 4; ++step)
    {
        XScreen::xdotool ({ "mousemove", juce::String (at200.x - step * (xOf (200) - xOf (100)) / 2), juce::String (at200.y) });
        juce::Thread::sleep (200);
    }
    XScreen::xdotool ({ "mousemove", juce::String (at200.x - 2 * (xOf (200) - xOf (100))), juce::String (at200.y) });
    juce::Thread::sleep (200);
    XScreen::xdotool ({ "mouseup", "1" });
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    shot = shoot ("scale-back-100");

    // The three switches change their look when clicked, and Close hides the panel.
    for (const auto& [name, button] : { std::pair { "hd-resample", juce::Rectangle<int> (532, 274 + 198, 133, 24) },
                                        std::pair { "gain-stage", juce::Rectangle<int> (532 + 143, 274 + 198, 133, 24) },
                                        std::pair { "limiter", juce::Rectangle<int> (532 + 286, 274 + 198, 133, 24) } })
    {
        const auto before = inBar (shot, button);
        click (button.getCentre());
        moveTo ({ 700, 700 });
        shot = shoot (juce::String ("settings-") + name);
        EXPECT_TRUE (differs (before, inBar (shot, button), 100)) << name;
    }
    const auto panel = inBar (shot, { 532, 274, 420, 270 });
    click ({ 532 + 150 + 60, 274 + 246 + 12 });
    moveTo ({ 700, 700 });
    shot = shoot ("settings-closed");
    EXPECT_TRUE (differs (panel, inBar (shot, { 532, 274, 420, 270 }), 1000)) << "Close hides the settings";
}
