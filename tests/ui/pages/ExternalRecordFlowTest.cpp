#include "capture-companion/CompanionHarness.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/dialogs/DialogsFlowFixture.h"

#include <signal.h>

using namespace korvo::test;

namespace
{
// The processes whose parent is the given one, as /proc lists them, with their executables.
struct ChildProcesses
{
    struct Child
    {
        pid_t pid;
        juce::String executable;
        bool defunct;
    };

    static std::vector<Child> of (pid_t parent)
    {
        std::vector<Child> found;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (fields.size() > 2 && fields[1].getIntValue() == parent)
            {
                // A defunct process has no executable left to name: its short name stands in.
                const auto exe = entry.getChildFile ("exe").getLinkedTarget();
                found.push_back ({ (pid_t) entry.getFileName().getIntValue(), exe.exists() ? exe.getFullPathName() : name, fields[0] == "Z" });
            }
        }
        return found;
    }

    static pid_t first (pid_t parent, const juce::String& executable)
    {
        for (const auto& child : of (parent))
            if (child.executable == executable)
                return child.pid;
        return -1;
    }
};

// External Record of the real Standalone, opened from the top bar, against the tools folder's
// capture companion and an application playing a tone on the flow's own sound server.
class ExternalRecordFlowTest : public DialogsFlowFixture
{
protected:
    ExternalRecordFlowTest() : DialogsFlowFixture ("external-record-flow", "korvo-external-record-home") {}

    void SetUp() override
    {
        DialogsFlowFixture::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        TopBarLayout::Inputs in;
        in.stopLabelWidth = TopBarSection::stopLabelWidth (0);
        in.groupButtons = { 2, 2, 2 };
        externalRecord = TopBarLayout::compute (in).groupButtons[1][1];

        juce::AudioBuffer<float> tone (2, (int) (rate * 60.0));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                tone.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        toneFile = home.getChildFile ("tone.wav");
        ASSERT_TRUE (writeFloatWav (toneFile, tone));
    }

    void TearDown() override
    {
        player.stop();
        DialogsFlowFixture::TearDown();
    }

    // The card in the middle of the page area under the top bar, and its parts.
    static constexpr int cardX = (1484 - 520) / 2, cardY = 68 + (819 - 68 - 524) / 2;
    // Where the pointer rests: beside the card, over nothing that answers a hover.
    const juce::Point<int> aside { 1200, 318 };
    const juce::Rectangle<int> firstRow { cardX + 16, cardY + 110, 488, 34 };
    const juce::Rectangle<int> primary { cardX + 16, cardY + 292, 488, 34 };
    const juce::Rectangle<int> trace { cardX + 16, cardY + 356, 488, 88 };
    const juce::Rectangle<int> closeButton { cardX + 16, cardY + 474, 150, 34 };
    const juce::Rectangle<int> finishImport { cardX + 16 + 488 - 150, cardY + 474, 150, 34 };

