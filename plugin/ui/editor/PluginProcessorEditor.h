#pragma once

#include "plugin/ui/editor/ScalingManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

class PluginProcessor;
class PluginInterface;
class PresetManager;
class EditorCommands;

// The plug-in's editor: owner of the interface tree, the interface scale, the info text and the
// editor commands (undo history, preset folders, projects), every section's way into the model. The interface always works on a
// 1484 x 848 canvas; the scale is a transform inside it.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginProcessorEditor (PluginProcessor&);
    ~PluginProcessorEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    PluginProcessor& getProcessor() noexcept { return processor; }
    PluginInterface& getRootInterface() noexcept { return *rootInterface; }
    PresetManager& getPresetManager() noexcept;
    EditorCommands& getCommands() noexcept { return *commands; }

    // Scale (message thread) -----------------------------------------------------------------
    void applyScale();
    void setPluginScale (int percent);
    void setPluginScaleAuto();
    int getStoredScalePercent() const noexcept { return scaling.getStoredPercent(); }
    int getCurrentScalePercent() const noexcept { return scaling.getCurrentPercent(); }
    bool isRefitDone() const noexcept { return refitDone; }

    static int computeAutoScalePercent (juce::Component&);
    static int computeDefaultScalePercent (juce::Component&);
    static const juce::Displays::Display* findDisplayForComponent (juce::Component&);

    // Info text ---------------------------------------------------------------------------------
    void setInfoText (const juce::String&);
    void clearInfoText();
    juce::String getInfoText() const;
    // What shows while no other text is: why the session's saved state could not be read, for as
    // long as it is kept as it came, else the playback line. Made again only when what it says
    // changes. Message thread.
    juce::String getDefaultInfoText() const;

    // The exported file that the drag-to-host overlay offers when its request flag rises.
    juce::String dragToDawFile;

    // Tells the host that the session changed outside its parameters.
    void notifyHostStateChanged();

    // Commands the shell's sections use: each is the one call its section makes, handed to the
    // editor commands. Virtual so that tests of the shell can record them.
    virtual bool saveInterfaceScreenshot();
    virtual void toggleHdResample();
    virtual void toggleAlwaysPromptOriginalTempo();
    virtual void setStopKey (int stopKey);
    virtual void importRecentFile (const juce::File& file, int track);
    virtual juce::Array<juce::File> listOtherSessionStemFolders();
    virtual std::int64_t folderSizeInBytes (const juce::File& folder);
    virtual void purgeStaleTemporaryFiles();
    // Shows the file or folder in the desktop's file browser; false when none could be started.
    virtual bool revealInFileBrowser (const juce::File& target);

    // How often this process has posted the temporary-folder clean-up (at most once).
    static int temporaryCleanUpPostCount() noexcept;

private:
    void refitToDisplay();

    PluginProcessor& processor;
    ScalingManager scaling;
    // Built before the interface and destroyed after it: every section holds on to the commands.
    std::unique_ptr<EditorCommands> commands;
    std::unique_ptr<PluginInterface> rootInterface;
    bool refitDone = false;

    mutable juce::SpinLock infoTextLock;
    juce::String infoText;

    struct PlaybackLine
    {
        float originalTempo = 0.0f, tempo = 0.0f, pitch = 0.0f;
        bool operator== (const PlaybackLine& o) const noexcept
        {
            return originalTempo == o.originalTempo && tempo == o.tempo && pitch == o.pitch;
        }
    };
    mutable PlaybackLine playbackLineSeen;
    mutable juce::String playbackLineText;
    mutable juce::String refusedStateReasonSeen, refusedStateText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
