/*
 * Checks how computer keys play chops and run editing commands. Two routes are tested: press and
 * lift simulate physical keys, whose effects land in the played and released lists, while
 * keyPressed takes a key event and returns whether it was consumed. The page shown decides what a
 * key addresses, so tests choose it before pressing. The same rules are tried as a standalone
 * application and inside a host, where most keys must pass through. Both lists accumulate, so some
 * expectations include earlier presses.
 */
#include "ui/screen/ScreenFixture.h"

#include "plugin/ui/screen/pool/ChopPoolStrip.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
// Adds nothing to the fixture; it names the group that runs with the application's setting, in
// contrast to the host group.
class KeyboardTest : public ScreenFixture
{
};

class HostKeyboardTest : public ScreenFixture
{
protected:
    // The setting changes before the base set-up runs, so whatever that builds finds itself inside
    // a host from the start.
    void SetUp() override
    {
        standalone = false;
        ScreenFixture::SetUp();
    }
};

// Uses the character both as key code and as typed text, so handlers that look at either see the
// same key.
juce::KeyPress keyFor (juce::juce_wchar c, juce::ModifierKeys mods = {}) { return juce::KeyPress ((int) c, mods, c); }
} // namespace

// Keys map to saved chops first, then to chops, from note 60 up; digits add ten with Shift; the
// record page walks the saved chops of all tracks from the bank's first.
TEST_F (KeyboardTest, KeysResolveToSavedChopsThenChopsByPage)
{
    // Track 1 needs chops of its own besides the saved ones, because the P case runs past the
    // twelve saved chops.
    giveAnalysis (0);
    model().setSavedChops (0, savedChops (12));
    model().setSavedChops (1, savedChops (2));
    model().setSavedChops (2, savedChops (3));

    struct Case
    {
        int page;
        juce::juce_wchar key;
        bool shift;
        // What the key should play: track index, position, and whether it is a saved chop. An
        // empty list means silence, and then nothing may be released either.
        std::vector<Played> expected;
    };
    // Digits count from 1 and positions from 0: 1 gives 0, Shift+1 gives 10, and Shift+3 gives 12,
    // one past the last of twelve saved chops.
    const Case cases[] = {
        { 1, '1', false, { { 0, 0, true } } },
        { 1, '1', true, { { 0, 10, true } } },
        { 1, '3', true, {} },                   // saved chop 13 does not exist
        { 1, 'a', false, { { 0, 0, true } } },  // note 60: the first saved chop
        { 1, 'p', false, { { 0, 3, false } } }, // note 75: 15 - 12 saved chops = chop 3
        { 2, '3', false, {} },                  // track 2 holds two
        { 0, '3', false, { { 0, 2, true } } },
        { 0, 'l', false, { { 2, 0, true } } },  // note 74: 14, past 12 on track 1 and 2 on track 2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString (c.key) + " on page " + juce::String (c.page));
        showPage (c.page);
        played.clear();
        modifiers = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        press (c.key);
        lift (c.key);
        EXPECT_EQ (played, c.expected);
        // Fatal on purpose: once the sizes match, a non-empty released list guarantees that
        // expected[0] exists for the comparison below.
        ASSERT_EQ (released.size(), c.expected.size());
        if (! released.empty())
        {
            EXPECT_EQ (released[0].index, c.expected[0].index) << "the key releases what it started";
        }
        released.clear();
    }

    // The loop ended on the record page, where the three tracks hold 12 + 2 + 3 = 17 saved chops,
    // far short of where this bank begins.
    model().runtimeStatus.performanceBank.store (1);
    played.clear();
    press ('1');
    EXPECT_TRUE (played.empty()) << "bank 1 starts at the 65th saved chop";
}

TEST_F (KeyboardTest, HeldKeysSoundTogetherAndReleaseAlone)
{
    model().setSavedChops (0, savedChops (5));
    showPage (1);
    press ('a');
    press ('d');
    // A is note 60 and D is note 64, so they reach positions 0 and 4, the first and last of five
    // saved chops.
    EXPECT_EQ (played, (std::vector<Played> { { 0, 0, true }, { 0, 4, true } }));
    EXPECT_TRUE (keys().getHeldNotes()[60] && keys().getHeldNotes()[64]);
    EXPECT_EQ (screen->getPoolStrip (0).getSelectedIndex(), 4) << "a played saved chop is selected in the pool";

    lift ('a');
    EXPECT_EQ (released, (std::vector<Played> { { 0, 0, true } }));
    EXPECT_FALSE (keys().getHeldNotes()[60]);

    // With Ctrl a key goes down silently and its release releases nothing.
    modifiers = juce::ModifierKeys::ctrlModifier;
    // S would be note 62 and play position 2; the count staying at 2 shows that Ctrl kept it
    // silent.
    press ('s');
    EXPECT_EQ (played.size(), 2u);
    modifiers = {};
    // Ctrl is already up here, so the release must go by how the key went down, not by the
    // modifiers held now.
    lift ('s');
    EXPECT_EQ (released.size(), 1u);

    // Opening the projects card lets go of every key it started.
    model().runtimeStatus.uiRequests.showProjects.store (true);
    // The tick notices the card and releases D, which is still held. A was lifted earlier and must
    // not appear a second time.
    screen->tick();
    EXPECT_EQ (released, (std::vector<Played> { { 0, 0, true }, { 0, 4, true } }));
    EXPECT_FALSE (keys().getHeldNotes()[64]);
    played.clear();
    press ('f');
    EXPECT_TRUE (played.empty()) << "keys are not polled while the card shows";
}

