/*
 * Drives the confirmation and notice windows from request to answer. A test raises a request in
 * the shared flags, tick() opens the matching window, and a click on one of its buttons answers
 * it, after which the window must be gone. Tests then look at the model, the undo steps, the
 * recorded imports or the info text to see what the answer did. Several of them also check that
 * nothing has changed before the confirm button is pressed, and that finished requests return to
 * their idle values. File choosers and imports are recorded by the fixture, so their answers are
 * given by the test.
 */
#include "ui/dialogs/DialogsFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/ui/screen/drops/DragDropOverlay.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "plugin/core/SettingsManager.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/dialogs/confirm/AMAutoImportFileNotFoundDialog.h"
#include "plugin/ui/dialogs/confirm/AMConfirmDialog.h"
#include "plugin/ui/dialogs/confirm/AMOfferLastImportDialog.h"
#include "plugin/ui/dialogs/confirm/AMSavePresetDialog.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"

using namespace korvo::test;

namespace
{
class ConfirmDialogsTest : public DialogsFixture
{
protected:
    // Writes a tenth of a second of stereo silence (4800 frames at 48 kHz, 16 bits) into the
    // test's base folder, for tests that need an import file that really exists.
    juce::File writeAudioFile (const juce::String& name)
    {
        auto file = base.getChildFile (name);
        juce::AudioBuffer<float> audio (2, 4800);
        audio.clear();
        juce::WavAudioFormat wav;
        // The writer takes over the stream. Both are destroyed when the method returns, which
        // completes the WAV header, so the caller gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }
};
} // namespace

TEST_F (ConfirmDialogsTest, MessagesNameTheTracksAndTheSize)
{
    // One request with the window it must open; raise only sets flags, and the window appears at
    // the next tick.
    struct Case
    {
        std::function<void (UiRequestFlags&)> raise;
        DialogsSection::Request request;
        const char* confirm;
        juce::String message;
    };
    // Track 12 is named as the last track, I, and track -3 as the first, A, because the messages
    // limit the index. 1572864 bytes are 1.5 x 1024 x 1024, shown as 1.5 MB.
    const Case cases[] = {
        { [] (UiRequestFlags& r) { r.raiseDuplicateTrack (0, 2); }, DialogsSection::duplicateTrackRequest, "Replace",
          "Replace Audio Track C with a copy of Audio Track A? Its audio and chops will be overwritten. This cannot be undone." },
        { [] (UiRequestFlags& r) { r.raiseDeleteTrack (12); }, DialogsSection::deleteTrackRequest, "Delete",
          "Delete Audio Track I? Its audio, chops, and settings will be cleared. This cannot be undone." },
        { [] (UiRequestFlags& r) { r.raiseClearStemCache (0); }, DialogsSection::clearStemCacheRequest, "Clear Stem Cache",
          "Delete the cached stems of every other session? This frees 0 bytes. Stems are rebuilt when a project needs them again." },
        { [] (UiRequestFlags& r) { r.raiseClearStemCache (1572864); }, DialogsSection::clearStemCacheRequest, "Clear Stem Cache",
          "Delete the cached stems of every other session? This frees 1.5 MB. Stems are rebuilt when a project needs them again." },
        { [] (UiRequestFlags& r) { r.raiseAutoRoundOff (-3); }, DialogsSection::autoRoundOffRequest, "Turn Off",
          "Turn off auto round on Track A? It keeps this track's BPM a whole number when you change its speed or tempo." },
    };
    for (const auto& c : cases)
    {
        c.raise (requests());
        dialogs().tick();
        auto* w = frame (c.request);
        ASSERT_NE (w, nullptr) << c.message;
        EXPECT_EQ (w->getPrimaryText(), c.confirm);
        EXPECT_EQ (w->getMessageText(), c.message);
        EXPECT_NE (dynamic_cast<AMConfirmDialog*> (w), nullptr);
        // Cancelling closes the window, so the next case starts with no dialog open.
        clickAndPoll (w->getCancelButton());
        EXPECT_EQ (dialogs().getDialog (c.request), nullptr);
    }
    // Cancelling must also clear the stored targets, where -1 means no track; otherwise a later
    // request could still carry an old one.
    EXPECT_EQ (requests().duplicateSourceTrack.load(), -1);
    EXPECT_EQ (requests().duplicateTargetTrack.load(), -1);
    EXPECT_EQ (requests().deleteTargetTrack.load(), -1);
    EXPECT_EQ (requests().clearStemCacheBytes.load(), 0);
    EXPECT_EQ (requests().autoRoundOffTargetTrack.load(), -1);
}

// Nothing happens before the confirm button; no key answers a confirmation.
TEST_F (ConfirmDialogsTest, OnlyTheConfirmButtonActsAndCancelLeavesEverything)
{
    giveAudio (1);
    model().setSavedChops (1, savedChops (3));
    // Page 2 shows track 1, the track whose chops are to be cleared.
    showPage (2);
    requests().raiseClearChops (1);
    dialogs().tick();
    auto* w = frame (DialogsSection::clearChopsRequest);
    ASSERT_NE (w, nullptr);
    pressReturn (*w);
    pressEscape (*w);
    // The same window is still open after Return and Escape, so neither key confirmed or cancelled
    // it.
    ASSERT_EQ (dialogs().getDialog (DialogsSection::clearChopsRequest), w);
    EXPECT_EQ (model().copySavedChops (1).count, 3);
    clickAndPoll (w->getPrimaryButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::clearChopsRequest), nullptr);
    EXPECT_EQ (model().copySavedChops (1).count, 0);
    EXPECT_EQ (requests().clearChopsTargetTrack.load(), -1);

