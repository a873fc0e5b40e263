#pragma once

#include "plugin/ui/editor/web/CancellableWebStream.h"

#include <juce_events/juce_events.h>

#include <memory>

// A one-shot worker that fetches one thing from the web and posts the result to the message
// thread, or posts nothing once it has been asked to stop.
class WebFetchThread : public juce::Thread
{
public:
    using juce::Thread::Thread;

    // Asks the thread to exit and cancels its open stream, so that a blocked connect or read
    // returns at once.
    void requestStop();

    // Stops the fetcher in the slot and empties the slot. A thread that has not ended within the
    // limit is not waited for any longer: it goes to the reaper, which deletes it once it ends, so
    // the message thread is never held by a network call that ignores the cancel.
    static void stopAndDispose (std::unique_ptr<WebFetchThread>& slot, int limitMs);
    // Fetchers handed over and not yet deleted.
    static int pendingDisposals();

protected:
    CancellableWebStream webStream;
};
