/*
 * Drives the rack section with synthesised mouse events and its own poll, then checks the slots on
 * show, the rack in the model and the undo history. A gesture goes through the section into the
 * model, where committed() reads it back. The section's own edits show at once, while a change
 * written straight to the model, an undo or a page change is followed by tick() before the section
 * is checked. Tests that expect an exact number of undo steps mostly clear the history after their
 * setup. The last test also renders audio to check that a reorder reaches the engine without a
 * jump.
 */
#include "support/AudioThreadGuard.h"
#include "plugin/ui/effects/displays/CurveGeometry.h"
#include "ui/effects/RackFixture.h"

using namespace korvo::test;
using korvo::test::AudioThreadGuard;
namespace E = EffectTypes;

namespace
{
class RackSectionTest : public RackFixture
{
protected:
    // Four visible slots in this order, with hidden and unlisted types between them in the chain.
    void fourSlots()
    {
        // changeRack starts from the rack already in the model, so shown, order and selection are
        // all written again here and an earlier case's result does not carry over.
        changeRack ([] (Model::EffectsRack& r) {
            r.shown.fill (false);
            // The four visible types sit at chain positions 1, 3, 6 and 7. Dragging Filter to the
            // third visible place should therefore read Delay at 1, Chorus at 3, Filter at 6 and
            // Reverb at 7, with the types between them unmoved.
            r.order = { E::formant, E::filter, E::noise, E::delay, E::compressor, E::air, E::chorus, E::reverb, E::eq,
                        E::distortion, E::tapesat, E::phaser, E::flanger, E::freqshift, E::tremolo, E::autopan, E::lofi, E::bitcrush };
            for (const auto t : { E::filter, E::delay, E::chorus, E::reverb })
                r.shown[(size_t) t] = true;
            r.selectedEffect = E::filter;
        });
    }

    float slotCentre (int index) { return (float) (index * EffectsRackSection::slotPitch + 40); }
};
} // namespace

TEST_F (RackSectionTest, SlotsFollowTheChainOrderWithTheAddTileAfterThem)
{
    // The default rack shows eight types in chain order.
    const std::vector<EffectType> expected { E::tapesat, E::distortion, E::filter, E::chorus, E::tremolo, E::autopan, E::delay, E::reverb };
    // visibleOrder sorts the visible slots by their x position, so this checks the layout itself
    // and not just the order stored in the rack.
    EXPECT_EQ (visibleOrder(), expected);
    // Slots are 80 px wide and 86 px apart, which leaves a gap of 6. Reverb at index 7 starts at
    // 602, and the add tile takes the next place at 688.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (section->getSlot (expected[i]).getBounds(), juce::Rectangle<int> ((int) i * 86, 0, 80, 30));
    EXPECT_EQ (section->getAddTile().getBounds(), juce::Rectangle<int> (8 * 86, 0, 80, 30));
    // The ID does not follow the place in the row: Reverb is the eighth slot and still has the
    // number 4, so child lookups keep working after a reorder.
    EXPECT_EQ (section->getSlot (E::reverb).getComponentID(), "rackSlot4");
    EXPECT_TRUE (section->getSlot (E::filter).isSelected());

    // Hidden types never get a slot, whatever a stored rack says.
    changeRack ([] (Model::EffectsRack& r) { r.shown[(size_t) E::noise] = r.shown[(size_t) E::air] = true; });
    EXPECT_FALSE (section->getSlot (E::noise).isVisible());
    EXPECT_FALSE (section->getSlot (E::air).isVisible());
}

