#pragma once

#include "plugin/ui/effects/displays/CurveGeometry.h"
#include "plugin/ui/effects/displays/EffectResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// The equaliser's response on the EQ scale with a point per band: a press selects the nearest
// band, a drag moves its frequency (and the gain of a band that is not a cut), a double click
// resets it.
class EqCurveDisplay : public juce::Component
{
public:
    static constexpr float hitRadius = 9.0f;
    static constexpr std::array<float, 8> lowestHz { 20.0f, 20.0f, 210.0f, 420.0f, 850.0f, 1700.0f, 3500.0f, 1000.0f };
    static constexpr std::array<float, 8> highestHz { 1000.0f, 210.0f, 420.0f, 850.0f, 1700.0f, 3500.0f, 20000.0f, 20000.0f };

    explicit EqCurveDisplay (EffectsRackSection&);

    // Stores the values and repaints only when one changed; returns whether one did.
    bool setBands (const EffectResponse::EqBands&, int selectedBand, double sampleRate);

    juce::Point<float> bandPoint (int band) const;
    // The band whose point is nearest (the lower band on a tie).
    int nearestBand (juce::Point<float>) const;
    double magnitudeAt (int i) const { return magnitudes[(size_t) juce::jlimit (0, CurveGeometry::numPoints - 1, i)]; }
    int getDragBand() const noexcept { return dragBand; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void recompute();
    void updateCursor (juce::Point<float>);
    juce::String bandName (int band) const;

    EffectsRackSection& section;
    EffectResponse::EqBands bands;
    int selectedBand = 0;
    double sampleRate = 44100.0;
    int dragBand = -1;
    CurveGeometry::Magnitudes magnitudes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurveDisplay)
};
