/*
 * Checks the track header's name cleaning and the track tab's context menu. The menu tests go
 * through the editor fixture: they set up model state, build or apply a menu, then read the item
 * texts, the request flags or the last info text. Item ids carry the action, so an id read from
 * buildMenu means the same thing to applyMenuResult.
 */
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/tracks/TrackHeaderCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackTabCommands.h"
#include "ui/commands/EditorCommandsFixture.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
class TrackPageCommandsTest : public EditorCommandsFixture
{
};
} // namespace

TEST (TrackHeaderCommandsTest, NamesLoseControlCharactersAndSeparatorsOnly)
{
    struct Case
    {
        juce::String typed, kept;
    };
    // The last two character cases cover DEL and U+0085, a control character above ASCII that
    // takes two bytes in UTF-8. Its literal is split before "Fin" because F is a hex digit and
    // would otherwise be read as part of the escape.
    const Case cases[] {
        { "  Break Loop  ", "Break Loop" },
        { "a/b\\c", "abc" },
        { juce::String ("x") + juce::String::charToString (0x1B) + "[31my" + juce::String::charToString (0x7F), "x[31my" },
        { juce::String::fromUTF8 ("\xc2\x85" "Fin\xc3\xa9"), juce::String::fromUTF8 ("Fin\xc3\xa9") },
        { " \t\n ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TrackHeaderCommands::sanitiseTrackName (c.typed), c.kept) << c.typed;
}

TEST_F (TrackPageCommandsTest, MenuOffersDeleteAndDuplicatesWithTheirReasons)
{
    TrackTabCommands tabs (editor());
    const auto texts = [&tabs] (int track) {
        juce::StringArray result;
        for (const auto& item : tabs.buildMenu (track))
            result.add (juce::String (item.id) + (item.enabled ? " on " : " off ") + item.text);
        return result;
    };

    // Nine rows: one delete plus the eight other tracks. A duplicate's id is its target's index
    // plus one, so Track B (index 1) has id 2.
    const auto empty = texts (0);
    ASSERT_EQ (empty.size(), 9);
    EXPECT_EQ (empty[0], "100 off Delete Track A (empty)");
    EXPECT_EQ (empty[1], "2 off Duplicate to Track B (no audio)");
    EXPECT_EQ (empty[8], "9 off Duplicate to Track I (no audio)");

    giveAudio (0);
    const auto ready = texts (0);
    EXPECT_EQ (ready[0], "100 on Delete Track A");
    EXPECT_EQ (ready[3], "4 on Duplicate to Track D");
    EXPECT_FALSE (ready.joinIntoString ("|").contains ("Track A ("));

    // Track index 5 is importing, yet the items of track 0 go off too: an import blocks these
    // actions on other tracks as well.
    model().runtimeStatus.importingTrack.store (5);
    EXPECT_EQ (texts (0)[0], "100 off Delete Track A (importing)");
    EXPECT_EQ (texts (0)[1], "2 off Duplicate to Track B (importing)");
    // An import path without audio already counts as content, so delete no longer says "empty" and
    // shows the import instead. Duplicate still needs audio, and that reason wins over the import.
    model().setTrackLastImportPath (2, "/missing/take.wav");
    EXPECT_EQ (texts (2)[0], "100 off Delete Track C (importing)");
    EXPECT_EQ (texts (2)[1], "1 off Duplicate to Track A (no audio)");
    model().runtimeStatus.importingTrack.store (-1);
}

// Neither delete nor duplicate can be undone: each asks first whenever the track it removes or
// overwrites holds anything the user made, audio or not.
TEST_F (TrackPageCommandsTest, DeleteAndDuplicateAskBeforeLosingAnything)
{
    auto& requests = model().runtimeStatus.uiRequests;
    giveAudio (0);

    TrackTabCommands (editor()).applyMenuResult (4, TrackTabCommands::deleteItemId);
    EXPECT_EQ (lastInfoText(), "Audio Track E is already empty");
    EXPECT_FALSE (requests.confirmDeleteTrack.load());

    // Saved chops alone are worth a question.
    model().setSavedChops (4, savedChops (2));
    TrackTabCommands (editor()).applyMenuResult (4, TrackTabCommands::deleteItemId);
    EXPECT_TRUE (requests.confirmDeleteTrack.load());
    EXPECT_EQ (requests.deleteTargetTrack.load(), 4);

    TrackTabCommands (editor()).applyMenuResult (4, 1);
    EXPECT_EQ (lastInfoText(), "Audio Track E has no audio to duplicate");

    // Onto a target without audio but with saved chops: the dialogs section asks.
    TrackTabCommands (editor()).applyMenuResult (0, 5);
    EXPECT_TRUE (requests.confirmDuplicateTrack.load());
    EXPECT_EQ (requests.duplicateSourceTrack.load(), 0);
    EXPECT_EQ (requests.duplicateTargetTrack.load(), 4);

    // Onto a track that holds nothing it happens at once.
    requests.confirmDuplicateTrack.store (false);
    // Id 7 means target index 6, Track G. The flag was cleared first because the earlier request
    // would otherwise still read as true.
    TrackTabCommands (editor()).applyMenuResult (0, 7);
    EXPECT_FALSE (requests.confirmDuplicateTrack.load());
    EXPECT_EQ (lastInfoText(), "Duplicated Audio Track A to Audio Track G");

    // Dismissed or onto itself: nothing.
    const auto texts = infoTexts.size();
    TrackTabCommands (editor()).applyMenuResult (0, 0);
    TrackTabCommands (editor()).applyMenuResult (0, 1);
    EXPECT_EQ (infoTexts.size(), texts);
}

