/*
 * Drives the number-entry dialogs through the real request path: a test puts values in the model,
 * raises a dialog by its request, types and ends it, then reads the model and the undo history
 * back. The model is the shared state, so each test sets the tempo, speed or pitch it depends on
 * before the window opens, because the opening text is taken from there. Two parts need no dialog:
 * the tap pad is fed its times directly, and the fixed-length message is built by a static call.
 * Pages count from 1 and the model's tracks from 0, so page 2 goes with track 1.
 */
#include "ui/dialogs/DialogsFixture.h"

#include "plugin/ui/dialogs/values/AMFixChopLengthWindow.h"
#include "plugin/ui/dialogs/values/AMTempoChangeWindow.h"
#include "plugin/ui/dialogs/values/AMTempoTargetDialog.h"
#include "plugin/ui/dialogs/values/AMValueWindow.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"

using namespace korvo::test;

namespace
{
class ValueDialogsTest : public DialogsFixture
{
protected:
    // Gives null both when nothing was raised and when the dialog is of another kind, so callers
    // check the pointer before using it.
    AMValueWindow* valueWindow (DialogsSection::Request request) { return dynamic_cast<AMValueWindow*> (raise (request)); }

    // Opens the window, types the text and ends it with Save, Return in the field or Return on
    // the window; the value the model then holds.
    float typeAndSave (DialogsSection::Request request, const juce::String& text, int ending, std::function<float()> read)
    {
        auto* w = valueWindow (request);
        // A missing window gives NaN, which is near no number, so the caller's EXPECT_NEAR fails
        // instead of the test crashing on a null window.
        if (w == nullptr)
            return std::nanf ("");
        // The marker leaves the opening text alone, so what gets saved is the rounded text on
        // show: 1.26 opens as "1.3" and is saved as 1.3.
        if (text != "<untouched>")
            type (*w->getField(), text);
        if (ending == 0)
            clickAndPoll (w->getPrimaryButton());
        else if (ending == 1)
            submit (*w->getField());
        else
        {
            if (auto* editor = w->getField()->getCurrentTextEditor())
                editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            pressReturn (*w);
        }
        // The model is read only after the dialog has gone, so the value returned is the saved one
        // and not a state in the middle of editing.
        EXPECT_EQ (dialogs().getDialog (request), nullptr) << "the dialog closed";
        return read();
    }
};
} // namespace

// Every one-number window: the decimals it opens with, the clamp, and what text that is no
// number keeps, ended each way a user ends it.
TEST_F (ValueDialogsTest, TrackValueWindowsParseClampAndSaveLikeTheirButton)
{
    showPage (2);
    struct Case
    {
        // The request picks the window and also decides which of the track's three values the case
        // stores and reads.
        DialogsSection::Request request;
        // Written straight into the model before the window opens; text that is no number must
        // leave this value in place.
        float start;
        const char* shown;
        const char* typed;
        float saved;
    };
    auto& p = model();
    // Speed and pitch open with one decimal and stop at 24, so "30" saves 24; the tempo adjustment
    // opens with two and stops at 120, so "150" saves 120. A comma counts as the decimal point:
    // "1,5" is 1.5. "nan", "inf" and "1e999", which overflows, parse to something that is not
    // finite and must be refused before the clamp, or "inf" would be saved as 24 instead of the
    // 3.0 it opened with.
    const Case cases[] = {
        { DialogsSection::trackSpeedRequest, -12.0f, "-12.0", "30", 24.0f },
        { DialogsSection::trackSpeedRequest, 2.0f, "2.0", "1,5", 1.5f },
        { DialogsSection::trackSpeedRequest, 2.0f, "2.0", "nan", 2.0f },
        { DialogsSection::trackPitchRequest, 1.26f, "1.3", "<untouched>", 1.3f },
        { DialogsSection::trackPitchRequest, 3.0f, "3.0", "inf", 3.0f },
        { DialogsSection::trackPitchRequest, 3.0f, "3.0", "1e999", 3.0f },
        { DialogsSection::trackPitchRequest, 3.0f, "3.0", "", 3.0f },
        { DialogsSection::trackTempoAdjustRequest, 2.5f, "2.50", "150", 120.0f },
        { DialogsSection::trackTempoAdjustRequest, 2.5f, "2.50", "-", 2.5f },
    };
    for (int ending = 0; ending < 2; ++ending)
        for (const auto& c : cases)
        {
            // Automatic rounding would move a tempo adjustment to another value; with it off, the
            // saved number shows the parsing and the clamp alone.
            p.trackAutoRoundTempo (1).store (false);
            // A reference to the model's own value, so the lambda passed to typeAndSave reads what
            // the save wrote and not a copy from before it.
            auto& field = c.request == DialogsSection::trackSpeedRequest ? p.trackSpeed (1)
                          : c.request == DialogsSection::trackPitchRequest ? p.trackPitch (1)
                                                                           : p.trackTempoOffset (1);
            field.store (c.start);
            dialogs().tick();
            auto* w = valueWindow (c.request);
            ASSERT_NE (w, nullptr);
            EXPECT_EQ (w->getField()->getText(), c.shown);
            // The first window served only to check the opening text. Its request is withdrawn
            // here because typeAndSave raises the window again, and the undo steps are counted
            // after that so that the difference comes from the save alone.
            DialogsSection::flagOf (requests(), c.request).store (false);
            dialogs().tick();
            const auto steps = undoSteps();
            const auto saved = typeAndSave (c.request, c.typed, ending, [&field] { return field.load(); });
            EXPECT_NEAR (saved, c.saved, 1e-4) << c.typed << " ending " << ending;
            EXPECT_EQ (undoSteps(), steps + 1) << "one step, even for an unchanged value";
        }
}

