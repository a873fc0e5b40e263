/*
 * Drives the export dialog as a user would and checks both what it offers and what ends up on
 * disk. A case sets up tracks, settings and encoder first, then opens the dialog, picks items and
 * clicks the primary button. Choosers are recorded in the fixture's launched list, and a case
 * answers one by hand with a file, or with an empty file for a cancel. An accepted answer starts a
 * real export, which is waited for through the exportActive flag before the files are probed.
 */
#include "ui/dialogs/DialogsFixture.h"

#include "files/ExportTestSupport.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/ui/dialogs/export/AMExportDialog.h"
#include "plugin/ui/dialogs/export/ExportTargetNames.h"
#include "plugin/ui/editor/commands/DialogCommands.h"
#include "ui/dialogs/AudioFileProbe.h"

using namespace korvo::test;

namespace
{
class ExportDialogTest : public DialogsFixture
{
protected:
    // The reference lasts only as long as the dialog, so a case that closes it or exports through
    // it has to call open() again.
    AMExportDialog& open()
    {
        dialogs().openStudioExportDialog();
        auto* dialog = dialogs().getExportDialog();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    // Items come in box order, so comparing the result checks the order as well as the texts. The
    // index here counts from 0, unlike the item ids used elsewhere, which start at 1.
    juce::StringArray sourceItems (AMExportDialog& d)
    {
        juce::StringArray items;
        for (int i = 0; i < d.getSourceBox().getNumItems(); ++i)
            items.add (d.getSourceBox().getItemText (i));
        return items;
    }

    // Pumps messages between polls so that work posted to the message thread can run, and gives up
    // after 600 rounds. A flag that is already down returns true at once, so the callers' checks
    // on the written files are what prove that an export took place.
    bool waitForExport()
    {
        for (int i = 0; i < 600 && model().runtimeStatus.exportActive.load(); ++i)
        {
            SyntheticMouse::pump (30);
            dialogs().tick();
        }
        return ! model().runtimeStatus.exportActive.load();
    }
};
} // namespace

TEST_F (ExportDialogTest, DefaultNamesCarryTempoAndKeyWhateverTheSeparator)
{
    using namespace ExportTargetNames;
    struct Case
    {
        const char* path;
        int track;
        float tempo;
        const char* expected;
    };
    // The name is what follows the last slash or backslash, less its last extension: my.take.flac
    // gives my.take, and the dot in the folder v1.2 cuts nothing. An empty path falls back to the
    // track number. Tempo is written with two decimals and [d] in place of the point, so 95.5
    // gives 95[d]50, and zero or a negative tempo is raised to 0.01.
    const Case cases[] = {
        { "/home/me/Music/Loop.wav", 1, 120.0f, "Loop (120[d]00 BPM, key C)" },
        { "C:\\Music\\Loop.wav", 1, 120.0f, "Loop (120[d]00 BPM, key C)" },
        { "", 4, 95.5f, "Track 4 (95[d]50 BPM, key C)" },
        { "/music/v1.2/break", 2, 0.0f, "break (0[d]01 BPM, key C)" },
        { "C:\\a.b\\kick", 2, -3.0f, "kick (0[d]01 BPM, key C)" },
        { "/x/my.take.flac", 3, 90.0f, "my.take (90[d]00 BPM, key C)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (trackExportName (c.path, c.track, c.tempo, "C"), c.expected) << c.path;
    // The slash in a key name would read as a folder separator, so it becomes a dash.
    EXPECT_EQ (trackExportName ("/a/b.wav", 1, 100.0f, "C#/Db"), "b (100[d]00 BPM, key C#-Db)");
    EXPECT_EQ (extensionFor ("opus"), ".opus");
    EXPECT_EQ (patternFor ("flac"), "*.flac");
    EXPECT_TRUE (extensionFor ("exe").isEmpty());
    EXPECT_EQ (trackComment (1.0f, -2.5f, 3.0f), "Speed: 1.00 semitones, Pitch: -2.50 semitones, Tempo: 3.00 BPM");
}

// What the dialog offers for the session at hand.
TEST_F (ExportDialogTest, OffersOnlyWhatTheSessionHas)
{
    // No audio anywhere: only the pool, disabled but selected.
    auto& empty = open();
    EXPECT_EQ (sourceItems (empty), juce::StringArray ("Export Performance Pool"));
    EXPECT_EQ (empty.getSourceBox().getSelectedId(), 1);
    EXPECT_FALSE (empty.getSourceBox().isItemEnabled (1));
    EXPECT_EQ (empty.getLocalBounds(), juce::Rectangle<int> (0, 0, 500, 586));
    dialogs().closeExportDialog();

    // The page's track has no audio: the first track with audio is offered.
    giveAudio (4);
    // Page 3 shows track index 2, which is silent here, so the offer falls through to index 4.
    // That index appears as the letter E in the label and as the number 5 in the source text.
    showPage (3);
    auto& d = open();
    EXPECT_EQ (sourceItems (d), juce::StringArray ("Export Performance Pool", "Export Track E"));
    EXPECT_EQ (d.getSourceText(), "full5");
    EXPECT_FALSE (d.getDestinationBox().isEnabled()) << "no stem tools: one file, no destination to choose";
    EXPECT_FALSE (d.getTailsBox().isEnabled());

    // Quality formats have no depth; the depths of the others.
    struct FormatCase
    {
        int id;
        bool depthEnabled;
        int items;
    };
    // A format without a depth still leaves one item in the disabled box. The synchronous
    // notification runs the format box's handler before setSelectedId returns, so the depth box
    // can be checked straight away.
    for (const auto& f : { FormatCase { 1, true, 5 }, FormatCase { 3, false, 1 }, FormatCase { 4, true, 3 }, FormatCase { 5, true, 4 },
                           FormatCase { 6, false, 1 } })
    {
        d.getFormatBox().setSelectedId (f.id, juce::sendNotificationSync);
        EXPECT_EQ (d.getBitDepthBox().isEnabled(), f.depthEnabled) << f.id;
        EXPECT_EQ (d.getBitDepthBox().getNumItems(), f.items) << f.id;
    }
    EXPECT_EQ (d.getFormatBox().indexOfItemId (2), -1) << "no MP3 item without the encoder";
}

// Export remembers the choices the user made, and only those: a disabled box or option keeps
// what was stored before.
TEST_F (ExportDialogTest, RemembersOnlyTheChoicesTheUserMade)
{
    // The stored values must be in place before open(), because the dialog takes its first
    // selections from them.
    SettingsManager settings;
    ASSERT_TRUE (settings.setValue (AMExportDialog::exportDestinationKey, "zip"));
    ASSERT_TRUE (settings.setValue (AMExportDialog::exportBitDepthKey, "24"));
    ASSERT_TRUE (settings.setValue (AMExportDialog::exportIncludeTailsKey, "true"));
    ASSERT_TRUE (settings.setValue (SettingsManager::lastFormatUsedForExportKey, "mp3"));
    giveAudio (0);
    showPage (1);
    auto& d = open();
    EXPECT_EQ (d.getFormatBox().getSelectedId(), 1) << "a stored mp3 without the encoder reads as Wav";
    // Depth ids are the bit depth plus one: 24 bits is id 25, and a format with no depth, sent as
    // 0, is id 1. JUCE keeps id 0 for no selection.
    EXPECT_EQ (d.getBitDepthBox().getSelectedId(), 25);
    EXPECT_TRUE (d.getTailsBox().getToggleState());
    EXPECT_FALSE (d.getTailsBox().isEnabled());
    // Id 3 is Ogg, which disables the depth box. The stored depth of 24 must then survive the
    // export, although 0 is sent.
    d.getFormatBox().setSelectedId (3, juce::sendNotificationSync);

    std::vector<ExportChoices> sent;
    // Taking over the callback lets the case look at the exact choices sent by the click.
    d.onExport = [&sent] (const ExportChoices& c) { sent.push_back (c); };
    clickAndPoll (d.getPrimaryButton());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].format, "ogg");
    EXPECT_EQ (sent[0].bitDepth, 0);
    EXPECT_FALSE (sent[0].includeTails) << "a disabled option is not sent";
    EXPECT_EQ (settings.getValue (SettingsManager::lastFormatUsedForExportKey), "ogg");
    EXPECT_EQ (settings.getValue (AMExportDialog::exportBitDepthKey), "24");
    EXPECT_EQ (settings.getValue (AMExportDialog::exportIncludeTailsKey), "true");
    EXPECT_EQ (settings.getValue (AMExportDialog::exportDestinationKey), "zip");
}

// With no audio and no chops the pool is the only source. The click has to end in the message
// before any chooser is launched.
TEST_F (ExportDialogTest, AnEmptyPoolSaysSoAndTheDialogStays)
{
    auto& d = open();
    clickAndPoll (d.getPrimaryButton());
    EXPECT_EQ (lastInfoText(), "Nothing to export: the selected source has no chops.");
    EXPECT_NE (dialogs().getExportDialog(), nullptr);
    EXPECT_TRUE (launched.empty());
    clickAndPoll (d.getCancelButton());
    EXPECT_EQ (dialogs().getExportDialog(), nullptr);
}

// A track export through the dialog and its chooser, in three formats: the file lands where the
// user chose, with the proposed name, and opens with the track's rate, channels and length. A
// second export while one runs says so and changes nothing.
TEST_F (ExportDialogTest, ExportsATrackInEveryFormatAndRefusesASecondWhileOneRuns)
{
    // The encoder has to be installed before the dialog opens, or the MP3 item is not offered.
    installLame (folders);
    // 96000 samples at 48 kHz make the two seconds expected of each exported file.
    giveAudio (1, 48000 * 2);
    model().setTrackLastImportPath (1, "/samples/Loop.wav");
    model().trackOriginalTempo (1).store (120.0f);
    showPage (2);
    const auto out = base.getChildFile ("exports");
    ASSERT_TRUE (out.createDirectory());
    // The stored folder is where the chooser starts, which fixes the full initial path compared
    // below.
    ASSERT_TRUE (SettingsManager().setValue (SettingsManager::lastDirectoryUsedForExportKey, out.getFullPathName()));

    struct Case
    {
        int formatId;
        int depthId;
        const char* extension;
        const char* codec;
        const char* bits;
    };
    for (const auto& c : { Case { 1, 25, ".wav", "pcm_s24le", "24" }, Case { 4, 17, ".flac", "flac", "16" }, Case { 2, 1, ".mp3", "mp3", "" } })
    {
        auto& d = open();
        ASSERT_NE (d.getFormatBox().indexOfItemId (2), -1) << "the encoder is installed";
        d.getFormatBox().setSelectedId (c.formatId, juce::sendNotificationSync);
        // The depth is set after the format, because a change of format refills the depth box.
        d.getBitDepthBox().setSelectedId (c.depthId, juce::dontSendNotification);
        clickAndPoll (d.getPrimaryButton());
        ASSERT_FALSE (launched.empty());
        const auto& chooser = launched.back();
        EXPECT_EQ (chooser.title, "Save Audio File");
        EXPECT_EQ (chooser.flags, DialogsSection::saveFileFlags);
        EXPECT_EQ (chooser.patterns, juce::String ("*") + c.extension);
        EXPECT_EQ (chooser.initial, out.getChildFile (juce::String ("Loop (120[d]00 BPM, key C)") + c.extension));
        chooser.answer (chooser.initial);
        EXPECT_EQ (dialogs().getExportDialog(), nullptr) << "the choice closes the dialog";
        ASSERT_TRUE (waitForExport());
        const auto values = probeAudioFile (chooser.initial);
        EXPECT_EQ (values["codec_name"], c.codec) << c.extension;
        EXPECT_EQ (values["sample_rate"], "48000");
        EXPECT_EQ (values["channels"], "2");
        if (juce::String (c.bits).isNotEmpty())
        {
            // The depth may be reported under either key, depending on the codec, so one match is
            // enough.
            EXPECT_TRUE (values["bits_per_raw_sample"] == c.bits || values["bits_per_sample"] == c.bits) << c.extension;
        }
        // MP3 is coded in frames of 1152 samples, 24 ms at 48 kHz, and the encoder adds padding.
        // The tolerance of 0.06 s leaves room for two such frames.
        EXPECT_NEAR (values["duration"].getDoubleValue(), 2.0, 0.06) << c.extension;
    }

    // While an export runs a second one starts nothing and leaves the stored folder alone.
    model().runtimeStatus.exportActive.store (true);
    const auto elsewhere = base.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    auto& d = open();
    // A poll with the flag down lets the section close a progress alert it may have opened. The
    // flag is raised again before the click so that the new export meets a running one. It is set
    // by hand with no job behind it, so the case also lowers it at the end.
    model().runtimeStatus.exportActive.store (false);
    dialogs().tick();
    model().runtimeStatus.exportActive.store (true);
    clickAndPoll (d.getPrimaryButton());
    launched.back().answer (elsewhere.getChildFile ("second.wav"));
    EXPECT_EQ (lastInfoText(), DialogCommands::exportAlreadyRunningText);
    EXPECT_FALSE (elsewhere.getChildFile ("second.wav").exists());
    // A refused export must not move the folder where the next chooser starts.
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForExportKey), out.getFullPathName());
    EXPECT_NE (dialogs().getExportDialog(), nullptr) << "the dialog stays for another try";
    model().runtimeStatus.exportActive.store (false);
}

