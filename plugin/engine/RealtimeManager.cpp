#include "plugin/engine/RealtimeManager.h"

#include "plugin/engine/ScopedAudioThreadId.h"

RealtimeManager::RealtimeManager (PluginProcessor& p) : processor (p)
{
    // Owns nothing: the processor owns the engine, the reference only hands out weak pointers.
    selfReference = std::shared_ptr<RealtimeManager> (this, [] (RealtimeManager*) {});
    freeBinReaper.start();
    queueDrainer.start();
}

RealtimeManager::~RealtimeManager()
{
    queueDrainer.stop();
    freeBinReaper.stop();
    freeBin.reap();
    messageThreadCallbacks.discardMessageThreadCallbacks();
    // Tasks still in the ring hold weak references; once this is gone they do nothing.
    selfReference.reset();
}

bool RealtimeManager::queueTask (std::function<void (RealtimeManager&)> task)
{
    return taskScheduler.addTask ([weak = weakSelf(), body = std::move (task)] {
        if (const auto engine = weak.lock())
            body (*engine);
    });
}

void RealtimeManager::processMidi (const juce::MidiBuffer&) noexcept
{
    const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
}

void RealtimeManager::syncFromProcessor() noexcept
{
    const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
    taskScheduler.drain();
    ++syncCount;
}

void RealtimeManager::renderBlock (juce::AudioBuffer<float>&) noexcept
{
    const ScopedAudioThreadId stamp (messageThreadCallbacks.audioThreadIdStamp());
    juce::ignoreUnused (processor);
}