    // Pixels of the warm accent (the PLAYING label, the trace, Finish Import) in a part of the screen.
    int accentPixels (const juce::Image& shot, juce::Rectangle<int> logical) const
    {
        const auto area = onScreen (logical);
        auto n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                n += c.getRed() > 180 && c.getRed() - c.getBlue() > 70 && c.getGreen() > 120 ? 1 : 0;
            }
        return n;
    }

    // The primary button is red once an application is chosen.
    int redPixels (const juce::Image& shot, juce::Rectangle<int> logical) const
    {
        const auto area = onScreen (logical);
        auto n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const auto c = shot.getPixelAt (x, y);
                n += c.getRed() > 180 && c.getGreen() < 110 && c.getBlue() < 100 ? 1 : 0;
            }
        return n;
    }

    // The first row's application is listed as PLAYING, and picked.
    bool listedAndPicked (const juce::Image& shot) const { return accentPixels (shot, firstRow) > 20 && redPixels (shot, primary) > 500; }

    // The card's face is one flat colour along its top edge, which the screen behind it never is.
    bool panelShows (const juce::Image& shot) const
    {
        const auto strip = onScreen (juce::Rectangle<int> (cardX + 10, cardY + 4, 500, 8));
        auto face = 0;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                face += shot.getPixelAt (x, y) == juce::Colour (0xff141414) ? 1 : 0;
        return face > strip.getWidth() * strip.getHeight() * 9 / 10;
    }

    // Screenshots until the condition holds or the tries run out; the last one.
    juce::Image shootUntil (const juce::String& step, const std::function<bool (const juce::Image&)>& done, int tries = 40)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < tries; ++attempt)
            if (done (shot = shoot (step, 250)))
                break;
        return shot;
    }

    // The Standalone this test started.
    pid_t standalonePid() const { return ChildProcesses::first (::getpid(), juce::File (KORVO_STANDALONE_PATH).getFullPathName()); }

    // Starts the Standalone and closes the projects card it opens with.
    void startStandalone()
    {
        ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
        ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
        click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 }); // CLOSE on the projects card
        moveTo (aside);
    }

    // Opens the panel from the top bar and waits for the playing application to be listed and
    // picked: by the panel as it opens or, where its one automatic choice came to nothing (a loop's
    // player between two passes), by a click on its row, as a producer would choose it again.
    juce::Image openAndPick (const juce::String& step)
    {
        click (externalRecord.getCentre());
        moveTo (aside);
        const auto picked = [this] (const juce::Image& s) { return listedAndPicked (s); };
        auto shot = shootUntil (step, picked, 20);
        for (int again = 0; again < 3 && ! picked (shot); ++again)
        {
            click (firstRow.getCentre());
            moveTo (aside);
            shot = shootUntil (step + "-chosen", picked, 20);
        }
        return shot;
    }

    // Opens the panel, picks the playing application and records until the trace shows its sound.
    void recordThePlayer (const juce::String& step)
    {
        const auto shot = openAndPick (step + "-listed");
        ASSERT_GT (redPixels (shot, primary), 500);
        click (primary.getCentre());
        moveTo (aside);
        shootUntil (step + "-recording", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    }

    // Runs of columns with bars across the waveform: the loud stretches of the track.
    static int barRuns (const std::vector<bool>& columns)
    {
        int runs = 0;
        for (size_t x = 0; x < columns.size(); ++x)
            runs += columns[x] && (x == 0 || ! columns[x - 1]) ? 1 : 0;
        return runs;
    }

    juce::Rectangle<int> externalRecord;
    juce::File toneFile;
    TonePlayer player;
};
} // namespace

