#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginProcessorEditor (PluginProcessor&);
    void paint (juce::Graphics&) override;
};