    // Auto round off: one step when it was on, none when it is already off.
    model().trackAutoRoundTempo (1).store (true);
    // The values are the total number of undo steps after each pass, not steps per pass. The first
    // turns auto round off and adds one; the second finds it off already and the total stays at 1.
    for (const auto steps : { 1, 1 })
    {
        requests().raiseAutoRoundOff (1);
        dialogs().tick();
        clickAndPoll (frame (DialogsSection::autoRoundOffRequest)->getPrimaryButton());
        EXPECT_FALSE (model().trackAutoRoundTempo (1).load());
        EXPECT_EQ (undoSteps(), steps);
    }
    // The single step restores auto round, although the dialog was confirmed twice.
    ASSERT_TRUE (screenCommands().undo());
    EXPECT_TRUE (model().trackAutoRoundTempo (1).load());
}

TEST_F (ConfirmDialogsTest, ProjectActionsNameTheProjectAndCancelResetsTheRequest)
{
    // A new project has no session to open, so the session is -1.
    requests().raiseProjectAction (SessionCommands::newProjectAction, -1);
    dialogs().tick();
    auto* w = frame (DialogsSection::projectActionRequest);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getName(), "New Project");
    EXPECT_EQ (w->getPrimaryText(), "New Project");
    clickAndPoll (w->getCancelButton());
    // Kind 0 and session -1 are the idle state that cancelling returns to.
    EXPECT_EQ (requests().projectActionKind.load(), 0);
    EXPECT_EQ (requests().projectActionSession.load(), -1);

    // The pass without a name has to come first. Session 48213 has no project file then and the
    // message falls back to "Untitled Project"; the second pass writes one that stays on disk.
    for (const auto& [named, name] : { std::pair<bool, const char*> { false, "Untitled Project" }, { true, "Demo" } })
    {
        if (named)
        {
            ASSERT_TRUE (FileLocations::getSessionFolder (48213).createDirectory());
            // The name in the message comes from this project file, since the request carries only
            // the session number.
            ASSERT_TRUE (ProjectFile::writeProjectFile (FileLocations::getSessionFolder (48213), "Demo", {}, model().createStateTree()).wasOk());
        }
        requests().raiseProjectAction (SessionCommands::openProjectAction, 48213);
        dialogs().tick();
        w = frame (DialogsSection::projectActionRequest);
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (w->getName(), "Open Project");
        EXPECT_EQ (w->getPrimaryText(), "Open Project");
        EXPECT_EQ (w->getMessageText(), "Open \"" + juce::String (name) + "\" (Session 48213)? The current project will be replaced and "
                                        "any unsaved changes lost. This cannot be undone.");
        clickAndPoll (w->getCancelButton());
    }
}

