#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "shared/ipc/SharedMemoryRegion.h"
#include "shared/platform/CaptureSystemCheck.h"
#include "shared/platform/DetachedLaunch.h"
#include "shared/platform/LoopbackPeer.h"
#include "shared/platform/ProcessState.h"

#include <unistd.h>

namespace ids = KorvoCaptureIpc::ids;

namespace
{
// Whether a companion this client started has ended: then it is reaped, its id cleared and its
// exit code given.
bool reaped (int& pid, int& code)
{
    if (! DetachedLaunch::hasEnded (pid, code))
        return false;
    DetachedLaunch::forget (pid);
    pid = -1;
    return true;
}
} // namespace
using KorvoCaptureIpc::CaptureError;

class CaptureCompanionClient::AnswerWatch : public juce::Timer
{
public:
    explicit AnswerWatch (CaptureCompanionClient& c) : client (c) {}
    void timerCallback() override { client.checkAnswers(); }

private:
    CaptureCompanionClient& client;
};

CaptureCompanionClient::CaptureCompanionClient (RuntimeStatus& s, CaptureManager& m)
    : status (s), manager (m), answerWatch (std::make_unique<AnswerWatch> (*this))
{
    connection.onMessage = [this] (const juce::ValueTree& message) { messageArrived (message); };
    connection.onLost = [this] { connectionLost(); };
}

CaptureCompanionClient::~CaptureCompanionClient()
{
    stopTimer();
    answerWatch->stopTimer();
    alive->store (false);
    if (connectThread.joinable())
        connectThread.join();
    if (iconThread.joinable())
        iconThread.join();
    disconnectSession();
    connection.onMessage = nullptr;
    connection.onLost = nullptr;
    // A companion that outlives this instance is still reaped when it ends.
    for (const auto pid : { launchedPid, endedPid })
        if (pid > 0)
            DetachedLaunch::forget (pid);
}

bool CaptureCompanionClient::isCaptureSupported()
{
    return FileLocations::getCaptureCompanionExecutablePath() != juce::File() && CaptureSystemCheck::passes();
}

void CaptureCompanionClient::setError (int code) { status.captureErrorCode.exchange (code); }

void CaptureCompanionClient::startSession()
{
    beginIconCacheLoad();
    if ((connection.isOpen() && sessionId.isNotEmpty()) || sessionWanted)
        return;

    setError (0);
    status.captureAuthorization.exchange (0);
    errorDetail.clear();
    replacement = Replacement::none;
    iconFilesWritten = 0;
    beginConnecting();
}

void CaptureCompanionClient::beginConnecting()
{
    launchState = 0;
    relaunchedOnce = false;
    helloWaitMs = 0;
    if (! isCaptureSupported())
    {
        setError ((int) CaptureError::companionMissing);
        status.captureCompanionAvailable.exchange (false);
        replacement = Replacement::none;
        return;
    }
    sessionWanted = true;
    elapsedMs = 0;
    status.captureLaunchInProgress.exchange (true);
    tryConnect();
    startTimer (250);
}

void CaptureCompanionClient::tryConnect()
{
    if (connecting)
        return;
    if (endedPid > 0)
    {
        // The companion this client ended still holds its port until it is gone.
        int code = 0;
        if (! reaped (endedPid, code))
            return;
    }
    int port = 0;
    juce::String token;
    if (! CaptureRendezvous::read (CaptureRendezvous::defaultFile(), port, token))
    {
        beginCompanionLaunch();
        return;
    }
    authToken = token;
    connection.disconnect();
    if (connectThread.joinable())
        connectThread.join();

    // The connection attempt may wait for a second; the message thread does not.
    connecting = true;
    connectThread = std::thread ([this, flag = alive, port] {
        int fd = CaptureConnection::connectToLoopback (port, 1000);
        // Whatever listens on the port must be this user's: a port is anyone's to take.
        if (fd >= 0 && ! LoopbackPeer::isSameUser (fd))
        {
            ::close (fd);
            fd = -1;
        }
        juce::MessageManager::callAsync ([this, flag, fd] {
            if (flag->load())
                connectFinished (fd);
            else if (fd >= 0)
                ::close (fd);
        });
    });
}

