#pragma once

#include "plugin/capture/CaptureReplyHandler.h"
#include "shared/capture-protocol/CaptureConnection.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

class RuntimeStatus;
class CaptureManager;

// The plug-in's end of the capture protocol: finds or starts Korvo Audio Capture, says hello,
// maps the announced ring through the capture manager, keeps the list of applications and their
// icons, forwards the user's choice and records every failure as a capture error code. A companion
// that stops answering is given up within seconds, so that the take it fed is kept, and replaced:
// one this client started is ended and another started, one that another program started is
// waited for; the application chosen is chosen again on the companion that answers. Message
// thread only; connecting and starting the companion happen on worker threads.
class CaptureCompanionClient : private juce::Timer, private CaptureReplyHandler::Sink
{
public:
    CaptureCompanionClient (RuntimeStatus& status, CaptureManager& manager);
    ~CaptureCompanionClient() override;

    static bool isCaptureSupported();

    void startSession();
    void disconnectSession();
    void selectProcess (const CaptureProcessEntry& entry);
    void requestProcessList();
    void sendMessage (const juce::ValueTree& message);

    bool isConnected() const noexcept { return connection.isOpen(); }
    bool isSessionWanted() const noexcept { return sessionWanted; }
    const juce::String& getSessionId() const noexcept { return sessionId; }
    const std::vector<CaptureProcessEntry>& getProcesses() const noexcept { return processes; }
    const juce::String& getSelectedIdentifier() const noexcept { return selectedIdentifier; }
    double getSelectedSampleRate() const noexcept { return selectedSampleRate; }
    int getIconGeneration() const noexcept { return iconGeneration; }
    juce::Image iconFor (const juce::String& identifier);
    juce::String getErrorDetail() const { return errorDetail; }
    // The ring the companion last announced; its name leaves the system once it is mapped.
    const juce::String& getRingName() const noexcept { return ringName; }

    // What is done about a companion that stopped answering.
    enum class Replacement
    {
        none,
        startingAnother,  // this client started it: it was ended, and a companion is being started
        waitingForAnswer, // another program started it: it is waited for, never ended
        noAnswer          // nothing answered in time; retryReplacement tries again
    };
    Replacement getReplacement() const noexcept { return replacement; }
    void retryReplacement();

    // What the companion last said of the chosen application's process during this capture: that
    // the capture follows a next process of it (its pid), or that it has ended and the capture
    // records silence. A new choice, or a new session, clears it; each change counts a generation.
    enum class TargetNews { none = 0, followsNextProcess = 1, ended = 2 };
    TargetNews getTargetNews() const noexcept { return targetNews; }
    const juce::String& getTargetName() const noexcept { return targetName; }
    int getTargetPid() const noexcept { return targetPid; }
    int getTargetNewsGeneration() const noexcept { return targetNewsGeneration; }

    // The icon cache: "<settings folder>/Icon Cache/v1", one PNG per application.
    static juce::File iconCacheFolder();
    static juce::String iconFileKey (const juce::String& identifier);
    void beginIconCacheLoad();

    // Launches of the companion are at least this far apart.
    static constexpr int launchIntervalMs = 2000;
    // A session, or the replacement of a companion, that nothing answers within this is given up.
    static constexpr int timeoutMs = 20000;
    static constexpr int helloWaitLimitMs = 3000;
    // Icon files one session may write; the companion's identifiers name them.
    static constexpr int maxIconFilesPerSession = 64;
    // After this long without a message the companion is asked for its list; an unanswered
    // question gives the session up once the companion's process is seen stopped for the stopped
    // limit, or in any case at the unanswered limit.
    static constexpr int answerCheckMs = 500, askAfterMs = 1000, stoppedLimitMs = 2000, unansweredLimitMs = 8000;

    void timerCallback() override;

private:
    class AnswerWatch;

    void connectionMade();
    void connectionLost();
    void endSession (int code);
    void replaceCompanion();
    bool endStartedCompanion();
    void forgetRing (bool companionEnded);
    void beginConnecting();
    void messageArrived (const juce::ValueTree& message);
    void checkAnswers();
    void helloAccepted (const juce::String& sessionId, int authorization, int companionPid) override;
    void helloOfAnotherVersion() override;
    void ringAnnounced (const juce::String& name, std::uint64_t bytes) override;
    void ringRefused() override;
    void processListReceived (std::vector<CaptureProcessEntry> processes) override;
    void processIconReceived (const juce::String& identifier, const juce::Image& icon) override;
    void captureStateReceived (const juce::String& selectedIdentifier, double sampleRate, int authorization) override;
    void errorReported (int code, const juce::String& detail) override;
    void targetProcessReceived (const juce::String& identifier, const juce::String& displayName, int pid) override;
    void setTargetNews (TargetNews news, const juce::String& name, int pid);
    void applyLoadedIcons (const std::vector<std::pair<juce::String, juce::Image>>& icons);
    bool beginCompanionLaunch();
    void tryConnect();
    void connectFinished (int fd);
    void failSession (int code);
    void clearSessionState();
    void forgetUnresolvedIcons();
    void setError (int code);

    RuntimeStatus& status;
    CaptureManager& manager;
    CaptureReplyHandler replies { *this };
    CaptureConnection connection;
    juce::String sessionId, authToken;
    int elapsedMs = 0, helloWaitMs = 0;
    bool sessionWanted = false;
    bool relaunchedOnce = false;
    bool connecting = false;
    std::atomic<int> launchState { 0 };
    int launchedPid = -1;
    int companionPid = 0;
    // A companion this client ended: nothing connects until it is gone, as it holds its port.
    int endedPid = -1;
    Replacement replacement = Replacement::none;
    juce::String reselectIdentifier, ringName;
    juce::uint32 lastHeardAt = 0, askedAt = 0;
    int unansweredChecks = 0;
    std::unique_ptr<AnswerWatch> answerWatch;
    juce::uint32 lastLaunchAt = 0;
    std::vector<CaptureProcessEntry> processes;
    std::map<juce::String, juce::Image> iconsByIdentifier, iconsByFileKey;
    std::set<juce::String> requestedIcons;
    int iconGeneration = 0;
    int iconFilesWritten = 0;
    bool iconCacheStarted = false;
    juce::String selectedIdentifier;
    double selectedSampleRate = 0.0;
    juce::String errorDetail;
    TargetNews targetNews = TargetNews::none;
    juce::String targetName;
    int targetPid = 0, targetNewsGeneration = 0;
    std::thread connectThread, iconThread;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (CaptureCompanionClient)
};
