#include "plugin/ui/pages/header/TrackHeaderTexts.h"

#include <cmath>

juce::String TrackHeaderTexts::keyText (int key)
{
    static const char* const names[] { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    const auto pitchClass = ((key % 12) + 12) % 12;
    return juce::String (names[pitchClass]) + " maj/min";
}

juce::String TrackHeaderTexts::sourceTempoText (float bpm) { return juce::String (bpm, 2); }

juce::String TrackHeaderTexts::signedValueText (float value)
{
    // One decimal as it is shown, so a value that shows as 0.0 never reads "-0.0".
    auto shown = std::round (value * 10.0f) / 10.0f;
    if (shown == 0.0f)
        shown = 0.0f;
    return (shown >= 0.0f ? "+" : "") + juce::String (shown, 1);
}
