#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour tileDark (0xFF48423A);

bool near (juce::Colour c, juce::Colour m, int tolerance)
{
    return std::abs (c.getRed() - m.getRed()) + std::abs (c.getGreen() - m.getGreen()) + std::abs (c.getBlue() - m.getBlue()) < tolerance;
}

// The share of the burst's energy that passes the band filter, over the 5 ms windows louder than
// a fifth of the take's peak. -1 when nothing sounds.
double shareThrough (const juce::AudioBuffer<float>& take, const juce::IIRCoefficients& band)
{
    const auto n = take.getNumSamples();
    const auto peak = n > 0 ? windowPeak (take, 0, n) : 0.0f;
    if (peak < 0.01f)
        return -1.0;
    auto low = take;
    for (int c = 0; c < low.getNumChannels(); ++c)
    {
        juce::IIRFilter filter;
        filter.setCoefficients (band);
        filter.processSamples (low.getWritePointer (c), n);
    }
    const auto window = (int) (0.005 * rate);
    double energy = 0.0, lowEnergy = 0.0;
    for (int start = 0; start + window <= n; start += window)
    {
        if (windowPeak (take, start, window) < 0.2f * peak)
            continue;
        for (int c = 0; c < take.getNumChannels(); ++c)
            for (int i = start; i < start + window; ++i)
            {
                energy += (double) take.getSample (c, i) * take.getSample (c, i);
                lowEnergy += (double) low.getSample (c, i) * low.getSample (c, i);
            }
    }
    return energy > 1.0e-9 ? lowEnergy / energy : -1.0;
}

// Below 500 Hz, above 6 kHz, and around a frequency.
double lowShare (const juce::AudioBuffer<float>& take) { return shareThrough (take, juce::IIRCoefficients::makeLowPass (rate, 500.0)); }
double highShare (const juce::AudioBuffer<float>& take) { return shareThrough (take, juce::IIRCoefficients::makeHighPass (rate, 6000.0)); }
double shareAround (const juce::AudioBuffer<float>& take, double frequency)
{
    return shareThrough (take, juce::IIRCoefficients::makeBandPass (rate, frequency, 1.0));
}

// The energy from 0.35 s after the burst starts to the end of the take: echoes and tails.
double tailEnergy (const juce::AudioBuffer<float>& take)
{
    const auto n = take.getNumSamples();
    const auto peak = n > 0 ? windowPeak (take, 0, n) : 0.0f;
    const auto window = (int) (0.005 * rate);
    int start = -1;
    for (int at = 0; at + window <= n && start < 0; at += window)
        if (peak > 0.01f && windowPeak (take, at, window) >= 0.2f * peak)
            start = at;
    if (start < 0)
        return -1.0;
    double energy = 0.0;
    for (int c = 0; c < take.getNumChannels(); ++c)
        for (int i = start + (int) (0.35 * rate); i < n; ++i)
            energy += (double) take.getSample (c, i) * take.getSample (c, i);
    return energy;
}

