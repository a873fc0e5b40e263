/*
 * Checks the stem buttons of the track header, the pill that takes their place during a
 * separation, and the texts and progress figures behind them. Two tests call the text builder and
 * the progress estimate directly with chosen input. The fixture's tests put state into the model,
 * call refreshControlStates() so that the header takes it over, then click or hover and read the
 * mode, the requests, the undo history and the info text. No separation runs here: requests are
 * collected in a list and the tests write the job state themselves. Stems 1 to 4 are vocals,
 * drums, other instruments and bass, which are bits 1, 2, 4 and 8 of a mask.
 */
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "plugin/state/StemMode.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/pages/header/ProgressPill.h"
#include "plugin/ui/pages/header/StemInfoText.h"
#include "plugin/ui/pages/header/StemProgressEstimate.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/pages/PagesFixture.h"

#include <memory>
#include <sys/stat.h>

using namespace korvo::test;

namespace
{
class StemSelectorTest : public PagesFixture
{
protected:
    // A track index counted from 0; its page number is one higher, so this track is on page 2.
    static constexpr int track = 1;

    void SetUp() override
    {
        PagesFixture::SetUp();
        showPage (track + 1);
        // Stored directly, so a test needs no installed tools unless it is about the tools
        // themselves.
        status().stemSeparationAvailable.store (true);
        header = std::make_unique<TrackHeaderSection> (editor());
        header->setBounds (0, 0, 1484, TrackHeaderSection::height);
        // The header takes its time from now, which stands still unless a test moves it, so a
        // shown percentage can't creep on while a test runs.
        header->clock = [this] { return now; };
        // Records the track instead of starting a job. The list shows both that a click asked and
        // how often.
        editor().state().requestStemSeparation = [this] (int t) { separationRequests.push_back (t); };
    }

    void TearDown() override
    {
        // The header was built on the editor, so it has to go before the base fixture takes its
        // own parts down.
        header.reset();
        PagesFixture::TearDown();
    }

    RuntimeStatus& status() { return model().runtimeStatus; }
    // Stands in for the engine's reports. The header shows the new state after its next refresh.
    void setState (int state, int percent = 0)
    {
        status().stemJobState[(size_t) track].store (state);
        status().stemProgress[(size_t) track].store (percent);
    }
    // Finds a button by its stem number, as the order on the header is given by buttonStems and
    // need not be the order of the numbers. A number that isn't in the table gives the first
    // button.
    KorvoControlButton& button (int stem)
    {
        for (size_t i = 0; i < 4; ++i)
            if (TrackHeaderSection::buttonStems[i] == stem)
                return header->getStemButton ((int) i);
        return header->getStemButton (0);
    }

    std::unique_ptr<TrackHeaderSection> header;
    double now = 0.0;
    std::vector<int> separationRequests;
};

// The input for one info text. By default the engine is there, the full track plays, the
// separation is the user's own and 40 percent is shown, so a case names just what differs.
StemInfoText::Situation situation (int state, int mode = 0, bool available = true, bool background = false, int percent = 40)
{
    StemInfoText::Situation s;
    s.engineAvailable = available;
    s.stemState = state;
    s.stemMode = mode;
    s.backgroundPreparation = background;
    s.shownPercent = percent;
    return s;
}
} // namespace

// At 5.5 s, 1.5 s have passed since the report of 18, which at 0.5 s per percent adds 3 and shows
// 21. At 10 s the rate alone would give 30, but the last step was 8, so the figure waits at 18 + 8
// = 26. The report of 20 at 11 s is lower than what is already shown, and 26 stays.
TEST (StemProgressEstimateTest, MovesBetweenReportsButNeverAheadOfTheLastStepNorDown)
{
    StemProgressEstimate estimate;
    struct Step
    {
        double time;
        int raw, shown;
    };
    // Reports of 10 at 0 s and 18 at 4 s measure 0.5 s per percent.
    const Step steps[] { { -1.0, 0, 0 }, { 0.0, 10, 10 }, { 4.0, 18, 18 }, { 5.5, 18, 21 }, { 10.0, 18, 26 }, { 11.0, 20, 26 },
                         // The estimate stops at 99; only the engine's own 100 shows 100.
                         { 12.0, 97, 97 }, { 400.0, 97, 99 }, { 401.0, 100, 100 } };
    // One estimate goes through all the rows, so each result depends on the rows before it and
    // their order matters.
    for (const auto& s : steps)
        EXPECT_EQ (estimate.update (1, true, s.raw, s.time), s.shown) << "at " << s.time;

    // Another track restarts from its own report, and so does a report that went down.
    EXPECT_EQ (estimate.update (2, true, 5, 402.0), 5);
    // Going back to track 1 starts afresh as well: its earlier 100 is forgotten and 30 shows.
    EXPECT_EQ (estimate.update (1, true, 30, 403.0), 30);
    // The shown figure may fall here because the report itself went down from 30 to 12, which
    // means a new run.
    EXPECT_EQ (estimate.update (1, true, 12, 404.0), 12);
    // With no separation active the figure is 0.
    EXPECT_EQ (estimate.update (1, false, 0, 405.0), 0);
}

