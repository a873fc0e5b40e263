#include "ui/dialogs/DialogsFlowFixture.h"

#include "plugin/core/FileLocations.h"
#include "plugin/ui/dialogs/export/AMExportDialog.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/dialogs/AudioFileProbe.h"

using namespace korvo::test;

namespace
{
class DialogsFlowTest : public DialogsFlowFixture
{
protected:
    DialogsFlowTest() : DialogsFlowFixture ("dialogs-flow") {}

    // Picks an item of one of the export dialog's lists, counted from the one it shows, by the keys
    // of its pop-up menu; the list's top lies rowY below the window's top.
    void pickInList (juce::Rectangle<int> dialog, int rowY, int rows)
    {
        clickScreen ({ dialog.getX() + 36 + 214, dialog.getY() + rowY + 15 });
        // The list's menu is a window of its own. The keys go in once it shows, each once the one
        // before has moved the lit row, and Return once the row is reached.
        const auto menu = waitForWindow ("menu");
        EXPECT_TRUE (menu.has_value()) << "the list opens its menu";
        if (! menu)
            return;
        for (int i = 0; i < std::abs (rows); ++i)
        {
            const auto before = litListRow (XScreen::grab(), *menu);
            XScreen::xdotool ({ "key", rows > 0 ? "Down" : "Up" });
            EXPECT_TRUE (checks.waitForScreen ([&] (const juce::Image& shot) { return litListRow (shot, *menu) != before; }))
                << "a key moves the list's lit row";
        }
        XScreen::xdotool ({ "key", "Return" });
        checks.waitForScreen ([] (const juce::Image&) { return XScreen::findWindow ("menu").isEmpty(); });
        juce::Thread::sleep (200);
    }

    // The screen line inside the list's menu with most of the lit row's colour (the letters'
    // edges can have it too); -1 when no row is lit.
    static int litListRow (const juce::Image& shot, juce::Rectangle<int> menu)
    {
        const juce::Colour lit { 0xFFD3D3D3 };
        auto best = -1, most = 0;
        const auto area = menu.getIntersection (shot.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto n = 0;
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += shot.getPixelAt (x, y) == lit ? 1 : 0;
            if (n > most)
            {
                most = n;
                best = y;
            }
        }
        return best;
    }

    // Waits for the exported files and for the export's progress alert to go; the files, sorted
    // by name, or none when they do not come.
    juce::Array<juce::File> waitForExportedFiles (const juce::File& folder, const juce::String& pattern, int count)
    {
        for (int i = 0; i < 240; ++i)
        {
            auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
            if (files.size() == count && XScreen::findWindow ("Exporting Audio").isEmpty())
            {
                files.sort();
                return files;
            }
            juce::Thread::sleep (250);
        }
        return {};
    }

    bool waitForExportedFile (const juce::File& folder, const juce::String& pattern, juce::File& found)
    {
        const auto files = waitForExportedFiles (folder, pattern, 1);
        found = files.isEmpty() ? juce::File() : files.getFirst();
        return ! files.isEmpty();
    }

    // Types a folder into an open folder chooser and takes it with the chooser's own button.
    void chooseFolder (const juce::String& title, const juce::File& folder)
    {
        const auto chooser = waitForWindow (title);
        ASSERT_TRUE (chooser.has_value()) << title << " opens";
        clickScreen ({ chooser->getCentreX(), chooser->getBottom() - 63 });
        key ("ctrl+a");
        typeText (folder.getFullPathName());
        key ("Return");
        shoot (title.toLowerCase().replaceCharacter (' ', '-'));
        clickScreen ({ chooser->getRight() - 50, chooser->getBottom() - 29 });
        ASSERT_TRUE (windowGone (title));
    }

    // Where a format stands in the dialog's list, which leaves MP3 out without the encoder.
    static int formatListIndex (const juce::String& key)
    {
        const auto mp3 = FileLocations::getLameExecutablePath().existsAsFile();
        auto index = 0;
        for (const auto& item : AMExportDialog::formatItems())
        {
            if (key == item.key)
                return index;
            index += (juce::String (item.key) != "mp3" || mp3) ? 1 : 0;
        }
        return -1;
    }

