#include "plugin/engine/RealtimeManager.h"

RealtimeManager::RealtimeManager (PluginProcessor& p) : processor (p)
{
    // Owns nothing: the processor owns the engine, the reference only hands out weak pointers.
    selfReference = std::shared_ptr<RealtimeManager> (this, [] (RealtimeManager*) {});
}

RealtimeManager::~RealtimeManager() { selfReference.reset(); }

void RealtimeManager::processMidi (const juce::MidiBuffer&) noexcept {}

void RealtimeManager::syncFromProcessor() noexcept { ++syncCount; }

void RealtimeManager::renderBlock (juce::AudioBuffer<float>&) noexcept { juce::ignoreUnused (processor); }
