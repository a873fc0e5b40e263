/*
 * Runs a genuine PluginProcessorEditor on a PluginProcessor and checks that its calls change the
 * model, the undo history and the folders on disk. Each test builds the pair with makeRealEditor,
 * calls the editor as its sections would, and reads the result back from the processor or the
 * command layer. The inherited editor member stays empty here, because its overrides would swallow
 * the very calls under test.
 */
#include "ui/editor/EditorFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"

namespace korvo::test
{
namespace
{
// The editor itself, not the recording one: what its sections ask for must reach the model.
class EditorCommandWiringTest : public EditorFixture
{
protected:
    PluginProcessorEditor& makeRealEditor()
    {
        // Call this once per test: a second call would replace the processor while the earlier
        // editor still refers to it.
        processor = std::make_unique<PluginProcessor>();
        realEditor = std::make_unique<PluginProcessorEditor> (*processor);
        return *realEditor;
    }

    void TearDown() override
    {
        // The base TearDown destroys the processor, so the editor that refers to it has to go
        // first.
        realEditor.reset();
        EditorFixture::TearDown();
    }

    std::unique_ptr<PluginProcessorEditor> realEditor;
};

TEST_F (EditorCommandWiringTest, StopKeyFromTheMenuIsOneUndoableEditOfTheModel)
{
    auto& real = makeRealEditor();
    auto& undo = real.getCommands().getUndoManager();
    const auto revision = processor->runtimeStatus.stateRevision.load();

    real.setStopKey (1);
    EXPECT_EQ (processor->stopKey.key.load(), 1);
    EXPECT_GT (processor->runtimeStatus.stateRevision.load(), revision);
    EXPECT_TRUE (undo.canUndo());

    // Had this repeat added a step, the single undo below would leave the key at 1 and canUndo
    // true.
    real.setStopKey (1); // unchanged: no second step
    ASSERT_TRUE (real.getCommands().undo());
    EXPECT_EQ (processor->stopKey.key.load(), 0);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (EditorCommandWiringTest, ImportToggleFlipsTheProcessorsSettingBothWays)
{
    auto& real = makeRealEditor();
    const bool before = processor->runtimeStatus.fastResampleOnImport.load();
    real.toggleHdResample();
    EXPECT_NE (processor->runtimeStatus.fastResampleOnImport.load(), before);
    real.toggleHdResample();
    EXPECT_EQ (processor->runtimeStatus.fastResampleOnImport.load(), before);
}

TEST_F (EditorCommandWiringTest, OneSetOfPresetFoldersServesEditorAndCommands)
{
    auto& real = makeRealEditor();
    EXPECT_EQ (&real.getPresetManager(), &real.getCommands().getPresetManager());
    // The default presets are installed into that one set when the editor opens.
    EXPECT_TRUE (real.getPresetManager().getDefaultPresetsFolder().isDirectory());
}

TEST_F (EditorCommandWiringTest, StemFoldersOfOtherSessionsAreListedButNeverTheCurrentOne)
{
    auto& real = makeRealEditor();
    const auto base = FileLocations::getUserDataFolder();
    const auto other = base.getChildFile ("Session 4242").getChildFile ("Stems");
    ASSERT_TRUE (other.createDirectory());
    const auto current = processor->getCurrentSessionFolder();
    // With a session folder present, its own Stems folder becomes a candidate too, so a list of
    // exactly one proves it was left out.
    if (current != juce::File())
    {
        ASSERT_TRUE (current.getChildFile ("Stems").createDirectory());
    }
    // Five ASCII characters without a line ending make the 5 bytes expected below.
    ASSERT_TRUE (other.getChildFile ("a.flac").replaceWithText ("12345"));

    const auto listed = real.listOtherSessionStemFolders();
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0], other);
    EXPECT_EQ (real.folderSizeInBytes (other), 5);
}
} // namespace
} // namespace korvo::test