// A preset name is saved as the editor cleans it, always inside the preset folder; a save that
// fails is told, and an empty name saves nothing and says nothing.
TEST_F (ConfirmDialogsTest, PresetNamesStayInTheFolderAndAFailedSaveIsShown)
{
    const auto folder = screenCommands().getPresetManager().getUserPresetsFolder();
    // Names that would leave the folder, contain separators or control characters, exceed the
    // length of a file name, or have spaces around them.
    const juce::String names[] = { "../../escape", "a/b\\c:d", juce::String ("bell") + juce::String::charToString (7) + "tab\t",
                                   juce::String::repeatedString ("x", 300), "  spaced  " };
    for (const auto& name : names)
    {
        auto* w = dynamic_cast<AMSavePresetDialog*> (raise (DialogsSection::savePresetRequest));
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (w->getField()->getText().isEmpty());
        type (*w->getField(), name);
        submit (*w->getField());
        EXPECT_EQ (dialogs().getDialog (DialogsSection::savePresetRequest), nullptr);
    }
    // Searches subfolders and counts directories too, so a slash that was taken as a path would
    // show up as an extra entry. Five names must give exactly five files.
    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    EXPECT_EQ (files.size(), 5);
    for (const auto& file : files)
    {
        EXPECT_EQ (file.getParentDirectory(), folder) << file.getFullPathName();
        // Common file systems limit a name to 255 bytes, not characters, and the extension counts
        // towards it. The name of 300 letters must therefore have been cut.
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255) << file.getFileName();
        const auto name = file.getFileName();
        // Goes through the name by character, since code points below 0x20 are control characters
        // such as the bell and the tab typed above.
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_GE ((int) *p, 0x20);
    }
    EXPECT_TRUE (folder.getChildFile (juce::String ("spaced") + EditorCommands::presetFileExtension).existsAsFile());

    auto* w = dynamic_cast<AMSavePresetDialog*> (raise (DialogsSection::savePresetRequest));
    // Cleaning leaves nothing of this name, so it counts as empty and the folder still holds five
    // files.
    type (*w->getField(), " /:* ");
    clickAndPoll (w->getPrimaryButton());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 5);

    // The folder cannot be written: the user hears of it.
    folder.deleteRecursively();
    // A plain file now sits at the folder's path, so no preset can be created beneath it.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    w = dynamic_cast<AMSavePresetDialog*> (raise (DialogsSection::savePresetRequest));
    type (*w->getField(), "Lost");
    clickAndPoll (w->getPrimaryButton());
    // The failed save must not leave the editor showing "Lost" as the current preset.
    EXPECT_TRUE (screenCommands().getProcessor().preset.presetName.get() != "Lost");
    EXPECT_TRUE (lastInfoText().startsWith ("Could not save the preset")) << lastInfoText();
}

TEST_F (ConfirmDialogsTest, TheMissingFilesNoticeNamesEveryFileAndReturnClosesIt)
{
    // Mixes Windows and Unix paths in one list separated by commas. The second path has a comma in
    // its own file name.
    requests().raiseFileNotFound ("C:\\Music\\loop.wav, /home/me/Samples/break, take.flac, /x/kick.aiff");
    dialogs().tick();
    auto* w = dynamic_cast<AMAutoImportFileNotFoundDialog*> (dialogs().getDialog (DialogsSection::fileNotFoundRequest));
    ASSERT_NE (w, nullptr);
    ASSERT_NE (w->getFileLabel(), nullptr);
    // Three lines, not four: "break, take.flac" stays one file, and the folders are dropped from
    // both kinds of path.
    EXPECT_EQ (w->getFileLabel()->getText(), "loop.wav\nbreak, take.flac\nkick.aiff");
    EXPECT_EQ (AMAutoImportFileNotFoundDialog::messageFor (3), "The 3 files that were previously loaded could not be located.");
    // A notice has nothing to refuse, so it has one button, and unlike the confirmations it may be
    // closed with Return.
    EXPECT_EQ (w->getCancelButton(), nullptr);
    pressReturn (*w);
    EXPECT_FALSE (requests().showFileNotFound.load());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::fileNotFoundRequest), nullptr);

    // With no names to list, the notice still opens but leaves out the file label.
    requests().raiseFileNotFound ({});
    dialogs().tick();
    w = dynamic_cast<AMAutoImportFileNotFoundDialog*> (dialogs().getDialog (DialogsSection::fileNotFoundRequest));
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getFileLabel(), nullptr);
}

