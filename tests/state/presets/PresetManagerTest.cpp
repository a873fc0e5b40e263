/*
 * Checks preset files from name to disk: how names are cleaned, where files go, how saving fails,
 * and how built-in presets are installed and replaced. The fixture gives each test its own
 * temporary folder with a manager on top of it, and kind 0 selects the user folder, kind 1 the
 * default one. Most tests save a small state through the manager and then look at the folder or
 * read the file back. Later ones send whole random sessions through a preset and break off saves
 * in a child process.
 */
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateXml.h"
#include "shared/platform/FolderRoots.h"
#include "state/ManyNamesDocument.h"
#include "state/RandomSession.h"
#include "state/StateTestHelpers.h"
#include "support/FullDiskChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{
class PresetFolders : public ::testing::Test
{
protected:
    juce::File root() const { return folder.getFile().getChildFile ("Presets"); }

    // The folder must be declared before the manager: members are built in this order, and the
    // manager's initialiser calls root(), which reads the folder. On the way out the manager goes
    // first, while its folder still exists.
    korvo::test::TemporaryFolder folder;
    PresetManager presets { root(), "kvp" };
};

juce::ValueTree tinyState (const juce::String& name)
{
    return makeDefaultPluginState (name, {}, {}, {}, {}, {}, {}, {});
}
} // namespace

