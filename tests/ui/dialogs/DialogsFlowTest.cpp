#include "ui/dialogs/DialogsFlowFixture.h"

using namespace korvo::test;

namespace
{
class DialogsFlowTest : public DialogsFlowFixture
{
protected:
    DialogsFlowTest() : DialogsFlowFixture ("dialogs-flow") {}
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
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        bars = barColumns (shoot ("importing", 250));
        if (fractionHasBars (bars, 0.13, 0.15))
            break;
    }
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
    clickScreen ({ frameDialog->getX() + 34 + 105, frameDialog->getBottom() - 28 });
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
    clickScreen ({ clear->getX() + 34 + 105, clear->getBottom() - 28 });
    ASSERT_TRUE (windowGone ("Clear Chops"));
    moveTo ({ 700, 700 });
    const auto [first, last] = changedColumns (beforeClear, shoot ("clear-cancelled", 400));
    EXPECT_LT (first, 0) << "Cancel left the waveform as it was";

    // The settings menu's first item shows the licence; Return closes it.
    click ({ 1484 - 20 - 28, 819 + 14 });
    juce::Thread::sleep (400);
    moveTo ({ 10, 10 });
    key ("Down");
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
        click ({ 1484 - 20 - 28, 819 + 14 });
        juce::Thread::sleep (400);
        moveTo ({ 10, 10 });
        // The session folder does not exist yet, so its item is disabled and the keys skip it.
        for (int i = 0; i < 5; ++i)
            key ("Down");
        shoot (confirm ? "menu-clear-stems-again" : "menu-clear-stems");
        key ("Return");
        const auto question = waitForWindow ("Clear Stem Cache");
        ASSERT_TRUE (question.has_value()) << "Clear Stem Cache opens its confirmation";
        shoot (confirm ? "clear-stems-confirm" : "clear-stems-dialog");
        clickScreen ({ question->getX() + 34 + (confirm ? 221 : 0) + 105, question->getBottom() - 28 });
        ASSERT_TRUE (windowGone ("Clear Stem Cache"));
        juce::Thread::sleep (300);
        EXPECT_EQ (otherStems.isDirectory(), ! confirm) << (confirm ? "the cache is gone" : "Cancel kept the cache");
    }
}