// Yes imports every track's remembered file that is still there and lists them first; No
// forgets the current track's.
TEST_F (ConfirmDialogsTest, TheOfferImportsOnlyFilesThatStillExist)
{
    // This file exists, while the path remembered for track 1 below names one that was never
    // written.
    const auto kept = writeAudioFile ("kept.wav");
    model().setTrackLastImportPath (1, base.getChildFile ("gone.wav").getFullPathName());
    model().setTrackLastImportPath (4, kept.getFullPathName());
    auto* w = dynamic_cast<AMOfferLastImportDialog*> (raise (DialogsSection::offerLastImportRequest));
    ASSERT_NE (w, nullptr);
    ASSERT_NE (w->getFileLabel(), nullptr);
    // The missing file is left out of the list, so the user sees just what Yes will import.
    EXPECT_EQ (w->getFileLabel()->getText(), "kept.wav");
    pressReturn (*w);
    ASSERT_NE (dialogs().getDialog (DialogsSection::offerLastImportRequest), nullptr) << "no key answers it";
    clickAndPoll (w->getPrimaryButton());
    // One import, into the track that remembered the file and not into the one being shown.
    ASSERT_EQ (imported.size(), 1u);
    EXPECT_EQ (imported[0].track, 4);
    EXPECT_EQ (imported[0].path, kept.getFullPathName());

    // On page 0 the current track is track 0, so No forgets that path while track 4 keeps its own.
    showPage (0);
    model().setTrackLastImportPath (0, kept.getFullPathName());
    w = dynamic_cast<AMOfferLastImportDialog*> (raise (DialogsSection::offerLastImportRequest));
    clickAndPoll (w->getCancelButton());
    EXPECT_TRUE (model().getTrackLastImportPath (0).isEmpty());
    EXPECT_EQ (model().getTrackLastImportPath (4), kept.getFullPathName());
}

// The drop prompt's chooser is the file-open dialog: it starts in the remembered folder, imports
// into the page's track and remembers the new folder; an import that would discard saved chops
// asks first.
TEST_F (ConfirmDialogsTest, TheFileOpenDialogStartsInTheRememberedFolderAndAsksBeforeDiscardingChops)
{
    const auto file = writeAudioFile ("beat.wav");
    const auto remembered = base.getChildFile ("remembered");
    ASSERT_TRUE (remembered.createDirectory());
    ASSERT_TRUE (SettingsManager().setValue (SettingsManager::lastDirectoryUsedForImportKey, remembered.getFullPathName()));
    // Page 3 shows track 2, where the import is expected to go.
    showPage (3);
    // The fixture records the chooser in launched instead of showing it, and answer() plays the
    // user's choice.
    screen->getDropOverlay().onPromptClicked();
    ASSERT_EQ (launched.size(), 1u);
    EXPECT_EQ (launched[0].title, "Select an audio file...");
    EXPECT_EQ (launched[0].patterns, "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg;*.opus");
    // 5 is JUCE's openMode (1) plus canSelectFiles (4), so folders cannot be selected and only one
    // file can be chosen.
    EXPECT_EQ (launched[0].flags, 5);
    EXPECT_EQ (launched[0].initial, remembered);
    launched[0].answer (file);
    ASSERT_EQ (imported.size(), 1u);
    EXPECT_EQ (imported[0].track, 2);
    // The chosen file lies in base, which now replaces the folder remembered before.
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForImportKey), base.getFullPathName());
    // Pending messages must run before the chooser can be expected to be gone.
    SyntheticMouse::pump (20);
    EXPECT_EQ (dialogs().getImportChooser(), nullptr) << "the chooser is released";

    // A cancelled chooser, or a folder, imports nothing.
    dialogs().openFileOpenDialog();
    // An empty juce::File is what a chooser hands back when the user cancels.
    launched.back().answer ({});
    dialogs().openFileOpenDialog();
    launched.back().answer (remembered);
    EXPECT_EQ (imported.size(), 1u);

    // Saved chops on the page's track are what turns the next import into a question; the imports
    // above went ahead without one.
    giveAudio (2);
    model().setSavedChops (2, savedChops (2));
    dialogs().openFileOpenDialog();
    launched.back().answer (file);
    auto* question = dynamic_cast<DialogFrame*> (dialogs().getQuestion());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (imported.size(), 1u) << "nothing is imported before the answer";
    // Cancelling drops the chosen file, so the chooser has to be opened and answered again below
    // to reach the confirm button.
    clickAndPoll (question->getCancelButton());
    SyntheticMouse::pump (20);
    EXPECT_EQ (dialogs().getQuestion(), nullptr);
    EXPECT_EQ (imported.size(), 1u);

    dialogs().openFileOpenDialog();
    launched.back().answer (file);
    question = dynamic_cast<DialogFrame*> (dialogs().getQuestion());
    ASSERT_NE (question, nullptr);
    clickAndPoll (question->getPrimaryButton());
    // Confirming runs the import that was held back, which brings the count from 1 to 2.
    EXPECT_EQ (imported.size(), 2u);

    // A drop onto the track asks the same question.
    screen->filesDropped ({ file.getFullPathName() }, 100, 300);
    // The dropped file waits for an answer as well, so the count is still 2.
    ASSERT_NE (dialogs().getQuestion(), nullptr);
    EXPECT_EQ (imported.size(), 2u);
}

