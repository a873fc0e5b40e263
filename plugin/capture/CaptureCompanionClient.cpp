#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "shared/capture-protocol/CaptureRingHeader.h"
#include "shared/platform/CaptureSystemCheck.h"
#include "shared/platform/DetachedLaunch.h"
#include "shared/platform/LoopbackPeer.h"

#include <unistd.h>

namespace ids = KorvoCaptureIpc::ids;
using KorvoCaptureIpc::CaptureError;

CaptureCompanionClient::CaptureCompanionClient (RuntimeStatus& s, CaptureManager& m) : status (s), manager (m)
{
    connection.onMessage = [this] (const juce::ValueTree& message) { messageReceived (message); };
    connection.onLost = [this] { connectionLost(); };
}

CaptureCompanionClient::~CaptureCompanionClient()
{
    stopTimer();
    alive->store (false);
    if (connectThread.joinable())
        connectThread.join();
    if (iconThread.joinable())
        iconThread.join();
    disconnectSession();
    connection.onMessage = nullptr;
    connection.onLost = nullptr;
    int code = 0;
    if (launchedPid > 0)
        DetachedLaunch::hasEnded (launchedPid, code);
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
    launchState = 0;
    relaunchedOnce = false;
    helloWaitMs = 0;
    iconFilesWritten = 0;

    if (! isCaptureSupported())
    {
        setError ((int) CaptureError::companionMissing);
        status.captureCompanionAvailable.exchange (false);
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
        if (! DetachedLaunch::hasEnded (launchedPid, code))
            return true;
        launchedPid = -1;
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

void CaptureCompanionClient::messageReceived (const juce::ValueTree& message)
{
    const auto type = message.getType();
    if (type == ids::helloOk)
    {
        if ((int) message.getProperty (ids::protocolVersion, 0) == KorvoCaptureIpc::protocolVersionNumber)
        {
            sessionId = message.getProperty (ids::sessionId).toString();
            status.captureSessionConnected.exchange (true);
            status.captureAuthorization.exchange ((int) message.getProperty (ids::captureAuthorization, 0));
        }
        else
        {
            // An incompatible companion stays incompatible: no more attempts.
            failSession ((int) CaptureError::protocolMismatch);
        }
    }
    else if (type == ids::sharedMemoryReady)
    {
        const int role = message.getProperty (ids::sharedMemoryRole, -1);
        const auto name = message.getProperty (ids::sharedMemoryName).toString();
        const auto bytes = (juce::int64) message.getProperty (ids::sharedMemoryBytes, 0);
        if (name.isEmpty() || bytes <= 0 || role != 0)
            return;
        // Only a ring of the companion's making: its name form and its size.
        const bool plausible = name.length() == 29 && name.startsWith ("/kvb.") && name.substring (5).containsOnly ("0123456789abcdef")
                               && (std::uint64_t) bytes == KorvoCaptureIpc::ringSectionBytes();
        if (plausible && manager.mapRing (name, (std::uint64_t) bytes))
        {
            auto mapped = KorvoCaptureIpc::makeCaptureMessage (ids::sharedMemoryMapped);
            mapped.setProperty (ids::sharedMemoryRole, role, nullptr);
            sendMessage (mapped);
        }
        else
        {
            setError ((int) CaptureError::sharedMemoryFailed);
        }
    }
    else if (type == ids::processList)
    {
        processes.clear();
        for (const auto& child : message)
            processes.push_back ({ child.getProperty (ids::processIdentifier).toString(), child.getProperty (ids::processDisplayName).toString(),
                                   (int) child.getProperty (ids::processPid, 0), (bool) child.getProperty (ids::processIsProducingAudio, false) });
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
    else if (type == ids::processIcon)
    {
        handleProcessIcon (message);
    }
    else if (type == ids::captureState)
    {
        if ((bool) message.getProperty (ids::isTargetSelected, false))
        {
            selectedIdentifier = message.getProperty (ids::processIdentifier).toString();
            selectedSampleRate = message.getProperty (ids::targetSampleRate, 0.0);
        }
        else
        {
            selectedIdentifier.clear();
            selectedSampleRate = 0.0;
        }
        status.captureAuthorization.exchange ((int) message.getProperty (ids::captureAuthorization, 0));
    }
    else if (type == ids::errorReport)
    {
        const int code = message.getProperty (ids::errorCode, 0);
        // An empty list does not hide a denial that is still to be shown.
        if (code == (int) CaptureError::noSources && status.captureErrorCode.load() == (int) CaptureError::captureDenied)
            return;
        errorDetail = message.getProperty (ids::errorMessage).toString();
        setError (code);
    }
}

juce::File CaptureCompanionClient::iconCacheFolder()
{
    return FileLocations::getSettingsFolder().getChildFile ("Icon Cache").getChildFile ("v1");
}

juce::String CaptureCompanionClient::iconFileKey (const juce::String& identifier)
{
    return juce::File::createLegalFileName (identifier).trim();
}

void CaptureCompanionClient::handleProcessIcon (const juce::ValueTree& message)
{
    const auto identifier = message.getProperty (ids::processIdentifier).toString();
    if (identifier.isEmpty())
        return;
    const int width = message.getProperty (ids::processIconWidth, 0);
    const int height = message.getProperty (ids::processIconHeight, 0);
    const auto* pixels = message.getProperty (ids::processIconPixels).getBinaryData();
    const auto pixelBytes = pixels != nullptr ? pixels->getSize() : 0;

    if (! KorvoCaptureIpc::iconPayloadUsable (width, height, pixelBytes))
    {
        auto found = iconsByIdentifier.find (identifier);
        if (found == iconsByIdentifier.end() || ! found->second.isValid())
        {
            iconsByIdentifier[identifier] = juce::Image();
            ++iconGeneration;
        }
        return;
    }

    juce::Image image (juce::Image::ARGB, width, height, false);
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        const auto* source = static_cast<const juce::uint8*> (pixels->getData());
        for (int y = 0; y < height; ++y)
            std::memcpy (data.getLinePointer (y), source + (size_t) y * (size_t) width * 4, (size_t) width * 4);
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
    sessionId.clear();
    selectedIdentifier.clear();
    selectedSampleRate = 0.0;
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
    if (connection.isOpen() && sessionId.isNotEmpty())
        sendMessage (KorvoCaptureIpc::makeCaptureMessage (ids::shutdownSession));
    manager.detachRing();
    connection.disconnect();
    clearSessionState();
}

void CaptureCompanionClient::connectionLost()
{
    manager.detachRing();
    const bool hadSession = sessionId.isNotEmpty();
    clearSessionState();
    if (hadSession)
        setError ((int) CaptureError::connectionLost);
}