// Each case pairs a situation with its whole text, so a change of wording or of the order of the
// rules shows up here. The first case has finished stems but no engine, and the missing engine
// decides the text.
TEST (StemInfoTextTest, TheFirstRuleThatAppliesGivesTheText)
{
    const auto vocalsAndBass = stemModeForMask (1 | 8);
    struct Case
    {
        // 0 means no particular stem. In state 0 it gives the text about a cancelled separation,
        // while stem 2 in the same state gives the offer to split the track.
        int stem;
        // State 1 is a running separation, 2 is finished stems, 3 is a failure and 4 is a track
        // that is too long.
        StemInfoText::Situation s;
        const char* text;
    };
    const Case cases[] {
        { 2, situation (2, 0, false),
          "Stem separation unavailable. Install the stem separation engine and Demucs model to split tracks into vocals, drums, bass, and "
          "other instruments." },
        { 0, situation (1),
          "Separating this track into vocals, drums, bass, and other instruments, 40% done. Full playback keeps working while it "
          "processes. Click to cancel." },
        { 0, situation (1, 0, true, true), "Preparing this track's stems in the background, 40% done. Full playback is unaffected." },
        { 4, situation (1, 0, true, true), "Preparing this track's stems in the background, 40% done. Click to play the bass as soon as they are ready." },
        { 0, situation (0), "Separation cancelled. Full playback is unaffected. Click a stem to split this track again." },
        { 1, situation (4), "This track is too long to separate into stems. Full playback is unaffected." },
        { 1, situation (3, 1), "Separation failed. Full playback is unaffected. Click to turn isolation off, or another stem to try again." },
        { 2, situation (3, 1), "Separation failed. Full playback is unaffected. Click a stem to try again." },
        { 1, situation (2, vocalsAndBass), "Playing the vocals and bass. Click to hear the full track. Ctrl-click to take the vocals out." },
        { 1, situation (2, 1), "Playing the vocals only. Click to turn isolation off and hear the full track. Ctrl-click another stem to layer it." },
        { 4, situation (2, 1), "Play the bass only. Ctrl-click to add the bass to the vocals." },
        { 3, situation (5), "Play the other instruments only, then Ctrl-click more stems to layer them." },
        { 2, situation (0), "Split this track and hear just the drums." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StemInfoText::build (c.stem, c.s), c.text);

    // Mode 0 is the full mix. The last name is joined with "and", the ones before it with commas,
    // and bass comes ahead of the other instruments although its bit is higher.
    EXPECT_EQ (StemInfoText::stemList (0), "full track");
    EXPECT_EQ (StemInfoText::stemList (2), "drums");
    EXPECT_EQ (StemInfoText::stemList (stemModeForMask (1 | 2 | 8)), "vocals, drums and bass");
    EXPECT_EQ (StemInfoText::stemList (stemModeForMask (2 | 4)), "drums and other instruments");
}

TEST_F (StemSelectorTest, ButtonsFollowTheModeAndAreDimmedWithoutTheEngine)
{
    // Bits 1 and 4 are the vocals and the other instruments, so the buttons of stems 1 and 3 light
    // up.
    model().trackStemMode (track).store (stemModeForMask (1 | 4));
    header->refreshControlStates();
    EXPECT_TRUE (button (1).isActive());
    EXPECT_TRUE (button (3).isActive());
    EXPECT_FALSE (button (2).isActive());
    EXPECT_FALSE (button (4).isActive());
    EXPECT_NEAR (button (1).getAlpha(), 1.0f, 0.01f);

    // -1 is no job state: it marks the round without the engine, which runs with state 0. The
    // round with state 4 has the engine but a track that is too long. Both must dim all four
    // buttons.
    for (const auto state : { -1, 4 })
    {
        status().stemSeparationAvailable.store (state != -1);
        setState (state == -1 ? 0 : state);
        header->refreshControlStates();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (header->getStemButton (i).getAlpha(), 0.5f, 0.01f);
    }
    // The loop ended with the engine present, so it is taken away again. The state is still 4, yet
    // the text speaks of the engine, as that rule comes first. No refresh is needed, because the
    // hover text follows the current status.
    status().stemSeparationAvailable.store (false);
    EXPECT_TRUE (hoverTextOf (button (2)).startsWith ("Stem separation unavailable."));
}

// With a runtime folder other users could change, a stem click asks for nothing and says why and
// what to do, on the header and as the job failure; once the folder is mended the next click is
// taken without reopening the instance.
TEST_F (StemSelectorTest, AClickOnAnUntrustedRuntimeFolderSaysWhyAndWhatToDo)
{
    // The tools must be in place, so that the folder's permissions are the one reason for the
    // refusal.
    folders.installStemTools();
    const auto runtime = folders.toolsFolder().getChildFile ("OpenVINO");
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0777);
    status().stemSeparationAvailable.store (false);
    header->refreshControlStates();

    const auto why = "The stem separation engine at " + runtime.getFullPathName() + " is not used, because other users can change it.";
    EXPECT_TRUE (hoverTextOf (button (1)).startsWith ("Stem separation unavailable. " + why)) << hoverTextOf (button (1));
    // The count is taken before the click, so the later check sees this click's failure and no
    // earlier one.
    const auto failures = model().getJobFailureCount();
    clickButton (button (1));
    EXPECT_TRUE (separationRequests.empty());
    // A refused click must not change the selection either, or the track would be set to a stem
    // that it has no audio for.
    EXPECT_EQ (model().trackStemMode (track).load(), 0);
    EXPECT_EQ (model().getJobFailureCount(), failures + 1);
    EXPECT_TRUE (model().getLastJobFailure().startsWith ("Stems cannot be made. " + why)) << model().getLastJobFailure();
    // The path is in quotes within the command, so it also works when a folder name has spaces.
    EXPECT_TRUE (model().getLastJobFailure().contains ("sudo chmod go-w \"" + runtime.getFullPathName() + "\""));
    EXPECT_TRUE (lastInfoText().startsWith ("Stem separation unavailable. " + why)) << lastInfoText();

    ::chmod (runtime.getFullPathName().toRawUTF8(), 0755);
    // Nothing tells the header that the folder was mended. The click itself looks at the tools
    // again, which also sets the availability flag back to true.
    clickButton (button (1));
    EXPECT_EQ (separationRequests, std::vector<int> { track });
    EXPECT_EQ (model().trackStemMode (track).load(), 1);
    EXPECT_TRUE (status().stemSeparationAvailable.load());
}

