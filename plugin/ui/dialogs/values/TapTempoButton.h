#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// A pad the user taps in time: it shows the tempo averaged over every tap since the first of the
// measurement. A pause of more than three seconds starts a new measurement.
class TapTempoButton : public juce::Component
{
public:
    static constexpr std::int64_t resetAfterMs = 3000;

    explicit TapTempoButton (const juce::Font& font);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // One tap at the given wall-clock time.
    void tap (std::int64_t nowMs);

    const juce::String& getText() const noexcept { return text; }
    int getTapCount() const noexcept { return tapCount; }

    // The wall clock in milliseconds; tests replace it.
    std::function<std::int64_t()> clock = [] { return (std::int64_t) juce::Time::currentTimeMillis(); };

private:
    juce::Font font;
    std::int64_t firstTapMs = 0, lastTapMs = 0;
    int tapCount = 0;
    juce::String text { "TAP TEMPO" };
    bool hovered = false;
};
