#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/engine/queues/MessageThreadCallbackFifo.h"

#include <juce_events/juce_events.h>

#include <functional>

// Runs the callbacks that the audio thread queued, on the message thread, every 16 ms. After
// each drain it offers the engine an idle turn; a turn that ran may have queued more callbacks,
// which run in the same tick.
class MessageThreadQueueDrainer : private PolledTimer
{
public:
    static constexpr int intervalMs = 16;

    explicit MessageThreadQueueDrainer (MessageThreadCallbackFifo& fifoToDrain) : fifo (fifoToDrain) {}
    ~MessageThreadQueueDrainer() override { stopTimer(); }

    // Message thread, before start: returns whether it ran the engine.
    void setIdleTurn (std::function<bool()> turn) { idleTurn = std::move (turn); }

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }

private:
    void timerCallback() override
    {
        fifo.drainMessageThreadCallbacks();
        if (idleTurn != nullptr && idleTurn())
            fifo.drainMessageThreadCallbacks();
    }

    MessageThreadCallbackFifo& fifo;
    std::function<bool()> idleTurn;
};