TEST_F (RackSectionTest, DraggingASlotReordersTheVisibleChainAsOneUndoStep)
{
    // One drag: from indexes the start order, drop is a point in the section's coordinates, and
    // order is the visible row expected after the release.
    struct Case
    {
        const char* name;
        int from;
        juce::Point<float> drop;
        std::vector<EffectType> order;
        bool commits;
    };
    const std::vector<EffectType> start { E::filter, E::delay, E::chorus, E::reverb };
    // A drop at x 212 is the middle of the third slot, which spans 172 to 252. Filter leaves index
    // 0 and lands at index 2, so Delay and Chorus each move one place left. Slots are 30 px high:
    // a release at y 40, 10 px below, still commits, while 30.75 px above or 31.5 px below does
    // not.
    const Case cases[] = {
        { "first onto the third place", 0, { 2 * 86 + 40.0f, 15.0f }, { E::delay, E::chorus, E::filter, E::reverb }, true },
        { "last onto the first place", 3, { 10.0f, 15.0f }, { E::reverb, E::filter, E::delay, E::chorus }, true },
        { "far right clamps to the last place", 1, { 900.0f, 40.0f }, { E::filter, E::chorus, E::reverb, E::delay }, true },
        { "onto its own place", 2, { 2 * 86 + 60.0f, 15.0f }, start, false },
        { "released too far above", 0, { 2 * 86 + 40.0f, -30.75f }, start, false },
        { "released too far below", 0, { 2 * 86 + 40.0f, 61.5f }, start, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fourSlots();
        // Cleared after the setup so that the count below is this case's drag alone.
        commands->resetUndoHistory();
        const auto before = committed();
        dragSlot (start[(size_t) c.from], c.drop);

        // The drag must be over even when the release was refused, or the slot would stay attached
        // to the pointer.
        EXPECT_FALSE (section->isDraggingSlot());
        EXPECT_EQ (visibleOrder(), c.order);
        EXPECT_EQ (undoSteps(), c.commits ? 1 : 0);
        if (c.commits)
        {
            EXPECT_EQ (lastUndoName(), "Reorder Effects");
        }
        // Types without a slot keep their places in the chain.
        const auto after = committed();
        // Compares positions in the full chain, hidden types included. A type lost from the new
        // order would give the past-the-end position and fail here too.
        for (const auto t : { E::formant, E::noise, E::compressor, E::air, E::eq })
            EXPECT_EQ (std::find (after.order.begin(), after.order.end(), t) - after.order.begin(),
                       std::find (before.order.begin(), before.order.end(), t) - before.order.begin());

        if (c.commits)
        {
            ASSERT_TRUE (commands->undo());
            // The undo changes the model, and the slots are compared after the poll that picks it
            // up.
            section->tick();
            EXPECT_EQ (visibleOrder(), start);
        }
    }
}

TEST_F (RackSectionTest, APageChangeDuringADragCancelsItWithoutACommit)
{
    fourSlots();
    commands->resetUndoHistory();
    auto& slot = section->getSlot (E::filter);
    slot.mouseDown (SyntheticMouse::event (slot, { 20.0f, 15.0f }));
    slot.mouseDrag (SyntheticMouse::event (slot, { 120.0f, 15.0f }, SyntheticMouse::left(), true));
    // Without a running drag the checks below would pass without testing the cancel.
    ASSERT_TRUE (section->isDraggingSlot());
    EXPECT_EQ (lastInfoText(), "Drop to reorder Filter in the chain");

    model().activePage.activePage.store (3);
    section->tick();
    EXPECT_FALSE (section->isDraggingSlot());
    // The button is still down when the page changes, so the release arrives later. It must not
    // commit the cancelled drag to either track.
    slot.mouseUp (SyntheticMouse::event (slot, { 200.0f, 15.0f }, SyntheticMouse::left(), true));
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (section->getTrack(), 2);
}

TEST_F (RackSectionTest, ClickingASlotSelectsItAndItsDotTogglesIt)
{
    clickSlot (E::delay);
    EXPECT_EQ (committed().selectedEffect, E::delay);
    EXPECT_EQ (undoSteps(), 0) << "selection is live, without an undo step";
    EXPECT_TRUE (section->getSlot (E::delay).isSelected());
    EXPECT_FALSE (section->getSlot (E::filter).isSelected());

    // x 70 is near the right end of the 80 px slot, on its dot. This one click both selects Reverb
    // and switches it on, and only the switch adds an undo step, hence the count of 1.
    clickSlot (E::reverb, { 70.0f, 15.0f });
    EXPECT_EQ (committed().selectedEffect, E::reverb);
    EXPECT_TRUE (committed().ReverbEnabled);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Toggle Reverb");
    EXPECT_TRUE (section->getSlot (E::reverb).isSlotEnabled());
    EXPECT_EQ (section->getEnableButton().getText(), "On");

    // The On/Off button is the same switch for the selected effect.
    section->getEnableButton().triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the result can be read.
    SyntheticMouse::pump (20);
    EXPECT_FALSE (committed().ReverbEnabled);
    EXPECT_EQ (section->getEnableButton().getText(), "Off");
}

TEST_F (RackSectionTest, ThePickerShowsAtMostElevenTypesAndHidingMovesTheSelection)
{
    section->toggleAddTile();
    ASSERT_TRUE (section->isPickerOpen());
    EXPECT_TRUE (section->getPickerViewport().isVisible());
    // The open picker replaces the selected effect's controls, so there is no detail type and no
    // On/Off button until it closes.
    EXPECT_EQ (section->getDetailType(), noEffectType);
    EXPECT_FALSE (section->getEnableButton().isVisible());

    // Headers of the six categories that hold listed types, in category order.
    std::vector<int> categories;
    for (const auto& h : section->getPicker().getHeaders())
        categories.push_back (h.category);
    EXPECT_EQ (categories, (std::vector<int> { 0, 1, 2, 3, 5, 6 }));
    EXPECT_EQ (section->getPicker().getButton (E::noise), nullptr);
    EXPECT_GT (section->getPicker().getHeight(), section->getPickerViewport().getHeight()) << "the picker scrolls";

    // Eight shown by default: three more fit, the twelfth is refused.
    for (const auto t : { E::eq, E::compressor, E::phaser })
        section->getPicker().getButton (t)->triggerClick();
    // One pump delivers the three posted clicks in order: 8 + 3 makes 11, and Phaser, clicked
    // last, names the latest undo step.
    SyntheticMouse::pump (20);
    EXPECT_EQ (section->shownTypeCount(), 11);
    EXPECT_EQ (lastUndoName(), "Show Phaser");
    // This reference is read again after the picker has been closed and reopened, so the buttons
    // have to survive both toggles.
    auto& flanger = *section->getPicker().getButton (E::flanger);
    EXPECT_FALSE (flanger.isEnabled());
    // At the limit a shown type must stay clickable, otherwise the picker could not be used to
    // hide one and make room.
    EXPECT_TRUE (section->getPicker().getButton (E::eq)->isEnabled());
    const auto steps = undoSteps();
    // Calls the section directly, past the disabled button, to check that the limit is also kept
    // there.
    section->toggleEffectShown (E::flanger);
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_FALSE (committed().shown[(size_t) E::flanger]);

    // Hiding the selected type selects the first shown type in chain order.
    section->toggleAddTile();
    section->toggleEffectShown (E::filter);
    EXPECT_EQ (lastUndoName(), "Hide Filter");
    // EQ was added through the picker but takes its place in the chain, ahead of the default
    // types, so it becomes the selection rather than Tape.
    EXPECT_EQ (section->getWorkingRack().selectedEffect, E::eq);
    section->toggleAddTile();
    EXPECT_TRUE (flanger.isEnabled()) << "ten shown: the others are offered again";
    section->toggleAddTile();

    // Hiding every one leaves no selection and no controls.
    for (EffectType t = 0; t < numEffectTypes; ++t)
        if (section->getWorkingRack().shown[(size_t) t])
            section->toggleEffectShown (t);
    // Each hide of the selected type passes the selection on to another shown type, until the last
    // one leaves none to take it.
    EXPECT_EQ (section->getWorkingRack().selectedEffect, noEffectType);
    EXPECT_FALSE (section->getEnableButton().isVisible());
    EXPECT_EQ (section->getAddTile().getX(), 0);
}

TEST_F (RackSectionTest, AKnobDragIsLiveWhileItRunsAndOneUndoStepAtItsEnd)
{
    select (E::filter);
    commands->resetUndoHistory();
    const auto before = committed();
    auto& knob = child<KorvoRotaryKnob> ("rackFilterCutoffKnob");
    auto& slider = knob.getSlider();
    const auto revision = committed().revision;

    slider.mouseDown (SyntheticMouse::event (slider, { 36.0f, 36.0f }));
    std::vector<float> heard;
    for (int step = 1; step <= 4; ++step)
    {
        // The pointer rises 10 px a step, from y 36 to 26, 16, 6 and -4, and each step must raise
        // the cutoff. The release is at -4 as well, so the final value has to equal the last one
        // heard.
        slider.mouseDrag (SyntheticMouse::event (slider, { 36.0f, 36.0f - 10.0f * (float) step }, SyntheticMouse::left(), true));
        heard.push_back (committed().FilterCutoffHz);
    }
    EXPECT_GT (committed().revision, revision) << "each step reaches the engine";
    EXPECT_EQ (undoSteps(), 0) << "no undo step while the drag runs";
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_GT (heard[i], heard[i - 1]);
    EXPECT_TRUE (lastInfoText().startsWith ("Cutoff: "));
    slider.mouseUp (SyntheticMouse::event (slider, { 36.0f, -4.0f }, SyntheticMouse::left(), true));

    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Edit Effect");
    const auto finalCutoff = committed().FilterCutoffHz;
    EXPECT_EQ (finalCutoff, heard.back());
    ASSERT_TRUE (commands->undo());
    // One undo goes back to the value before the press, not to the previous drag step.
    EXPECT_EQ (committed().FilterCutoffHz, before.FilterCutoffHz);
    section->tick();
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), before.FilterCutoffHz);

    // A drag that ends where it started still makes its step, which restores the same values.
    commands->resetUndoHistory();
    slider.mouseDown (SyntheticMouse::event (slider, { 36.0f, 36.0f }));
    slider.mouseUp (SyntheticMouse::event (slider, { 36.0f, 36.0f }));
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (RackSectionTest, ValuesThatAreNotNumbersNeverReachTheModel)
{
    select (E::delay);
    auto& knob = child<KorvoRotaryKnob> ("rackDelayTimeKnob");
    const auto revision = committed().revision;
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity() })
    {
        // Calls the knob's callbacks directly, so the slider's own range handling cannot filter
        // the value first.
        knob.onDragStart();
        knob.onValueChange (bad);
        knob.onDragEnd();
        EXPECT_TRUE (std::isfinite (committed().DelayTimeMs));
        // The exact value matters: infinity must not be turned into an end of the range either, so
        // the time stays at 250.
        EXPECT_EQ (committed().DelayTimeMs, 250.0f);
    }
    EXPECT_TRUE (std::isfinite (section->getWorkingRack().DelayTimeMs));
    EXPECT_GE (committed().revision, revision);

    // A stored rack holding one shows it without passing it on, and the curves stay drawable.
    changeRack ([] (Model::EffectsRack& r) {
        // changeRack writes straight to the model, so these values do get in and the section has
        // to cope with them when it draws.
        r.DelayLowCutHz = std::numeric_limits<float>::quiet_NaN();
        r.FilterCutoffHz = std::numeric_limits<float>::infinity();
    });
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 250.0);
    for (int i = 0; i < CurveGeometry::numPoints; ++i)
    {
        EXPECT_TRUE (std::isfinite (section->getDelayCutGraph().magnitudeAt (i)));
        EXPECT_TRUE (std::isfinite (section->getFilterCurve().magnitudeAt (i)));
    }
    // Puts finite values back, so that the last check depends on the drag alone.
    changeRack ([] (Model::EffectsRack& r) { r.DelayLowCutHz = 150.0f; r.FilterCutoffHz = 3000.0f; });

    // A drag of a cut handle from a position that is not a number moves nothing either.
    select (E::delay);
    auto& graph = section->getDelayCutGraph();
    // The press is at an ordinary point and only the move is not a number. Comparisons with NaN
    // are false, so a plain range clamp can let it through.
    gesture (graph, { { 50.0f, 50.0f }, { std::numeric_limits<float>::quiet_NaN(), 50.0f } });
    EXPECT_TRUE (std::isfinite (committed().DelayLowCutHz));
}

