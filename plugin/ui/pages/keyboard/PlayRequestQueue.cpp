/*
 * Sends play requests in order through a ring buffer, retrying what waits before anything new goes
 * out.
 */
#include "plugin/ui/pages/keyboard/PlayRequestQueue.h"

void PlayRequestQueue::submit (const Request& request)
{
    retry();
    if (count == 0 && send (request))
        return;
    push (request);
}

void PlayRequestQueue::retry()
{
    while (count > 0 && send (at (0)))
    {
        head = (head + 1) % capacity;
        --count;
    }
}

void PlayRequestQueue::push (const Request& request)
{
    if (count == capacity)
    {
        // A lost trigger only misses a note; a lost release would leave one sounding.
        int victim = 0;
        for (int i = 0; i < count; ++i)
            if (! isRelease (at (i).kind))
            {
                victim = i;
                break;
            }
        // When only releases wait, a new trigger is dropped, while a new release replaces the
        // oldest one.
        if (! isRelease (request.kind) && isRelease (at (victim).kind))
            return;
        removeAt (victim);
    }
    items[(size_t) ((head + count) % capacity)] = request;
    ++count;
}

void PlayRequestQueue::removeAt (int i)
{
    // Later entries move down one place, wrapping round the ring, so order is kept.
    for (int j = i; j < count - 1; ++j)
        items[(size_t) ((head + j) % capacity)] = items[(size_t) ((head + j + 1) % capacity)];
    --count;
}
