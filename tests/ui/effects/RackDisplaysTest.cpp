#include "ui/effects/RackFixture.h"

#include "dsp/effects/ChainTestHelpers.h"
#include "dsp/effects/EffectsTestSignals.h"
#include "plugin/ui/effects/displays/CurveGeometry.h"
#include "plugin/ui/effects/displays/EffectResponse.h"

using namespace korvo::test;
namespace E = EffectTypes;
using Rack = Model::EffectsRack;
using CurveGeometry::Scale;

namespace
{
constexpr double fs = 48000.0;
// Curve points across the whole range: 20 Hz to 20 kHz in 127 steps.
const int samplePoints[] = { 6, 20, 35, 50, 64, 75, 88, 100, 110, 118 };
// How far a drawn level may sit from the level measured through the unit, where the curve is
// above the scale's bottom.
constexpr double toleranceDb = 0.1;

Rack quietTails (Rack rack)
{
    rack.tail.TailApplyToDelay = rack.tail.TailApplyToReverb = false;
    return rack;
}

// The level a steady sine at hz comes out of the chain with, in dB of its input.
double measuredGainDb (const Rack& rack, double hz)
{
    auto chain = effects_test::preparedChain (quietTails (rack), fs, 512, 1);
    const int total = 48000, window = 24000;
    auto buffer = effects_test::sine (1, total, hz, fs, 0.25f);
    effects_test::processInBlocks (buffer, [] { return 512; }, [&] (juce::AudioBuffer<float>& b) { chain->process (b); });
    const auto amplitude = effects_test::toneAmplitude (buffer.getReadPointer (0) + total - window, window, hz, fs);
    return effects_test::toDb (amplitude / 0.25);
}

double db (double magnitude) { return 20.0 * std::log10 (magnitude); }

class RackDisplaysTest : public RackFixture
{
protected:
    void SetUp() override
    {
        RackFixture::SetUp();
        model().runtimeStatus.sampleRate.store ((float) fs);
    }

    // Compares the display's curve at the sample points with the unit's measured response.
    template <typename Display>
    void expectCurveMatchesUnit (Display& display, const Rack& rack, double floorDb)
    {
        for (const auto i : samplePoints)
        {
            const auto drawn = db (display.magnitudeAt (i));
            if (drawn < floorDb)
                continue;
            const auto f = CurveGeometry::pointFrequency (i);
            EXPECT_NEAR (measuredGainDb (rack, f), drawn, toleranceDb) << "at " << f << " Hz";
        }
    }
};
} // namespace

TEST (CurveGeometry, FrequencyAndLevelScalesMeetTheirEnds)
{
    const auto w = CurveGeometry::innerWidth (380), h = CurveGeometry::innerHeight (150);
    EXPECT_FLOAT_EQ (CurveGeometry::xForFrequency (20.0, w), 1.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::xForFrequency (20000.0, w), 1.0f + w);
    EXPECT_FLOAT_EQ (CurveGeometry::xForFrequency (10.0, w), 1.0f) << "below the range stays at the left";
    EXPECT_NEAR (CurveGeometry::xForFrequency (632.455532, w), 1.0f + w / 2.0f, 1e-3) << "the log middle";
    EXPECT_NEAR (CurveGeometry::frequencyForX (1.0f, w), 20.0, 1e-9);
    EXPECT_NEAR (CurveGeometry::frequencyForX (1.0f + w, w), 20000.0, 1e-6);
    EXPECT_NEAR (CurveGeometry::frequencyForX (CurveGeometry::xForFrequency (1234.0, w), w), 1234.0, 0.01);
    EXPECT_NEAR (CurveGeometry::pointFrequency (127), 20000.0, 1e-6);
    EXPECT_FLOAT_EQ (CurveGeometry::pointX (127, w), 1.0f + w);

    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (12.0, Scale::cut, h), 1.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (-24.0, Scale::cut, h), 1.0f + h);
    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (0.0, Scale::cut, h), 1.0f + h / 3.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (40.0, Scale::cut, h), 1.0f) << "clamped at the top";
    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (18.0, Scale::eq, h), 1.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::yForDb (-18.0, Scale::eq, h), 1.0f + h);
    EXPECT_FLOAT_EQ (CurveGeometry::yForMagnitude (0.0, Scale::eq, h), 1.0f + h) << "silence sits on the bottom";
    EXPECT_FLOAT_EQ (CurveGeometry::yForMagnitude (1.0, Scale::eq, h), 1.0f + h / 2.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::zeroDbLineY (Scale::eq, h), 75.0f);
    EXPECT_FLOAT_EQ (CurveGeometry::zeroDbLineY (Scale::cut, h), 50.0f);
}