// The pool goes into one archive or one file per saved chop; a cancelled chooser stores nothing.
TEST_F (ExportDialogTest, ExportsThePoolAsAFolderOfChops)
{
    giveAudio (0, 48000);
    model().setSavedChops (0, savedChops (2));
    // Page 0 belongs to no track, so the dialog starts with the pool as its source.
    showPage (0);
    const auto out = base.getChildFile ("chops");
    ASSERT_TRUE (out.createDirectory());
    auto& d = open();
    EXPECT_EQ (d.getSourceText(), "pool");
    // Destination id 2 is the folder of separate files; id 1 is the archive.
    d.getDestinationBox().setSelectedId (2, juce::sendNotificationSync);
    clickAndPoll (d.getPrimaryButton());
    ASSERT_FALSE (launched.empty());
    EXPECT_EQ (launched.back().title, "Choose Export Folder");
    EXPECT_EQ (launched.back().flags, DialogsSection::chooseFolderFlags);
    // An empty file is how a cancelled chooser answers.
    launched.back().answer ({});
    EXPECT_NE (dialogs().getExportDialog(), nullptr);
    EXPECT_TRUE (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForExportKey).isEmpty());

    clickAndPoll (d.getPrimaryButton());
    launched.back().answer (out);
    ASSERT_TRUE (waitForExport());
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForExportKey), out.getFullPathName());
    const auto files = out.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 2);
    for (const auto& f : files)
    {
        const auto values = probeAudioFile (f);
        EXPECT_EQ (values["channels"], "2") << f.getFileName();
        // Each saved chop spans one percent of the one-second track.
        EXPECT_NEAR (values["duration"].getDoubleValue(), 0.01, 0.005) << f.getFileName();
    }
}