// A model other users could change dims the buttons as soon as the tools are looked at, and they
// say which file and what to do before any click; a click asks for nothing.
TEST_F (StemSelectorTest, AnUntrustedModelFolderSaysWhy)
{
    // Once the folder and once a file inside it, as either of them alone is enough to refuse the
    // model.
    for (const char* unsafe : { "ML", "ML/htdemucs_fwd.xml" })
    {
        SCOPED_TRACE (unsafe);
        folders.installStemTools();
        const auto path = folders.toolsFolder().getChildFile (unsafe);
        ::chmod (path.getFullPathName().toRawUTF8(), 0777);
        // Looking at the tools is enough to find the problem; no click has happened yet.
        EXPECT_TRUE (status().refreshStemSeparationAvailability().untrusted);
        EXPECT_FALSE (status().stemSeparationAvailable.load());
        header->refreshControlStates();

        // Holds the path of this round, so the text must name the very item that was changed. The
        // comparison is with the start of the hover text and leaves its ending open.
        const auto why = "Stem separation unavailable. The stem separation model at " + path.getFullPathName()
                       + " is not used, because other users can change it. Make it owned by root and not writable by others";
        for (const auto stem : { 1, 2, 3, 4 })
        {
            EXPECT_TRUE (hoverTextOf (button (stem)).startsWith (why)) << hoverTextOf (button (stem));
            EXPECT_NEAR (button (stem).getAlpha(), 0.5f, 0.01f);
        }
        clickButton (button (2));
        EXPECT_TRUE (separationRequests.empty());
        EXPECT_EQ (model().trackStemMode (track).load(), 0);
        ::chmod (path.getFullPathName().toRawUTF8(), 0755);
    }
}