TEST_F (RackDisplaysTest, TheFilterCurveIsTheFilterUnitsResponse)
{
    struct Case
    {
        int mode;
        float cutoff, q;
    };
    for (const auto& c : { Case { 0, 1000.0f, 0.707f }, Case { 0, 3000.0f, 2.91f }, Case { 1, 400.0f, 4.0f }, Case { 2, 1500.0f, 2.91f } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " at " + std::to_string (c.cutoff));
        const auto rack = effects_test::rackWithOnly (E::filter, [&] (Rack& r) {
            r.FilterMode = c.mode;
            r.FilterCutoffHz = c.cutoff;
            r.FilterResonance = c.q;
        });
        changeRack ([&] (Rack& r) { r = rack; });
        expectCurveMatchesUnit (section->getFilterCurve(), rack, -30.0);
    }

    // The band pass peaks at its Q, as the unit's band output does.
    EXPECT_NEAR (db (EffectResponse::filterMagnitude (2, 1500.0f, 2.91f, 1500.0, fs)), db (2.91), 1e-6);
    // At a 22050 Hz rate the cutoff stops at 0.49 of it.
    EXPECT_NEAR (EffectResponse::filterMagnitude (0, 20000.0f, 0.707f, 5000.0, 22050.0),
                 EffectResponse::filterMagnitude (0, 10804.5f, 0.707f, 5000.0, 22050.0), 1e-12);
}

TEST_F (RackDisplaysTest, TheEqCurveIsTheEqualisersResponse)
{
    const std::function<void (Rack&)> setups[] = {
        [] (Rack& r) {
            r.EqBandGainDb = { 0.0f, 6.0f, -4.0f, 3.0f, -8.0f, 5.0f, -3.0f, 0.0f };
            r.EqBandQ = { 0.71f, 1.0f, 2.0f, 0.71f, 4.0f, 1.5f, 0.8f, 0.71f };
            r.EqBandFreqHz[0] = 80.0f;
            r.EqLowBandSlope = 1;
        },
        [] (Rack& r) {
            r.EqLowBandType = 1;
            r.EqBandFreqHz[0] = 150.0f;
            r.EqBandGainDb[0] = 6.0f;
            r.EqHighBandType = 2;
            r.EqBandFreqHz[7] = 9000.0f;
            r.EqBandGainDb[7] = -9.0f;
            r.EqBandQ[7] = 2.0f;
            r.EqBandGainDb[3] = 4.0f;
        },
        [] (Rack& r) {
            r.EqBandFreqHz[7] = 6000.0f;
            r.EqHighBandSlope = 1;
            r.EqBandFreqHz[0] = 300.0f;
        },
    };
    int index = 0;
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (index++);
        const auto rack = effects_test::rackWithOnly (E::eq, setup);
        changeRack ([&] (Rack& r) { r = rack; });
        expectCurveMatchesUnit (section->getEqCurve(), rack, -30.0);
    }
}

TEST_F (RackDisplaysTest, ACutSlopeOf24DrawsTwiceTheAttenuation)
{
    EffectResponse::EqBands bands;
    bands.qs.fill (0.71f);
    bands.frequencies[0] = 400.0f;
    const auto single = db (EffectResponse::eqMagnitude (bands, 100.0, fs));
    bands.lowSlope = 1;
    EXPECT_NEAR (db (EffectResponse::eqMagnitude (bands, 100.0, fs)), 2.0 * single, 1e-9);
    EXPECT_LT (single, -20.0);

    // Parked at 20 Hz the low cut does nothing, though its point still shows.
    bands.frequencies[0] = 20.0f;
    EXPECT_FALSE (bands.isActive (0));
    EXPECT_DOUBLE_EQ (EffectResponse::eqMagnitude (bands, 30.0, fs), 1.0);
}

TEST_F (RackDisplaysTest, TheCutGraphsAreTheDelayAndReverbWetPathResponses)
{
    // The delay's first echo passes its cuts once.
    const auto delayRack = [] (float low, float high) {
        return effects_test::rackWithOnly (E::delay, [=] (Rack& r) {
            r.DelayMix = 1.0f;
            r.DelayFeedback = 0.0f;
            r.DelayTimeMs = 10.0f;
            r.DelayLowCutHz = low;
            r.DelayHighCutHz = high;
        });
    };
    changeRack ([] (Rack& r) {
        r.DelayLowCutHz = 400.0f;
        r.DelayHighCutHz = 3000.0f;
    });
    expectCurveMatchesUnit (section->getDelayCutGraph(), delayRack (400.0f, 3000.0f), -30.0);

    // The reverb's engine colours the wet path too, so its cuts are measured against the same
    // engine with both cuts at their off positions.
    const auto reverbRack = [] (float low, float high) {
        return effects_test::rackWithOnly (E::reverb, [=] (Rack& r) {
            r.ReverbMix = 1.0f;
            r.ReverbSize = 0.2f;
            r.ReverbDamping = 0.1f;
            r.ReverbLowCutHz = low;
            r.ReverbHighCutHz = high;
        });
    };
    changeRack ([] (Rack& r) {
        r.ReverbLowCutHz = 500.0f;
        r.ReverbHighCutHz = 4000.0f;
    });
    auto& graph = section->getReverbCutGraph();
    for (const auto i : { 20, 40, 60, 75, 90, 105 })
    {
        const auto drawn = db (graph.magnitudeAt (i));
        const auto f = CurveGeometry::pointFrequency (i);
        const auto measured = measuredGainDb (reverbRack (500.0f, 4000.0f), f) - measuredGainDb (reverbRack (20.0f, 20000.0f), f);
        EXPECT_NEAR (measured, drawn, 0.3) << "at " << f << " Hz";
    }
}