double rms (const juce::AudioBuffer<float>& take)
{
    double sum = 0.0;
    for (int c = 0; c < take.getNumChannels(); ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            sum += (double) take.getSample (c, i) * take.getSample (c, i);
    return std::sqrt (sum / juce::jmax (1, take.getNumSamples() * take.getNumChannels()));
}

// The effects rack of the first track page driven with the real pointer and keyboard: effects
// added from the picker, a slot dragged to another place, switches, knobs and an EQ point moved,
// a slot bypassed and one removed, each one undo step; what the saved chop sounds like is
// recorded from the application's output after each change that should be heard.
class EffectsRackFlowTest : public WaveformFlowFixture
{
protected:
    EffectsRackFlowTest() : WaveformFlowFixture ("korvo-effects-rack-home", "effects-rack-flow") {}

    juce::Point<int> inRack (int x, int y) const { return rack.getPosition() + juce::Point<int> (x, y); }
    juce::Point<int> slotCentre (int index) const { return inRack (index * 86 + 30, 15); }
    juce::Point<int> slotDot (int index) const { return inRack (index * 86 + 80 - 18, 15); }
    juce::Image rackPart (const juce::Image& shot, juce::Rectangle<int> part) const
    {
        return shot.getClippedImage (onScreen (part + rack.getPosition())).createCopy();
    }
    juce::Image slotImage (const juce::Image& shot, int index) const { return rackPart (shot, { index * 86, 0, 80, 30 }); }

    juce::Image settleAndShoot (const juce::String& step, int settleMs = 400)
    {
        moveTo ({ 700, 300 });
        return withRackShot (step, shoot (step, settleMs));
    }

    // The same once the screen shows what holds, however late the application draws it.
    juce::Image settleAndShoot (const juce::String& step, const std::function<bool (const juce::Image&)>& holds)
    {
        moveTo ({ 700, 300 });
        return withRackShot (step, waitForShot (step, holds));
    }

    juce::Image withRackShot (const juce::String& step, const juce::Image& shot)
    {
        XScreen::savePng (rackPart (shot, rack.withZeroOrigin()), EditorScreenChecks::artefactsFolder().getChildFile (juce::String (flowName) + "-" + juce::String (steps) + "-" + step + "-rack.png"));
        return shot;
    }

    juce::AudioBuffer<float> playChop (const juce::String& name)
    {
        // The levels compared are of the whole take, so every take lasts the same time.
        return recordWhile (name, [] { XScreen::xdotool ({ "key", "1" }); }, Listen::fixedTime);
    }

    juce::Image undo (const juce::String& step)
    {
        key ("ctrl+z");
        return settleAndShoot (step, 500);
    }

    static bool looksTheSame (const juce::Image& a, const juce::Image& b) { return differingPixels (a, b, 24) < 20; }

    static int pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 30)
    {
        auto n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    // The slot tiles drawn in a row: those places that show a tile's dark face.
    int slotsShown (const juce::Image& shot) const
    {
        auto n = 0;
        for (int i = 0; i < 12; ++i)
            n += pixelsNear (slotImage (shot, i), tileDark, 12) > 800 ? 1 : 0;
        return n;
    }

    // The title's width decides where the filter's mode switches start.
    static int titleWidth (const char* word)
    {
        return juce::roundToInt (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 19.0f).getStringWidthFloat (word));
    }

    const juce::Rectangle<int> rack { 432, 819 - 346, 1484 - 452, 238 };
    const juce::Rectangle<int> curveArea { 1484 - 452 - 396, 76, 380, 150 };
    const juce::Rectangle<int> firstKnob { 16, 86, 72, 102 };
};
} // namespace