// Stems the cache could not keep are told in the info bar once, when it happens, and the stem
// texts go on saying so while the stems play from memory; an editor opened later tells only news.
TEST_F (StemSelectorTest, AStemCacheNotKeptIsToldOnceAndStaysInTheStemTexts)
{
    model().trackStemMode (track).store (stemModeForMask (2));
    setState (2);
    header->refreshControlStates();
    // Kept as the plain text, so that the later checks can tell exactly what is added to it and
    // taken away again.
    const auto played = hoverTextOf (button (2));
    ASSERT_EQ (played, "Playing the drums only. Click to turn isolation off and hear the full track. Ctrl-click another stem to layer it.");

    auto& stems = model().getRealtimeManager()->stems();
    // Reports the failure the way a stem job would; the header learns of it at its next refresh.
    stems.stemsNotCached (track, "The disk is full: the stems could not be written to /stems/Track 2");
    // The same track under two names: index 1 is Audio Track B to the user and Track 2 in the
    // folder.
    const auto said = "The stems of Audio Track B play but are not kept, so a reopened session separates the track again. The disk is full: "
                      "the stems could not be written to /stems/Track 2";
    header->refreshControlStates();
    EXPECT_EQ (lastInfoText(), said);
    // Clears the bar first, so that a second message from the next refresh could not be mistaken
    // for the first one.
    editor().setInfoText ({});
    header->refreshControlStates();
    EXPECT_TRUE (lastInfoText().isEmpty()) << "told once";

    const auto note = " These stems are not kept on disk: a reopened session separates the track again.";
    EXPECT_EQ (hoverTextOf (button (2)), played + note);
    editor().setInfoText ({});
    // A new header stands for an editor opened later. It must not repeat the old failure in the
    // info bar, but its hover text still has the note, since that comes from the track's present
    // state and not from the header's memory.
    header = std::make_unique<TrackHeaderSection> (editor());
    header->setBounds (0, 0, 1484, TrackHeaderSection::height);
    header->refreshControlStates();
    EXPECT_TRUE (lastInfoText().isEmpty());
    EXPECT_EQ (hoverTextOf (button (2)), played + note);

    // Once the stems are reported as cached the note goes, without a refresh.
    stems.stemsCached (track, 0);
    EXPECT_EQ (hoverTextOf (button (2)), played);
}