// Escape never closes a value window and changes nothing; Shift+Return does nothing; Cancel
// closes it and writes nothing.
TEST_F (ValueDialogsTest, EscapeShiftReturnAndCancelChangeNothing)
{
    showPage (1);
    model().trackSpeed (0).store (5.0f);
    dialogs().tick();
    auto* w = valueWindow (DialogsSection::trackSpeedRequest);
    ASSERT_NE (w, nullptr);
    type (*w->getField(), "7");
    pressEscape (*w);
    pressReturn (*w, juce::ModifierKeys::shiftModifier);
    // Comparing with the same pointer shows that the window stayed open, and was not closed and
    // raised anew.
    ASSERT_EQ (dialogs().getDialog (DialogsSection::trackSpeedRequest), w);
    clickAndPoll (w->getCancelButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::trackSpeedRequest), nullptr);
    EXPECT_FLOAT_EQ (model().trackSpeed (0).load(), 5.0f);
    // Storing into the model directly makes no undo step, so after a cancelled edit the count is
    // still zero.
    EXPECT_EQ (undoSteps(), 0);
}

// The preview follows the typed text before anything is saved, and stays empty while automatic
// rounding is off.
TEST_F (ValueDialogsTest, TheTempoAdjustPreviewTellsWhatRoundingMakesOfIt)
{
    showPage (1);
    auto& p = model();
    // A whole original tempo with no speed or pitch change keeps the sums plain: 100 + 2.3 is
    // 102.3, the nearest whole tempo is 102, and that is an adjustment of 2.0. In the same way 2.6
    // gives 103 and so 3.0.
    p.trackOriginalTempo (0).store (100.0f);
    p.trackSpeed (0).store (0.0f);
    p.trackPitch (0).store (0.0f);
    for (const auto& [on, typed, expected] : { std::tuple<bool, const char*, const char*> { true, "2.3", "rounds to 2.0" },
                                               { true, "2.6", "rounds to 3.0" },
                                               { true, "2.001", "rounds to 2.0" },
                                               { false, "2.3", "" } })
    {
        p.trackAutoRoundTempo (0).store (on);
        auto* w = valueWindow (DialogsSection::trackTempoAdjustRequest);
        ASSERT_NE (w, nullptr);
        type (*w->getField(), typed);
        ASSERT_NE (w->getPreview(), nullptr);
        // Any text ends with an empty string, so an empty expectation needs its own check;
        // endsWith would pass whatever the preview said.
        if (juce::String (expected).isEmpty())
            EXPECT_TRUE (w->getPreview()->text.isEmpty());
        else
            EXPECT_TRUE (w->getPreview()->text.endsWith (expected)) << w->getPreview()->text;
        // Closing the window lets the next pass open a new one under its own rounding setting.
        clickAndPoll (w->getCancelButton());
    }
}