TEST (PresetNames, areSanitisedBeforeTheyBecomeFileNames)
{
    EXPECT_EQ (sanitisePresetName ("  Night: Drive?  "), "Night Drive");
    // Trimming happens before forbidden characters are removed, so the space in front of the star
    // stays.
    EXPECT_EQ (sanitisePresetName ("Loop *"), "Loop ");
    EXPECT_EQ (sanitisePresetName ("   "), "");
    // Slashes are removed and so are the dots in front, which leaves a name that cannot lead out
    // of the preset folder.
    EXPECT_EQ (sanitisePresetName ("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ (sanitisePresetName (".hidden"), "hidden");
    EXPECT_EQ (sanitisePresetName (juce::String ("a\nb\tc") + juce::String::charToString (0x7f)), "abc");
    // Each of the 150 letters takes two bytes in UTF-8, 300 in all, and the cut leaves 100 whole
    // letters in 200 bytes.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString (juce::String::fromUTF8 (u8"\u00e9"), 150)).getNumBytesAsUTF8(), 200u);
}

TEST_F (PresetFolders, buildOneFileNamePerNameWhateverTheExtensionsDot)
{
    const PresetManager dotted (root(), ".kvp");
    // The extension may be given with or without its dot; both managers must point to the same
    // file.
    EXPECT_EQ (dotted.getPresetFile ("A", 0), presets.getPresetFile ("A", 0));
    EXPECT_EQ (presets.getPresetFile (" A/b ", 0), root().getChildFile ("User Presets").getChildFile ("Ab.kvp"));
    EXPECT_EQ (presets.getPresetFile ("A", 1).getParentDirectory(), root().getChildFile ("Default Presets"));
    // Both folders exist although nothing has been saved yet.
    EXPECT_TRUE (presets.getUserPresetsFolder().isDirectory());
    EXPECT_TRUE (presets.getDefaultPresetsFolder().isDirectory());
}

TEST_F (PresetFolders, listAndUniqueNames)
{
    for (const auto* name : { "beat", "beat 2", "Zed", "alpha" })
        ASSERT_TRUE (presets.savePreset (name, tinyState (name), 0).wasOk());
    // A folder with the preset extension and a file with another one must both stay out of the
    // list.
    presets.getUserPresetsFolder().getChildFile ("folder.kvp").createDirectory();
    presets.getUserPresetsFolder().getChildFile ("notes.txt").replaceWithText ("x");

    // The sort ignores case; otherwise "Zed" would come before "alpha".
    EXPECT_EQ (presets.getUserPresetNames(), (juce::StringArray { "alpha", "beat", "beat 2", "Zed" }));
    // "beat" and "beat 2" are taken, so the next free number is 3.
    EXPECT_EQ (presets.makeUniqueName ("beat"), "beat 3");
    EXPECT_EQ (presets.makeUniqueName ("zed"), "zed");
    // Nothing is left of this name after cleaning, and an empty name gets no number.
    EXPECT_EQ (presets.makeUniqueName ("??"), "");
}

TEST_F (PresetFolders, savingReportsEachFailure)
{
    auto result = presets.savePreset ("", tinyState ("x"), 0);
    EXPECT_EQ (result.getErrorMessage(), "Preset name is empty");
    // The check for an empty name runs on the cleaned name, so question marks alone give the same
    // message as no name.
    EXPECT_EQ (presets.savePreset ("???", tinyState ("x"), 0).getErrorMessage(), "Preset name is empty");
    EXPECT_EQ (presets.savePreset ("x", juce::ValueTree(), 0).getErrorMessage(), "Could not convert ValueTree to XML");
    EXPECT_TRUE (presets.getUserPresetNames().isEmpty());

    // A plain file now has the folder's path, so the manager cannot create the folder again when
    // it saves.
    presets.getUserPresetsFolder().deleteRecursively();
    ASSERT_TRUE (presets.getUserPresetsFolder().replaceWithText ("a file where the folder belongs"));
    EXPECT_EQ (presets.savePreset ("x", tinyState ("x"), 0).getErrorMessage(),
               "Cannot create preset folder: " + presets.getUserPresetsFolder().getFullPathName());
}

TEST_F (PresetFolders, aWriteThatCannotReplaceTheTargetFailsAndLeavesItAlone)
{
    const auto blocked = presets.getPresetFile ("blocked", 0);
    // The target path is taken by a folder that is not empty, which a file cannot replace. Its
    // content must survive the failed save.
    ASSERT_TRUE (blocked.getChildFile ("inside").createDirectory());
    const auto result = presets.savePreset ("blocked", tinyState ("x"), 0);
    EXPECT_EQ (result.getErrorMessage(), "Failed to write preset file: " + blocked.getFullPathName());
    EXPECT_TRUE (blocked.getChildFile ("inside").isDirectory());
    EXPECT_EQ (presets.getUserPresetsFolder().getNumberOfChildFiles (juce::File::findFiles), 0) << "no temporary file is left behind";
}

TEST_F (PresetFolders, installRewritesOnlyWhatCarriesAnotherVersion)
{
    const auto list = makeDefaultPresets();
    // The version passed here ends up in the file, and later installs compare against it to decide
    // whether to write.
    presets.installDefaultPresets (list, "1.0");
    const auto file = presets.getPresetFile ("Default Preset", 1);
    EXPECT_EQ (readPresetPluginVersion (file), "1.0");

    // The edit changes the preset's name but not its version, so the install with 1.0 skips the
    // file and the one with 1.1 overwrites it.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("Default Preset\"", "Edited\"")));
    presets.installDefaultPresets (list, "1.0");
    EXPECT_TRUE (file.loadFileAsString().contains ("Edited")) << "a file of the same version stays as the user left it";
    presets.installDefaultPresets (list, "1.1");
    EXPECT_EQ (readPresetPluginVersion (file), "1.1");
    EXPECT_FALSE (file.loadFileAsString().contains ("Edited"));

    // "Old" is not in the list and carries a version other than the installed 1.1, so it is
    // removed. "Mine" is not in the list either, but the test gives it no version, and it stays.
    auto stale = tinyState ("Old");
    stale.setProperty ("pluginVersion", "0.9", nullptr);
    ASSERT_TRUE (presets.savePreset ("Old", stale, 1).wasOk());
    ASSERT_TRUE (presets.savePreset ("Mine", tinyState ("Mine"), 1).wasOk());
    presets.installDefaultPresets (list, "1.1");
    EXPECT_FALSE (presets.getPresetFile ("Old", 1).exists());
    EXPECT_TRUE (presets.getPresetFile ("Mine", 1).exists());
    // Saving with kind 1 must not put anything into the user folder.
    EXPECT_TRUE (presets.getUserPresetNames().isEmpty());
}

// A preset in the built-in folder with a million names, one under a shipped name claiming the
// current version: refused unread, so the shipped one is written again in its place.
TEST_F (PresetFolders, TooManyDistinctNamesInTheDefaultFolderAreRefusedUnread)
{
    const auto list = makeDefaultPresets();
    presets.installDefaultPresets (list, "1.0");
    const auto shipped = presets.getPresetFile ("Default Preset", 1);
    const auto foreign = presets.getPresetFile ("Not Shipped", 1);
    // The header looks like that of a normal preset with the given version; only the number of
    // distinct names makes the document unacceptable.
    const auto hostile = [] (const char* version) {
        return korvo::test::withManyDistinctNames (std::string ("<?xml version=\"1.0\"?>\n<PLUGINSTATE version=\"1\" pluginVersion=\"") + version
                                                       + "\"><ParameterState/><InternalState/></PLUGINSTATE>\n",
                                                   1000000, false);
    };
    // The versions are chosen so that reading either file would show. Taken at its word, the
    // shipped one is current and would be left alone, and the foreign one is outdated and would be
    // deleted.
    const auto shippedText = hostile ("1.0");
    const auto foreignText = hostile ("0.9");
    ASSERT_TRUE (shipped.replaceWithData (shippedText.data(), shippedText.size()));
    ASSERT_TRUE (foreign.replaceWithData (foreignText.data(), foreignText.size()));

    // A refused file reports an empty version, which differs from "1.0" and so triggers the
    // rewrite.
    EXPECT_TRUE (readPresetPluginVersion (shipped).isEmpty());
    presets.installDefaultPresets (list, "1.0");
    juce::String error;
    EXPECT_NE (StateXml::readDocumentFile (shipped, error), nullptr) << error;
    EXPECT_EQ (readPresetPluginVersion (shipped), "1.0");
    EXPECT_LT (shipped.getSize(), (juce::int64) shippedText.size() / 10) << "the shipped preset replaced the hostile file";
    EXPECT_TRUE (foreign.existsAsFile()) << "a file that cannot be read is not ours to delete";
}

TEST (PresetRoot, belongsToTheCurrentUser)
{
    korvo::test::TemporaryFolder folder;
    // The override lasts as long as this object, so it has to be a named variable that outlives
    // the calls below. It is declared after the folder and therefore ends before the folder is
    // removed.
    const FolderRoots::ScopedOverride roots (FolderRoots::underFolder (folder.getFile()));
    const auto root = PresetManager::userPresetsRoot();
    EXPECT_TRUE (root.isAChildOf (FolderRoots::installed().userApplicationData));
    EXPECT_FALSE (root.isAChildOf (FolderRoots::installed().commonApplicationData));
}

TEST (DefaultPresets, holdOnlyTheFreshTrackSettings)
{
    const auto list = makeDefaultPresets();
    // This has to stop the test on failure, since the lines below use the first entry.
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "Default Preset");

    const auto& state = list[0].state;
    EXPECT_EQ (state.getType().toString(), "PLUGINSTATE");
    EXPECT_EQ (static_cast<int> (state["version"]), 1);
    ASSERT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ (state.getChild (0).getType().toString(), "InternalState");
    EXPECT_EQ (state.getChild (1).getType().toString(), "ParameterState");
    EXPECT_EQ (static_cast<int> (state.getChild (1)["version"]), 1);
    EXPECT_EQ (state.getChild (1).getNumChildren(), 0);

    const auto internal = state.getChild (0);
    EXPECT_EQ (static_cast<int> (internal["version"]), 1);
    juce::StringArray types;
    for (const auto& child : internal)
        types.add (child.getType().toString());
    // The comparison covers order as well as content, so adding, removing or moving a tree in the
    // default state means changing this list.
    EXPECT_EQ (types, (juce::StringArray { "SpeedTree", "PitchTree", "TempoTree", "ReverbTree", "ReverseTree", "ChopModeTree", "ProcessingEffectsTree", "PresetTree" }));

    Model::Preset preset;
    ASSERT_TRUE (readPresetTree (internal.getChildWithName ("PresetTree"), preset));
    EXPECT_EQ (preset.presetName.get(), "Default Preset");
    // A preset that was just created must not show up as edited.
    EXPECT_FALSE (preset.isPresetDirty.load());
    Model::Reverb reverb;
    ASSERT_TRUE (readReverbTree (internal.getChildWithName ("ReverbTree"), reverb));
    EXPECT_EQ (reverb.ReverbType.load(), 1);
}

TEST_F (PresetFolders, aRandomSessionSavedAsAPresetComesBackWithoutWhatPresetsStrip)
{
    for (int round = 0; round < 5; ++round)
    {
        // The seed follows from the round, 11 to 15, so a failing round can be repeated exactly.
        juce::Random random (round + 11);
        auto saved = std::make_unique<korvo::test::SessionRecords>();
        korvo::test::fillRandom (random, *saved);
        auto state = korvo::test::writeStateTree (*saved);
        // Stripping changes only the tree; the saved records still hold the full session and are
        // adjusted further down.
        stripGlobalTreesFromPreset (state);
        ASSERT_TRUE (presets.savePreset ("Session " + juce::String (round), state, PresetManager::userPresetKind).wasOk());

        juce::String error;
        const auto xml = StateXml::readDocumentFile (presets.getPresetFile ("Session " + juce::String (round), 0), error);
        ASSERT_NE (xml, nullptr) << error;

        // Stripped trees keep what the loading session already had.
        auto loaded = std::make_unique<korvo::test::SessionRecords>();
        // The same generator goes on, so the loading session holds other random values than the
        // saved one, and a field that is not read shows up as a difference.
        korvo::test::fillRandom (random, *loaded);
        // These fields are the ones that presets do not carry. They are copied before the read so
        // that a change made by loading would be noticed. A newly stripped field has to be added
        // here and in the block after the read.
        const auto before = std::make_unique<korvo::test::SessionRecords>();
        before->samplerEngineConfig = loaded->samplerEngineConfig;
        before->clickTrack = loaded->clickTrack;
        before->drumMachine = loaded->drumMachine;
        before->stopKey = loaded->stopKey;
        before->session = loaded->session;
        before->stemCache = loaded->stemCache;
        before->performancePolyphony = loaded->performancePolyphony;
        before->performanceForceMidiHold = loaded->performanceForceMidiHold;
        before->performancePlayWithDaw = loaded->performancePlayWithDaw;
        before->performanceBypassSpacebar = loaded->performanceBypassSpacebar;
        korvo::test::readStateTree (juce::ValueTree::fromXml (*xml), *loaded);

        // The expected result is the saved session with the loading session's own values for the
        // stripped fields. The file has already been written, so changing the saved records here
        // does not affect it.
        saved->samplerEngineConfig = before->samplerEngineConfig;
        saved->clickTrack = before->clickTrack;
        saved->drumMachine = before->drumMachine;
        saved->stopKey = before->stopKey;
        saved->session = before->session;
        saved->stemCache = before->stemCache;
        saved->performancePolyphony = before->performancePolyphony;
        saved->performanceForceMidiHold = before->performanceForceMidiHold;
        saved->performancePlayWithDaw = before->performancePlayWithDaw;
        saved->performanceBypassSpacebar = before->performanceBypassSpacebar;
        EXPECT_EQ (korvo::test::firstDifference (*loaded, *saved), juce::String()) << "round " << round;
    }
}

TEST_F (PresetFolders, aCrashOrAFullDiskDuringASaveLeavesThePreviousPresetWholeAndNoPartialOne)
{
    ASSERT_TRUE (presets.savePreset ("kept", tinyState ("kept"), 0).wasOk());
    const auto file = presets.getPresetFile ("kept", 0);
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // The file must be larger than the 300 passed as the limit below, so that a save cut off there
    // could not be mistaken for the old content.
    ASSERT_GT (before.getSize(), 300u);

    auto bigger = tinyState ("kept");
    // With 5000 more characters the new state cannot fit within the limit.
    bigger.setProperty ("notes", juce::String::repeatedString ("x", 5000), nullptr);
    for (const auto& c : korvo::test::fullDiskCases)
    {
        SCOPED_TRACE (c.name);
        // The lambda returns whether the save failed, and the result is compared with what the
        // case expects. The parent then inspects the files, which must be the same byte for byte.
        EXPECT_EQ (korvo::test::saveInChildWithFullDisk (300, c.crash,
                                                         [&] { return presets.savePreset ("kept", bigger, PresetManager::userPresetKind).failed(); }),
                   c.expected);
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray { "kept" });
        // The folder is also searched directly, so a second preset file would be found even if the
        // name list left it out.
        EXPECT_EQ (presets.getUserPresetsFolder().findChildFiles (juce::File::findFiles, false, "*.kvp").size(), 1);
    }

    // A save with room replaces it whole, and the failed write of the crash left nothing that
    // a save trips over.
    ASSERT_TRUE (presets.savePreset ("kept", bigger, 0).wasOk());
    // The file is parsed without the manager, and the full length of the notes shows that the end
    // of the new state arrived too.
    const auto read = juce::parseXML (file);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("notes").length(), 5000);
}
