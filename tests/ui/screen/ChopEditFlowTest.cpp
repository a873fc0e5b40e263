#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour fieldDark (0xFF48423A);

bool near (juce::Colour c, juce::Colour m, int tolerance)
{
    return std::abs (c.getRed() - m.getRed()) + std::abs (c.getGreen() - m.getGreen()) + std::abs (c.getBlue() - m.getBlue()) < tolerance;
}

// A saved chop edited in the chop edit panel with the real pointer and keyboard: a typed value, a
// knob drag, an envelope handle and an automation point, each one undo step. Every check compares
// what the panel draws before, after and after Ctrl+Z.
class ChopEditFlowTest : public WaveformFlowFixture
{
protected:
    ChopEditFlowTest() : WaveformFlowFixture ("korvo-chop-edit-home", "chop-edit-flow") {}

    // Points and areas inside the panel, in the panel's own coordinates.
    juce::Point<int> inPanel (int x, int y) const { return panel.getPosition() + juce::Point<int> (x, y); }
    juce::Image panelPart (const juce::Image& shot, juce::Rectangle<int> part) const
    {
        return shot.getClippedImage (onScreen (part + panel.getPosition())).createCopy();
    }
    juce::Image panelArea (const juce::Image& shot) const { return panelPart (shot, panel.withZeroOrigin()); }
    // The panel under its title row, where every edit shows; the rename pencil in that row may land
    // a pixel apart from one repaint to the next.
    juce::Image controlsArea (const juce::Image& shot) const { return panelPart (shot, { 0, 36, panel.getWidth(), panel.getHeight() - 36 }); }
    // Whether two shots of the controls look the same, blending noise of one level aside.
    static bool looksTheSame (const juce::Image& a, const juce::Image& b) { return differingPixels (a, b, 24) < 20; }

    static int pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 30)
    {
        auto n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    // Moves the pointer off the panel so no hover state shows, then takes the step's screenshot,
    // and keeps the panel alone beside it for a close look.
    // The screen once the pointer has left and the test holds on it (or, without one, after a
    // pause), with the panel's part kept beside it.
    juce::Image settleAndShoot (const juce::String& step, const std::function<bool (const juce::Image&)>& holds = {})
    {
        moveTo ({ 700, 700 });
        auto shot = holds ? waitForShot (step, holds) : shoot (step, 400);
        XScreen::savePng (panelArea (shot), EditorScreenChecks::artefactsFolder().getChildFile (juce::String (flowName) + "-" + juce::String (steps) + "-" + step + "-panel.png"));
        return shot;
    }

    // Ctrl+Z, then the screen once the panel's controls look as expected again.
    juce::Image undo (const juce::String& step, const juce::Image& expected)
    {
        key ("ctrl+z");
        return settleAndShoot (step, [&] (const juce::Image& s) { return looksTheSame (expected, controlsArea (s)); });
    }

    const juce::Rectangle<int> panel { 20, 819 - 346, 400, 238 };
    // Controls of the panel in ADVANCE mode and its views (the panel is 400 x 238).
    const juce::Rectangle<int> simpleButton { 14, 40, 66, 22 }, advanceButton { 84, 40, 76, 22 }, automationButton { 164, 40, 96, 22 };
    const juce::Rectangle<int> speedKnob { 14, 80, 88, 86 }, speedField { 34, 168, 48, 22 };
    const juce::Rectangle<int> pitchKnob { 108, 80, 88, 86 }, pitchField { 128, 168, 48, 22 };
    const juce::Rectangle<int> envelopeToggle { 300, 12, 40, 22 }, envelopeGraph { 14, 44, 372, 182 };
    const juce::Rectangle<int> pitchLaneButton { 78, 76, 60, 22 }, automationGraph { 14, 104, 372, 122 };
};
} // namespace

