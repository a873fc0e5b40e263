#pragma once

#include "plugin/engine/HostTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class PluginProcessor;

// The engine of one plug-in instance. The processor creates it at boot and destroys it before
// the model it reads. The audio thread enters it three times per block, in this order:
// processMidi, syncFromProcessor, renderBlock.
class alignas (64) RealtimeManager : public std::enable_shared_from_this<RealtimeManager>
{
public:
    explicit RealtimeManager (PluginProcessor& processor);
    ~RealtimeManager();

    RealtimeManager (const RealtimeManager&) = delete;
    RealtimeManager& operator= (const RealtimeManager&) = delete;

    // Audio thread.
    void processMidi (const juce::MidiBuffer& midi) noexcept;
    void syncFromProcessor() noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer) noexcept;

    // Written by the audio callback for every block with samples.
    HostTransport hostTransport;

    // Tasks and callbacks hold weak references taken from here and do nothing once the engine
    // is gone.
    std::weak_ptr<RealtimeManager> weakSelf() const { return selfReference; }

    int getSyncCount() const noexcept { return syncCount; }

private:
    PluginProcessor& processor;
    std::shared_ptr<RealtimeManager> selfReference;
    int syncCount = 0;
};
