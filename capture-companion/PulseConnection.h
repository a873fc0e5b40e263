#pragma once

#include <pulse/pulseaudio.h>

#include <juce_core/juce_core.h>

namespace KorvoCapture
{
// One client connection to the PulseAudio protocol server (PulseAudio itself or PipeWire's pulse
// server) on its own threaded main loop. Every wait is bounded, so a server that is gone or hangs
// never holds the caller for long.
class PulseConnection
{
public:
    PulseConnection() = default;
    ~PulseConnection();

    // Connects and waits at most timeoutMs for the context to become ready. The failure's
    // PulseAudio error code is kept in lastError.
    bool connect (const char* clientName, int timeoutMs);
    void close();

    bool isReady() const;

    pa_threaded_mainloop* loop() const noexcept { return mainloop; }
    pa_context* context() const noexcept { return ctx; }
    int lastError = 0;

    // Locks the main loop for the lifetime of the object.
    struct Lock
    {
        explicit Lock (const PulseConnection& c) : loop (c.mainloop) { pa_threaded_mainloop_lock (loop); }
        ~Lock() { pa_threaded_mainloop_unlock (loop); }
        pa_threaded_mainloop* loop;
    };

    // With the loop locked: waits until done() or the deadline, releasing the lock while waiting.
    // The server's callbacks wake the waiter through pa_threaded_mainloop_signal.
    template <typename Done>
    bool waitLocked (Done done, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            pa_threaded_mainloop_unlock (mainloop);
            juce::Thread::sleep (2);
            pa_threaded_mainloop_lock (mainloop);
        }
        return true;
    }

    // With the loop locked: waits for an operation to finish; cancels it at the deadline.
    bool waitForOperation (pa_operation* op, int timeoutMs);

private:
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* ctx = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PulseConnection)
};
} // namespace KorvoCapture
