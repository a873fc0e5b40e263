#include "ui/dialogs/DialogsFixture.h"

#include "plugin/capture/CaptureManager.h"
#include "plugin/ui/dialogs/AMAlertWindow.h"
#include "plugin/ui/dialogs/AMCopyrightDialog.h"
#include "plugin/ui/screen/controls/ChopFrameGlyphButton.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"

using namespace korvo::test;

namespace
{
class DialogsSectionTest : public DialogsFixture
{
};

const juce::String titles[DialogsSection::numRequests] = {
    "Set Source BPM and Key", "Target Tempo",     "Edit Chop Speed",     "Edit Chop Pitch",    "Edit Chop Tempo Adjustment",
    "Edit Track Speed",       "Edit Track Pitch", "Edit Track Tempo Adjustment", "Licence Agreement", "Save Preset",
    "Import Last File",       "Duplicate Track",  "Delete Track",        "Clear Chops",        "Clear Stem Cache",
    "Turn Off Auto Round",    "Fixed Length Frame", "New Project",       "File Not Found",
};
} // namespace

// Each request opens its own dialog within one poll, and lowering it deletes the dialog.
TEST_F (DialogsSectionTest, EveryRequestOpensItsDialogAndItsFallClosesIt)
{
    for (int i = 0; i < DialogsSection::numRequests; ++i)
    {
        const auto request = (DialogsSection::Request) i;
        auto* window = raise (request);
        ASSERT_NE (window, nullptr) << titles[i];
        EXPECT_EQ (window->getName(), titles[i]);
        EXPECT_TRUE (window->isCurrentlyModal()) << titles[i];
        EXPECT_TRUE (window->isAlwaysOnTop());
        EXPECT_EQ (window->getWidth(), 500) << titles[i];
        for (int j = 0; j < DialogsSection::numRequests; ++j)
            EXPECT_EQ (dialogs().getDialog ((DialogsSection::Request) j) != nullptr, j == i) << titles[i] << " opens no other dialog";

        DialogsSection::flagOf (requests(), request).store (false);
        dialogs().tick();
        EXPECT_EQ (dialogs().getDialog (request), nullptr) << titles[i];
    }
}

// Two requests in one poll open in table order: the later one is the newest modal window. A
// request that rises and falls between two polls is never seen.
TEST_F (DialogsSectionTest, RequestsOfOnePollOpenInTableOrder)
{
    requests().confirmClearChops.store (true);
    requests().showTempoDialog.store (true);
    dialogs().tick();
    auto* tempo = dialogs().getDialog (DialogsSection::tempoRequest);
    auto* clear = dialogs().getDialog (DialogsSection::clearChopsRequest);
    ASSERT_NE (tempo, nullptr);
    ASSERT_NE (clear, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (0), clear);

    requests().showSavePreset.store (true);
    requests().showSavePreset.store (false);
    dialogs().tick();
    EXPECT_EQ (dialogs().getDialog (DialogsSection::savePresetRequest), nullptr);
}

// A request raised before the editor existed opens with the next editor.
TEST_F (DialogsSectionTest, ARequestLeftRaisedOpensWithTheNextEditor)
{
    requests().showAgreement.store (true);
    makeEditor();
    dialogs().tick();
    ASSERT_NE (dialogs().getDialog (DialogsSection::copyrightRequest), nullptr);
}

TEST_F (DialogsSectionTest, TheAgreementViewerShowsTheProductsTextReadOnlyAndOkClosesIt)
{
    auto* viewer = dynamic_cast<AMCopyrightDialog*> (raise (DialogsSection::copyrightRequest));
    ASSERT_NE (viewer, nullptr);
    const auto text = viewer->getDocument().getAllContent();
    EXPECT_TRUE (text.startsWith ("KORVO SAMPLER - END-USER LICENCE AGREEMENT"));
    EXPECT_TRUE (text.contains ("OPEN-SOURCE COMPONENTS"));
    EXPECT_TRUE (viewer->getTextView().isReadOnly());
    EXPECT_EQ (viewer->getTextView().getBounds(), juce::Rectangle<int> (35, 90, 410, 150));

    // Typing into the view changes nothing; Escape leaves the viewer open.
    viewer->getTextView().insertTextAtCaret ("typed");
    EXPECT_EQ (viewer->getDocument().getAllContent(), text);
    pressEscape (*viewer);
    ASSERT_NE (dialogs().getDialog (DialogsSection::copyrightRequest), nullptr);

    // Return closes it through the same path as Ok, one poll later.
    pressReturn (*viewer);
    EXPECT_FALSE (requests().showAgreement.load());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::copyrightRequest), nullptr);
}

// The controls on screen today that ask for a dialog: the red X and the frame button.
TEST_F (DialogsSectionTest, TheClearChopsAndFrameButtonsOpenTheirDialogs)
{
    showPage (3);
    clickAndPoll (&screen->getClearChopsButton());
    auto* clear = dialogs().getDialog (DialogsSection::clearChopsRequest);
    ASSERT_NE (clear, nullptr);
    EXPECT_EQ (clear->getName(), "Clear Chops");
    clickAndPoll (frame (DialogsSection::clearChopsRequest)->getCancelButton());
    EXPECT_EQ (dialogs().getDialog (DialogsSection::clearChopsRequest), nullptr);

    clickAndPoll (&screen->getChopFrameButton());
    auto* fixed = dialogs().getDialog (DialogsSection::fixChopLengthRequest);
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (requests().fixedLengthFrameTargetTrack.load(), 2);
}

