#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorEditor* PluginProcessor::createEditor() { return new PluginProcessorEditor (*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PluginProcessor(); }