TEST_F (HostKeyboardTest, InsideAHostOnlyDigitsPlayAndLettersPassOn)
{
    model().setSavedChops (0, savedChops (5));
    showPage (1);
    // Neither letter has its usual effect in a host: A plays nothing and Z leaves the octave at 0.
    // Only the 2 sounds, at position 1.
    press ('a');
    press ('z');
    press ('2');
    EXPECT_EQ (played, (std::vector<Played> { { 0, 1, true } }));
    EXPECT_EQ (keys().getOctave(), 0);
    // False hands the key on to the host and true keeps it, so a digit that plays a chop does not
    // also reach the host.
    EXPECT_FALSE (keys().keyPressed (keyFor ('a')));
    EXPECT_TRUE (keys().keyPressed (keyFor ('2')));
    // Shift+1 types "!" on common layouts, so the shifted digit arrives as another character and
    // must still be consumed.
    EXPECT_TRUE (keys().keyPressed (keyFor ('!', juce::ModifierKeys::shiftModifier)));

    // With this switch on, digits are given up as well: they neither play nor get consumed.
    keys().setUnderFlStudio (true);
    lift ('2');
    played.clear();
    press ('3');
    EXPECT_TRUE (played.empty());
    EXPECT_FALSE (keys().keyPressed (keyFor ('3')));
}

// Which keys are consumed, and the stop key in each setting.
TEST_F (KeyboardTest, KeyPressesAreConsumedOrPassedOnByRule)
{
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey);
    const auto shiftSpace = juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ');
    EXPECT_TRUE (keys().keyPressed (space)) << "the stop key stops and is consumed";
    EXPECT_TRUE (model().runtimeStatus.stopRequested.load());

    model().stopKey.key.store (Model::StopKey::shiftSpacebar);
    // The stop request stays up until something lowers it, so it is reset here to show that the
    // plain Space does not raise it again.
    model().runtimeStatus.stopRequested.store (false);
    EXPECT_TRUE (keys().keyPressed (space)) << "a plain Space is swallowed in the application";
    EXPECT_FALSE (model().runtimeStatus.stopRequested.load());
    EXPECT_TRUE (keys().keyPressed (shiftSpace));
    EXPECT_TRUE (model().runtimeStatus.stopRequested.load());

    EXPECT_TRUE (keys().keyPressed (keyFor ('q')));
    EXPECT_TRUE (keys().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Even in the application some keys pass on: the minus key and Ctrl+S are not consumed.
    EXPECT_FALSE (keys().keyPressed (keyFor ('-')));
    EXPECT_FALSE (keys().keyPressed (keyFor ('s', juce::ModifierKeys::ctrlModifier)));
}

// With Play With DAW on, the record page's keys inside a host play nothing themselves, yet each
// key still releases what it addresses when it goes up.
TEST_F (HostKeyboardTest, OnTheRecordPageWithPlayWithDawKeysPlayNothingButStillRelease)
{
    model().setSavedChops (1, savedChops (3));
    model().performancePlayWithDaw.isEnabled.store (true);
    showPage (0);
    press ('2');
    EXPECT_TRUE (played.empty());
    // Track 1 has no saved chops, so 2 addresses the second one on track index 1. Its release
    // arrives although the press played nothing.
    lift ('2');
    EXPECT_EQ (released, (std::vector<Played> { { 1, 1, true } }));
}