TEST_F (EffectsRackFlowTest, BuildAndShapeATracksRackFromTheScreen)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    saveChopAtFirstBurst();
    const auto start = settleAndShoot ("rack-start");
    // The default rack: Tape, Drive, Filter, Chorus, Trem, Pan, Delay, Reverb, and the add tile.
    EXPECT_EQ (slotsShown (start), 9);
    const auto dry = playChop ("dry");
    const auto dryLow = lowShare (dry), dryHigh = highShare (dry);
    ASSERT_GT (dryLow, 0.0) << "the chop plays: " << dry.getNumSamples() << " samples, peak "
                                   << (dry.getNumSamples() > 0 ? windowPeak (dry, 0, dry.getNumSamples()) : 0.0f)
                                   << ", onset " << (dry.getNumSamples() > 0 ? onsetSeconds (dry, rate) : -9.0);

    // The filter's dot switches it on: a low pass at 3 kHz darkens the noise burst.
    click (slotDot (2));
    const auto filterOn = settleAndShoot ("filter-on");
    EXPECT_GT (pixelsNear (rackPart (filterOn, { 2 * 86 + 57, 10, 10, 10 }), accent, 20), 30) << "the dot lights";
    const auto lowPassed = highShare (playChop ("low-pass"));
    EXPECT_LT (lowPassed, dryHigh * 0.5) << lowPassed << " of the energy above 6 kHz against " << dryHigh;

    // HP: the same filter keeps only the highs.
    const auto w = titleWidth ("Filter");
    click (inRack (w + 86 + 26, 52 + 11));
    const auto highPass = settleAndShoot ("high-pass");
    const auto highPassed = lowShare (playChop ("high-pass"));
    EXPECT_GT (highPassed, 0.0);
    EXPECT_LT (highPassed, dryLow * 0.5) << highPassed << " of the energy below 500 Hz against " << dryLow;
    EXPECT_GT (differingPixels (rackPart (filterOn, curveArea), rackPart (highPass, curveArea), 24), 500) << "the curve turns into a high pass";

    // The cutoff knob dragged up: heard while the button is still down, committed once on release.
    const auto knob = inRack (firstKnob.getCentreX(), firstKnob.getY() + 36);
    moveTo (knob);
    XScreen::xdotool ({ "mousedown", "1" });
    for (int step = 1; step <= 8; ++step)
        moveTo (knob - juce::Point<int> (0, 10 * step));
    const auto midDrag = shoot ("cutoff-mid-drag");
    const auto duringDrag = rms (playChop ("cutoff-during-drag"));
    XScreen::xdotool ({ "mouseup", "1" });
    const auto afterDrag = settleAndShoot ("cutoff-dragged");
    EXPECT_GT (differingPixels (rackPart (highPass, firstKnob), rackPart (midDrag, firstKnob), 24), 50) << "the knob turns live";
    const auto highPassLevel = rms (playChop ("cutoff-after-drag"));
    EXPECT_GT (highPassLevel, 0.0);
    EXPECT_NEAR (duringDrag, highPassLevel, highPassLevel * 0.2) << "the raised cutoff sounded before the release";
    const auto undone = undo ("cutoff-undone");
    EXPECT_TRUE (looksTheSame (rackPart (highPass, firstKnob), rackPart (undone, firstKnob))) << "one Ctrl+Z takes the whole drag back";
    const auto restored = playChop ("cutoff-undone");
    const auto restoredLevel = rms (restored);
    EXPECT_GT (restoredLevel, highPassLevel * 1.2) << "the lower cutoff lets more through again";

    // The picker: its headers, a scroll to its end, and EQ and Compressor added.
    click (inRack (8 * 86 + 40, 15));
    const auto picker = settleAndShoot ("picker-open");
    EXPECT_GT (differingPixels (rackPart (start, { 12, 80, rack.getWidth() - 24, 148 }), rackPart (picker, { 12, 80, rack.getWidth() - 24, 148 }), 24), 3000);
    moveTo (inRack (500, 150));
    for (int i = 0; i < 25; ++i)
        XScreen::xdotool ({ "click", "5" });
    const auto scrolled = settleAndShoot ("picker-scrolled");
    EXPECT_GT (differingPixels (rackPart (picker, { 12, 80, 600, 148 }), rackPart (scrolled, { 12, 80, 600, 148 }), 24), 1000) << "the picker scrolls";
    // Scrolled to the end, the Filter & EQ row sits at y 132 and the Dynamics row at 188.
    click (inRack (12 + 12 + 122 + 58, 132 + 12));
    click (inRack (12 + 12 + 58, 188 + 12));
    const auto added = settleAndShoot ("eq-and-compressor-added");
    click (inRack (10 * 86 + 40, 15));
    const auto closed = settleAndShoot ("picker-closed", [this] (const juce::Image& s) { return slotsShown (s) == 11; });
    EXPECT_EQ (slotsShown (closed), 11) << "ten slots and the add tile";

    // EQ (first) dragged onto the third place: Comp, Tape, EQ.
    const auto eqTile = slotImage (closed, 0), compTile = slotImage (closed, 1), tapeTile = slotImage (closed, 2);
    drag (slotCentre (0), { 2 * 86, 0 });
    const auto reordered = settleAndShoot ("reordered", [&] (const juce::Image& s) {
        return looksTheSame (slotImage (s, 0), compTile) && looksTheSame (slotImage (s, 1), tapeTile) && looksTheSame (slotImage (s, 2), eqTile);
    });
    EXPECT_TRUE (looksTheSame (slotImage (reordered, 0), compTile));
    EXPECT_TRUE (looksTheSame (slotImage (reordered, 1), tapeTile));
    EXPECT_TRUE (looksTheSame (slotImage (reordered, 2), eqTile));
    key ("ctrl+z");
    const auto reorderUndone = settleAndShoot ("reorder-undone", [&] (const juce::Image& s) { return looksTheSame (slotImage (s, 0), eqTile); });
    EXPECT_TRUE (looksTheSame (slotImage (reorderUndone, 0), eqTile)) << "one Ctrl+Z restores the order";

    // The EQ selected and switched on with its own button; a middle point dragged up lifts it.
    click (slotCentre (0));
    click (inRack (rack.getWidth() - 80 + 32, 52 + 11));
    const auto eqOn = settleAndShoot ("eq-on");
    constexpr double bandFrequency = 1200.0;
    const auto bandX = curveArea.getX() + 1 + juce::roundToInt (378.0 * std::log (bandFrequency / 20.0) / std::log (1000.0));
    const auto bandY = curveArea.getY() + 75;
    drag (inRack (bandX, bandY), { 0, -60 });
    const auto eqLifted = settleAndShoot ("eq-point-dragged");
    EXPECT_GT (differingPixels (rackPart (eqOn, curveArea), rackPart (eqLifted, curveArea), 24), 300) << "the curve rises around the point";
    // The band's share of the sound, not the whole level: the lifted attack of the burst reaches
    // the output's peak limiter, which takes most of the lift's gain back.
    EXPECT_GT (shareAround (playChop ("eq-lifted"), bandFrequency), shareAround (restored, bandFrequency) * 1.3) << "the lifted band is louder";
    // Undone, the curve is flat again: nothing of it is drawn in the upper half of the display.
    const juce::Rectangle<int> upperCurve { curveArea.getX() + 4, curveArea.getY() + 4, curveArea.getWidth() - 8, 60 };
    const juce::Colour curveColour (0xFFEADFD2);
    EXPECT_GT (pixelsNear (rackPart (eqLifted, upperCurve), curveColour, 40), 60);
    EXPECT_LT (pixelsNear (rackPart (undo ("eq-undone"), upperCurve), curveColour, 40), 5) << "one Ctrl+Z takes the point back";

    // The filter bypassed from its dot: the lows are back.
    click (slotDot (4));
    settleAndShoot ("filter-bypassed");
    const auto bypassed = lowShare (playChop ("filter-bypassed"));
    EXPECT_GT (bypassed, highPassed * 2.0) << "the high pass is out of the way";

    // The delay's dot adds echoes after the burst; its Mix knob turned up makes them louder.
    const auto plainTail = tailEnergy (playChop ("no-delay"));
    click (slotDot (8));
    settleAndShoot ("delay-on");
    const auto echoes = tailEnergy (playChop ("delay-on"));
    EXPECT_GT (echoes, plainTail * 10.0 + 0.01) << echoes << " against " << plainTail;
    drag (inRack (16 + 2 * 96 + 36, 86 + 36), { 0, -80 });
    settleAndShoot ("delay-mix-up");
    const auto louderEchoes = tailEnergy (playChop ("delay-mix-up"));
    EXPECT_GT (louderEchoes, echoes * 1.5) << louderEchoes << " against " << echoes;

    // The reverb's Plate switch shows the plate's own knobs; Ctrl+Z brings the hall's back.
    click (slotCentre (9));
    const auto hall = settleAndShoot ("reverb-selected");
    click (inRack (titleWidth ("Reverb") + 180 + 31, 52 + 11));
    const auto plate = settleAndShoot ("reverb-plate");
    const juce::Rectangle<int> reverbKnobs { 16, 86, 3 * 96, 102 };
    EXPECT_GT (differingPixels (rackPart (hall, reverbKnobs), rackPart (plate, reverbKnobs), 24), 200) << "the plate's knobs show";
    EXPECT_TRUE (looksTheSame (rackPart (hall, reverbKnobs), rackPart (undo ("reverb-type-undone"), reverbKnobs)));

    // The compressor switched on from its dot: its graph draws the chop's level as it plays.
    click (slotDot (1));
    const auto compressorIdle = settleAndShoot ("compressor-on", 1200);
    playChop ("compressor-playing");
    const auto compressorPlayed = settleAndShoot ("compressor-played", 100);
    EXPECT_GT (differingPixels (rackPart (compressorIdle, curveArea), rackPart (compressorPlayed, curveArea), 24), 200)
        << "the graph follows the meter";

    // Tape Saturation removed through the picker, back at its top: one slot fewer.
    click (inRack (10 * 86 + 40, 15));
    moveTo (inRack (500, 150));
    for (int i = 0; i < 25; ++i)
        XScreen::xdotool ({ "click", "4" });
    settleAndShoot ("picker-top");
    // The Drive & Saturation row sits at y 108: Distortion, then Tape Saturation.
    click (inRack (12 + 12 + 122 + 58, 108 + 12));
    const auto removedOpen = settleAndShoot ("tape-removed");
    click (inRack (9 * 86 + 40, 15));
    const auto removed = settleAndShoot ("picker-closed-again");
    EXPECT_EQ (slotsShown (removed), 10) << "nine slots and the add tile";
    EXPECT_TRUE (looksTheSame (slotImage (removed, 2), slotImage (reorderUndone, 3))) << "Drive moves up into Tape's place";
    ignoreUnused (removedOpen, added);
}
