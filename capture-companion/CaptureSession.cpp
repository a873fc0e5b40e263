/*
 * Serves one plug-in over one socket: it answers requests, writes a chosen application's audio
 * into a shared-memory ring and reports what becomes of the capture. Messages pass to the request
 * handler, which calls back through the Sink methods. A selection starts a tap on a worker thread,
 * and tapStarted later joins that thread on the message thread and makes the tap current. The
 * tap's callback writes straight into the ring, so taps must end before the ring is released. A
 * one-second timer enforces the hello deadline and watches the running tap.
 */
#include "capture-companion/CaptureSession.h"
#include "capture-companion/PlatformQueries.h"
#include "shared/capture-protocol/CaptureProtocol.h"

#include <cstring>

#include <unistd.h>

namespace KorvoCapture
{
namespace ids = KorvoCaptureIpc::ids;
using KorvoCaptureIpc::CaptureError;

CaptureSession::CaptureSession (const juce::String& t, std::function<void (CaptureSession*)> retire)
    : requests (t, *this), retireCallback (std::move (retire))
{
    connection.onMessage = [this] (const juce::ValueTree& m) { messageReceived (m); };
    connection.onLost = [this] { connectionLost(); };
}

// Clearing alive first makes a pending tapStarted call skip the dead session, and dropping the
// handlers before disconnect keeps the connection from calling into a half-destroyed object. The
// worker is joined before the tap it uses is freed, and both taps go before the ring their
// callbacks write to.
CaptureSession::~CaptureSession()
{
    alive->store (false);
    stopTimer();
    connection.onMessage = nullptr;
    connection.onLost = nullptr;
    connection.disconnect();
    if (starter.joinable())
        starter.join();
    endTap();
    startingTap.reset();
    sources.clear();
    ring.release();
    header = nullptr;
}

void CaptureSession::adoptSocket (int fd)
{
    connectedAt = juce::Time::getMillisecondCounter();
    connection.adopt (fd);
    startTimer (1000);
}

void CaptureSession::send (const juce::ValueTree& message) { connection.send (message); }

void CaptureSession::messageReceived (const juce::ValueTree& message) { requests.handle (message); }

// A version mismatch is reported before the socket closes; other refusals end the connection
// without a message.
void CaptureSession::helloRefused (bool versionMismatch)
{
    if (versionMismatch)
        sendErrorReport ((int) CaptureError::protocolMismatch);
    closeFromServer();
}

void CaptureSession::shutdownRequested()
{
    stopCapture();
    closeFromServer();
}

// Each accepted hello gets a fresh session id, but the ring is made once. If creating it failed,
// header is still null and a later hello tries again. A repeated hello with the ring in place goes
// straight to the process list.
void CaptureSession::helloAccepted (int hostPid, bool firstHello)
{
    hostProcessId = hostPid;
    sessionId = KorvoCaptureIpc::makeRandomHexToken (32);

    authorization = captureAuthorizationWireValue (queryCaptureAuthorization());
    auto ok = KorvoCaptureIpc::makeCaptureMessage (ids::helloOk);
    ok.setProperty (ids::sessionId, sessionId, nullptr);
    ok.setProperty (ids::captureAuthorization, authorization, nullptr);
    // The plug-in watches this process when the connection falls silent.
    ok.setProperty (ids::companionProcessId, (int) ::getpid(), nullptr);
    send (ok);

    if (firstHello || header == nullptr)
    {
        const bool hadRing = header != nullptr;
        if (! createSharedRing())
        {
            sendErrorReport ((int) CaptureError::sharedMemoryFailed);
            return;
        }
        if (hadRing)
            return;
    }
    sendProcessList();
}

// The plug-in is told the name only after the memory is zeroed and the header initialised, so it
// cannot map a ring that is not ready. An existing ring is not announced again.
bool CaptureSession::createSharedRing()
{
    if (header != nullptr)
        return true;
    if (ring.getView() != nullptr)
        return false;

    const auto name = "/kvb." + KorvoCaptureIpc::makeRandomHexToken (24);
    const auto bytes = KorvoCaptureIpc::ringSectionBytes();
    // The prefix has 5 characters and the token 24, which makes 29; any other length means the
    // token did not come out whole.
    if (name.length() != 29 || ! ring.createNew (name.toStdString(), bytes))
        return false;

    std::memset (ring.getView(), 0, (size_t) bytes);
    header = static_cast<KorvoCaptureIpc::CaptureRingHeader*> (ring.getView());
    KorvoCaptureIpc::initialiseRing (header, KorvoCaptureIpc::ringCapacityFrames());

    auto ready = KorvoCaptureIpc::makeCaptureMessage (ids::sharedMemoryReady);
    ready.setProperty (ids::sharedMemoryRole, 0, nullptr);
    ready.setProperty (ids::sharedMemoryName, name, nullptr);
    ready.setProperty (ids::sharedMemoryBytes, (int) bytes, nullptr);
    send (ready);
    return true;
}

void CaptureSession::sendProcessList()
{
    sources = enumerateCaptureSources (hostProcessId);
    auto list = KorvoCaptureIpc::makeCaptureMessage (ids::processList);
    for (const auto& s : sources)
    {
        juce::ValueTree child (ids::process);
        child.setProperty (ids::processIdentifier, s.identifier, nullptr);
        child.setProperty (ids::processDisplayName, s.displayName, nullptr);
        child.setProperty (ids::processPid, s.pid, nullptr);
        child.setProperty (ids::processIsProducingAudio, s.isProducingAudio, nullptr);
        list.appendChild (child, nullptr);
    }
    send (list);
    if (sources.empty())
        sendErrorReport ((int) CaptureError::noSources);
}

// Every request is answered with its identifier. Without an icon the width and height are 0 and
// the pixels are left out.
void CaptureSession::processIconRequested (const juce::String& identifier)
{
    std::vector<juce::uint8> pixels;
    const bool found = fetchProcessIcon (identifier, 32, pixels) && ! pixels.empty();
    auto icon = KorvoCaptureIpc::makeCaptureMessage (ids::processIcon);
    icon.setProperty (ids::processIdentifier, identifier, nullptr);
    icon.setProperty (ids::processIconWidth, found ? 32 : 0, nullptr);
    icon.setProperty (ids::processIconHeight, found ? 32 : 0, nullptr);
    if (found)
        icon.setProperty (ids::processIconPixels, juce::var (pixels.data(), pixels.size()), nullptr);
    send (icon);
}

// The sources are listed anew because the list the plug-in chose from may be out of date. A
// refusal at either check returns before startTap, so a capture already running carries on.
void CaptureSession::processSelected (const juce::String& identifier)
{
    sources = enumerateCaptureSources (hostProcessId);
    const auto* chosen = findCaptureSource (sources, identifier);
    if (chosen == nullptr)
    {
        sendErrorReport ((int) CaptureError::targetNotFound);
        return;
    }

    const auto permission = queryCaptureAuthorization();
    authorization = captureAuthorizationWireValue (permission);
    if (permission == AudioCaptureAuthorization::Denied)
    {
        sendErrorReport ((int) CaptureError::captureDenied, "the OS reports audio capture as denied for this application");
        sendCaptureState();
        return;
    }

    // A joinable starter is a start that tapStarted has not yet collected. Only the latest choice
    // is kept: if B and then C are selected while A is starting, C replaces B and starts once A's
    // result is in.
    if (starter.joinable())
    {
        queuedSelection = *chosen;
        return;
    }
    startTap (*chosen);
}

// Call only when starter is not joinable, because assigning to a joinable std::thread terminates
// the program.
void CaptureSession::startTap (const CaptureSource& source)
{
    endTap();
    startingSource = source;
    startingTap = std::make_unique<ProcessLoopbackTap>();

    // The callback holds its own copy of the header pointer, so it reads no session members while
    // audio arrives.
    auto* ringHeader = header;
    TapAudioCallback callback = [ringHeader] (const float* interleaved, const float* const* planar, std::uint32_t frames,
                                              std::uint32_t channels, std::int64_t timestampMs) {
        if (ringHeader == nullptr)
            return;
        if (interleaved != nullptr)
            KorvoCaptureIpc::writeRingInterleaved (ringHeader, interleaved, frames, channels, timestampMs);
        else
            KorvoCaptureIpc::writeRingPlanar (ringHeader, planar, frames, channels, timestampMs);
    };

    // Setting the streams up may take seconds; the message thread keeps serving meanwhile.
    starter = std::thread ([this, flag = alive, t = startingTap.get(), source, callback] {
        // The worker has its own copies of the source and the callback, and its share of alive
        // keeps the flag readable after the session is gone.
        const bool ok = t->start (source, callback);
        juce::MessageManager::callAsync ([this, flag, ok] {
            if (flag->load())
                tapStarted (ok);
        });
    });
}

void CaptureSession::tapStarted (bool ok)
{
    if (starter.joinable())
        starter.join();
    // The capture was stopped while it was starting: that start has been discarded.
    if (startingTap == nullptr)
        return;

    if (ok)
    {
        tap = std::move (startingTap);
        selectedIdentifier = startingSource.identifier;
        target = startingSource;
        silentMs = 0;
        watchdogFired = false;
        reportedFollows = 0;
        reportedEnded = false;
        const auto rate = tap->format().sampleRate;
        if (rate > 0.0 && header != nullptr)
        {
            // The rate is stored before the generation moves; in the reverse order a reader could
            // notice the new generation and still pick up the old rate.
            KorvoCaptureIpc::ringStore (header->sampleRate, (std::uint32_t) rate);
            KorvoCaptureIpc::ringIncrement (header->formatGeneration);
        }
        sendCaptureState();
    }
    else
    {
        const auto text = describeTapFailure (startingTap->failedStep(), startingTap->errorStatus());
        const bool invalid = startingTap->errorKind() == TapErrorKind::invalidTarget;
        startingTap.reset();
        sendErrorReport (invalid ? (int) CaptureError::targetNotFound : (int) CaptureError::tapStartFailed, text);
    }

    if (queuedSelection.has_value())
    {
        // The queued choice starts whether the previous start succeeded or failed. It is copied
        // out because startTap takes a reference and the reset destroys the stored value.
        const auto next = *queuedSelection;
        queuedSelection.reset();
        startTap (next);
    }
}

void CaptureSession::endTap()
{
    if (tap != nullptr)
        tap->stop();
    tap.reset();
}

// The queued choice is dropped first so that it cannot start after the stop. A start in progress
// is waited for, since the worker still uses startingTap through a raw pointer.
void CaptureSession::stopCapture (bool announce)
{
    queuedSelection.reset();
    if (starter.joinable())
    {
        starter.join();
        startingTap.reset();
    }
    endTap();
    selectedIdentifier.clear();
    target = CaptureSource();
    if (announce)
        sendCaptureState();
}

// While a tap is still starting, tap is null, so no target counts as selected and the rate and
// channel count are left out.
void CaptureSession::sendCaptureState()
{
    auto state = KorvoCaptureIpc::makeCaptureMessage (ids::captureState);
    state.setProperty (ids::isTargetSelected, tap != nullptr, nullptr);
    state.setProperty (ids::processIdentifier, selectedIdentifier, nullptr);
    state.setProperty (ids::captureAuthorization, authorization, nullptr);
    if (tap != nullptr)
    {
        state.setProperty (ids::targetSampleRate, tap->format().sampleRate, nullptr);
        state.setProperty (ids::targetChannelCount, tap->format().channels, nullptr);
    }
    send (state);
}

// Needs a tap, which the timer checks. If the application moves to process 512 and that one ends
// before the next tick, the plug-in is told 512 and then 0. A move clears reportedEnded, so a
// later end is told again.
void CaptureSession::reportTargetProcess()
{
    const auto tell = [this] (int pid) {
        auto notice = KorvoCaptureIpc::makeCaptureMessage (ids::targetProcess);
        notice.setProperty (ids::processIdentifier, selectedIdentifier, nullptr);
        notice.setProperty (ids::processDisplayName, target.displayName, nullptr);
        notice.setProperty (ids::processPid, pid, nullptr);
        send (notice);
    };
    // A move and an end within one tick are both told, in the order they happened.
    if (tap->processesFollowed() != reportedFollows)
    {
        reportedFollows = tap->processesFollowed();
        reportedEnded = false;
        tell (tap->targetProcess());
    }
    if (! reportedEnded && tap->targetEnded())
    {
        reportedEnded = true;
        tell (0);
    }
}

void CaptureSession::sendErrorReport (int code, const juce::String& text)
{
    auto report = KorvoCaptureIpc::makeCaptureMessage (ids::errorReport);
    report.setProperty (ids::errorCode, code, nullptr);
    if (text.isNotEmpty())
        report.setProperty (ids::errorMessage, text, nullptr);
    send (report);
}

void CaptureSession::timerCallback()
{
    if (! requests.isEstablished())
    {
        // Unsigned subtraction survives the counter's wrap: connected at 4294966296 and checked at
        // 4000, the difference is still 5000.
        if (juce::Time::getMillisecondCounter() - connectedAt >= (juce::uint32) helloDeadlineMs)
            closeFromServer();
        return;
    }
    if (tap == nullptr)
        return;

    if (tap->serverLost())
    {
        // The report goes out before stopCapture, whose state message then shows that no target is
        // selected.
        sendErrorReport ((int) CaptureError::tapStartFailed, "the audio server closed the connection");
        stopCapture();
        return;
    }
    // An application that stops playing, or ends, leaves the capture running: the tap goes on with
    // silence, and follows the application when it plays again, so a take is never cut off here.
    reportTargetProcess();

    if (watchdogFired)
        return;
    // Only an unbroken run counts: three ticks of 1000 ms reach 3000 and send one report, while a
    // tick that fails the test sets the count back to 0. After a report the check rests until
    // another tap has started.
    const bool nothing = tap->callbackCount() == 0 || tap->onlySilence();
    if (tap->isRunning() && nothing && isTargetAudible (target.identifier) && platformGatesCapture() && authorization != 4)
    {
        silentMs += 1000;
        if (silentMs >= 3000)
        {
            watchdogFired = true;
            tap->markSilent();
            sendErrorReport ((int) CaptureError::captureDenied,
                             "tap produced nothing for " + juce::String (silentMs / 1000) + "s while the target was audible ("
                                 + juce::String (tap->callbackCount()) + " callbacks, " + juce::String ((juce::int64) tap->framesDelivered())
                                 + " frames)");
        }
        return;
    }
    silentMs = 0;
}

// Both the connection and closeFromServer lead here, so retired makes sure the owner is told once.
// The retire callback comes last, and no member is touched after it.
void CaptureSession::connectionLost()
{
    stopTimer();
    stopCapture (false);
    if (! retired)
    {
        retired = true;
        if (retireCallback)
            retireCallback (this);
    }
}

void CaptureSession::closeFromServer()
{
    connection.disconnect();
    connectionLost();
}
} // namespace KorvoCapture