TEST_F (HostKeyboardTest, WithShiftSpaceAsStopKeyAPlainSpaceReachesTheHost)
{
    model().stopKey.key.store (Model::StopKey::shiftSpacebar);
    // The application swallows this same key under the same setting; inside a host it must return
    // false.
    EXPECT_FALSE (keys().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST_F (KeyboardTest, UndoIsOneStepAndSwallowedWhileAJobRuns)
{
    auto& status = model().runtimeStatus;
    const auto ctrlZ = keyFor ('z', juce::ModifierKeys::ctrlModifier);

    auto revision = status.stateRevision.load();
    EXPECT_TRUE (keys().keyPressed (ctrlZ));
    EXPECT_EQ (status.stateRevision.load(), revision + 1) << "an empty history still advances the revision once";

    giveAnalysis (0);
    showPage (1);
    // Count first, then mode: two separate undo steps. A single undo must therefore take back the
    // mode and leave the count at 20.
    screenCommands().chops().setChopCount (20);
    screenCommands().chops().setChopMode (1);
    ASSERT_EQ (screenCommands().getUndoManager().getUndoDescriptions().size(), 2);

    status.importActive.store (true);
    revision = status.stateRevision.load();
    // The key is consumed while the import runs, yet the mode and the revision stay as they were,
    // so the history is untouched.
    EXPECT_TRUE (keys().keyPressed (ctrlZ));
    EXPECT_EQ (model().trackChopMode (0).load(), 1);
    EXPECT_EQ (status.stateRevision.load(), revision);
    status.importActive.store (false);

    EXPECT_TRUE (keys().keyPressed (ctrlZ));
    EXPECT_EQ (model().trackChopMode (0).load(), 0);
    EXPECT_EQ (model().trackChopCount (0).load(), 20) << "one key, one step";
    // Adding Shift redoes the step just undone, which brings mode 1 back.
    EXPECT_TRUE (keys().keyPressed (keyFor ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (model().trackChopMode (0).load(), 1);
}

TEST_F (KeyboardTest, DeleteCopyAndPasteWorkOnTheSelectedSavedChop)
{
    model().setSavedChops (0, savedChops (3));
    showPage (1);
    auto& strip = screen->getPoolStrip (0);
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    // Without a selection the two commands differ: Delete is not consumed, while Ctrl+C is and
    // explains itself in the info text.
    EXPECT_FALSE (keys().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing selected";
    EXPECT_TRUE (keys().keyPressed (keyFor ('c', ctrl)));
    EXPECT_EQ (editorComponent->getInfoText(), "Select a chop to copy");

    strip.setSelectedIndex (1);
    EXPECT_TRUE (keys().keyPressed (keyFor ('c', ctrl)));
    EXPECT_TRUE (editorComponent->getInfoText().startsWith ("Copied "));

    showPage (2);
    // The copied chop came from track 1 and page 2 shows another track, so the paste is refused.
    // The key still counts as consumed.
    EXPECT_TRUE (keys().keyPressed (keyFor ('v', ctrl)));
    EXPECT_EQ (editorComponent->getInfoText(), "Paste a chop onto the same track page");
    EXPECT_EQ (model().copySavedChops (0).count, 3);

    showPage (1);
    EXPECT_TRUE (keys().keyPressed (keyFor ('v', ctrl)));
    EXPECT_EQ (model().copySavedChops (0).count, 4);

    strip.setSelectedIndex (0);
    // Taken just before deleting, so the later check measures the deletion alone, whatever steps
    // the paste left behind.
    const auto steps = screenCommands().getUndoManager().getUndoDescriptions().size();
    EXPECT_TRUE (keys().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (model().copySavedChops (0).count, 3);
    // Deleting clears the selection to -1 instead of moving it to a neighbouring chop.
    EXPECT_EQ (strip.getSelectedIndex(), -1);
    EXPECT_EQ (screenCommands().getUndoManager().getUndoDescriptions().size(), steps + 1);
}

TEST_F (KeyboardTest, OctaveStopsAtItsLimitsAndNamesTheKeysItReaches)
{
    model().setSavedChops (0, savedChops (10));
    showPage (1);
    keys().shiftKeyboardOctave (+1);
    // One octave up, A starts at note 72, which is position 12 and past the ten saved chops; the
    // track has no analysed chops to follow them.
    EXPECT_EQ (editorComponent->getInfoText(), "Keyboard octave C4. No chops in this octave (Z and X shift)");
    keys().shiftKeyboardOctave (-1);
    EXPECT_EQ (editorComponent->getInfoText(), "Keyboard octave C3. Keys A to ; play chops 1 to 10 of 10 (Z and X shift)");
    for (int i = 0; i < 8; ++i)
        keys().shiftKeyboardOctave (+1);
    // Eight steps up from 0 stop at 4, where the name is C7, four above C3.
    EXPECT_EQ (keys().getOctave(), 4);
    EXPECT_TRUE (editorComponent->getInfoText().startsWith ("Keyboard octave C7."));
    for (int i = 0; i < 12; ++i)
        keys().shiftKeyboardOctave (-1);
    // Twelve steps down from 4 would give -8, but the limit is -5. That puts the first key at note
    // 60 - 60 = 0, the lowest MIDI note.
    EXPECT_EQ (keys().getOctave(), -5);
    EXPECT_TRUE (editorComponent->getInfoText().startsWith ("Keyboard octave C-2."));

    // Z and X shift on their press only.
    press ('x');
    // X has not been lifted, so this is no new press: the octave rises once, from -5 to -4, and
    // not to -3.
    press ('x');
    EXPECT_EQ (keys().getOctave(), -4);
}
