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
// preset folders, and every section's way into the model. The interface always works on a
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
    PresetManager& getPresetManager() noexcept { return *presetManager; }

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
    juce::String getDefaultInfoText() const;

    // Tells the host that the session changed outside its parameters.
    void notifyHostStateChanged();

    // Commands the shell's sections use. The editor commands carry them out once they are
    // joined to this editor (below); until then these are the single calls the sections make.
    virtual bool saveInterfaceScreenshot();
    virtual void toggleHdResample();
    virtual void toggleAlwaysPromptOriginalTempo();
    virtual void setStopKey (int stopKey);
    virtual void importRecentFile (const juce::File& file, int track);
    virtual juce::Array<juce::File> listOtherSessionStemFolders();
    virtual std::int64_t folderSizeInBytes (const juce::File& folder);
    virtual void purgeStaleTemporaryFiles();

    // Every command of the interface, with the undo history; its texts go to the info bar.
    EditorCommands& getCommands() noexcept { return *commands; }

    // How often this process has posted the temporary-folder clean-up (at most once).
    static int temporaryCleanUpPostCount() noexcept;

private:
    void refitToDisplay();

    PluginProcessor& processor;
    ScalingManager scaling;
    // Outlives the sections below, which hold on to it.
    std::unique_ptr<EditorCommands> commands;
    std::unique_ptr<PluginInterface> rootInterface;
    bool refitDone = false;
    // EditorCommands joins here: it owns the undo manager and every model command.
    std::unique_ptr<PresetManager> presetManager;

    mutable juce::SpinLock infoTextLock;
    juce::String infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
