#pragma once

#include "plugin/state/effects/EffectsRack.h"
#include "plugin/ui/effects/displays/CurveGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsRackSection;

// A wet path's low cut and high cut on the cut scale, with a handle for each: the delay's echoes
// or the reverb's return. A press takes the nearer handle to the pointer at once; the release
// commits one undo step when a cut changed.
class CutGraph : public juce::Component
{
public:
    struct Texts
    {
        float Model::EffectsRack::*lowField;
        float Model::EffectsRack::*highField;
        const char* lowLabel;
        const char* highLabel;
        const char* hoverText;
        const char* componentId;
        float initialLowCutHz;
    };

    enum Handle
    {
        none = 0,
        low = 1,
        high = 2
    };

    static constexpr float hitDistance = 12.0f;

    static Texts delayTexts();
    static Texts reverbTexts();

    CutGraph (EffectsRackSection&, const Texts&);

    // Stores the values and repaints only when one changed; returns whether one did.
    bool setCuts (float lowCutHz, float highCutHz, double sampleRate);

    double magnitudeAt (int i) const { return magnitudes[(size_t) juce::jlimit (0, CurveGeometry::numPoints - 1, i)]; }
    float handleX (Handle) const;
    int getActiveHandle() const noexcept { return activeHandle; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void recompute();
    void dragTo (float x);
    bool isHit (float x) const;

    EffectsRackSection& section;
    const Texts texts;
    float lowCutHz, highCutHz = 8000.0f;
    double sampleRate = 44100.0;
    int activeHandle = none;
    CurveGeometry::Magnitudes magnitudes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CutGraph)
};
