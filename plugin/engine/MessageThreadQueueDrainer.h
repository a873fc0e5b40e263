#pragma once

#include "plugin/engine/MessageThreadCallbackFifo.h"

#include <juce_events/juce_events.h>

// Runs the callbacks that the audio thread queued, on the message thread, every 16 ms.
class MessageThreadQueueDrainer : private juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    explicit MessageThreadQueueDrainer (MessageThreadCallbackFifo& fifoToDrain) : fifo (fifoToDrain) {}
    ~MessageThreadQueueDrainer() override { stopTimer(); }

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }

private:
    void timerCallback() override { fifo.drainMessageThreadCallbacks(); }

    MessageThreadCallbackFifo& fifo;
};