TEST_F (RackSectionTest, AnIdlePollDoesNothingAndTheRecordPageShowsTheFirstTrack)
{
    const auto refreshes = section->getRefreshCount();
    select (EffectTypes::compressor);
    // Lets the graph take in the new selection before the baseline counts are read, so the guarded
    // loop sees only idle polls.
    section->getCompressorGraph().poll();
    const auto graphRepaints = section->getCompressorGraph().getRepaintRequests();
    const auto afterSelect = section->getRefreshCount();
    {
        AudioThreadGuard guard;
        for (int i = 0; i < 5; ++i)
        {
            section->tick();
            section->getCompressorGraph().poll();
        }
        EXPECT_EQ (guard.allocations(), 0) << "an idle poll allocates nothing";
    }
    EXPECT_EQ (section->getRefreshCount(), afterSelect);
    EXPECT_EQ (section->getCompressorGraph().getRepaintRequests(), graphRepaints);
    // Shows that the counter does move on a selection, which gives the equality above its meaning.
    EXPECT_GT (afterSelect, refreshes);

    // The section's own edits are read back, so they cost no second rebuild.
    clickSlot (E::delay);
    const auto afterEdit = section->getRefreshCount();
    section->tick();
    EXPECT_EQ (section->getRefreshCount(), afterEdit);

    // An edit from elsewhere is seen at the next poll.
    auto rack = committed (0);
    rack.DelayTimeMs = 777.0f;
    model().setEffectsRack (0, rack);
    section->tick();
    EXPECT_DOUBLE_EQ (child<KorvoRotaryKnob> ("rackDelayTimeKnob").getSlider().getValue(), 777.0);

    // Pages 0 and 1 both show track 0. From page 1 on the track is the page less one, so page 6
    // shows track 5.
    model().activePage.activePage.store (0);
    section->tick();
    EXPECT_EQ (section->getTrack(), 0);
    model().activePage.activePage.store (6);
    section->tick();
    EXPECT_EQ (section->getTrack(), 5);
    clickSlot (E::reverb);
    EXPECT_EQ (committed (5).selectedEffect, E::reverb);
    // Track 0 keeps the Delay selection from the earlier click, so the edit went only to the track
    // on show.
    EXPECT_EQ (committed (0).selectedEffect, E::delay);
}

