#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_events/juce_events.h>

#include <vector>

// The one clock of every small animation of the interface (the busy spinners of the buttons). It
// runs only while some client is registered, so an idle interface has no animation timer at all.
// Message thread only. Clients hold a juce::SharedResourcePointer<AnimationClock>, which keeps the
// clock alive as long as any of them does.
class AnimationClock : private PolledTimer
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void animationTick() = 0;
    };

    static constexpr int intervalMs = 20;

    AnimationClock() = default;
    ~AnimationClock() override;

    // Adding a client twice, or removing one that is not there, changes nothing.
    void addClient (Client&);
    void removeClient (Client&);

    int getNumClients() const noexcept { return static_cast<int> (clients.size()); }
    bool isTicking() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::vector<Client*> clients;
    std::vector<Client*> ticking;
};
