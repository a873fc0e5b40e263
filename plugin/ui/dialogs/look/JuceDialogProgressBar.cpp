/*
 * Wraps a progress bar that reads its value through a reference, so the owner's variable must
 * outlive it, and paints it with a look held by the wrapper.
 */
#include "plugin/ui/dialogs/look/JuceDialogProgressBar.h"

void JuceDialogProgressBarCustomLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                                              double progress, const juce::String&)
{
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (0, 0, width, height, 1);
    // Values outside 0..1 are clamped, so a negative one draws an empty bar. At 300 px and 0.5, n
    // is 150 and 149 px are filled after the frame.
    const auto n = juce::jmax ((int) std::round (width * juce::jlimit (0.0, 1.0, progress)), 0);
    g.fillRect (1, 1, juce::jmax (n, 1) - 1, height - 1);
}

JuceDialogProgressBar::JuceDialogProgressBar (double& progress) : bar (progress)
{
    bar.setLookAndFeel (&lookAndFeel);
    bar.setPercentageDisplay (false);
    addAndMakeVisible (bar);
    setSize (300, 15);
}

JuceDialogProgressBar::~JuceDialogProgressBar() { bar.setLookAndFeel (nullptr); }
