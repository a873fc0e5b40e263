#include "plugin/ui/pages/header/TrackHeaderLayout.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/pages/settings/ScaleSlider.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/dialogs/DialogsFlowFixture.h"

using namespace korvo::test;

namespace
{
// The header, the top bar with its tabs and the sampler settings of the real Standalone
// application, driven by the X pointer and keyboard, with the sound on a private server.
class PagesFlowTest : public DialogsFlowFixture
{
protected:
    PagesFlowTest() : DialogsFlowFixture ("pages-flow", "korvo-pages-home") {}

    void SetUp() override
    {
        DialogsFlowFixture::SetUp();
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

    // One toggle of the header: a click changes it, Ctrl+Z brings back what it showed.
    void toggleAndUndo (const juce::String& name, juce::Rectangle<int> button)
    {
        moveTo ({ 700, 700 });
        const auto before = inHeader (shoot (name + "-before"), button);
        clickHeader (button);
        moveTo ({ 700, 700 });
        const auto on = inHeader (waitForShot (name + "-on", [&] (const juce::Image& s) { return differs (before, inHeader (s, button), 200); }), button);
        EXPECT_TRUE (differs (before, on, 200)) << name << " lights up";
        key ("ctrl+z");
        const auto undone = inHeader (waitForShot (name + "-undone", [&] (const juce::Image& s) { return ! differs (before, inHeader (s, button), 10); }), button);
        EXPECT_FALSE (differs (before, undone, 10)) << "one Ctrl+Z turns " << name << " off again";
    }

    // Opens the tab menu of the track on screen and picks its item by the keys.
    void pickFromTabMenu (int downs, const juce::String& step)
    {
        moveTo (bar.trackTab.getCentre());
        XScreen::xdotool ({ "click", "3" });
        // The menu opens below the tab, away from the pointer; each key goes in once the one
        // before shows its row lit.
        ASSERT_TRUE (checks.waitForMenu()) << "the tab's menu opens";
        ASSERT_TRUE (menuKeys ("Down", downs)) << "Down lights the tab menu's rows one by one";
        keepShot (step, checks.getLastShot());
        key ("Return");
    }

    // The tab menu's question: Cancel closes it and changes nothing, or its action button answers.
    void answerTabQuestion (const juce::String& title, bool confirm)
    {
        const auto question = waitForWindow (title);
        ASSERT_TRUE (question.has_value()) << title << " asks first";
        shoot (title.toLowerCase().replaceCharacter (' ', '-') + (confirm ? "-confirm" : "-cancel"));
        clickScreen (confirm ? confirmButtonOf (*question) : cancelButtonOf (*question));
        ASSERT_TRUE (windowGone (title));
        juce::Thread::sleep (500);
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
    shot = waitForShot ("track-b", [&] (const juce::Image& s) { return differs (tabA, inBar (s, bar.trackTab), 200); });
    const auto emptyStrip = nonBackdrop (inBar (shot, stripArea));
    EXPECT_TRUE (differs (tabA, inBar (shot, bar.trackTab), 200)) << "the next arrow shows track B's tab";
    clickBar (bar.prevArrow);
    moveTo ({ 700, 700 });
    shot = waitForShot ("track-a-again", [&] (const juce::Image& s) { return ! differs (tabA, inBar (s, bar.trackTab), 60); });
    EXPECT_FALSE (differs (tabA, inBar (shot, bar.trackTab), 60)) << "the previous arrow comes back to track A";
    const auto groups = inBar (shot, bar.groupAreas[1].toNearestInt());
    clickBar (bar.recTab);
    moveTo ({ 700, 700 });
    shot = waitForShot ("rec-page", [&] (const juce::Image& s) {
        return nonBackdrop (inBar (s, { 20, 22, 156, 23 })) > 30 && differs (groups, inBar (s, bar.groupAreas[1].toNearestInt()), 50);
    });
    EXPECT_GT (nonBackdrop (inBar (shot, { 20, 22, 156, 23 })), 30) << "the wordmark on the REC page";
    EXPECT_TRUE (differs (groups, inBar (shot, bar.groupAreas[1].toNearestInt()), 50)) << "the icon groups go";
    clickBar (bar.trackTab);
    moveTo ({ 700, 700 });
    shot = waitForShot ("back-on-a", [&] (const juce::Image& s) { return ! differs (tabA, inBar (s, bar.trackTab), 60); });
    EXPECT_FALSE (differs (tabA, inBar (shot, bar.trackTab), 60));

    // Rename the track in the header.
    const auto nameBefore = inHeader (shot, header.nameLabel);
    renameTrack (header.nameLabel.getCentre().translated (0, 79), "Night Loop");
    shot = waitForShot ("renamed", [&] (const juce::Image& s) {
        return differs (nameBefore, inHeader (s, header.nameLabel), 40) && differs (tabA, inBar (s, bar.trackTab), 20);
    });
    const auto nameA = inHeader (shot, header.nameLabel);
    EXPECT_TRUE (differs (nameBefore, nameA, 40)) << "the header shows the new name";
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
    shot = waitForShot ("speed-octave-up", [&] (const juce::Image& s) { return differs (speedBefore, inHeader (s, header.groups[1].value)); });
    EXPECT_TRUE (differs (speedBefore, inHeader (shot, header.groups[1].value))) << "the header shows the new speed";
    const auto fast = playedSeconds ("octave-up");
    EXPECT_GT (plain, 0.04) << "the chop plays from the keyboard";
    EXPECT_GT (fast, 0.0);
    EXPECT_LT (fast, plain * 0.75) << "an octave up it is over in about half the time: " << fast << " s against " << plain << " s";
    // One undo at a time, each shown before the next key: a busy screen never holds a queue of them.
    for (int i = 0; i < 12; ++i)
    {
        const auto speedShown = inHeader (shot, header.groups[1].value);
        key ("ctrl+z");
        bool stepShown = false;
        shot = waitForShot ("speed-undo-" + juce::String (i + 1),
                            [&] (const juce::Image& s) { return differs (speedShown, inHeader (s, header.groups[1].value)); }, &stepShown);
        ASSERT_TRUE (stepShown) << "undo " << (i + 1) << " of the twelve steps shows";
    }
    shot = waitForShot ("speed-undone", [&] (const juce::Image& s) { return ! differs (speedBefore, inHeader (s, header.groups[1].value), 10); });
    EXPECT_FALSE (differs (speedBefore, inHeader (shot, header.groups[1].value), 10)) << "each step is one undo step";

    // Pitch and tempo adjustment step with their arrows.
    for (const auto index : { 0, 2 })
    {
        const auto valueBefore = inHeader (shot, header.groups[(size_t) index].value);
        clickHeader (header.groups[(size_t) index].upArrow);
        moveTo ({ 700, 700 });
        shot = waitForShot (index == 0 ? "pitch-up" : "tempo-up", [&] (const juce::Image& s) {
            return differs (valueBefore, inHeader (s, header.groups[(size_t) index].value));
        });
        EXPECT_TRUE (differs (valueBefore, inHeader (shot, header.groups[(size_t) index].value))) << "group " << index;
        key ("ctrl+z");
        shot = waitForShot (index == 0 ? "pitch-undone" : "tempo-undone", [&] (const juce::Image& s) {
            return ! differs (valueBefore, inHeader (s, header.groups[(size_t) index].value), 10);
        });
    }

    // The header's hotspots open their windows. Escape leaves a window open and Cancel closes it with
    // nothing changed; a typed value and Return commit it, the header shows it and the chop sounds
    // it: an octave faster or 120 BPM more is over in about half the time, a new pitch or source
    // tempo leaves the length alone. One undo takes each back.
    struct ValueWindow
    {
        const char* step;
        juce::Rectangle<int> hotspot, shown;
        const char* title;
        int fieldFromBottom;
        const char* typed;
        double shortest, longest;
    };
    const ValueWindow windows[] {
        { "speed-window", header.groups[1].hotspot, header.groups[1].value, "Edit Track Speed", 115, "12", 0.25, 0.75 },
        { "pitch-window", header.groups[0].hotspot, header.groups[0].value, "Edit Track Pitch", 115, "7", 0.75, 1.3 },
        { "tempo-adjust-window", header.groups[2].hotspot, header.groups[2].value, "Edit Track Tempo Adjustment", 143, "120", 0.25, 0.8 },
        { "source-window", header.sourceBlock, header.sourceBlock, "Set Source BPM and Key", 170, "60", 0.75, 1.3 },
    };
    for (const auto& w : windows)
    {
        const juce::String step (w.step);
        moveTo ({ 700, 700 });
        const auto before = inHeader (shoot (step + "-before"), w.shown);
        clickHeader (w.hotspot);
        auto dialog = waitForWindow (w.title);
        ASSERT_TRUE (dialog.has_value()) << "the hotspot opens " << w.title;
        shoot (step);
        key ("Escape");
        EXPECT_TRUE (XScreen::findWindow (w.title).isNotEmpty()) << "Escape leaves " << w.title << " open";
        clickScreen (cancelButtonOf (*dialog));
        ASSERT_TRUE (windowGone (w.title)) << "Cancel closes " << w.title;
        moveTo ({ 700, 700 });
        EXPECT_FALSE (differs (before, inHeader (shoot (step + "-cancelled"), w.shown), 10)) << "Cancel changed nothing: " << w.title;

        clickHeader (w.hotspot);
        dialog = waitForWindow (w.title);
        ASSERT_TRUE (dialog.has_value()) << w.title;
        typeIntoField (*dialog, w.fieldFromBottom, w.typed);
        shoot (step + "-typed");
        ASSERT_TRUE (windowGone (w.title)) << "Return commits " << w.title;
        moveTo ({ 700, 700 });
        const auto committed = waitForShot (step + "-committed", [&] (const juce::Image& s) { return differs (before, inHeader (s, w.shown)); });
        EXPECT_TRUE (differs (before, inHeader (committed, w.shown))) << "the header shows the typed value: " << w.title;
        // A new source tempo has the track's stretch prepared again before it plays.
        juce::Thread::sleep (1000);
        const auto played = playedSeconds (step + "-played");
        EXPECT_GT (played, plain * w.shortest) << w.title << ": " << played << " s against " << plain << " s";
        EXPECT_LT (played, plain * w.longest) << w.title << ": " << played << " s against " << plain << " s";
        key ("ctrl+z");
        moveTo ({ 700, 700 });
        const auto undone = waitForShot (step + "-undone", [&] (const juce::Image& s) { return ! differs (before, inHeader (s, w.shown), 10); });
        EXPECT_FALSE (differs (before, inHeader (undone, w.shown), 10)) << "one undo takes back " << w.title;
    }

    // Auto round is on for a new track: its dot asks before turning it off. Cancel keeps it on,
    // Turn Off turns it off, and one undo turns it on again.
    const auto dotOn = inHeader (shoot ("auto-round-on"), header.dot);
    for (const auto confirm : { false, true })
    {
        clickHeader (header.dotHotspot);
        const auto question = waitForWindow ("Turn Off Auto Round");
        ASSERT_TRUE (question.has_value()) << "the dot asks before auto round goes off";
        shoot (confirm ? "auto-round-question-again" : "auto-round-question");
        clickScreen (confirm ? confirmButtonOf (*question) : cancelButtonOf (*question));
        ASSERT_TRUE (windowGone ("Turn Off Auto Round"));
        moveTo ({ 700, 700 });
        // Turning off is waited for; keeping it on is given the usual pause to go wrong in.
        const auto dot = inHeader (confirm ? waitForShot ("auto-round-off", [&] (const juce::Image& s) { return differs (dotOn, inHeader (s, header.dot), 8); })
                                           : shoot ("auto-round-kept"),
                                   header.dot);
        EXPECT_EQ (differs (dotOn, dot, 8), confirm) << (confirm ? "Turn Off turns it off" : "Cancel keeps it on");
    }
    key ("ctrl+z");
    moveTo ({ 700, 700 });
    const auto roundUndone = waitForShot ("auto-round-undone", [&] (const juce::Image& s) { return ! differs (dotOn, inHeader (s, header.dot), 8); });
    EXPECT_FALSE (differs (dotOn, inHeader (roundUndone, header.dot), 8)) << "one undo turns auto round on again";

    toggleAndUndo ("reverse", header.reverse);
    toggleAndUndo ("overlap", header.overlap);
    toggleAndUndo ("midi-hold", header.midiHold);

    // The stem buttons: a hover explains the stem, a Ctrl-click layers one. The separation that
    // starts, its pill and its cancel are the stem flow's.
    moveTo (header.stems[0].getCentre().translated (0, 79));
    shoot ("stem-hover");
    ctrlClick (header.stems[3].getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    shoot ("stem-ctrl-click");

    // The tab menu: duplicate track A onto the empty track B happens at once.
    moveTo (bar.trackTab.getCentre());
    XScreen::xdotool ({ "click", "3" });
    ASSERT_TRUE (checks.waitForMenu()) << "the tab's menu opens";
    keepShot ("tab-menu", checks.getLastShot());
    ASSERT_TRUE (menuKeys ("Down", 2)) << "Down lights the tab menu's rows one by one";
    keepShot ("tab-menu-duplicate", checks.getLastShot());
    key ("Return");
    juce::Thread::sleep (800);
    clickBar (bar.nextArrow);
    moveTo ({ 700, 700 });
    shot = waitForShot ("duplicated-onto-b", [&] (const juce::Image& s) { return nonBackdrop (inBar (s, stripArea)) > 40; });
    EXPECT_GT (nonBackdrop (inBar (shot, stripArea)), 40) << "track B now holds the audio";

    // Duplicating onto a track that holds audio asks first: Cancel keeps track B as it is (its own
    // name), Replace copies track A over it (A's name).
    clickHeader (header.nameLabel);
    juce::Thread::sleep (200);
    key ("ctrl+a");
    XScreen::xdotool ({ "type", "--delay", "40", "Copy Take" });
    key ("Return");
    moveTo ({ 700, 700 });
    const auto nameB = inHeader (shoot ("b-renamed"), header.nameLabel);
    for (const auto confirm : { false, true })
    {
        clickBar (bar.prevArrow);
        pickFromTabMenu (2, confirm ? "tab-menu-duplicate-again" : "tab-menu-duplicate-onto-audio");
        ASSERT_FALSE (HasFatalFailure());
        answerTabQuestion ("Duplicate Track", confirm);
        clickBar (bar.nextArrow);
        moveTo ({ 700, 700 });
        shot = confirm ? waitForShot ("duplicate-replaced", [&] (const juce::Image& s) { return differs (nameB, inHeader (s, header.nameLabel), 40); })
                       : shoot ("duplicate-cancelled");
        EXPECT_EQ (differs (nameB, inHeader (shot, header.nameLabel), 40), confirm)
            << (confirm ? "Replace gives track B the copy of track A" : "Cancel keeps track B");
    }
    EXPECT_FALSE (differs (nameA, inHeader (shot, header.nameLabel), 40)) << "track B now carries track A's name";

    // Deleting asks first: Cancel keeps the audio, Delete clears the track.
    for (const auto confirm : { false, true })
    {
        pickFromTabMenu (1, confirm ? "tab-menu-delete-again" : "tab-menu-delete");
        ASSERT_FALSE (HasFatalFailure());
        answerTabQuestion ("Delete Track", confirm);
        moveTo ({ 700, 700 });
        shot = confirm ? waitForShot ("deleted", [&] (const juce::Image& s) { return nonBackdrop (inBar (s, stripArea)) <= emptyStrip + 10; })
                       : shoot ("delete-cancelled");
        if (confirm)
            EXPECT_LE (nonBackdrop (inBar (shot, stripArea)), emptyStrip + 10) << "Delete clears track B";
        else
            EXPECT_GT (nonBackdrop (inBar (shot, stripArea)), 40) << "Cancel keeps track B's audio";
    }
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
        // The last step waits for the scale it drags to, still before the button is let go.
        ASSERT_TRUE (checks.waitForCanvas (step == 5 ? 200 : 0)) << checks.failure;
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
        const auto area = button;   // a structured binding cannot be captured
        shot = waitForShot (juce::String ("settings-") + name, [&] (const juce::Image& s) { return differs (before, inBar (s, area), 100); });
        EXPECT_TRUE (differs (before, inBar (shot, button), 100)) << name;
    }
    const auto panel = inBar (shot, { 532, 274, 420, 270 });
    click ({ 532 + 150 + 60, 274 + 246 + 12 });
    moveTo ({ 700, 700 });
    shot = waitForShot ("settings-closed", [&] (const juce::Image& s) { return differs (panel, inBar (s, { 532, 274, 420, 270 }), 1000); });
    EXPECT_TRUE (differs (panel, inBar (shot, { 532, 274, 420, 270 }), 1000)) << "Close hides the settings";
}