void CaptureCompanionClient::connectFinished (int fd)
{
    connecting = false;
    if (connectThread.joinable())
        connectThread.join();
    if (fd < 0)
    {
        beginCompanionLaunch();
        return;
    }
    if (! sessionWanted)
    {
        ::close (fd);
        return;
    }
    connection.adopt (fd);
    connectionMade();
}

bool CaptureCompanionClient::beginCompanionLaunch()
{
    if (launchedPid > 0)
    {
        int code = 0;
        if (! reaped (launchedPid, code))
            return true;
        // A companion that ended by itself before anyone got a session failed to start.
        if (code != 0)
            launchState = 2;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (lastLaunchAt != 0 && now - lastLaunchAt < (juce::uint32) launchIntervalMs)
        return true;

    const auto executable = FileLocations::getCaptureCompanionExecutablePath();
    if (executable == juce::File())
        return false;
    lastLaunchAt = now;
    const auto pid = DetachedLaunch::start (executable);
    launchState = pid > 0 ? 1 : 2;
    launchedPid = pid;
    if (pid > 0 && replacement == Replacement::waitingForAnswer)
        replacement = Replacement::startingAnother;
    return true;
}

void CaptureCompanionClient::timerCallback()
{
    if (launchState.load() == 2)
    {
        if (relaunchedOnce)
        {
            failSession ((int) CaptureError::companionMissing);
            return;
        }
        relaunchedOnce = true;
        launchState = 0;
        lastLaunchAt = 0;
    }

    if (connection.isOpen())
    {
        if (sessionId.isNotEmpty())
        {
            stopTimer();
            sessionWanted = false;
            elapsedMs = helloWaitMs = 0;
            status.captureLaunchInProgress.exchange (false);
            return;
        }
        helloWaitMs += 250;
        if (helloWaitMs >= helloWaitLimitMs)
        {
            connection.disconnect();
            helloWaitMs = 0;
        }
    }
    else if (! connecting)
    {
        tryConnect();
        helloWaitMs = 0;
    }
    else if (launchedPid > 0)
    {
        beginCompanionLaunch();
    }

    elapsedMs += 250;
    if (elapsedMs >= timeoutMs)
        failSession ((int) CaptureError::companionTimeout);
}

void CaptureCompanionClient::failSession (int code)
{
    stopTimer();
    sessionWanted = false;
    elapsedMs = helloWaitMs = 0;
    status.captureLaunchInProgress.exchange (false);
    setError (code);
    // A replacement that nothing answered in time waits for the user's retry; a companion that
    // cannot run here, or that does not fit this version, is said as such.
    if (replacement != Replacement::none)
        replacement = code == (int) CaptureError::companionMissing || code == (int) CaptureError::protocolMismatch ? Replacement::none
                                                                                                                 : Replacement::noAnswer;
    connection.disconnect();
}

void CaptureCompanionClient::connectionMade()
{
    auto hello = KorvoCaptureIpc::makeCaptureMessage (ids::hello);
    hello.setProperty (ids::authToken, authToken, nullptr);
    hello.setProperty (ids::hostProcessId, (int) ::getpid(), nullptr);
    sendMessage (hello);
}

void CaptureCompanionClient::sendMessage (const juce::ValueTree& message)
{
    if (connection.isOpen())
        connection.send (message);
}

void CaptureCompanionClient::selectProcess (const CaptureProcessEntry& entry)
{
    if (! connection.isOpen() || sessionId.isEmpty())
        return;
    auto m = KorvoCaptureIpc::makeCaptureMessage (ids::selectProcess);
    m.setProperty (ids::processIdentifier, entry.identifier, nullptr);
    sendMessage (m);
}

void CaptureCompanionClient::requestProcessList()
{
    if (connection.isOpen() && sessionId.isNotEmpty())
        sendMessage (KorvoCaptureIpc::makeCaptureMessage (ids::listProcesses));
}

void CaptureCompanionClient::helloAccepted (const juce::String& id, int authorization, int pid)
{
    sessionId = id;
    status.captureSessionConnected.exchange (true);
    status.captureAuthorization.exchange (authorization);
    companionPid = pid > 0 ? pid : launchedPid;
    lastHeardAt = juce::Time::getMillisecondCounter();
    askedAt = 0;
    unansweredChecks = 0;
    answerWatch->startTimer (answerCheckMs);
    if (replacement != Replacement::none)
    {
        replacement = Replacement::none;
        setError (0);
    }
    if (reselectIdentifier.isNotEmpty())
    {
        auto m = KorvoCaptureIpc::makeCaptureMessage (ids::selectProcess);
        m.setProperty (ids::processIdentifier, reselectIdentifier, nullptr);
        sendMessage (m);
        reselectIdentifier.clear();
    }
}

void CaptureCompanionClient::messageArrived (const juce::ValueTree& message)
{
    lastHeardAt = juce::Time::getMillisecondCounter();
    askedAt = 0;
    unansweredChecks = 0;
    replies.handle (message);
}

void CaptureCompanionClient::checkAnswers()
{
    if (! connection.isOpen() || sessionId.isEmpty())
    {
        answerWatch->stopTimer();
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (askedAt == 0)
    {
        if (now - lastHeardAt >= (juce::uint32) askAfterMs)
        {
            askedAt = now;
            sendMessage (KorvoCaptureIpc::makeCaptureMessage (ids::listProcesses));
        }
        return;
    }
    // A stopped process never answers, so it is given up at once; a running one that is merely
    // slow gets the longer limit. Two checks in a row must agree, so that answers that wait in
    // this thread's queue after a long stall of its own are read first.
    const auto waited = now - askedAt;
    const bool givenUp = waited >= (juce::uint32) unansweredLimitMs
                         || (waited >= (juce::uint32) stoppedLimitMs && ProcessState::isStopped (companionPid));
    unansweredChecks = givenUp ? unansweredChecks + 1 : 0;
    if (unansweredChecks >= 2)
        replaceCompanion();
}

// Ending the session ends the take the silent companion fed, which is kept; the application chosen
// is chosen again on the companion that answers next. Only a companion this client started is
// ended: one that another program started may yet answer, and is waited for.
void CaptureCompanionClient::replaceCompanion()
{
    const auto chosen = selectedIdentifier;
    const bool started = companionPid > 0 && companionPid == launchedPid;
    endSession ((int) CaptureError::companionNotAnswering);
    reselectIdentifier = chosen;
    if (started && endStartedCompanion())
        replacement = Replacement::startingAnother;
    else
    {
        forgetRing (false);
        replacement = Replacement::waitingForAnswer;
    }
    beginConnecting();
}

void CaptureCompanionClient::retryReplacement()
{
    if (replacement != Replacement::noAnswer || sessionWanted)
        return;
    // A companion this client started that has not answered makes way for another.
    replacement = endStartedCompanion() ? Replacement::startingAnother : Replacement::waitingForAnswer;
    beginConnecting();
}

// The companion goes with its whole process group, as the plug-in's child processes do, and its
// ring's name with it.
bool CaptureCompanionClient::endStartedCompanion()
{
    if (launchedPid <= 0 || ! DetachedLaunch::endGroup (launchedPid))
        return false;
    endedPid = launchedPid;
    launchedPid = -1;
    forgetRing (true);
    return true;
}

// A mapped ring's name is gone already; an announced one is removed by whoever sees its maker end.
void CaptureCompanionClient::forgetRing (bool companionEnded)
{
    if (companionEnded)
        SharedMemoryRegion::removeName (ringName.toStdString());
    ringName.clear();
}

// An incompatible companion stays incompatible: no more attempts.
void CaptureCompanionClient::helloOfAnotherVersion() { failSession ((int) CaptureError::protocolMismatch); }

void CaptureCompanionClient::ringAnnounced (const juce::String& name, std::uint64_t bytes)
{
    ringName = name;
    if (! manager.mapRing (name, bytes))
    {
        ringRefused();
        return;
    }
    // Both sides hold their views: the name goes now, so that no end of the companion, however
    // abrupt, leaves the section behind.
    SharedMemoryRegion::removeName (name.toStdString());
    auto mapped = KorvoCaptureIpc::makeCaptureMessage (ids::sharedMemoryMapped);
    mapped.setProperty (ids::sharedMemoryRole, 0, nullptr);
    sendMessage (mapped);
}

void CaptureCompanionClient::ringRefused() { setError ((int) CaptureError::sharedMemoryFailed); }

void CaptureCompanionClient::processListReceived (std::vector<CaptureProcessEntry> list)
{
    processes = std::move (list);
    for (const auto& entry : processes)
        if (entry.identifier.isNotEmpty() && requestedIcons.count (entry.identifier) == 0 && connection.isOpen() && sessionId.isNotEmpty())
        {
            requestedIcons.insert (entry.identifier);
            auto request = KorvoCaptureIpc::makeCaptureMessage (ids::requestProcessIcon);
            request.setProperty (ids::processIdentifier, entry.identifier, nullptr);
            sendMessage (request);
        }
    if (! processes.empty() && status.captureErrorCode.load() == (int) CaptureError::noSources)
        setError (0);
}

void CaptureCompanionClient::captureStateReceived (const juce::String& identifier, double sampleRate, int authorization)
{
    selectedIdentifier = identifier;
    selectedSampleRate = sampleRate;
    status.captureAuthorization.exchange (authorization);
    setTargetNews (TargetNews::none, {}, 0);
}

void CaptureCompanionClient::targetProcessReceived (const juce::String& identifier, const juce::String& displayName, int pid)
{
    // News of a capture that a later choice has replaced is no news of this one.
    if (identifier.isNotEmpty() && identifier == selectedIdentifier)
        setTargetNews (pid > 0 ? TargetNews::followsNextProcess : TargetNews::ended, displayName, pid);
}

void CaptureCompanionClient::setTargetNews (TargetNews news, const juce::String& name, int pid)
{
    if (news == targetNews && name == targetName && pid == targetPid)
        return;
    targetNews = news;
    targetName = name;
    targetPid = pid;
    ++targetNewsGeneration;
}

void CaptureCompanionClient::errorReported (int code, const juce::String& detail)
{
    // An empty list does not hide a denial that is still to be shown, nor does it concern a capture
    // that goes on while its application is between two sounds.
    if (code == (int) CaptureError::noSources
        && (status.captureErrorCode.load() == (int) CaptureError::captureDenied || selectedIdentifier.isNotEmpty()))
        return;
    errorDetail = detail;
    setError (code);
}

juce::File CaptureCompanionClient::iconCacheFolder()
{
    return FileLocations::getSettingsFolder().getChildFile ("Icon Cache").getChildFile ("v1");
}

juce::String CaptureCompanionClient::iconFileKey (const juce::String& identifier)
{
    return juce::File::createLegalFileName (identifier).trim();
}

void CaptureCompanionClient::processIconReceived (const juce::String& identifier, const juce::Image& image)
{
    if (! image.isValid())
    {
        auto found = iconsByIdentifier.find (identifier);
        if (found == iconsByIdentifier.end() || ! found->second.isValid())
        {
            iconsByIdentifier[identifier] = juce::Image();
            ++iconGeneration;
        }
        return;
    }

    iconsByIdentifier[identifier] = image;
    ++iconGeneration;

    const auto key = iconFileKey (identifier);
    if (key.isNotEmpty() && iconFilesWritten < maxIconFilesPerSession && iconCacheFolder().createDirectory())
    {
        const auto file = iconCacheFolder().getChildFile (key + ".png");
        if (file.getParentDirectory() == iconCacheFolder() && ! file.isDirectory())
        {
            file.deleteFile();
            juce::FileOutputStream out (file, 16384);
            juce::PNGImageFormat png;
            if (out.openedOk() && png.writeImageToStream (image, out))
                ++iconFilesWritten;
        }
    }
    iconsByFileKey[key] = image;
}

juce::Image CaptureCompanionClient::iconFor (const juce::String& identifier)
{
    auto found = iconsByIdentifier.find (identifier);
    if (found != iconsByIdentifier.end())
        return found->second;
    auto byKey = iconsByFileKey.find (iconFileKey (identifier));
    if (byKey != iconsByFileKey.end())
    {
        iconsByIdentifier[identifier] = byKey->second;
        return byKey->second;
    }
    return {};
}

void CaptureCompanionClient::beginIconCacheLoad()
{
    if (iconCacheStarted)
        return;
    iconCacheStarted = true;
    const auto folder = iconCacheFolder();
    iconThread = std::thread ([this, flag = alive, folder] {
        std::vector<std::pair<juce::String, juce::Image>> loaded;
        if (folder.isDirectory())
        {
            auto files = folder.findChildFiles (juce::File::findFiles, false, "*.png");
            const auto now = juce::Time::getCurrentTime();
            for (int i = files.size(); --i >= 0;)
                if ((now - files[i].getLastModificationTime()).inDays() > 90.0)
                {
                    files[i].deleteFile();
                    files.remove (i);
                }
            if (files.size() > 250)
            {
                std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
                    return a.getLastModificationTime() < b.getLastModificationTime();
                });
                for (int i = 0; i < files.size() - 250; ++i)
                    files[i].deleteFile();
            }
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
            {
                if (! flag->load())
                    return;
                auto image = juce::ImageFileFormat::loadFrom (file);
                if (image.isValid())
                    loaded.emplace_back (file.getFileNameWithoutExtension(), image);
            }
        }
        juce::MessageManager::callAsync ([this, flag, loaded] {
            if (flag->load())
                applyLoadedIcons (loaded);
        });
    });
}