// A reorder while a chop plays reaches the engine through the rack's snapshot hand-over: the
// audio thread neither allocates nor locks for it, and the output runs on without a step.
TEST_F (RackSectionTest, AReorderWhilePlayingIsHandedOverWithoutAGlitch)
{
    // The record page: the section edits track 1, whose saved chop plays.
    model().activePage.activePage.store (0);
    model().performancePolyphony.isPolyphonic.store (true);
    model().trackTriggerMode (0).store (1);
    giveAudio (0, 4 * 48000);
    auto pool = savedChops (1);
    pool.chops[0].startPercent = 5.0;
    pool.chops[0].endPercent = 95.0;
    model().setSavedChops (0, pool);
    changeRack ([] (Model::EffectsRack& r) {
        r.FilterEnabled = r.DistortionEnabled = true;
        r.FilterCutoffHz = 1200.0f;
        r.DistortionDrive = 0.8f;
    });
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    ASSERT_TRUE (model().queueTriggerSavedChop (0, 0));

    std::vector<float> output;
    const auto render = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, midi);
            // Blocks are joined end to end, left channel only, so a jump at a block border is
            // measured like one inside a block.
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
    };
    render (40);
    const auto before = output.size();

    // Distortion (second slot) dragged before Tape (first).
    ASSERT_EQ (visibleOrder()[1], E::distortion);
    // The drag stays outside the guard, because the limit on allocations and locks applies to the
    // rendering and not to the edit.
    dragSlot (E::distortion, { 10.0f, 15.0f });
    ASSERT_EQ (visibleOrder()[0], E::distortion);
    {
        AudioThreadGuard guard;
        render (20);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }

    // Largest difference between neighbouring samples, with to left out. The first pair compared
    // is from and from + 1.
    auto largestStep = [&] (size_t from, size_t to) {
        float largest = 0.0f;
        for (auto i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (output[i] - output[i - 1]));
        return largest;
    };
    double energy = 0.0;
    for (auto v : output)
        energy += (double) v * v;
    // Checked before the steps are compared, since that comparison says little about a silent
    // output.
    ASSERT_GT (std::sqrt (energy / (double) output.size()), 0.01) << "the chop plays";
    // The first block is skipped so that the chop's onset does not raise the reference level.
    const auto steady = largestStep (512, before);
    // Starting at before - 1 includes the join itself: with 40 blocks of 512, before is 20480, and
    // the first pair is samples 20479 and 20480.
    EXPECT_LT (largestStep (before - 1, output.size()), steady * 1.5f) << "no step where the new order takes over";
}
