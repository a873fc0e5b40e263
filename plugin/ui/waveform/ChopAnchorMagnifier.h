#pragma once

#include "plugin/ui/waveform/WaveformRenderStack.h"

// A small framed view of the waveform around a dragged anchor, with labels off. The screen places
// and fills it; it takes no input.
class ChopAnchorMagnifier : public juce::Component
{
public:
    explicit ChopAnchorMagnifier (int trackIndex);

    WaveformRenderStack& getStack() noexcept { return stack; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    WaveformRenderStack stack;
};