// The projects card's New with unsaved changes asks first, and New Project then starts one.
TEST_F (ConfirmDialogsTest, NewProjectWithUnsavedChangesAsksFirst)
{
    ASSERT_NE (screenCommands().getProjectStore(), nullptr) << "the fixture runs as the standalone program";
    // A remembered import path is enough for the session to count as having unsaved changes.
    model().setTrackLastImportPath (2, base.getChildFile ("unsaved.wav").getFullPathName());
    screenCommands().sessions().requestNewProject();
    dialogs().tick();
    auto* w = frame (DialogsSection::projectActionRequest);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getName(), "New Project");
    EXPECT_FALSE (model().getTrackLastImportPath (2).isEmpty()) << "nothing happens before the answer";
    // The path set above is cleared by this click, which shows that the request was carried out
    // and not just closed.
    clickAndPoll (w->getPrimaryButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::projectActionRequest), nullptr);
    EXPECT_TRUE (model().getTrackLastImportPath (2).isEmpty()) << "the new project cleared the session";
}

// A restored session whose remembered files are gone tells the user, naming each of them.
TEST_F (ConfirmDialogsTest, ARestoredSessionWithMissingFilesOpensTheNotice)
{
    // Neither file is written, so both paths point to nothing.
    const auto gone = base.getChildFile ("gone one.wav"), lost = base.getChildFile ("lost.flac");
    model().setTrackLastImportPath (0, gone.getFullPathName());
    model().setTrackLastImportPath (5, lost.getFullPathName());
    // Raises the notice by itself; the test sets no request flag, and the next tick opens the
    // window.
    model().collectMissingImportFiles();
    dialogs().tick();
    auto* w = dynamic_cast<AMAutoImportFileNotFoundDialog*> (dialogs().getDialog (DialogsSection::fileNotFoundRequest));
    ASSERT_NE (w, nullptr);
    ASSERT_NE (w->getFileLabel(), nullptr);
    // The names follow the order of the tracks, 0 before 5, without their folders.
    EXPECT_EQ (w->getFileLabel()->getText(), "gone one.wav\nlost.flac");
    EXPECT_EQ (w->getMessageText(), "The 2 files that were previously loaded could not be located.");
    clickAndPoll (w->getPrimaryButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::fileNotFoundRequest), nullptr);
}

// Delete and duplicate act only on the confirm button, and are refused while an import runs.
TEST_F (ConfirmDialogsTest, DeleteAndDuplicateActOnConfirmAndAreRefusedWhileAnImportRuns)
{
    giveAudio (0);
    giveAudio (3);
    // Serves as a marker: the pitch stays at 5 when the delete is refused and goes to 0 when the
    // track is really reset.
    model().trackPitch (3).store (5.0f);
    auto& status = model().runtimeStatus;

    // Set before the confirm click, so the command itself has to refuse, not the dialog.
    status.importActive.store (true);
    requests().raiseDeleteTrack (3);
    dialogs().tick();
    clickAndPoll (frame (DialogsSection::deleteTrackRequest)->getPrimaryButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::deleteTrackRequest), nullptr) << "the dialog closes all the same";
    EXPECT_EQ (lastInfoText(), "Cannot delete right now: wait for the current import or processing to finish");
    EXPECT_FLOAT_EQ (model().trackPitch (3).load(), 5.0f);
    status.importActive.store (false);

    // The refused delete is not kept for later; it has to be requested and confirmed again once
    // the import has ended.
    requests().raiseDeleteTrack (3);
    dialogs().tick();
    clickAndPoll (frame (DialogsSection::deleteTrackRequest)->getPrimaryButton());
    EXPECT_EQ (lastInfoText(), "Deleted Audio Track D");
    EXPECT_FLOAT_EQ (model().trackPitch (3).load(), 0.0f);
    renderBlock();

    // Track 0 was given audio at the start, so there is something to copy.
    requests().raiseDuplicateTrack (0, 2);
    dialogs().tick();
    clickAndPoll (frame (DialogsSection::duplicateTrackRequest)->getPrimaryButton());
    EXPECT_EQ (lastInfoText(), "Duplicated Audio Track A to Audio Track C");
    // The source returns to -1 after a confirm just as it does after a cancel.
    EXPECT_EQ (requests().duplicateSourceTrack.load(), -1);
}