// A saved chop's windows act on the chop they opened for, even when the request fields move on.
TEST_F (ValueDialogsTest, ChopWindowsKeepTheirChopAndClamp)
{
    giveAudio (3);
    auto pool = savedChops (2);
    // More decimals than the window shows, so saving the untouched text leaves a trace: 3.14 opens
    // as "3.1" and becomes 3.1.
    pool.chops[1].speedSemitoneOffset = 3.14f;
    pool.chops[1].bpmPlusMinusOffset = -7.5f;
    model().setSavedChops (3, pool);
    // These two fields tell a chop window which chop it is for, so they are set before it is
    // raised.
    requests().chopDialogTrack.store (3);
    requests().chopDialogSavedChop.store (1);

    auto* speed = valueWindow (DialogsSection::chopSpeedRequest);
    ASSERT_NE (speed, nullptr);
    EXPECT_EQ (speed->getField()->getText(), "3.1");
    // The request now points at chop 0 while the window for chop 1 is open; the save below must
    // still reach chop 1.
    requests().chopDialogSavedChop.store (0);
    clickAndPoll (speed->getPrimaryButton());
    EXPECT_NEAR (screenCommands().savedChops().getSavedChop (3, 1).speedSemitoneOffset, 3.1f, 1e-5);

    // Back to chop 1, since the next windows take their chop from the request as they open.
    requests().chopDialogSavedChop.store (1);
    auto* tempo = valueWindow (DialogsSection::chopTempoAdjustRequest);
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (tempo->getField()->getText(), "-7.50");
    type (*tempo->getField(), "-200");
    submit (*tempo->getField());
    EXPECT_FLOAT_EQ (screenCommands().savedChops().getSavedChop (3, 1).bpmPlusMinusOffset, -120.0f);

    auto* pitch = valueWindow (DialogsSection::chopPitchRequest);
    ASSERT_NE (pitch, nullptr);
    type (*pitch->getField(), "30");
    clickAndPoll (pitch->getPrimaryButton());
    EXPECT_FLOAT_EQ (screenCommands().savedChops().getSavedChop (3, 1).pitchSemitoneOffset, 24.0f);
}

// Tempo and key: a tempo below 1 keeps the last accepted one, above 9000 is 9000, the flat names
// of the black keys, and one undo takes both back.
TEST_F (ValueDialogsTest, TempoAndKeySaveAsOneStepAndUndoTogether)
{
    showPage (2);
    auto& p = model();
    p.trackOriginalTempo (1).store (93.456f);
    // Key numbers may lie beyond one octave: 14 is 12 + 2, and 2 is D. The undo further down must
    // bring back 14 itself, not the folded 2.
    p.track (1).key.originalKey.store (14);
    p.track (1).key.isMinor.store (true);
    dialogs().tick();
    auto* w = dynamic_cast<AMTempoChangeWindow*> (raise (DialogsSection::tempoRequest));
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getField()->getText(), "93.46");
    EXPECT_EQ (w->getKeyBox()->getText(), "D");
    EXPECT_EQ (w->getKeyBox()->getItemText (3), "Eb");
    EXPECT_EQ (w->getKeyBox()->getItemText (10), "Bb");

    // 1 is the lowest tempo accepted, so it replaces 93.456; 0.5 is below it and leaves the 1
    // standing, which is what the save writes.
    type (*w->getField(), "1");
    type (*w->getField(), "0.5");
    type (*w->getField(), "");
    // Item ids start at 1 and keys at 0, so id 11 is key 10, the "Bb" seen above at index 10.
    w->getKeyBox()->setSelectedId (11, juce::sendNotificationSync);
    clickAndPoll (w->getPrimaryButton());
    EXPECT_FLOAT_EQ (p.trackOriginalTempo (1).load(), 1.0f);
    EXPECT_EQ (p.track (1).key.originalKey.load(), 10);
    EXPECT_TRUE (p.track (1).key.isMinor.load()) << "the mode stays";
    EXPECT_EQ (lastUndoName(), "Source BPM and Key Change");

    ASSERT_TRUE (screenCommands().undo());
    EXPECT_NEAR (p.trackOriginalTempo (1).load(), 93.456f, 1e-3);
    EXPECT_EQ (p.track (1).key.originalKey.load(), 14);

    // The earlier window ended with its save, so the pointer must be fetched again before it is
    // used.
    w = dynamic_cast<AMTempoChangeWindow*> (raise (DialogsSection::tempoRequest));
    ASSERT_NE (w, nullptr);
    type (*w->getField(), "12000");
    submit (*w->getField());
    EXPECT_FLOAT_EQ (p.trackOriginalTempo (1).load(), 9000.0f);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0) << "nothing is left blocking the screen";

}

