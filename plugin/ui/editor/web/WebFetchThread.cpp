#include "plugin/ui/editor/web/WebFetchThread.h"

#include <algorithm>
#include <vector>

namespace
{
// Holds fetchers whose thread outlived their owner's limit and deletes each once its thread has
// ended. It lives until the framework shuts down, which waits for what is left.
class FetcherReaper : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    ~FetcherReaper() override
    {
        stopTimer();
        for (auto& fetcher : fetchers)
            fetcher->stopThread (-1);
        clearSingletonInstance();
    }

    void adopt (std::unique_ptr<WebFetchThread> fetcher)
    {
        fetchers.push_back (std::move (fetcher));
        startTimer (250);
    }

    int size() const noexcept { return (int) fetchers.size(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FetcherReaper)

private:
    void timerCallback() override
    {
        fetchers.erase (std::remove_if (fetchers.begin(), fetchers.end(),
                                        [] (const std::unique_ptr<WebFetchThread>& f) { return ! f->isThreadRunning(); }),
                        fetchers.end());
        if (fetchers.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<WebFetchThread>> fetchers;
};

JUCE_IMPLEMENT_SINGLETON (FetcherReaper)
} // namespace

void WebFetchThread::requestStop()
{
    signalThreadShouldExit();
    webStream.cancel();
}

void WebFetchThread::stopAndDispose (std::unique_ptr<WebFetchThread>& slot, int limitMs)
{
    if (slot == nullptr)
        return;
    slot->requestStop();
    if (slot->waitForThreadToExit (limitMs))
        slot.reset();
    else
        FetcherReaper::getInstance()->adopt (std::move (slot));
}

int WebFetchThread::pendingDisposals()
{
    auto* reaper = FetcherReaper::getInstanceWithoutCreating();
    return reaper != nullptr ? reaper->size() : 0;
}
