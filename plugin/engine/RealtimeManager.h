#pragma once

#include "plugin/engine/FreeBin.h"
#include "plugin/engine/FreeBinReaper.h"
#include "plugin/engine/HostTransport.h"
#include "plugin/engine/KorvoTaskScheduler.h"
#include "plugin/engine/MessageThreadCallbackFifo.h"
#include "plugin/engine/MessageThreadQueueDrainer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

class PluginProcessor;

// The engine of one plug-in instance. The processor creates it at boot and destroys it before
// the model it reads. The audio thread enters it three times per block, in this order:
// processMidi, syncFromProcessor, renderBlock; each stamps the audio thread's id while it runs.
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

    // Any thread: queues work for the audio thread's next synchronisation. The task gets the
    // engine and runs only while the engine still exists. False when the ring is full and the
    // task was dropped: the request was not done.
    [[nodiscard]] bool queueTask (std::function<void (RealtimeManager&)> task);

    // Written by the audio callback for every block with samples.
    HostTransport hostTransport;

    // Tasks and callbacks hold weak references taken from here and do nothing once the engine
    // is gone.
    std::weak_ptr<RealtimeManager> weakSelf() const { return selfReference; }

    MessageThreadCallbackFifo& getMessageThreadCallbacks() noexcept { return messageThreadCallbacks; }
    FreeBin& getFreeBin() noexcept { return freeBin; }
    int getSyncCount() const noexcept { return syncCount; }

private:
    PluginProcessor& processor;
    std::shared_ptr<RealtimeManager> selfReference;
    KorvoTaskScheduler taskScheduler;
    MessageThreadCallbackFifo messageThreadCallbacks;
    MessageThreadQueueDrainer queueDrainer { messageThreadCallbacks };
    FreeBin freeBin;
    FreeBinReaper freeBinReaper { freeBin };
    int syncCount = 0;
};