// The tempo shown is 60000 times the number of intervals, divided by the milliseconds since the
// measurement's first tap. The test passes the times in, so no clock or waiting is involved.
TEST (TapTempoTest, AveragesOverTheMeasurementAndIgnoresATapWithoutAnInterval)
{
    TapTempoButton pad (juce::Font (13.0f));
    struct Tap
    {
        std::int64_t at;
        const char* shows;
    };
    // The second tap at 10000 has no interval and is not counted, which avoids a division by zero.
    // One interval of 1 ms shows 60000.00; at 10500 two intervals span 500 ms, so 2 * 60000 / 500
    // is 240.00. The gap of 3600 ms before 14100 starts a new measurement, and from there taps 500
    // ms apart show 120.00.
    const Tap taps[] = {
        { 10000, "First Beat" }, { 10000, "First Beat" }, { 10001, "60000.00" }, { 10500, "240.00" },
        { 14100, "First Beat" }, { 14600, "120.00" },     { 15100, "120.00" },
    };
    for (const auto& t : taps)
    {
        pad.tap (t.at);
        EXPECT_EQ (pad.getText(), t.shows) << t.at;
        EXPECT_FALSE (pad.getText().containsIgnoreCase ("inf"));
    }
}

// The target tempo: redoing the speed from the original tempo or the adjustment alone, as one
// undo step, and a track without an original tempo is refused instead of getting a broken speed.
TEST_F (ValueDialogsTest, TargetTempoRedoesSpeedOrTheAdjustment)
{
    showPage (1);
    auto& p = model();
    // Pitch and adjustment start away from zero so that a reset, and the undo of it, can be seen.
    const auto setTrack = [&p] (float original) {
        p.trackAutoRoundTempo (0).store (false);
        p.trackOriginalTempo (0).store (original);
        p.trackSpeed (0).store (0.0f);
        p.trackPitch (0).store (3.0f);
        p.trackTempoOffset (0).store (5.0f);
    };
    setTrack (90.0f);
    dialogs().tick();
    auto* w = dynamic_cast<AMTempoTargetDialog*> (raise (DialogsSection::tempoTargetRequest));
    ASSERT_NE (w, nullptr);
    // The current tempo is the original plus the adjustment, 90 + 5, at speed 0; the pitch of 3
    // plays no part in it.
    EXPECT_EQ (w->getField()->getText(), "95.00");
    type (*w->getField(), "120");
    clickAndPoll (w->getPrimaryButton());
    // Speed is in semitones, twelve to a doubling of tempo: going from 90 to 120 takes about 4.98.
    // Pitch and adjustment go to zero in this mode, since the speed alone now reaches the target.
    EXPECT_NEAR (p.trackSpeed (0).load(), 12.0f * std::log2 (120.0f / 90.0f), 1e-3);
    EXPECT_FLOAT_EQ (p.trackPitch (0).load(), 0.0f);
    EXPECT_FLOAT_EQ (p.trackTempoOffset (0).load(), 0.0f);
    ASSERT_TRUE (screenCommands().undo());
    EXPECT_FLOAT_EQ (p.trackSpeed (0).load(), 0.0f);
    EXPECT_FLOAT_EQ (p.trackPitch (0).load(), 3.0f);
    EXPECT_FLOAT_EQ (p.trackTempoOffset (0).load(), 5.0f);

    w = dynamic_cast<AMTempoTargetDialog*> (raise (DialogsSection::tempoTargetRequest));
    ASSERT_NE (w, nullptr);
    // The second mode leaves speed and pitch alone and replaces the adjustment: 120 - 90 is 30,
    // and the old 5 is not added to it.
    w->getModeBox()->setSelectedId (2, juce::sendNotificationSync);
    type (*w->getField(), "120");
    clickAndPoll (w->getPrimaryButton());
    EXPECT_FLOAT_EQ (p.trackTempoOffset (0).load(), 30.0f);
    EXPECT_FLOAT_EQ (p.trackPitch (0).load(), 3.0f);

    // A restored session may hold an original tempo of 0: no speed reaches any target from it.
    setTrack (0.0f);
    dialogs().tick();
    w = dynamic_cast<AMTempoTargetDialog*> (raise (DialogsSection::tempoTargetRequest));
    ASSERT_NE (w, nullptr);
    type (*w->getField(), "120");
    clickAndPoll (w->getPrimaryButton());
    // The ratio 120 / 0 has no finite logarithm, so the save must be refused before the speed is
    // worked out; the info text then tells the user why nothing changed.
    EXPECT_TRUE (std::isfinite (p.trackSpeed (0).load()));
    EXPECT_FLOAT_EQ (p.trackSpeed (0).load(), 0.0f);
    EXPECT_TRUE (lastInfoText().contains ("no original tempo"));
}

