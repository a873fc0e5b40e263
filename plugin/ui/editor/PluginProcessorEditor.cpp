#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/core/PluginProcessor.h"

PluginProcessorEditor::PluginProcessorEditor (PluginProcessor& p) : juce::AudioProcessorEditor (p)
{
    setSize (960, 600);
}

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.drawFittedText ("Korvo Sampler", getLocalBounds(), juce::Justification::centred, 1);
}