TEST_F (RackDisplaysTest, EqDragsMoveTheNearestBandWithinItsLimits)
{
    select (E::eq);
    auto& curve = section->getEqCurve();
    const auto w = CurveGeometry::innerWidth (curve.getWidth());
    commands->resetUndoHistory();

    // A press anywhere selects the nearest band; pressing and releasing without a move makes no step.
    const auto p3 = curve.bandPoint (3);
    gesture (curve, { p3 + juce::Point<float> (0.0f, 50.0f) });
    EXPECT_EQ (section->getSelectedEqBand(), 3);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (child ("rackEqGainKnob").isVisible());

    // To the top edge: +15 dB, not +18; one undo step for the whole drag.
    gesture (curve, { p3, { p3.x, 40.0f }, { p3.x, 0.0f } });
    EXPECT_FLOAT_EQ (committed().EqBandGainDb[3], 15.0f);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastUndoName(), "Edit Effect");
    EXPECT_DOUBLE_EQ (child<KorvoRotaryKnob> ("rackEqGainKnob").getSlider().getValue(), 15.0) << "the Gain knob follows";

    // Band 2 dragged far right stops at 420 Hz.
    const auto p2 = curve.bandPoint (2);
    gesture (curve, { p2, { p2.x + 100.0f, p2.y }, { 1.0f + w, p2.y } });
    EXPECT_FLOAT_EQ (committed().EqBandFreqHz[2], 420.0f);
    EXPECT_TRUE (lastInfoText().startsWith ("EQ Band 3: 420 Hz, ")) << lastInfoText();

    // A cut end band moves only its frequency; a double click parks it at 20 Hz again.
    const auto p0 = curve.bandPoint (0);
    gesture (curve, { p0, { CurveGeometry::xForFrequency (100.0, w), p0.y - 60.0f } });
    EXPECT_NEAR (committed().EqBandFreqHz[0], 100.0f, 1.0f);
    EXPECT_FLOAT_EQ (committed().EqBandGainDb[0], 0.0f);
    EXPECT_TRUE (lastInfoText().startsWith ("EQ Low Cut: "));
    const auto steps = undoSteps();
    curve.mouseDoubleClick (SyntheticMouse::event (curve, curve.bandPoint (0)));
    EXPECT_FLOAT_EQ (committed().EqBandFreqHz[0], 20.0f);
    EXPECT_EQ (undoSteps(), steps + 1);
    // A double click on a bell resets its gain.
    curve.mouseDoubleClick (SyntheticMouse::event (curve, curve.bandPoint (3)));
    EXPECT_FLOAT_EQ (committed().EqBandGainDb[3], 0.0f);
}

TEST_F (RackDisplaysTest, ACutGraphPressMovesTheNearerHandleAndCommitsOnlyAChange)
{
    select (E::delay);
    auto& graph = section->getDelayCutGraph();
    const auto w = CurveGeometry::innerWidth (graph.getWidth());
    commands->resetUndoHistory();

    // Left of the midpoint and away from both handles: the low cut jumps to the pointer.
    const auto x = CurveGeometry::xForFrequency (60.0, w);
    ASSERT_GT (std::abs (x - graph.handleX (CutGraph::low)), CutGraph::hitDistance);
    gesture (graph, { { x, 75.0f } });
    EXPECT_NEAR (committed().DelayLowCutHz, 60.0f, 0.5f);
    EXPECT_EQ (undoSteps(), 1);

    // Dragged right it stops at 1500 Hz.
    gesture (graph, { { graph.handleX (CutGraph::low), 75.0f }, { 1.0f + w, 75.0f } });
    EXPECT_FLOAT_EQ (committed().DelayLowCutHz, 1500.0f);
    EXPECT_EQ (lastInfoText(), "Delay Low Cut: 1500 Hz");

    // The high handle, taken within its reach.
    gesture (graph, { { graph.handleX (CutGraph::high) + 2.0f, 75.0f }, { CurveGeometry::xForFrequency (5000.0, w), 75.0f } });
    EXPECT_NEAR (committed().DelayHighCutHz, 5000.0f, 2.0f);
    EXPECT_TRUE (lastInfoText().startsWith ("Delay High Cut: 5.0 kHz"));
    EXPECT_EQ (undoSteps(), 3);
    ASSERT_TRUE (commands->undo());
    EXPECT_FLOAT_EQ (committed().DelayHighCutHz, 8000.0f);
}