void CaptureCompanionClient::applyLoadedIcons (const std::vector<std::pair<juce::String, juce::Image>>& icons)
{
    for (const auto& [key, image] : icons)
        iconsByFileKey[key] = image;
    for (auto& [identifier, image] : iconsByIdentifier)
        if (! image.isValid())
        {
            auto found = iconsByFileKey.find (iconFileKey (identifier));
            if (found != iconsByFileKey.end())
                image = found->second;
        }
    ++iconGeneration;
}

void CaptureCompanionClient::forgetUnresolvedIcons()
{
    for (auto it = iconsByIdentifier.begin(); it != iconsByIdentifier.end();)
        it = it->second.isValid() ? std::next (it) : iconsByIdentifier.erase (it);
    requestedIcons.clear();
}

void CaptureCompanionClient::clearSessionState()
{
    answerWatch->stopTimer();
    companionPid = 0;
    askedAt = 0;
    unansweredChecks = 0;
    sessionId.clear();
    selectedIdentifier.clear();
    selectedSampleRate = 0.0;
    setTargetNews (TargetNews::none, {}, 0);
    status.captureAuthorization.exchange (0);
    processes.clear();
    forgetUnresolvedIcons();
    status.captureSessionConnected.exchange (false);
}

void CaptureCompanionClient::disconnectSession()
{
    stopTimer();
    sessionWanted = false;
    elapsedMs = helloWaitMs = 0;
    status.captureLaunchInProgress.exchange (false);
    replacement = Replacement::none;
    reselectIdentifier.clear();
    forgetRing (false);
    if (connection.isOpen() && sessionId.isNotEmpty())
        sendMessage (KorvoCaptureIpc::makeCaptureMessage (ids::shutdownSession));
    manager.detachRing();
    connection.disconnect();
    clearSessionState();
}

// The companion has ended, or has ended this session: the ring's name is of use to nobody now.
void CaptureCompanionClient::connectionLost()
{
    forgetRing (true);
    endSession ((int) CaptureError::connectionLost);
}

// The running take ends where the companion left it and is kept; the panel's retry reconnects.
void CaptureCompanionClient::endSession (int code)
{
    connection.disconnect();
    manager.detachRing();
    const bool hadSession = sessionId.isNotEmpty();
    clearSessionState();
    if (hadSession)
        setError (code);
}
