#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorCommands;

// The editor's services that are not model edits: the interface screenshot, the clean-up of stale
// temporary files, the entries of external recording, the reel requests and three settings
// switches. Message thread.
class EditorServices
{
public:
    // The snapshot's longer side never exceeds this, whatever the interface scale.
    static constexpr int maxScreenshotSide = 8192;
    static constexpr juce::int64 staleAfterMs = 24 * 60 * 60 * 1000;

    explicit EditorServices (EditorCommands& root);
    ~EditorServices();

    bool saveInterfaceScreenshot (juce::Component& component);
    // "Screenshot <date> <seconds>.png", or the current track's file name with its studio values.
    juce::String screenshotFileName (juce::Time now) const;
    // Always on the desktop: a picture never lands beside the user's audio.
    juce::File screenshotFile (juce::Time now) const;
    static bool writeComponentSnapshot (juce::Component& component, const juce::File& target);

    // Posts the clean-up of the installed temporary folder once per process.
    static void postStaleTemporaryFilePurgeOnce();
    static void purgeStaleTemporaryFiles (const juce::File& temporaryFolder, juce::Time now);
    static void deleteFoldersOlderThan (const juce::File& folder, const juce::String& prefix, juce::Time cutoff);

    void openExternalRecord();
    void selectCaptureProcess (const juce::String& processIdentifier);
    void retryCaptureSession();
    void stopReelRecording();
    void cancelReelRecording();
    void openReelsFolder();
    // The folder openReelsFolder shows: the session's "Reels", or the nearest existing folder above.
    juce::File reelsFolderToOpen() const;
    bool readReelHdQualitySetting() const;
    void toggleHdResample();
    void toggleAlwaysPromptOriginalTempo();

    // Requests to the capture companion's client; until the client offers them, a request without
    // an implementation does nothing.
    std::function<void()> beginCaptureSession;
    std::function<void (const juce::String& processIdentifier)> sendSelectProcess;
    // Shows a folder in the file browser (the desktop's opener by default).
    std::function<bool (const juce::File& folder)> revealInFileBrowser;

private:
    void stopPlayback();

    EditorCommands& commands;
    std::shared_ptr<EditorServices*> aliveToken;
};