// With the stem tools a track goes out with its stems: into an archive or a folder, as the
// destination says. A cancelled chooser leaves the dialog open and stores nothing.
TEST_F (ExportDialogTest, ATrackWithStemToolsOffersAnArchiveOrAFolder)
{
    giveAudio (2);
    // Raised before open(), since it decides whether the destination box is enabled for a track.
    model().runtimeStatus.stemSeparationAvailable.store (true);
    showPage (3);
    struct Case
    {
        int destinationId;
        const char* title;
        int flags;
        const char* patterns;
        bool namedFile;
    };
    for (const auto& c : { Case { 1, "Save Export Archive", DialogsSection::saveFileFlags, "*.zip", true },
                           Case { 2, "Choose Export Folder", DialogsSection::chooseFolderFlags, "", false } })
    {
        auto& d = open();
        EXPECT_TRUE (d.getDestinationBox().isEnabled());
        d.getDestinationBox().setSelectedId (c.destinationId, juce::sendNotificationSync);
        clickAndPoll (d.getPrimaryButton());
        ASSERT_FALSE (launched.empty());
        EXPECT_EQ (launched.back().title, c.title);
        EXPECT_EQ (launched.back().flags, c.flags);
        EXPECT_EQ (launched.back().patterns, c.patterns);
        // The comparison works both ways: the archive must propose a name ending in the tempo, key
        // and .zip, and the folder chooser must not.
        EXPECT_EQ (launched.back().initial.getFileName().endsWith (" BPM, key C).zip"), c.namedFile) << launched.back().initial.getFileName();
        launched.back().answer ({});
        EXPECT_NE (dialogs().getExportDialog(), nullptr);
        EXPECT_TRUE (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForExportKey).isEmpty());
        // The cancelled chooser left the dialog open, so it is closed here to let the next round
        // start with a new one.
        dialogs().closeExportDialog();
    }
}