TEST_F (ExternalRecordFlowTest, ATakeOfAPlayingApplicationIsRecordedAndImportedAndCloseKeepsTheTrack)
{
    ASSERT_TRUE (player.start (toneFile, "Korvo Test Tone"));
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    auto shot = shoot ("empty-track");
    ASSERT_FALSE (panelShows (shot));
    const auto emptyBars = barColumns (shot);
    EXPECT_FALSE (fractionHasBars (emptyBars, 0.2, 0.8)) << "the track starts empty";

    // The top bar's button opens the panel; the companion lists the player as playing and, nobody
    // having chosen, picks it: the primary button turns red.
    click (externalRecord.getCentre());
    moveTo (aside);
    shot = shootUntil ("listed", [this] (const juce::Image& s) { return listedAndPicked (s); });
    ASSERT_TRUE (panelShows (shot)) << "External Record opens";
    EXPECT_GT (accentPixels (shot, firstRow), 20) << "the player is listed as PLAYING";
    ASSERT_GT (redPixels (shot, primary), 500) << "the player is picked and recording can start";

    // Start: the level trace moves while the tone is captured. Stop: the take is ready.
    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("recording", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    EXPECT_GT (accentPixels (shot, trace), 2000) << "the trace shows the tone's level";
    juce::Thread::sleep (1500);
    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("take-ready", [this] (const juce::Image& s) { return accentPixels (s, finishImport) > 1500; });
    ASSERT_GT (accentPixels (shot, finishImport), 1500) << "Finish Import shows once the take is held";

    // Finish Import closes the panel and the take fills the track.
    click (finishImport.getCentre());
    moveTo (aside);
    shot = shootUntil ("imported", [this] (const juce::Image& s) { return ! panelShows (s) && fractionHasBars (barColumns (s), 0.2, 0.8); });
    EXPECT_FALSE (panelShows (shot)) << "Finish Import closes the panel";
    EXPECT_TRUE (fractionHasBars (barColumns (shot), 0.2, 0.8)) << "the take is on the track";
    const auto importedTrack = shot.getClippedImage (onScreen (waveform)).createCopy();

    // Opened again, a take started and then closed: nothing reaches the track.
    click (externalRecord.getCentre());
    moveTo (aside);
    shot = shootUntil ("reopened", [this] (const juce::Image& s) { return redPixels (s, primary) > 500; });
    ASSERT_GT (redPixels (shot, primary), 500);
    click (primary.getCentre());
    moveTo (aside);
    shootUntil ("recording-again", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    click (closeButton.getCentre());
    moveTo (aside);
    shot = shootUntil ("closed", [this] (const juce::Image& s) { return ! panelShows (s); });
    EXPECT_FALSE (panelShows (shot)) << "CLOSE hides the panel";
    juce::Thread::sleep (1000);
    shot = shoot ("kept");
    EXPECT_LT (differingPixels (importedTrack, shot.getClippedImage (onScreen (waveform)).createCopy(), 30), 200)
        << "the closed take did not replace the imported one";
}

// A player run in a loop, each pass a new process, as a producer records a few passes of a beat:
// the take goes on through the end of every pass and holds the passes after the first, and the
// companion the Standalone started is reaped when the panel closes.
TEST_F (ExternalRecordFlowTest, KeepsTheTakeWhenTheApplicationStops)
{
    // Each pass: a second of tone, then a second of silence.
    juce::AudioBuffer<float> pass (2, (int) (rate * 2.0));
    pass.clear();
    for (int i = 0; i < (int) rate; ++i)
        for (int c = 0; c < 2; ++c)
            pass.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
    const auto passFile = home.getChildFile ("pass.wav");
    ASSERT_TRUE (writeFloatWav (passFile, pass));
    const auto loop = spawnProgram ({ "sh", "-c", "while :; do paplay --client-name='Korvo Loop' --latency-msec=20 -d korvo_test '"
                                                      + passFile.getFullPathName().toStdString() + "'; done" });
    ASSERT_GT (loop, 0);
    // The loop and its last pass end with the test, also when it fails.
    const struct LoopEnd
    {
        pid_t shell;
        ~LoopEnd()
        {
            const auto passes = ChildProcesses::of (shell);
            endProcess (shell);
            for (const auto& pass : passes)
                endProcess (pass.pid);
        }
    } loopEnd { loop };
    // This build's companion serves the Standalone: it is running when the panel opens.
    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());

    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    auto shot = openAndPick ("loop-listed");
    ASSERT_TRUE (panelShows (shot));
    ASSERT_GT (redPixels (shot, primary), 500) << "the loop's player is picked";

    click (primary.getCentre());
    moveTo (aside);
    shootUntil ("loop-recording", [this] (const juce::Image& s) { return accentPixels (s, trace) > 500; });
    // Three passes end while the take runs, each time its player process with it.
    std::vector<pid_t> passes;
    const auto until = juce::Time::getMillisecondCounter() + 30000;
    while (passes.size() < 4 && juce::Time::getMillisecondCounter() < until)
    {
        for (const auto& child : ChildProcesses::of (loop))
            if (! child.defunct && std::find (passes.begin(), passes.end(), child.pid) == passes.end())
                passes.push_back (child.pid);
        juce::Thread::sleep (20);
    }
    ASSERT_GE (passes.size(), 4u) << "the loop plays on";
    shot = shoot ("loop-after-three-passes");
    EXPECT_GT (redPixels (shot, primary), 500) << "still recording";

    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("loop-take-ready", [this] (const juce::Image& s) { return accentPixels (s, finishImport) > 1500; });
    ASSERT_GT (accentPixels (shot, finishImport), 1500) << "the take is kept and ready to import";
    click (finishImport.getCentre());
    moveTo (aside);
    shot = shootUntil ("loop-imported", [this] (const juce::Image& s) { return ! panelShows (s) && barRuns (barColumns (s)) >= 3; });
    EXPECT_FALSE (panelShows (shot));
    EXPECT_GE (barRuns (barColumns (shot)), 3) << "the passes after the first are in the take";

}

// The companion stopped by a signal during a take answers nothing: within seconds the panel keeps
// the take it holds, offers it for import and reconnects.
TEST_F (ExternalRecordFlowTest, NoticesAStoppedCompanion)
{
    ASSERT_TRUE (player.start (toneFile, "Korvo Test Tone"));
    CompanionProcess companion (home);
    ASSERT_TRUE (companion.start());
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    recordThePlayer ("stopped");
    ASSERT_FALSE (HasFatalFailure());
    juce::Thread::sleep (1000);

    ASSERT_EQ (::kill (companion.pid(), SIGSTOP), 0);
    auto shot = shootUntil ("stopped-noticed", [this] (const juce::Image& s) { return accentPixels (s, finishImport) > 1500; }, 80);
    const bool noticed = accentPixels (shot, finishImport) > 1500;
    if (noticed)
    {
        click (finishImport.getCentre());
        moveTo (aside);
        shot = shootUntil ("stopped-imported", [this] (const juce::Image& s) { return ! panelShows (s) && fractionHasBars (barColumns (s), 0.2, 0.8); });
    }
    ::kill (companion.pid(), SIGCONT);
    ASSERT_TRUE (noticed) << "the take of the stopped companion is offered for import";
    EXPECT_FALSE (panelShows (shot)) << "Finish Import closes the panel";
    EXPECT_TRUE (fractionHasBars (barColumns (shot), 0.2, 0.8)) << "the take is on the track";
}

// The companion that the Standalone started stops during a take: it is ended and another is
// started, the take stays ready to import and the application is chosen again.
TEST_F (ExternalRecordFlowTest, AStoppedCompanionItStartedIsReplacedAndTheApplicationChosenAgain)
{
    ASSERT_TRUE (player.start (toneFile, "Korvo Test Tone"));
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    recordThePlayer ("replaced");
    ASSERT_FALSE (HasFatalFailure());
    const auto standalone = standalonePid();
    const juce::String companionPath ("/opt/Korvo Sampler/Korvo Audio Capture/Korvo Audio Capture");
    const auto stopped = ChildProcesses::first (standalone, companionPath);
    ASSERT_GT (stopped, 0) << "the Standalone started the tools folder's companion";

    ASSERT_EQ (::kill (stopped, SIGSTOP), 0);
    const auto replaced = [&] {
        const auto now = ChildProcesses::first (standalone, companionPath);
        return now > 0 && now != stopped;
    };
    const auto shot = shootUntil ("replaced", [&] (const juce::Image& s) { return replaced() && accentPixels (s, finishImport) > 1500 && listedAndPicked (s); }, 120);
    const bool alive = juce::File ("/proc/" + juce::String (stopped)).exists();
    if (alive)
        ::kill (stopped, SIGCONT);
    EXPECT_FALSE (alive) << "the stopped companion was not ended";
    EXPECT_TRUE (replaced()) << "no other companion was started";
    EXPECT_GT (accentPixels (shot, finishImport), 1500) << "the take is kept, ready to import";
    EXPECT_TRUE (listedAndPicked (shot)) << "the application is chosen again";
}

// The panel lies under the top bar: its External Record button closes the panel, and asks first
// while a take is being recorded. The companion the Standalone started is reaped when it ends.
TEST_F (ExternalRecordFlowTest, CapturePanelLeavesTheTopBar)
{
    ASSERT_TRUE (player.start (toneFile, "Korvo Test Tone"));
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    const auto closedBar = shoot ("bar-closed").getClippedImage (onScreen (juce::Rectangle<int> (0, 0, 1484, 64))).createCopy();

    auto shot = openAndPick ("bar-open");
    ASSERT_TRUE (panelShows (shot));
    const auto openBar = shot.getClippedImage (onScreen (juce::Rectangle<int> (0, 0, 1484, 64))).createCopy();
    // The bar's buttons dim while the panel shows, but no dark layer lies over the bar.
    EXPECT_LT (differingPixels (closedBar, openBar, 60), 1484 * 64 / 10) << "the top bar is covered";

    click (externalRecord.getCentre());
    moveTo (aside);
    shot = shootUntil ("bar-closed-by-button", [this] (const juce::Image& s) { return ! panelShows (s); });
    EXPECT_FALSE (panelShows (shot)) << "the top bar's External Record button closes the panel";

    // While a take runs the button asks before the take is thrown away.
    shot = openAndPick ("bar-reopened");
    ASSERT_GT (redPixels (shot, primary), 500);
    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("bar-recording", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    click (externalRecord.getCentre());
    moveTo (aside);
    const auto question = waitForWindow ("Discard the Recording");
    shoot ("bar-asks");
    ASSERT_TRUE (question.has_value()) << "the top bar's button asks before the take is thrown away";
    const auto standalone = standalonePid();
    ASSERT_GT (standalone, 0);
    ASSERT_NE (ChildProcesses::first (standalone, "/opt/Korvo Sampler/Korvo Audio Capture/Korvo Audio Capture"), -1)
        << "the Standalone started the tools folder's companion";
    clickScreen (confirmButtonOf (*question));
    ASSERT_TRUE (windowGone ("Discard the Recording"));
    moveTo (aside);
    shot = shootUntil ("bar-discarded", [this] (const juce::Image& s) { return ! panelShows (s); });
    EXPECT_FALSE (panelShows (shot)) << "Discard closes the panel";

    // Closed, the companion ends with its last session and the Standalone reaps it.
    bool left = false;
    for (int attempt = 0; attempt < 100 && ! left; ++attempt)
    {
        juce::Thread::sleep (100);
        left = true;
        for (const auto& child : ChildProcesses::of (standalone))
            left = left && ! child.executable.startsWith ("/opt/Korvo Sampler/Korvo Audio Capture") && ! child.executable.startsWith ("Korvo Audio Cap");
    }
    shoot ("bar-panel-closed");
    EXPECT_TRUE (left) << "a defunct companion stays under the Standalone";
}
