/*
 * Measures a tempo from the times of mouse presses. mouseDown reads the clock and passes the time
 * to tap, which keeps the first and last times and the count, and puts the result in the text that
 * paint draws. No timer runs, so an old tempo stays visible until the next tap.
 */
#include "plugin/ui/dialogs/values/TapTempoButton.h"

#include <cmath>

TapTempoButton::TapTempoButton (const juce::Font& buttonFont) : font (buttonFont) { setSize (100, 30); }

void TapTempoButton::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    hovered = true;
    repaint();
}

void TapTempoButton::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    hovered = false;
    repaint();
}

void TapTempoButton::mouseDown (const juce::MouseEvent&) { tap (clock()); }

void TapTempoButton::tap (std::int64_t now)
{
    // The pause is counted from the last tap, not the first; exactly 3000 ms still continues the
    // measurement.
    if (tapCount > 0 && now - lastTapMs > resetAfterMs)
        tapCount = 0;

    if (tapCount == 0)
    {
        text = "First Beat";
        firstTapMs = now;
        tapCount = 1;
    }
    else
    {
        const auto elapsed = now - firstTapMs;
        // A tap in the same millisecond as the first gives no interval to measure.
        if (elapsed <= 0)
            return;
        // Before the increment tapCount equals the number of intervals. Taps at 0, 500 and 1010 ms
        // give 1 * 60000 / 500 = 120, then 2 * 60000 / 1010 = 118.81 after rounding to two
        // decimals.
        const auto tempo = std::round ((double) tapCount * 60000.0 / (double) elapsed * 100.0) / 100.0;
        text = juce::String (tempo, 2);
        ++tapCount;
    }
    lastTapMs = now;
    repaint();
}

void TapTempoButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (hovered ? 0xFFBFD3E6 : 0xFFD2E0EE));
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (font.withHeight (13.0f).withExtraKerningFactor (0.1f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
