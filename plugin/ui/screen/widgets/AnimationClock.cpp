#include "plugin/ui/screen/widgets/AnimationClock.h"

#include <algorithm>

AnimationClock::~AnimationClock() { stopTimer(); }

void AnimationClock::addClient (Client& client)
{
    if (std::find (clients.begin(), clients.end(), &client) != clients.end())
        return;

    clients.push_back (&client);
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void AnimationClock::removeClient (Client& client)
{
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    std::replace (ticking.begin(), ticking.end(), &client, static_cast<Client*> (nullptr));
    if (clients.empty())
        stopTimer();
}

void AnimationClock::timerCallback()
{
    // A client may remove itself or another one from inside its tick; removed ones are blanked
    // in the working copy so that none is called after it left.
    ticking = clients;
    for (size_t i = 0; i < ticking.size(); ++i)
        if (auto* client = ticking[i])
            client->animationTick();
    ticking.clear();
}