// A click plays one stem; a Ctrl-click layers another; the texts follow the new state.
TEST_F (StemSelectorTest, ClickAndCtrlClickChooseStemsAndAskForASeparation)
{
    clickButton (button (1));
    EXPECT_EQ (model().trackStemMode (track).load(), 1);
    EXPECT_EQ (separationRequests, std::vector<int> { track });
    EXPECT_EQ (lastUndoName(), "Stem Selection");
    // The request was merely recorded, so the finished state is set by hand before stems can be
    // layered.
    setState (2);
    header->refreshControlStates();
    EXPECT_EQ (hoverTextOf (button (4)), "Play the bass only. Ctrl-click to add the bass to the vocals.");

    // The Ctrl-click has both the left button and Ctrl set, as a real one would.
    clickButton (button (4), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (sanitiseStemMode (model().trackStemMode (track).load()), stemModeForMask (1 | 8));
    // The info bar speaks about the stem just clicked and offers to take the bass out, while
    // hovering over the vocals offers to take out the vocals.
    EXPECT_EQ (lastInfoText(), "Playing the vocals and bass. Click to hear the full track. Ctrl-click to take the bass out.");
    EXPECT_EQ (hoverTextOf (button (1)), "Playing the vocals and bass. Click to hear the full track. Ctrl-click to take the vocals out.");
    EXPECT_TRUE (button (1).isActive() && button (4).isActive());

    // A plain click on a playing stem returns to the full mix.
    clickButton (button (1));
    // Both stems were playing, and a plain click on one of them ends the whole selection instead
    // of leaving the bass alone.
    EXPECT_EQ (model().trackStemMode (track).load(), 0);
}

// While the user's separation runs the pill replaces the buttons; a click on it cancels through
// the engine and returns to the full mix. When the engine's ring is full the cancel is kept and
// tried again, and the selection stays on the stems until the cancel is on its way.
TEST_F (StemSelectorTest, PillShowsProgressAndItsCancelIsNeverLost)
{
    // A stem is selected as well as a running job, so the test can see when the selection falls
    // back to the full mix.
    model().trackStemMode (track).store (2);
    setState (1, 35);
    header->refreshControlStates();
    auto& pill = header->getProgressPill();
    EXPECT_TRUE (pill.isVisible());
    EXPECT_FALSE (header->getStemButton (0).isVisible());
    EXPECT_EQ (pill.getText(), "SEPARATING 35%");
    EXPECT_EQ (pill.getPercent(), 35);

    // Fills the ring before the click, so the cancel finds no room and has to wait.
    fillTaskRing();
    const auto steps = undoSteps();
    clickAt (pill, { 10.0f, 10.0f });
    EXPECT_TRUE (header->isCancelPending());
    EXPECT_EQ (model().trackStemMode (track).load(), 2);
    // Nothing has changed for the user yet, so there is nothing to undo.
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_EQ (lastInfoText(), "Cancelling the separation...");

    // The audio thread drains the ring; the next poll sends the cancel and the mode follows.
    renderBlock();
    // The refresh is also what tries a waiting cancel again; without it the cancel would stay
    // pending.
    header->refreshControlStates();
    EXPECT_FALSE (header->isCancelPending());
    // The mode changes as soon as the cancel is queued. The job state follows after the next audio
    // block, when the engine has taken the cancel.
    EXPECT_EQ (model().trackStemMode (track).load(), 0);
    EXPECT_EQ (lastUndoName(), "Stem Selection");
    renderBlock();
    EXPECT_EQ (status().stemJobState[(size_t) track].load(), 0);
    // The buttons come back at the refresh after the state has become 0.
    header->refreshControlStates();
    EXPECT_FALSE (pill.isVisible());
    EXPECT_TRUE (header->getStemButton (0).isVisible());

    // A right-button release on the pill does nothing.
    setState (1, 10);
    header->refreshControlStates();
    pill.mouseUp (SyntheticMouse::event (pill, { 10.0f, 10.0f }, SyntheticMouse::right()));
    // Still running: a release of the right button must not count as a cancel.
    EXPECT_EQ (status().stemJobState[(size_t) track].load(), 1);
}

TEST_F (StemSelectorTest, PillTextIsDarkOverTheFillAndLightBeside)
{
    ProgressPill pill;
    pill.setColours (juce::Colour (0xFF48423A), juce::Colour (0xFFF8CA96), juce::Colour (0xFFF8CA96), juce::Colour (0xFF48423A));
    // At a width of 264 and 50 percent the fill ends at x = 132, and the pixel positions below are
    // chosen around that.
    pill.setBounds (0, 0, 264, 30);
    pill.setPercent (50);
    pill.setText ("SEPARATING 50%");
    const auto image = render (pill);
    // Row 4 is above the text, so these two pixels show the bare fill and the bare background.
    EXPECT_EQ (image.getPixelAt (20, 4), juce::Colour (0xFFF8CA96));
    EXPECT_EQ (image.getPixelAt (240, 4), juce::Colour (0xFF48423A));
    // The text crosses the split: both colours of it are drawn.
    auto darkOnFill = 0, lightBeside = 0;
    for (int y = 8; y < 22; ++y)
        for (int x = 90; x < 175; ++x)
        {
            // The dark colour has a red value of 72 and the light one 248, so limits of 120 and
            // 200 tell them apart and leave out most of the blended edges of the letters.
            const auto c = image.getPixelAt (x, y);
            // Stops short of the split at 132, and the count beside it starts after 133, so that
            // the columns at the edge count for neither side.
            darkOnFill += x < 131 && c.getRed() < 120 ? 1 : 0;
            lightBeside += x > 133 && c.getRed() > 200 ? 1 : 0;
        }
    EXPECT_GT (darkOnFill, 5);
    EXPECT_GT (lightBeside, 5);
}
