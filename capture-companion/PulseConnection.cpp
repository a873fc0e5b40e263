/*
 * Owns a PulseAudio context and the threaded main loop that serves it. connect() builds both and
 * waits for the context to settle, close() takes them down in reverse, and a failed connect()
 * leaves neither behind. Code that touches the context once the loop runs holds the main loop
 * lock.
 */
#include "capture-companion/PulseConnection.h"

namespace KorvoCapture
{
PulseConnection::~PulseConnection() { close(); }

// Drops an existing connection first. Returns true only with a ready context; otherwise lastError
// tells why.
bool PulseConnection::connect (const char* clientName, int timeoutMs)
{
    close();
    mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr)
    {
        lastError = PA_ERR_INTERNAL;
        return false;
    }

    auto* props = pa_proplist_new();
    pa_proplist_sets (props, PA_PROP_APPLICATION_NAME, clientName);
    ctx = pa_context_new_with_proplist (pa_threaded_mainloop_get_api (mainloop), clientName, props);
    pa_proplist_free (props);
    if (ctx == nullptr)
    {
        lastError = PA_ERR_INTERNAL;
        close();
        return false;
    }

    if (pa_threaded_mainloop_start (mainloop) < 0)
    {
        lastError = PA_ERR_INTERNAL;
        pa_context_unref (ctx);
        ctx = nullptr;
        pa_threaded_mainloop_free (mainloop);
        mainloop = nullptr;
        return false;
    }

    bool ready = false;
    {
        const Lock lock (*this);
        // With this flag the client library does not launch a server when none is running; the
        // connection fails instead.
        if (pa_context_connect (ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        {
            lastError = pa_context_errno (ctx);
        }
        else
        {
            const bool settled = waitLocked ([this] {
                const auto s = pa_context_get_state (ctx);
                return s == PA_CONTEXT_READY || ! PA_CONTEXT_IS_GOOD (s);
            }, timeoutMs);
            ready = settled && pa_context_get_state (ctx) == PA_CONTEXT_READY;
            // Read while the context still exists, because close() below releases it.
            lastError = ready ? 0 : (settled ? pa_context_errno (ctx) : PA_ERR_TIMEOUT);
        }
    }
    if (! ready)
        close();
    return ready;
}

// Does nothing without a main loop, so repeated calls are harmless. Must not be called on the main
// loop thread, which it waits for.
void PulseConnection::close()
{
    if (mainloop == nullptr)
        return;
    pa_threaded_mainloop_lock (mainloop);
    if (ctx != nullptr)
    {
        pa_context_set_state_callback (ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback (ctx, nullptr, nullptr);
        pa_context_disconnect (ctx);
        pa_context_unref (ctx);
        ctx = nullptr;
    }
    // Released before stopping: the loop's thread needs the lock to finish, so stopping while
    // holding it would hang.
    pa_threaded_mainloop_unlock (mainloop);
    pa_threaded_mainloop_stop (mainloop);
    pa_threaded_mainloop_free (mainloop);
    mainloop = nullptr;
}

bool PulseConnection::isReady() const
{
    if (mainloop == nullptr || ctx == nullptr)
        return false;
    const Lock lock (*this);
    return pa_context_get_state (ctx) == PA_CONTEXT_READY;
}

// Call with the main loop lock held. Takes over the caller's reference to op, and null counts as
// failure, so a request can be passed straight in.
bool PulseConnection::waitForOperation (pa_operation* op, int timeoutMs)
{
    if (op == nullptr)
        return false;
    // A cancelled operation also counts as done, so callers that need the reply check for it
    // themselves, as the tap's stream listing does.
    const bool done = waitLocked ([op] { return pa_operation_get_state (op) != PA_OPERATION_RUNNING; }, timeoutMs);
    // After cancelling, the operation's callback no longer runs, so it cannot write to data on the
    // stack of a caller that has given up.
    if (! done)
        pa_operation_cancel (op);
    pa_operation_unref (op);
    return done;
}
} // namespace KorvoCapture
