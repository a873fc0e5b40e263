/*
 * Drives a chop's envelope graph with synthetic mouse events and compares what the graph shows
 * with what the model and the undo history hold. A test usually writes a chop through setEnvelope,
 * lets the graph read it by tick or setSavedChop, then presses, drags and releases a handle.
 * During a drag the new value lives in the graph alone; the release writes it to the model as one
 * undo step. Further tests cover the handle texts, the hover marker, the drawn pixels and how
 * often the cached content is painted.
 */
#include "ui/chopgraph/ChopGraphFixture.h"

#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"

#include <memory>

using namespace korvo::test;

namespace
{
// The graph is 212 x 126: the plot is (6, 6, 200, 100), so time t of a 1 s chop sits at
// x = 6 + 200 t and level l at y = 56 - 50 l; the fade strip is y 112..126.
class ChopEnvelopeGraphTest : public ChopGraphFixture
{
protected:
    // The base fixture runs first because it supplies the second of audio that turns the pool's
    // percents into lengths. The graph is made visible here since a hidden one does not take up
    // model changes on tick.
    void SetUp() override
    {
        ChopGraphFixture::SetUp();
        // On one second of audio these chops last 1 s, 0.6 s and 0.1 s. The third starts at 20
        // percent, which identifies it later when a delete moves it to index 1.
        givePool ({ { 0.0, 100.0 }, { 0.0, 60.0 }, { 20.0, 30.0 } });
        // A fade of -1 means the chop has none of its own and follows the global setting.
        setEnvelope (0, { 0.1f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
        graph = std::make_unique<ChopEnvelopeGraph> (editor());
        graph->setBounds (0, 0, 212, 126);
        graph->setVisible (true);
        graph->setSavedChop (0, 0);
    }

    void TearDown() override
    {
        // The graph was built on editor(), so it has to go before the fixture that provides the
        // editor.
        graph.reset();
        ChopGraphFixture::TearDown();
    }

    void setEnvelope (int index, SavedChopEnvelope e)
    {
        // This writes into the model directly instead of through an editor command, so it adds no
        // undo step. The graph keeps its old values until the next tick or setSavedChop.
        changeChop (index, [e] (SavedChop& c)
                    {
                        c.envelopeAttackSeconds = e.attackSeconds;
                        c.envelopeDecaySeconds = e.decaySeconds;
                        c.envelopeSustainLevel = e.sustainLevel;
                        c.envelopeReleaseSeconds = e.releaseSeconds;
                        c.chopFadeInSeconds = e.fadeInSeconds;
                        c.chopFadeOutSeconds = e.fadeOutSeconds;
                    });
    }

    juce::Point<float> at (int handle) const { return graph->handlePosition (handle); }

    std::unique_ptr<ChopEnvelopeGraph> graph;
};

float x (float seconds) { return 6.0f + 200.0f * seconds; }
} // namespace

TEST_F (ChopEnvelopeGraphTest, HandlesSitOnTheCurveAndTheWholeFadeStripGrabsTheFadeHandle)
{
    EXPECT_FLOAT_EQ (graph->getChopLengthSeconds(), 1.0f);
    EXPECT_EQ (graph->getPlotArea(), juce::Rectangle<float> (6.0f, 6.0f, 200.0f, 100.0f));
    // The attack ends at 0.1 s on full level: x = 6 + 20, y = 56 - 50. The decay ends at 0.2 s on
    // the sustain level 0.5, hence (46, 31). The release handle marks where the release begins,
    // 0.1 s before the end, so x = 6 + 200 * 0.9 = 186 on the same level.
    EXPECT_EQ (at (ChopEnvelopeGraph::attackHandle), juce::Point<float> (26.0f, 6.0f));
    EXPECT_EQ (at (ChopEnvelopeGraph::decayHandle), juce::Point<float> (46.0f, 31.0f));
    EXPECT_EQ (at (ChopEnvelopeGraph::releaseHandle), juce::Point<float> (186.0f, 31.0f));
    // The global fade-out of 5 ms.
    EXPECT_NEAR (at (ChopEnvelopeGraph::fadeOutHandle).x, 205.0f, 1.0e-3f);
    // The middle of the strip, (112 + 126) / 2.
    EXPECT_FLOAT_EQ (at (ChopEnvelopeGraph::fadeOutHandle).y, 119.0f);

    // The points bracket the reach of a handle: 8 px below the decay handle and 8.5 px above the
    // release handle still hit, while (36, 30), 10 px to the left of the decay handle, misses. The
    // strip answers from its left edge on, but x = 207 lies past the plot's right edge at 206.
    const std::pair<juce::Point<float>, int> hits[] = {
        { { 27.0f, 7.0f }, ChopEnvelopeGraph::attackHandle }, { { 46.0f, 39.0f }, ChopEnvelopeGraph::decayHandle },
        { { 186.0f, 22.5f }, ChopEnvelopeGraph::releaseHandle }, { { 6.0f, 112.0f }, ChopEnvelopeGraph::fadeOutHandle },
        { { 100.0f, 125.5f }, ChopEnvelopeGraph::fadeOutHandle }, { { 100.0f, 80.0f }, ChopEnvelopeGraph::noHandle },
        { { 36.0f, 30.0f }, ChopEnvelopeGraph::noHandle }, { { 207.0f, 120.0f }, ChopEnvelopeGraph::noHandle },
    };
    for (const auto& [point, handle] : hits)
        EXPECT_EQ (graph->hitTestHandle (point), handle) << point.toString();

    // A chop that no longer exists has no length and nothing to grab.
    graph->setSavedChop (0, 7);
    EXPECT_EQ (graph->getChopLengthSeconds(), 0.0f);
    EXPECT_EQ (graph->hitTestHandle ({ 6.0f, 6.0f }), ChopEnvelopeGraph::noHandle);
}

TEST_F (ChopEnvelopeGraphTest, ADragPreviewsLiveAndRecordsOneUndoStepOnRelease)
{
    press (*graph, at (ChopEnvelopeGraph::attackHandle));
    // 20 px to the right are 20 / 200 = 0.1 s on top of the 0.1 s the attack had.
    dragTo (*graph, { 46.0f, 6.0f });
    EXPECT_NEAR (graph->getEnvelope().attackSeconds, 0.2f, 1.0e-5f);
    EXPECT_EQ (lastInfoText(), "Attack: 200 ms");
    // The preview must not reach the model: otherwise one drag would leave a step for each mouse
    // move.
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_FLOAT_EQ (storedChop (0).envelopeAttackSeconds, 0.1f);

    release (*graph, { 46.0f, 6.0f });
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Chop Envelope Edit");
    EXPECT_NEAR (storedChop (0).envelopeAttackSeconds, 0.2f, 1.0e-5f);

    // Pressing and releasing a handle without moving, or pressing empty space, records nothing.
    press (*graph, at (ChopEnvelopeGraph::releaseHandle));
    release (*graph, at (ChopEnvelopeGraph::releaseHandle));
    gesture (*graph, { 100.0f, 80.0f }, { 150.0f, 20.0f });
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (ChopEnvelopeGraphTest, EachHandleStopsAtWhatTheOthersLeaveAndAtTheStageLimits)
{
    // One drag by (dx, dy) from a handle. The two member pointers name the same quantity twice, in
    // the graph's envelope and in the stored chop, so one expected value checks both the preview
    // and the commit.
    struct Case
    {
        int chop;
        int handle;
        float dx, dy;
        float SavedChopEnvelope::*shown;
        float SavedChop::*stored;
        float expected;
    };
    using E = SavedChopEnvelope;
    using C = SavedChop;
    // Distances of 1000 px run far past the plot to reach the limits. Attack, decay and release
    // share the chop's 1 s, so one of them can grow to 1 - 0.1 - 0.1 = 0.8 s. Vertical moves of
    // the decay handle set the sustain: 10 px down from y = 31 is (56 - 41) / 50 = 0.3, and 80 px
    // down ends below the zero line and gives 0.
    const Case oneSecond[] = {
        { 0, ChopEnvelopeGraph::attackHandle, 1000.0f, 0.0f, &E::attackSeconds, &C::envelopeAttackSeconds, 0.8f },
        { 0, ChopEnvelopeGraph::attackHandle, -1000.0f, 0.0f, &E::attackSeconds, &C::envelopeAttackSeconds, 0.0f },
        { 0, ChopEnvelopeGraph::decayHandle, 1000.0f, 0.0f, &E::decaySeconds, &C::envelopeDecaySeconds, 0.8f },
        { 0, ChopEnvelopeGraph::decayHandle, 0.0f, -25.0f, &E::sustainLevel, &C::envelopeSustainLevel, 1.0f },
        { 0, ChopEnvelopeGraph::decayHandle, 0.0f, 10.0f, &E::sustainLevel, &C::envelopeSustainLevel, 0.3f },
        { 0, ChopEnvelopeGraph::decayHandle, 0.0f, 80.0f, &E::sustainLevel, &C::envelopeSustainLevel, 0.0f },
        { 0, ChopEnvelopeGraph::releaseHandle, -20.0f, 0.0f, &E::releaseSeconds, &C::envelopeReleaseSeconds, 0.2f },
        { 0, ChopEnvelopeGraph::releaseHandle, -1000.0f, 0.0f, &E::releaseSeconds, &C::envelopeReleaseSeconds, 0.8f },
        { 0, ChopEnvelopeGraph::releaseHandle, 1000.0f, 0.0f, &E::releaseSeconds, &C::envelopeReleaseSeconds, 0.0f },
        // The fade: at most 0.5 s and half the chop, and nothing once dragged right past its length.
        { 0, ChopEnvelopeGraph::fadeOutHandle, -1000.0f, 0.0f, &E::fadeOutSeconds, &C::chopFadeOutSeconds, 0.5f },
        { 1, ChopEnvelopeGraph::fadeOutHandle, -1000.0f, 0.0f, &E::fadeOutSeconds, &C::chopFadeOutSeconds, 0.3f },
        { 0, ChopEnvelopeGraph::fadeOutHandle, 3.0f, 0.0f, &E::fadeOutSeconds, &C::chopFadeOutSeconds, 0.0f },
    };
    // With 20 s of audio the first chop lasts 20 s: no stage beyond 5 s.
    const Case twentySeconds[] = {
        { 0, ChopEnvelopeGraph::attackHandle, 1000.0f, 0.0f, &E::attackSeconds, &C::envelopeAttackSeconds, 5.0f },
        { 0, ChopEnvelopeGraph::releaseHandle, -1000.0f, 0.0f, &E::releaseSeconds, &C::envelopeReleaseSeconds, 5.0f },
    };

    // The envelope is written back before each case, because the release of the previous one has
    // changed the model; setSavedChop then makes the graph show it.
    const auto run = [this] (const Case& c, SavedChopEnvelope start)
    {
        setEnvelope (c.chop, start);
        graph->setSavedChop (0, c.chop);
        // The fade is grabbed in the middle of the strip, away from its handle, so the result has
        // to come from the distance moved and not from the pointer's position. Moving 3 px right
        // is 0.015 s, more than the 5 ms fade, and leaves 0.
        const auto from = c.handle == ChopEnvelopeGraph::fadeOutHandle ? juce::Point<float> (100.0f, 120.0f) : at (c.handle);
        const auto to = from + juce::Point<float> (c.dx, c.dy);
        press (*graph, from);
        // A failed ASSERT leaves just this lambda, so the remaining cases still run.
        ASSERT_EQ (graph->getDragHandle(), c.handle);
        dragTo (*graph, to);
        EXPECT_NEAR (graph->getEnvelope().*c.shown, c.expected, 1.0e-4f) << "handle " << c.handle << " by " << c.dx << "," << c.dy;
        release (*graph, to);
        EXPECT_NEAR (storedChop (c.chop).*c.stored, c.expected, 1.0e-4f) << "handle " << c.handle << " by " << c.dx << "," << c.dy;
    };
    for (const auto& c : oneSecond)
        run (c, { 0.1f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    // The chop still spans 0 to 100 percent; the longer audio alone makes it 20 s, so the stage
    // limit applies before the chop's length does.
    giveAudio (0, 48000 * 20);
    for (const auto& c : twentySeconds)
        run (c, {});
}

TEST_F (ChopEnvelopeGraphTest, AZeroDecayShowsHalfwayAndGrabbingItStartsFromThere)
{
    setEnvelope (0, { 0.1f, 0.0f, 1.0f, 0.1f, -1.0f, -1.0f });
    // setEnvelope changed the model behind the graph, so a poll is needed before the handle
    // position is read.
    graph->tick();
    // Half of the 0.8 s that attack and release leave, after the attack.
    EXPECT_FLOAT_EQ (at (ChopEnvelopeGraph::decayHandle).x, x (0.5f));

    press (*graph, at (ChopEnvelopeGraph::decayHandle));
    ASSERT_EQ (graph->getDragHandle(), ChopEnvelopeGraph::decayHandle);
    // The handle stands at 0.5 s, which is 0.4 s after the attack. Adding 2 px, or 0.01 s, gives a
    // decay of 0.41 s; starting from the stored 0 would give 0.01 s instead.
    dragTo (*graph, at (ChopEnvelopeGraph::decayHandle) + juce::Point<float> (2.0f, 0.0f));
    EXPECT_NEAR (graph->getEnvelope().decaySeconds, 0.41f, 1.0e-4f);
    release (*graph, { 108.0f, 6.0f });
    EXPECT_NEAR (storedChop (0).envelopeDecaySeconds, 0.41f, 1.0e-4f);
}

TEST_F (ChopEnvelopeGraphTest, AnUndoShowsWithinOnePollButNeverOverwritesADrag)
{
    gesture (*graph, at (ChopEnvelopeGraph::attackHandle), { 46.0f, 6.0f });
    ASSERT_TRUE (editor().undo());
    graph->tick();
    EXPECT_FLOAT_EQ (graph->getEnvelope().attackSeconds, 0.1f);

    press (*graph, at (ChopEnvelopeGraph::attackHandle));
    dragTo (*graph, { 36.0f, 6.0f });
    // The model changes under a running drag. The poll that follows must leave the previewed 0.15
    // s alone.
    setEnvelope (0, { 0.3f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    graph->tick();
    EXPECT_NEAR (graph->getEnvelope().attackSeconds, 0.15f, 1.0e-5f);
    // The drag still counts from the 0.1 s it found at the press: 20 px make 0.2 s. Had it taken
    // up the 0.3 s from the model, this would be 0.4 s.
    dragTo (*graph, { 46.0f, 6.0f });
    EXPECT_NEAR (graph->getEnvelope().attackSeconds, 0.2f, 1.0e-5f);
    release (*graph, { 46.0f, 6.0f });
    // The release wins over the 0.3 s written meanwhile, since the same chop is still at the
    // index.
    EXPECT_NEAR (storedChop (0).envelopeAttackSeconds, 0.2f, 1.0e-5f);

    // Nothing is read while the graph is hidden.
    graph->setVisible (false);
    setEnvelope (0, { 0.4f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    graph->tick();
    EXPECT_NEAR (graph->getEnvelope().attackSeconds, 0.2f, 1.0e-5f);
    graph->setVisible (true);
    graph->tick();
    EXPECT_FLOAT_EQ (graph->getEnvelope().attackSeconds, 0.4f);
}

// A change of the pool during a drag may put another chop at the edited index: the release
// must not write into it, and the graph then shows what the model holds.
TEST_F (ChopEnvelopeGraphTest, ADeleteDuringADragKeepsTheReleaseOutOfTheChopThatMovedIn)
{
    setEnvelope (1, { 0.1f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    graph->setSavedChop (0, 1);
    press (*graph, at (ChopEnvelopeGraph::attackHandle));
    dragTo (*graph, at (ChopEnvelopeGraph::attackHandle) + juce::Point<float> (40.0f, 0.0f));
    // Deleting chop 0 shifts the others down, so index 1, which is being dragged, now holds the
    // chop that started at 20 percent.
    editor().savedChops().deleteSavedChop (0, 0);
    graph->tick();
    const auto before = storedChop (1);
    // Confirms that the other chop really moved in; without that the checks below would prove
    // nothing.
    ASSERT_EQ (before.startPercent, 20.0);
    release (*graph, { 66.0f, 6.0f });

    EXPECT_EQ (storedChop (1), before);
    // The one step is the delete; the dropped release adds none.
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (graph->getEnvelope().attackSeconds, before.envelopeAttackSeconds);

    // A drag that commits nothing after a change of its own chop shows the change.
    graph->setSavedChop (0, 0);
    press (*graph, at (ChopEnvelopeGraph::attackHandle));
    // The poll during the press ignores this change, and the release without movement writes
    // nothing. The graph must therefore read the model again at the release, or it would go on
    // showing 0.1 s.
    setEnvelope (0, { 0.05f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    graph->tick();
    release (*graph, at (ChopEnvelopeGraph::attackHandle));
    EXPECT_FLOAT_EQ (graph->getEnvelope().attackSeconds, 0.05f);
}

TEST_F (ChopEnvelopeGraphTest, HandleTextsWriteLengthsInMilliseconds)
{
    // Below 10 ms the text has one fixed decimal, so 0 reads "0.0 ms". From 10 ms on it has up to
    // six significant digits without trailing zeros: 123.4567 becomes 123.457.
    const std::pair<float, const char*> lengths[] = { { 0.0f, "0.0 ms" },   { 0.005f, "5.0 ms" },         { 0.0099f, "9.9 ms" },
                                                      { 0.01f, "10 ms" },   { 0.1234567f, "123.457 ms" }, { 2.5f, "2500 ms" } };
    for (const auto& [seconds, text] : lengths)
        EXPECT_EQ (ChopEnvelopeGraph::formatMilliseconds (seconds), juce::String (text)) << seconds;

    EXPECT_EQ (graph->handleText (ChopEnvelopeGraph::attackHandle), "Attack: 100 ms");
    EXPECT_EQ (graph->handleText (ChopEnvelopeGraph::decayHandle), "Decay: 100 ms, Sustain: 50%");
    EXPECT_EQ (graph->handleText (ChopEnvelopeGraph::releaseHandle), "Release: 100 ms");
    // The chop has no fade of its own, so the text gives the global 5 ms that is in effect.
    EXPECT_EQ (graph->handleText (ChopEnvelopeGraph::fadeOutHandle), "Fade Out: 5.0 ms");
}

TEST_F (ChopEnvelopeGraphTest, HoverShowsTheHandlesTextInTheInfoBarAndOnTheMarker)
{
    // This point is away from the handles, so the info bar gets the general hint and no marker
    // appears.
    graph->mouseEnter (SyntheticMouse::event (*graph, { 100.0f, 80.0f }, {}));
    EXPECT_EQ (lastInfoText(), "Drag the attack, decay, and release handles to shape this chop; drag the strip below for its "
                               "fade out (lengths are source time, so speed scales them)");
    EXPECT_FALSE (graph->getHoverLayer().getState().visible);

    graph->mouseMove (SyntheticMouse::event (*graph, { 187.0f, 30.0f }, {}));
    EXPECT_EQ (graph->getHoverHandle(), ChopEnvelopeGraph::releaseHandle);
    EXPECT_EQ (lastInfoText(), "Release: 100 ms");
    const auto& state = graph->getHoverLayer().getState();
    EXPECT_TRUE (state.visible && state.active);
    // The pointer is at (187, 30), but the marker snaps to the handle at (186, 31).
    EXPECT_EQ (juce::Point<float> (state.x, state.y), at (ChopEnvelopeGraph::releaseHandle));
    EXPECT_EQ (state.label, "Release: 100 ms");
    EXPECT_EQ (state.colour, juce::Colour (0xFFF8CA96));

    graph->mouseExit (SyntheticMouse::event (*graph, { 300.0f, 30.0f }, {}));
    EXPECT_EQ (lastInfoText(), "");
    EXPECT_FALSE (graph->getHoverLayer().getState().visible);
}

TEST_F (ChopEnvelopeGraphTest, TheCurveHandlesAndPlayheadsAreDrawnWhereTheyBelong)
{
    // Sustain 0.8 puts the line at y = 56 - 40 = 16 and its mirror at y = 96. That leaves the rows
    // near y = 103 free of bars, so the playhead's alpha can be read there unmixed.
    setEnvelope (0, { 0.1f, 0.1f, 0.8f, 0.1f, -1.0f, -1.0f });
    publishVoice (1, 0, 0, 50.0f);
    graph->tick();
    auto image = renderGraph (*graph);

    const auto accent = juce::Colour (0xFFF8CA96);
    EXPECT_EQ (image.getPixelAt (26, 6), accent);
    EXPECT_EQ (image.getPixelAt (186, 16), accent);
    // The sustain line at 0.8 above the bars, its mirror below them, nothing above the curve.
    EXPECT_GT (image.getPixelAt (120, 16).getAlpha(), 0x80);
    EXPECT_GT (image.getPixelAt (120, 96).getAlpha(), 0x30);
    EXPECT_EQ (image.getPixelAt (120, 10).getAlpha(), 0);
    // The voice halfway through the chop.
    EXPECT_EQ (image.getPixelAt (105, 103).getAlpha(), 0xD9);
    EXPECT_EQ (image.getPixelAt (106, 103).getAlpha(), 0xD9);
    EXPECT_EQ (image.getPixelAt (108, 103).getAlpha(), 0);

    // The hovered handle's marker.
    graph->mouseMove (SyntheticMouse::event (*graph, { 26.0f, 6.0f }, {}));
    // The image has to be rendered again, as the first one was taken before the hover.
    image = renderGraph (*graph);
    EXPECT_EQ (image.getPixelAt (26, 8), juce::Colours::white);
}

// The cached content is drawn again only when the chop or the interaction changes: polls with
// nothing new and moving playheads leave it alone.
TEST_F (ChopEnvelopeGraphTest, AnIdlePollAndMovingPlayheadsLeaveTheCachedContentAlone)
{
    graph->tick();
    renderGraph (*graph);
    // The count is taken after a first rendering, which has filled the cache.
    const auto painted = graph->getContentLayer().getPaintCount();
    for (int i = 0; i < 5; ++i)
    {
        publishVoice (0, 0, 0, 10.0f * (float) i);
        graph->tick();
        renderGraph (*graph);
    }
    EXPECT_EQ (graph->getContentLayer().getPaintCount(), painted);
    // Voice slot 0 appears at index 1, because index 0 belongs to the main path. Its last position
    // was 40 percent of a chop that spans the whole track.
    EXPECT_FLOAT_EQ (graph->getPlayheads()[1], 0.4f);

    setEnvelope (0, { 0.2f, 0.1f, 0.5f, 0.1f, -1.0f, -1.0f });
    graph->tick();
    renderGraph (*graph);
    // Exactly one more paint: the poll noticed the new attack, and the rendering drew it once.
    EXPECT_EQ (graph->getContentLayer().getPaintCount(), painted + 1);
}