TEST_F (ChopEditFlowTest, EditASavedChopInThePanelAndUndoEachStep)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    const auto unselected = panelArea (settleAndShoot ("imported"));
    const auto saved = saveChopAtFirstBurst();

    // A click on the tile's title row selects the chop without playing it.
    const auto tile = XScreen::boxNotOfBackdrop (saved, onScreen (pool));
    ASSERT_TRUE (tile.has_value()) << "a tile shows in the pool";
    click (juce::Point<int> (tile->getX() + 30, tile->getY() + 8) - checks.getCanvas().getPosition());
    const auto selected = settleAndShoot ("chop-selected", [&] (const juce::Image& s) {
        return differingPixels (unselected, panelArea (s), 24) > 1000 && pixelsNear (panelPart (s, simpleButton), accent) > 400;
    });
    const auto simpleView = controlsArea (selected);
    EXPECT_GT (differingPixels (unselected, panelArea (selected), 24), 1000) << "the panel shows the chop in place of its placeholder";
    EXPECT_GT (pixelsNear (panelPart (selected, simpleButton), accent), 400) << "SIMPLE is the chop's mode";
    EXPECT_LT (pixelsNear (panelPart (selected, speedField), fieldDark, 6), 50) << "no speed row in SIMPLE mode";

    click (inPanel (advanceButton.getCentreX(), advanceButton.getCentreY()));
    const auto advance = settleAndShoot ("advance-mode", [&] (const juce::Image& s) {
        return pixelsNear (panelPart (s, advanceButton), accent) > 400 && pixelsNear (panelPart (s, speedField), fieldDark, 6) > 400;
    });
    const auto advanceView = controlsArea (advance);
    EXPECT_GT (pixelsNear (panelPart (advance, advanceButton), accent), 400) << "ADVANCE is the chop's mode now";
    EXPECT_LT (pixelsNear (panelPart (advance, simpleButton), accent), 200);
    ASSERT_GT (pixelsNear (panelPart (advance, speedField), fieldDark, 6), 400) << "the speed row shows";

    // A typed speed: the knob turns to it only through the stored value, as the field alone never
    // moves the knob; an octave up, the chop's burst sounds half as long. The digit 1 plays the
    // chop, so the keyboard is back with the screen once the field closes.
    const auto plain = loudSeconds (recordWhile ("plain-speed", [] { XScreen::xdotool ({ "key", "1" }); }), rate);
    click (inPanel (speedField.getCentreX(), speedField.getCentreY()));
    juce::Thread::sleep (200);
    key ("ctrl+a");
    XScreen::xdotool ({ "type", "--delay", "60", "12" });
    key ("Return");
    const auto typed = settleAndShoot ("speed-typed", [&] (const juce::Image& s) {
        return differingPixels (panelPart (advance, speedField), panelPart (s, speedField), 24) > 30
               && differingPixels (panelPart (advance, speedKnob), panelPart (s, speedKnob), 24) > 50;
    });
    EXPECT_GT (differingPixels (panelPart (advance, speedField), panelPart (typed, speedField), 24), 30) << "the field shows the new value";
    EXPECT_GT (differingPixels (panelPart (advance, speedKnob), panelPart (typed, speedKnob), 24), 50) << "the knob follows the stored speed";
    const auto fast = loudSeconds (recordWhile ("octave-up", [] { XScreen::xdotool ({ "key", "1" }); }), rate);
    EXPECT_GT (plain, 0.04) << "the chop sounds at its own speed first";
    EXPECT_GT (fast, 0.0) << "and plays from the keyboard after the typed value";
    EXPECT_LT (fast, plain * 0.75) << "an octave up it is over in about half the time: " << fast << " s against " << plain << " s";
    EXPECT_TRUE (looksTheSame (advanceView, controlsArea (undo ("speed-undone", advanceView)))) << "one Ctrl+Z restores the speed";

    // A knob drag previews while the button is down and commits once on release.
    moveTo (inPanel (pitchKnob.getCentreX(), pitchKnob.getCentreY()));
    XScreen::xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 6; ++step)
        moveTo (inPanel (pitchKnob.getCentreX(), pitchKnob.getCentreY() - step * 10));
    const auto midDrag = waitForShot ("pitch-mid-drag", [&] (const juce::Image& s) {
        return differingPixels (panelPart (advance, pitchField), panelPart (s, pitchField), 24) > 30;
    });
    EXPECT_GT (differingPixels (panelPart (advance, pitchField), panelPart (midDrag, pitchField), 24), 30) << "the field follows the knob live";
    XScreen::xdotool ({ "mouseup", "1" });
    const auto dragged = settleAndShoot ("pitch-dragged", [&] (const juce::Image& s) {
        return differingPixels (panelPart (advance, pitchKnob), panelPart (s, pitchKnob), 24) > 50;
    });
    EXPECT_GT (differingPixels (panelPart (advance, pitchKnob), panelPart (dragged, pitchKnob), 24), 50) << "the knob keeps its new value";
    EXPECT_GT (differingPixels (panelPart (advance, pitchField), panelPart (dragged, pitchField), 24), 30);
    EXPECT_TRUE (looksTheSame (advanceView, controlsArea (undo ("pitch-undone", advanceView)))) << "the whole drag is one undo step";

    // The envelope view: the decay handle sits halfway along the top of the plot (a chop without
    // decay); dragging it down lowers the sustain.
    click (inPanel (envelopeToggle.getCentreX(), envelopeToggle.getCentreY()));
    const auto envelopeShot = settleAndShoot ("envelope-view", [&] (const juce::Image& s) {
        return differingPixels (advanceView, controlsArea (s)) > 1000;
    });
    const auto envelopeView = controlsArea (envelopeShot);
    EXPECT_GT (differingPixels (advanceView, envelopeView), 1000) << "the envelope graph replaces the rows";
    const auto decayHandle = inPanel (envelopeGraph.getX() + 6 + (envelopeGraph.getWidth() - 12) / 2, envelopeGraph.getY() + 6);
    EXPECT_GT (pixelsNear (panelPart (envelopeShot, { decayHandle.x - panel.getX() - 3, decayHandle.y - panel.getY() - 3, 7, 7 }), accent, 10), 20)
        << "the decay handle is drawn where it belongs";
    drag (decayHandle, { 30, 50 });
    const auto shaped = settleAndShoot ("envelope-dragged", [&] (const juce::Image& s) {
        return differingPixels (panelPart (envelopeShot, envelopeGraph), panelPart (s, envelopeGraph), 24) > 1000;
    });
    EXPECT_GT (differingPixels (panelPart (envelopeShot, envelopeGraph), panelPart (shaped, envelopeGraph), 24), 1000) << "the curve and the bars follow the stored envelope";
    EXPECT_TRUE (looksTheSame (envelopeView, controlsArea (undo ("envelope-undone", envelopeView)))) << "one Ctrl+Z restores the envelope";
    click (inPanel (envelopeToggle.getCentreX(), envelopeToggle.getCentreY()));
    EXPECT_TRUE (looksTheSame (advanceView, controlsArea (settleAndShoot ("envelope-closed", [&] (const juce::Image& s) {
        return looksTheSame (advanceView, controlsArea (s));
    })))) << "closing the view brings the rows back";

    // AUTOMATION mode, the pitch lane, and a click on empty space adds a point.
    click (inPanel (automationButton.getCentreX(), automationButton.getCentreY()));
    const auto automationShot = settleAndShoot ("automation-mode", [&] (const juce::Image& s) {
        return pixelsNear (panelPart (s, automationButton), accent) > 400;
    });
    EXPECT_GT (pixelsNear (panelPart (automationShot, automationButton), accent), 400) << "AUTOMATION is the chop's mode";
    click (inPanel (pitchLaneButton.getCentreX(), pitchLaneButton.getCentreY()));
    const juce::Colour pitchRed (0xFFEF4444);
    const auto laneShot = settleAndShoot ("pitch-lane", [&] (const juce::Image& s) {
        return pixelsNear (panelPart (s, automationGraph), pitchRed, 40) > 40;
    });
    const auto laneView = controlsArea (laneShot);
    const auto redBefore = pixelsNear (panelPart (laneShot, automationGraph), pitchRed, 40);
    EXPECT_GT (redBefore, 40) << "the pitch lane draws its flat line in red";
    click (inPanel (automationGraph.getX() + 7 + (automationGraph.getWidth() - 14) * 3 / 5, automationGraph.getY() + 30));
    const auto pointShot = settleAndShoot ("point-added", [&] (const juce::Image& s) {
        return differingPixels (panelPart (laneShot, automationGraph), panelPart (s, automationGraph), 24) > 300;
    });
    EXPECT_GT (differingPixels (panelPart (laneShot, automationGraph), panelPart (pointShot, automationGraph), 24), 300) << "the lane bends through the new point";
    EXPECT_TRUE (looksTheSame (laneView, controlsArea (undo ("point-undone", laneView)))) << "one Ctrl+Z removes the point";

    // The mode changes were one step each: two more undos give ADVANCE, then SIMPLE.
    EXPECT_TRUE (looksTheSame (advanceView, controlsArea (undo ("automation-undone", advanceView))));
    EXPECT_TRUE (looksTheSame (simpleView, controlsArea (undo ("advance-undone", simpleView))));
}