    static constexpr int sourceRow = 157, formatRow = 215, rateRow = 273, bitDepthRow = 331;
    juce::String shownFormat { "wav" };
};
} // namespace

// The drop prompt's chooser is the file-open dialog: the path typed and Return imports the file,
// whose folder is remembered; the frame and clear-chops buttons and the licence item open theirs.
TEST_F (DialogsFlowTest, ImportThroughTheFileOpenDialogFrameClearAndReadTheLicence)
{
    // Another session's stem cache, for the settings menu's Clear Stem Cache.
    const auto otherStems = home.getChildFile ("Documents/Ambrel DSP/Korvo Sampler/Session 11111/Stems");
    ASSERT_TRUE (otherStems.createDirectory());
    ASSERT_TRUE (otherStems.getChildFile ("vocals.wav").replaceWithText (juce::String::repeatedString ("x", 2048)));
    const auto exports = home.getChildFile ("exports");
    ASSERT_TRUE (exports.createDirectory());
    ASSERT_TRUE (SettingsManager().setValue (SettingsManager::lastDirectoryUsedForExportKey, exports.getFullPathName()));
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 });
    shoot ("empty-track");

    click ({ 742, 443 });
    const auto chooser = waitForWindow ("Select an audio file...");
    ASSERT_TRUE (chooser.has_value()) << "the prompt opens the file-open dialog";
    shoot ("file-open-dialog");
    // The file name box at the chooser's foot.
    clickScreen ({ chooser->getCentreX(), chooser->getBottom() - 63 });
    key ("ctrl+a");
    typeText (wav.getFullPathName());
    key ("Return");
    shoot ("file-open-path-typed");
    if (XScreen::findWindow ("Select an audio file...").isNotEmpty())
        key ("Return");
    ASSERT_TRUE (windowGone ("Select an audio file..."));

    std::vector<bool> bars;
    waitForShot ("importing", [&] (const juce::Image& shot) {
        bars = barColumns (shot);
        return fractionHasBars (bars, 0.13, 0.15);
    });
    for (const auto start : burstStarts)
        EXPECT_TRUE (fractionHasBars (bars, (start + 0.02) / seconds, (start + 0.08) / seconds)) << "the burst at " << start << " s shows";
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::lastDirectoryUsedForImportKey), wav.getParentDirectory().getFullPathName())
        << "the folder is remembered for the next time";

    // The frame dialog: Escape leaves it open, Cancel closes it and places nothing.
    moveTo ({ 700, 700 });
    const auto beforeCancel = shoot ("before-frame-cancel");
    click ({ 1484 - 42 + 11, 182 + 11 });
    const auto frameDialog = waitForWindow ("Fixed Length Frame");
    ASSERT_TRUE (frameDialog.has_value());
    key ("Escape");
    ASSERT_TRUE (XScreen::findWindow ("Fixed Length Frame").isNotEmpty()) << "Escape leaves it open";
    clickScreen (cancelButtonOf (*frameDialog));
    ASSERT_TRUE (windowGone ("Fixed Length Frame"));
    moveTo ({ 700, 700 });
    EXPECT_LT (changedColumns (beforeCancel, shoot ("frame-cancelled", 400)).first, 0) << "Cancel placed no frame";

    // One bar at 120 BPM is two of the four seconds.
    const auto width = placeOneBarFrame ("frame");
    EXPECT_NEAR (width, waveform.getWidth() / 2, waveform.getWidth() / 20) << "the frame shows on the waveform";

    // Clear chops asks; Cancel changes nothing.
    moveTo ({ 700, 700 });
    const auto beforeClear = shoot ("before-clear");
    click ({ 1484 - 42 + 11, 210 + 11 });
    const auto clear = waitForWindow ("Clear Chops");
    ASSERT_TRUE (clear.has_value()) << "the red X opens its confirmation";
    shoot ("clear-chops-dialog");
    key ("Escape");
    key ("Return");
    ASSERT_TRUE (XScreen::findWindow ("Clear Chops").isNotEmpty()) << "no key answers a confirmation";
    clickScreen (cancelButtonOf (*clear));
    ASSERT_TRUE (windowGone ("Clear Chops"));
    moveTo ({ 700, 700 });
    const auto [first, last] = changedColumns (beforeClear, shoot ("clear-cancelled", 400));
    EXPECT_LT (first, 0) << "Cancel left the waveform as it was";

    // The settings menu's first item shows the licence; Return closes it.
    openSettingsMenu();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (menuKeys ("Down")) << "Down lights the licence";
    key ("Return");
    const auto licence = waitForWindow ("Licence Agreement");
    ASSERT_TRUE (licence.has_value()) << "View Licence Agreement opens the viewer";
    shoot ("licence");
    XScreen::xdotool ({ "mousemove", juce::String (licence->getCentreX()), juce::String (licence->getY() + 20) });
    key ("Return");
    EXPECT_TRUE (windowGone ("Licence Agreement"));

    // Clear Stem Cache asks first: Cancel keeps the other session's stems, the confirm button
    // deletes them.
    for (const auto confirm : { false, true })
    {
        openSettingsMenu();
        ASSERT_FALSE (HasFatalFailure());
        // The session folder does not exist yet, so its item is disabled and the keys skip it.
        ASSERT_TRUE (menuKeys ("Down", 5)) << "Down lights the menu's rows one by one";
        shoot (confirm ? "menu-clear-stems-again" : "menu-clear-stems");
        key ("Return");
        const auto question = waitForWindow ("Clear Stem Cache");
        ASSERT_TRUE (question.has_value()) << "Clear Stem Cache opens its confirmation";
        shoot (confirm ? "clear-stems-confirm" : "clear-stems-dialog");
        clickScreen (confirm ? confirmButtonOf (*question) : cancelButtonOf (*question));
        ASSERT_TRUE (windowGone ("Clear Stem Cache"));
        // A confirmed clear is waited for; a cancelled one is given the same pause to go wrong in.
        juce::Thread::sleep (300);
        for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
             confirm && otherStems.isDirectory() && juce::Time::getMillisecondCounter() < giveUpAt;)
            juce::Thread::sleep (100);
        EXPECT_EQ (otherStems.isDirectory(), ! confirm) << (confirm ? "the cache is gone" : "Cancel kept the cache");
    }

    // The top bar's export button opens the export dialog. With the separation engine installed a
    // track goes out with its stems, by default all into a folder: the track as it sounds and as
    // imported, and its four stems. As 24-bit WAV, MP3 and FLAC, under the default name with the
    // tempo and key, each file opens in ffprobe with the track's rate, channels and length, and the
    // track as it sounds decodes to its end.
    TopBarLayout::Inputs in;
    in.stopLabelWidth = TopBarSection::stopLabelWidth (0);
    in.groupButtons = { 2, 2, 2 };
    const auto exportButton = TopBarLayout::compute (in).groupButtons[2][0];
    // The dialog offers MP3 because the tools folder holds the encoder.
    const auto lame = FileLocations::getLameExecutablePath();
    ASSERT_TRUE (lame.existsAsFile()) << "the tools folder's MP3 encoder: " << lame.getFullPathName();
    struct Format
    {
        const char* step;
        const char* key;
        int depthSteps;
        const char *extension, *codec, *bits;
        double lengthTolerance;
    };
    // The encoder's padding at both ends makes an MP3 a little longer.
    const Format formats[] = { { "wav-24", "wav", 3, ".wav", "pcm_s24le", "24", 0.06 },
                               { "mp3", "mp3", 0, ".mp3", "mp3", "", 0.1 },
                               { "flac", "flac", 0, ".flac", "flac", "", 0.06 } };
    for (const auto& f : formats)
    {
        const juce::String step (f.step);
        click (exportButton.getCentre());
        const auto dialog = waitForWindow ("Export Audio");
        ASSERT_TRUE (dialog.has_value()) << "the export button opens the export dialog";
        // The list starts at the format of the last export.
        pickInList (*dialog, formatRow, formatListIndex (f.key) - formatListIndex (shownFormat));
        shownFormat = f.key;
        if (f.depthSteps != 0)
            pickInList (*dialog, bitDepthRow, f.depthSteps);
        shoot ("export-dialog-" + step);
        clickScreen (confirmButtonOf (*dialog));
        chooseFolder ("Choose Export Folder", exports);
        ASSERT_FALSE (HasFatalFailure()) << step;
        const auto files = waitForExportedFiles (exports, juce::String ("*") + f.extension, 6);
        ASSERT_EQ (files.size(), 6) << step << ": the track and its stems";
        shoot ("exported-" + step);
        for (const auto* part : { "Bass", "Drums", "Effected", "Original", "Other", "Vocals" })
        {
            const auto found = std::find_if (files.begin(), files.end(), [part] (const juce::File& candidate) {
                return candidate.getFileName().contains (juce::String ("(") + part + ")");
            });
            ASSERT_NE (found, files.end()) << step << ": no file for " << part;
            const auto file = *found;
            EXPECT_TRUE (file.getFileName().startsWith ("bursts (120[d]00 BPM, key ")) << file.getFileName();
            EXPECT_TRUE (file.getFileName().endsWith (juce::String (" (") + part + ")" + f.extension)) << file.getFileName();
            const auto values = probeAudioFile (file);
            EXPECT_EQ (values["codec_name"], f.codec) << step << " " << part;
            EXPECT_EQ (values["sample_rate"], "48000") << step << " " << part;
            EXPECT_EQ (values["channels"], "2") << step << " " << part;
            if (juce::String (f.bits).isNotEmpty())
            {
                EXPECT_TRUE (values["bits_per_raw_sample"] == f.bits || values["bits_per_sample"] == f.bits) << step << " " << part;
            }
            EXPECT_NEAR (values["duration"].getDoubleValue(), seconds, f.lengthTolerance) << step << " " << part;
            if (juce::String (part) == "Effected")
            {
                EXPECT_TRUE (decodesCleanly (file)) << step << " decodes from start to end";
            }
            if (HasFailure())
                file.copyFileTo (EditorScreenChecks::artefactsFolder().getChildFile (juce::String (flowName) + "-" + file.getFileName()));
        }
    }

    // With a saved chop the same button exports the pool: a file for the chop lands in the folder
    // chosen, at the rate asked for, in stereo, about as long as the chop.
    saveChopAtFirstBurst();
    const auto chops = home.getChildFile ("chops");
    ASSERT_TRUE (chops.createDirectory());
    click (exportButton.getCentre());
    const auto poolDialog = waitForWindow ("Export Audio");
    ASSERT_TRUE (poolDialog.has_value());
    pickInList (*poolDialog, sourceRow, -1);
    pickInList (*poolDialog, formatRow, formatListIndex ("wav") - formatListIndex (shownFormat));
    pickInList (*poolDialog, rateRow, 2);
    shoot ("export-dialog-pool");
    clickScreen (confirmButtonOf (*poolDialog));
    chooseFolder ("Choose Export Folder", chops);
    ASSERT_FALSE (HasFatalFailure()) << "a pool export asks for a folder";
    juce::File chop;
    ASSERT_TRUE (waitForExportedFile (chops, "*.wav", chop)) << "one file for the one saved chop";
    shoot ("exported-pool");
    const auto values = probeAudioFile (chop);
    EXPECT_EQ (values["sample_rate"], "48000");
    EXPECT_EQ (values["channels"], "2");
    // The chop holds the burst up to where its decay has fallen under 1 %.
    EXPECT_GT (values["duration"].getDoubleValue(), 0.8 * burstLength) << chop.getFileName();
    EXPECT_LT (values["duration"].getDoubleValue(), 1.1) << chop.getFileName();
}
