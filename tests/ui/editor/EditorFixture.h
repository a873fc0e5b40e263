/*
 * Gives the editor tests a processor, an editor and private folders, with the editor's outward
 * commands replaced by counters and lists. A test calls makeEditor, drives the interface, then
 * reads what RecordingEditor noted; its success flags choose the outcome that the caller is told.
 */
#pragma once

#include "core/TemporaryRoots.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvo::test
{
// The real editor over the real processor, recording the commands its sections ask for.
class RecordingEditor : public PluginProcessorEditor
{
public:
    using PluginProcessorEditor::PluginProcessorEditor;

    struct Import
    {
        juce::File file;
        int track;
    };

    bool saveInterfaceScreenshot() override
    {
        // The attempt is counted even when it is set to fail, so tests can tell a failed
        // screenshot from none.
        ++screenshots;
        return screenshotSucceeds;
    }
    void toggleHdResample() override { ++hdResampleToggles; }
    void toggleAlwaysPromptOriginalTempo() override { ++promptTempoToggles; }
    void setStopKey (int key) override { stopKeys.push_back (key); }
    void importRecentFile (const juce::File& file, int track) override { imports.push_back ({ file, track }); }
    juce::Array<juce::File> listOtherSessionStemFolders() override { return otherSessionStemFolders; }
    std::int64_t folderSizeInBytes (const juce::File&) override { return 1000; }
    void purgeStaleTemporaryFiles() override { ++purges(); }
    bool revealInFileBrowser (const juce::File& target) override
    {
        reveals.push_back (target);
        return revealSucceeds;
    }

    // Static, so the count spans the editors of the whole process and outlives each of them.
    static int& purges()
    {
        static int count = 0;
        return count;
    }

    bool screenshotSucceeds = true;
    bool revealSucceeds = true;
    std::vector<juce::File> reveals;
    int screenshots = 0, hdResampleToggles = 0, promptTempoToggles = 0;
    std::vector<int> stopKeys;
    std::vector<Import> imports;
    juce::Array<juce::File> otherSessionStemFolders;
};

// A processor and its editor whose folders all live in a fresh private tree.
class EditorFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        // The editor refers to the processor and must be destroyed before it.
        editor.reset();
        processor.reset();
    }

    RecordingEditor& makeEditor()
    {
        // The old editor goes before the new one is made, so references from an earlier call
        // dangle afterwards. The processor is kept, which lets a test reopen the editor on the
        // same instance or put in a processor of its own first.
        editor.reset();
        if (processor == nullptr)
            processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<RecordingEditor> (*processor);
        return *editor;
    }

    // The test screen of scripts/with-xvfb; the scale rules are checked against it.
    static bool onTheTestScreen()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr && display->userArea == juce::Rectangle<int> (0, 0, 1600, 1200);
    }

    // Declared first and so destroyed last: the folders outlast the processor and editor even when
    // no TearDown has reset them.
    TemporaryRoots folders;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<RecordingEditor> editor;
};
} // namespace korvo::test