// The export alert follows the job: it opens with the job, its bar follows the percent, Cancel
// asks for the cancellation and turns busy, and the job's end closes it.
TEST_F (DialogsSectionTest, TheExportAlertFollowsTheJob)
{
    auto& status = model().runtimeStatus;
    status.exportActive.store (true);
    dialogs().tick();
    auto* alert = dialogs().getExportingAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Exporting Audio");
    ASSERT_NE (alert->getProgressBar(), nullptr);
    EXPECT_EQ (alert->progress, 0.0);

    status.exportPercent.store (40);
    dialogs().tick();
    EXPECT_DOUBLE_EQ (alert->progress, 0.4);

    // Return and Escape do nothing on a progress alert.
    pressReturn (*alert);
    pressEscape (*alert);
    EXPECT_FALSE (status.exportCancelRequested.load());
    ASSERT_EQ (dialogs().getExportingAlert(), alert);

    clickAndPoll (alert->getCloseButton());
    EXPECT_TRUE (status.exportCancelRequested.load());
    EXPECT_TRUE (alert->getCloseButton()->isBusy());
    EXPECT_FALSE (alert->getCloseButton()->isEnabled());
    status.exportPercent.store (60);
    dialogs().tick();
    EXPECT_DOUBLE_EQ (alert->progress, 0.4) << "no updates while cancelling";

    status.exportActive.store (false);
    status.exportCancelRequested.store (false);
    dialogs().tick();
    EXPECT_EQ (dialogs().getExportingAlert(), nullptr);
}

TEST_F (DialogsSectionTest, TheImportAlertGivesItsHintsAndTheResampleAlertHasNoButton)
{
    struct Case
    {
        bool hd;
        int completed;
        juce::String message;
    };
    const juce::String plain = "Please wait while the audio is being imported.";
    const Case cases[] = {
        { false, 5, plain },
        { true, 1, plain + " Using HD Resample." },
        { true, 2, plain + " Using HD Resample. Enable fast resample in settings for instant import. This does not affect export quality." },
    };
    auto& status = model().runtimeStatus;
    for (const auto& c : cases)
    {
        status.importHdResample.store (c.hd);
        status.importCompletions.store (c.completed);
        status.importActive.store (true);
        dialogs().tick();
        auto* alert = dialogs().getImportingAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Importing Audio");
        EXPECT_EQ (DialogsSection::importAlertMessage (c.hd, c.completed), c.message);
        status.importActive.store (false);
        dialogs().tick();
        EXPECT_EQ (dialogs().getImportingAlert(), nullptr);
    }

    status.resampleActive.store (true);
    dialogs().tick();
    ASSERT_NE (dialogs().getResamplingAlert(), nullptr);
    EXPECT_EQ (dialogs().getResamplingAlert()->getCloseButton(), nullptr);
    EXPECT_EQ (dialogs().getResamplingAlert()->getProgressBar(), nullptr);
}

// A capture take's import shows its progress on the capture panel, not in the import alert; the
// alert comes if the take's import ends while an import still runs.
TEST_F (DialogsSectionTest, ACaptureTakesImportShowsNoImportAlert)
{
    auto& status = model().runtimeStatus;
    const auto take = juce::File::createTempFile (".wav");
    ASSERT_TRUE (take.replaceWithText ("RIFF"));
    model().getCaptureManager()->onTakeFinished (take);
    ASSERT_EQ (model().beginHeldCaptureTakeImport(), take.getFullPathName());
    status.importActive.store (true);
    dialogs().tick();
    EXPECT_EQ (dialogs().getImportingAlert(), nullptr);
    status.importPercent.store (50);
    dialogs().tick();
    EXPECT_EQ (dialogs().getImportingAlert(), nullptr);

    model().onCaptureTakeImportFinished (take.getFullPathName(), false);
    dialogs().tick();
    ASSERT_NE (dialogs().getImportingAlert(), nullptr) << "the import still running shows its alert";
    status.importActive.store (false);
    dialogs().tick();
    EXPECT_EQ (dialogs().getImportingAlert(), nullptr);
    take.deleteFile();
}

// Every dialog follows the interface scale.
TEST_F (DialogsSectionTest, DialogsTakeTheInterfaceScale)
{
    editorComponent->setPluginScale (80);
    ASSERT_EQ (editorComponent->getCurrentScalePercent(), 80);
    const auto global = juce::Desktop::getInstance().getGlobalScaleFactor();
    for (const auto request : { DialogsSection::trackPitchRequest, DialogsSection::clearChopsRequest, DialogsSection::copyrightRequest })
    {
        auto* w = raise (request);
        ASSERT_NE (w, nullptr);
        EXPECT_FLOAT_EQ (static_cast<juce::Component*> (w)->getDesktopScaleFactor(), 0.8f * global);
        EXPECT_EQ (w->getWidth(), 500) << "the logical width stays";
    }
    model().runtimeStatus.exportActive.store (true);
    dialogs().tick();
    ASSERT_NE (dialogs().getExportingAlert(), nullptr);
    EXPECT_FLOAT_EQ (static_cast<juce::Component*> (dialogs().getExportingAlert())->getDesktopScaleFactor(), 0.8f * global);
}