// Covers the message and the tempo it works out first, then the window that places a frame at the
// typed tempo.
TEST_F (ValueDialogsTest, TheFixedLengthFrameExplainsItsTempoAndPlacesTheFrame)
{
    float tempo = 0.0f;
    // Twelve semitones double the speed, so 90 * 2.000 is 180, and less 5 it is 175. The same
    // number comes back through the last argument.
    EXPECT_TRUE (AMFixChopLengthWindow::makeMessage (2, 90.0f, -5.0f, 12.0f, tempo)
                     .endsWith ("tempo 175.00 (90.00 bpm * 2.000 speed - 5.00 bpm adj)."));
    EXPECT_FLOAT_EQ (tempo, 175.0f);
    EXPECT_TRUE (AMFixChopLengthWindow::makeMessage (2, 100.0f, 0.0f, 0.0f, tempo).endsWith ("+ 0.00 bpm adj)."));
    // A track of -1 or 9, or an original tempo of 450, gives no usable tempo: the result falls
    // back to 120 and the message leaves out the sum.
    for (const auto& [track, original] : { std::pair<int, float> { -1, 100.0f }, { 9, 100.0f }, { 0, 450.0f } })
    {
        const auto message = AMFixChopLengthWindow::makeMessage (track, original, 0.0f, 0.0f, tempo);
        EXPECT_FLOAT_EQ (tempo, 120.0f);
        EXPECT_TRUE (message.endsWith ("tempo 120.00.")) << message;
    }

    giveAudio (0, 48000 * 8);
    showPage (1);
    model().trackOriginalTempo (0).store (120.0f);
    struct Case
    {
        const char* typed;
        int lengthId;
        float bpm;
    };
    // The frame's tempo is held between 20 and 300: "1000" gives 300, and "1,5" is read as 1.5 and
    // raised to 20. Unlike in the value windows, "abc" does not keep the opening number but also
    // ends at 20.
    for (const auto& c : { Case { "1000", 5, 300.0f }, Case { "abc", 1, 20.0f }, Case { "1,5", 2, 20.0f }, Case { "96", 2, 96.0f } })
    {
        requests().raiseFixedLengthFrame (0);
        dialogs().tick();
        auto* w = dynamic_cast<AMFixChopLengthWindow*> (dialogs().getDialog (DialogsSection::fixChopLengthRequest));
        ASSERT_NE (w, nullptr);
        // Each window opens on one bar again, whatever length the pass before it chose.
        EXPECT_EQ (w->getLengthBox()->getText(), "1 Bar");
        type (*w->getField(), c.typed);
        // Ids in the box are one above the length's own number, because a combo box keeps id 0 for
        // no selection.
        w->getLengthBox()->setSelectedId (c.lengthId + 1, juce::sendNotificationSync);
        // Frames from earlier passes stay on the track, so the count is compared with the one just
        // before this save.
        const auto before = model().copyChopFrames (0).count;
        submit (*w->getField());
        EXPECT_EQ (dialogs().getDialog (DialogsSection::fixChopLengthRequest), nullptr);
        // -1 means that no track is waiting for a frame; the save must clear the target along with
        // closing the window.
        EXPECT_EQ (requests().fixedLengthFrameTargetTrack.load(), -1);
        const auto frames = model().copyChopFrames (0);
        // This must stop the test on failure, as the lines below index the last frame by count -
        // 1.
        ASSERT_EQ (frames.count, before + 1) << c.typed;
        EXPECT_FLOAT_EQ (frames.frames[(size_t) frames.count - 1].targetBpm, c.bpm) << c.typed;
        EXPECT_EQ (frames.frames[(size_t) frames.count - 1].lengthId, c.lengthId);
        EXPECT_TRUE (lastInfoText().contains ("hold Ctrl and click inside it to save")) << "the key is named as this system names it";
    }
}
