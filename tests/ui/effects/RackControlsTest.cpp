/*
 * Checks that the rack's knobs and switches and the rack model agree in both directions. A test
 * first writes a state into the rack and refreshes the section, then finds a control by its
 * component ID, works it, and reads the committed rack, the undo history and the control's own
 * look. Two tables carry most of the cases, one row per knob or switch, and the rows of a table
 * run one after another on the same rack. The remaining tests cover value texts, which controls
 * show for a reverb type or EQ band, and their positions.
 */
#include "ui/effects/RackFixture.h"

#include "plugin/ui/effects/controls/EffectValueText.h"

#include <functional>
#include <set>

using namespace korvo::test;
namespace E = EffectTypes;
using Rack = Model::EffectsRack;

namespace
{
class RackControlsTest : public RackFixture
{
protected:
    // Selects the type with the reverb type and the EQ band that show a control.
    void showControlOf (EffectType type, int reverbType, int eqBand)
    {
        // Marks the type as shown as well as selected, so a row may name an effect that has no
        // slot yet. A negative reverb type leaves the rack's own one in place, which the switch
        // test relies on.
        changeRack ([&] (Rack& r) {
            r.shown[(size_t) type] = true;
            r.selectedEffect = type;
            if (reverbType >= 0)
                r.ReverbType = reverbType;
        });
        // The selected band belongs to the section, not to the rack, so it is set apart from the
        // rack change. The refresh comes last, when both are in place.
        section->setSelectedEqBand (eqBand);
        section->refreshFromRack();
    }

    void click (const juce::String& id)
    {
        // triggerClick only posts the click as a message, so the message loop has to run before a
        // caller can look at the result. It works on a button that is not visible too, so
        // visibility needs its own check.
        child<KorvoControlButton> (id).triggerClick();
        SyntheticMouse::pump (10);
    }

    // Reports only the component's own flag and drops the one for its children. A knob and the
    // slider inside it therefore have to be asked separately.
    static bool takesClicks (juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    std::vector<juce::String> visibleIds()
    {
        std::vector<juce::String> ids;
        // Looks at direct children and their own visible flag. The ID ending picks out knobs and
        // switches and leaves other children aside.
        for (auto* c : section->getChildren())
            if (c->isVisible() && (c->getComponentID().endsWith ("Knob") || c->getComponentID().endsWith ("Button")))
                ids.push_back (c->getComponentID());
        // Sorted, so that a comparison depends on which controls show and not on the order in
        // which the section added them.
        std::sort (ids.begin(), ids.end());
        return ids;
    }
};

// One knob's expected range, behaviour and text, with the rack field it must write.
struct KnobRow
{
    const char* id;
    EffectType effect;
    int reverbType; // -1: every type
    // The value at half of the knob's travel is mid, which describes the skew. A mid of 0 stands
    // for a linear knob, whose middle is computed from the range; a skewed knob centred on zero or
    // below could not be written this way.
    double minimum, maximum, step, reset, mid;
    // Must differ from reset: otherwise setting it would change nothing, and there would be no
    // edit for the undo check to count.
    double set;
    const char* text;
    // Returns a double whatever the field's type, so whole-number fields such as ReverbSpringCount
    // fit the same table.
    std::function<double (const Rack&)> read;
};

// A middle band, as only the end bands 0 and 7 have type switches, and a cut there dims the gain
// knob. The EQ rows read this index and the knob test selects the same band, so the two cannot
// drift apart.
constexpr int band = 3;

// The lambda captures nothing; band can be used inside it because it is a constant at namespace
// scope.
#define FIELD(f) [] (const Rack& r) { return (double) r.f; }

// Read the first row as: 20 Hz to 20 kHz in steps of 1, back to 3000 on a double click, 1000 at
// the middle of the travel, and 4321 set through the knob shows as "4.3 kHz". The reverb mix has
// type -1 because it shows with each reverb type, while the other reverb knobs need theirs
// selected.
const KnobRow knobRows[] = {
    { "rackFilterCutoffKnob", E::filter, -1, 20, 20000, 1, 3000, 1000, 4321, "4.3 kHz", FIELD (FilterCutoffHz) },
    { "rackFilterResonanceKnob", E::filter, -1, 0.5, 8, 0.01, 2.91, 0, 4.5, "Q 4.50", FIELD (FilterResonance) },
    { "rackDistortionDriveKnob", E::distortion, -1, 0, 1, 0.01, 0.3, 0, 0.62, "62%", FIELD (DistortionDrive) },
    { "rackDistortionMixKnob", E::distortion, -1, 0, 1, 0.01, 0.99, 0, 0.4, "40%", FIELD (DistortionMix) },
    { "rackChorusRateKnob", E::chorus, -1, 0.05, 10, 0.01, 1, 1, 2.5, "2.50 Hz", FIELD (ChorusRate) },
    { "rackChorusDepthKnob", E::chorus, -1, 0, 1, 0.01, 0.25, 0, 0.8, "80%", FIELD (ChorusDepth) },
    { "rackChorusMixKnob", E::chorus, -1, 0, 1, 0.01, 0.5, 0, 0.3, "30%", FIELD (ChorusMix) },
    { "rackDelayTimeKnob", E::delay, -1, 10, 2000, 1, 250, 300, 480, "480 ms", FIELD (DelayTimeMs) },
    { "rackDelayFeedbackKnob", E::delay, -1, 0, 0.95, 0.01, 0.65, 0, 0.9, "90%", FIELD (DelayFeedback) },
    { "rackDelayMixKnob", E::delay, -1, 0, 1, 0.01, 0.2, 0, 0.45, "45%", FIELD (DelayMix) },
    { "rackReverbSizeKnob", E::reverb, 0, 0, 1, 0.01, 0.99, 0, 0.5, "50%", FIELD (ReverbSize) },
    { "rackReverbDampingKnob", E::reverb, 0, 0, 1, 0.01, 0.8, 0, 0.3, "30%", FIELD (ReverbDamping) },
    { "rackReverbWidthKnob", E::reverb, 0, 0, 1, 0.01, 0.55, 0, 0.7, "70%", FIELD (ReverbWidth) },
    { "rackReverbMixKnob", E::reverb, -1, 0, 1, 0.01, 0.15, 0, 0.6, "60%", FIELD (ReverbMix) },
    { "rackReverbSpringBassKnob", E::reverb, 1, 0, 1, 0.01, 0.5, 0, 0.2, "20%", FIELD (ReverbSpringBass) },
    { "rackReverbSpringTrebleKnob", E::reverb, 1, 0, 1, 0.01, 0.5, 0, 0.9, "90%", FIELD (ReverbSpringTreble) },
    { "rackReverbSpringCountKnob", E::reverb, 1, 1, 3, 1, 2, 0, 3, "3 Springs", FIELD (ReverbSpringCount) },
    { "rackReverbPlateDecayKnob", E::reverb, 2, 0, 1, 0.01, 0.5, 0, 0.75, "75%", FIELD (ReverbPlateDecay) },
    { "rackReverbPlateDampKnob", E::reverb, 2, 0, 1, 0.01, 0.5, 0, 0.25, "25%", FIELD (ReverbPlateDamp) },
    { "rackReverbPlateWidthKnob", E::reverb, 2, 0, 1, 0.01, 1, 0, 0.5, "50%", FIELD (ReverbPlateWidth) },
    { "rackReverbShimmerShiftKnob", E::reverb, 3, -12, 24, 1, 12, 0, 7, "+7 st", FIELD (ReverbShimmerShift) },
    { "rackReverbShimmerAmountKnob", E::reverb, 3, 0, 1, 0.01, 0.5, 0, 0.1, "10%", FIELD (ReverbShimmerAmount) },
    { "rackReverbShimmerDecayKnob", E::reverb, 3, 0, 1, 0.01, 0.6, 0, 0.9, "90%", FIELD (ReverbShimmerDecay) },
    { "rackReverbShimmerDampKnob", E::reverb, 3, 0, 1, 0.01, 0.4, 0, 0.2, "20%", FIELD (ReverbShimmerDamp) },
    { "rackEqGainKnob", E::eq, -1, -15, 15, 0.1, 0, 0, -6.5, "-6.5 dB", FIELD (EqBandGainDb[band]) },
    { "rackEqQKnob", E::eq, -1, 0.3, 10, 0.01, 0.71, 0, 2.5, "Q 2.50", FIELD (EqBandQ[band]) },
    { "rackCompThresholdKnob", E::compressor, -1, -60, 0, 0.1, -18, 0, -30.5, "-30.5 dB", FIELD (CompressorThresholdDb) },
    { "rackCompRatioKnob", E::compressor, -1, 1, 20, 0.1, 4, 0, 8, "8.0:1", FIELD (CompressorRatio) },
    { "rackCompAttackKnob", E::compressor, -1, 0.1, 200, 0.1, 10, 10, 5.5, "5.5 ms", FIELD (CompressorAttackMs) },
    { "rackCompReleaseKnob", E::compressor, -1, 10, 1000, 1, 150, 150, 400, "400 ms", FIELD (CompressorReleaseMs) },
    { "rackCompMakeupKnob", E::compressor, -1, 0, 24, 0.1, 0, 0, 6, "+6.0 dB", FIELD (CompressorMakeupDb) },
    { "rackCompMixKnob", E::compressor, -1, 0, 1, 0.01, 1, 0, 0.5, "50%", FIELD (CompressorMix) },
    { "rackTapeSatDriveKnob", E::tapesat, -1, 0, 1, 0.01, 0.3, 0, 0.7, "70%", FIELD (TapeSatDrive) },
    { "rackTapeSatToneKnob", E::tapesat, -1, 1000, 20000, 1, 12000, 5000, 8000, "8.0 kHz", FIELD (TapeSatToneHz) },
    { "rackTapeSatMixKnob", E::tapesat, -1, 0, 1, 0.01, 0.3, 0, 0.6, "60%", FIELD (TapeSatMix) },
    { "rackPhaserRateKnob", E::phaser, -1, 0.05, 10, 0.01, 0.4, 1, 3, "3.00 Hz", FIELD (PhaserRate) },
    { "rackPhaserDepthKnob", E::phaser, -1, 0, 1, 0.01, 0.6, 0, 0.2, "20%", FIELD (PhaserDepth) },
    { "rackPhaserCentreKnob", E::phaser, -1, 100, 8000, 1, 800, 800, 650, "650 Hz", FIELD (PhaserCentreHz) },
    { "rackPhaserFeedbackKnob", E::phaser, -1, 0, 0.9, 0.01, 0.3, 0, 0.8, "80%", FIELD (PhaserFeedback) },
    { "rackPhaserMixKnob", E::phaser, -1, 0, 1, 0.01, 0.5, 0, 0.7, "70%", FIELD (PhaserMix) },
    { "rackFlangerRateKnob", E::flanger, -1, 0.05, 5, 0.01, 0.25, 0.5, 1.2, "1.20 Hz", FIELD (FlangerRate) },
    { "rackFlangerDepthKnob", E::flanger, -1, 0, 1, 0.01, 0.7, 0, 0.4, "40%", FIELD (FlangerDepth) },
    { "rackFlangerFeedbackKnob", E::flanger, -1, 0, 0.9, 0.01, 0.5, 0, 0.1, "10%", FIELD (FlangerFeedback) },
    { "rackFlangerMixKnob", E::flanger, -1, 0, 1, 0.01, 0.5, 0, 0.9, "90%", FIELD (FlangerMix) },
    { "rackFreqShiftAmountKnob", E::freqshift, -1, -1000, 1000, 1, 0, 0, -250, "-250 Hz", FIELD (FreqShiftHz) },
    { "rackFreqShiftMixKnob", E::freqshift, -1, 0, 1, 0.01, 1, 0, 0.5, "50%", FIELD (FreqShiftMix) },
    { "rackTremoloRateKnob", E::tremolo, -1, 0.1, 20, 0.01, 9.6, 2, 4.2, "4.2 Hz", FIELD (TremoloRate) },
    { "rackTremoloDepthKnob", E::tremolo, -1, 0, 1, 0.01, 0.85, 0, 0.5, "50%", FIELD (TremoloDepth) },
    { "rackAutoPanRateKnob", E::autopan, -1, 0.1, 20, 0.01, 1, 2, 6, "6.0 Hz", FIELD (AutoPanRate) },
    { "rackAutoPanDepthKnob", E::autopan, -1, 0, 1, 0.01, 0.34, 0, 0.9, "90%", FIELD (AutoPanDepth) },
    { "rackLoFiRateKnob", E::lofi, -1, 700, 36000, 1, 4400, 4400, 11025, "11.0 kHz", FIELD (LoFiRateHz) },
    { "rackAirMidKnob", E::air, -1, 0, 1, 0.01, 0, 0, 0.4, "40%", FIELD (AirEnhancerMidAmount) },
    { "rackAirHighKnob", E::air, -1, 0, 1, 0.01, 0, 0, 0.3, "30%", FIELD (AirEnhancerHighAmount) },
    { "rackAirTrimKnob", E::air, -1, -12, 12, 0.1, 0, 0, 3, "+3.0 dB", FIELD (AirEnhancerTrimDb) },
    { "rackBitCrushAmountKnob", E::bitcrush, -1, 0, 1, 0.01, 0, 0, 0.5, "50%", FIELD (BitCrushAmount) },
    { "rackFormantSemitonesKnob", E::formant, -1, -12, 12, 0.1, 0, 0, -2.5, "-2.5 st", FIELD (FormantSemitones) },
    { "rackNoiseWhiteKnob", E::noise, -1, 0, 1, 0.01, 0, 0, 0.1, "10%", FIELD (NoiseWhite) },
    { "rackNoiseDustKnob", E::noise, -1, 0, 1, 0.01, 0, 0, 0.2, "20%", FIELD (NoiseDust) },
    { "rackNoiseStaticKnob", E::noise, -1, 0, 1, 0.01, 0, 0, 0.3, "30%", FIELD (NoiseStatic) },
};
#undef FIELD

// These ranges are symmetric around zero. The shimmer shift also goes below zero, but runs from
// -12 to 24 and is expected not to be bipolar. A knob that is not listed here must report false.
const std::set<juce::String> bipolarKnobs { "rackEqGainKnob", "rackFreqShiftAmountKnob", "rackAirTrimKnob", "rackFormantSemitonesKnob" };
} // namespace

TEST (EffectValueText, EveryKindFormatsAsTheKnobsShowIt)
{
    using T = EffectValueText;
    // The cases sit on the edges of the rounding. Percent rounds with ties to even, so 30.5 gives
    // 30 and 99.5 gives 100, while hertz and milliseconds drop the fraction: 999.9 stays "999 Hz"
    // and does not become 1000, and -12.7 gives -12. Attack has one decimal below 10 ms and none
    // from there on. Zero carries a plus sign in the signed hertz and decibel kinds, but none in
    // the semitone kinds.
    const std::tuple<T, double, const char*> cases[] = {
        { T::percent, 0.305, "30%" },   { T::percent, 0.995, "100%" },   { T::frequency, 999.9, "999 Hz" },
        { T::frequency, 3000.0, "3.0 kHz" }, { T::frequency, 12345.0, "12.3 kHz" }, { T::rate2, 0.4, "0.40 Hz" },
        { T::rate1, 9.6, "9.6 Hz" },    { T::signedHertz, 0.0, "+0 Hz" }, { T::signedHertz, -12.7, "-12 Hz" },
        { T::milliseconds, 250.9, "250 ms" }, { T::attack, 9.95, "9.9 ms" }, { T::attack, 10.0, "10 ms" },
        { T::attack, 0.1, "0.1 ms" },   { T::decibels, -18.0, "-18.0 dB" }, { T::signedDecibels, 0.0, "+0.0 dB" },
        { T::signedDecibels, -3.25, "-3.2 dB" }, { T::makeup, 0.0, "+0.0 dB" }, { T::ratio, 4.0, "4.0:1" },
        { T::q, 0.71, "Q 0.71" },       { T::semitoneSteps, 0.0, "0 st" }, { T::semitoneSteps, 7.0, "+7 st" },
        { T::semitoneSteps, 2.5, "+2 st" }, { T::semitoneSteps, -12.0, "-12 st" }, { T::formant, 0.0, "0.0 st" },
        { T::formant, 1.5, "+1.5 st" }, { T::springs, 1.0, "1 Spring" }, { T::springs, 3.0, "3 Springs" },
        { T::springs, 2.5, "2 Springs" },
    };
    for (const auto& [kind, value, text] : cases)
        EXPECT_EQ (formatEffectValue (kind, value), juce::String (text)) << (int) kind << " at " << value;
}

// Every knob of every type: its range, reset, skew and text, and a value set through it lands in
// its field of the committed rack as one undo step.
TEST_F (RackControlsTest, EveryKnobSetsItsFieldThroughTheControl)
{
    // Ties the table to the number of knobs the controls declare, so a knob added without a row
    // stops the test here.
    ASSERT_EQ ((int) std::size (knobRows), EffectControls::numKnobs);
    // A freshly built rack, against which the reset column is checked, so that a double click and
    // a new rack cannot disagree.
    const Rack defaults;
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE (row.id);
        showControlOf (row.effect, row.reverbType, band);
        auto& knob = child<KorvoRotaryKnob> (row.id);
        auto& slider = knob.getSlider();

        // A knob of a hidden effect type stays invisible even when its type is selected. The rest
        // of the row still applies to it.
        EXPECT_EQ (knob.isVisible(), ! isHiddenEffectType (row.effect));
        EXPECT_NEAR (slider.getMinimum(), row.minimum, 1e-9);
        EXPECT_NEAR (slider.getMaximum(), row.maximum, 1e-9);
        EXPECT_NEAR (slider.getInterval(), row.step, 1e-6);
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), row.reset, 1e-6);
        EXPECT_NEAR (row.read (defaults), row.reset, 1e-6) << "the reset value is the rack's default";
        // For the filter's resonance, 0.5 to 8 with mid 0, this gives 4.25; for its cutoff the
        // table's 1000 is used, far below the arithmetic middle of 10010.
        const auto mid = row.mid > 0.0 ? row.mid : 0.5 * (row.minimum + row.maximum);
        EXPECT_NEAR (slider.valueToProportionOfLength (mid), 0.5, 1e-6) << "value at the middle of the travel";
        EXPECT_EQ (knob.getKnobLookAndFeel().bipolar, bipolarKnobs.count (row.id) == 1);
        // Read after the refresh in showControlOf and before the knob is touched, so this covers
        // the way from rack to knob.
        EXPECT_NEAR (slider.getValue(), row.read (committed()), 1e-6) << "shows the rack's value";

        // Cleared after the set-up, so that the one step counted below can only come from this
        // gesture.
        commands->resetUndoHistory();
        knob.onDragStart();
        // The synchronous notification runs the knob's callbacks before setValue returns. The
        // start and end calls around it stand in for the mouse button, as a drag is what has to
        // become a single undo step.
        slider.setValue (row.set, juce::sendNotificationSync);
        knob.onDragEnd();
        // Looser than the checks on the slider, because a value such as 0.62 is rounded when the
        // rack keeps it as a float.
        EXPECT_NEAR (row.read (committed()), row.set, 1e-4);
        EXPECT_EQ (knob.valueText(), juce::String (row.text));
        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (lastUndoName(), "Edit Effect");

        // Double click returns the knob to its reset value.
        slider.mouseDoubleClick (SyntheticMouse::event (slider, { 30.0f, 30.0f }));
        // The knob stood at the set value, so this shows that the double click reaches the rack
        // and not just the slider. It also leaves the field at its default for the rows that
        // follow.
        EXPECT_NEAR (row.read (committed()), row.reset, 1e-4);
    }
}

TEST_F (RackControlsTest, IntegerKnobsStoreTheNearestWholeNumberAndLinkedAmountsMoveTogether)
{
    showControlOf (E::reverb, 1, 0);
    auto& springs = child<KorvoRotaryKnob> ("rackReverbSpringCountKnob");
    // Calls the callback directly, because the slider's step of 1 would already have turned 1.4
    // into a whole number and the rounding on the way to the rack would go untested.
    springs.onValueChange (1.4);
    EXPECT_EQ (committed().ReverbSpringCount, 1);
    springs.onValueChange (2.5);
    EXPECT_EQ (committed().ReverbSpringCount, 2) << "ties go to even";

    // The starting amounts are uneven and High is close to its limit, so that a shared move and
    // the clamping can be told apart.
    changeRack ([] (Rack& r) {
        r.AirEnhancerLink = true;
        r.AirEnhancerMidAmount = 0.2f;
        r.AirEnhancerHighAmount = 0.9f;
    });
    // The link passes on the change, not the value: Mid goes from 0.2 to 0.5, and High follows by
    // 0.3 from 0.9 to 1.2, which is held at 1. The reverb is still the selected effect here, so
    // these controls answer without being on show.
    child<KorvoRotaryKnob> ("rackAirMidKnob").onValueChange (0.5);
    EXPECT_FLOAT_EQ (committed().AirEnhancerMidAmount, 0.5f);
    EXPECT_FLOAT_EQ (committed().AirEnhancerHighAmount, 1.0f);
    // High falls by 0.4, from the clamped 1.0 to 0.6, and takes Mid from 0.5 to 0.1. The part cut
    // off by the clamp before is not remembered.
    child<KorvoRotaryKnob> ("rackAirHighKnob").onValueChange (0.6);
    EXPECT_NEAR (committed().AirEnhancerMidAmount, 0.1f, 1e-6);
    click ("rackAirLinkButton");
    EXPECT_FALSE (committed().AirEnhancerLink);
    EXPECT_EQ (lastUndoName(), "Link Air Amounts");
    // High moves by 0.3 again; were the link still on, Mid would rise to 0.4.
    child<KorvoRotaryKnob> ("rackAirHighKnob").onValueChange (0.9);
    EXPECT_NEAR (committed().AirEnhancerMidAmount, 0.1f, 1e-6) << "unlinked, Mid stays";
}

TEST_F (RackControlsTest, EverySwitchCommitsItsChoiceUnderItsName)
{
    // One switch, with the band that must be selected for it, the rack it starts from and what the
    // rack must hold after the click.
    struct Row
    {
        const char* id;
        EffectType effect;
        int eqBand;
        const char* undoName;
        // Moves the rack off the choice under test, so that the click has something to change and
        // its undo step can be counted.
        std::function<void (Rack&)> before;
        std::function<bool (const Rack&)> after;
    };
    // For rows that can start from what the row before them left, such as the high pass after the
    // low pass. Such rows depend on their place in the table.
    const auto nothing = [] (Rack&) {};
    // Turning an end cut into a shelf moves a band parked at the end of the range: 20 Hz becomes
    // 120 Hz and 20 kHz becomes 8 kHz, both at 0 dB. The bell rows start at 80 Hz and 12 kHz and
    // must keep them. The slope rows make both ends cuts, since the slope switches show only for a
    // cut, and check that just the selected end changes: band 0 the low slope, band 7 the high
    // one.
    const Row rows[] = {
        { "rackFilterLowPassButton", E::filter, 0, "Filter Mode", [] (Rack& r) { r.FilterMode = 2; }, [] (const Rack& r) { return r.FilterMode == 0; } },
        { "rackFilterHighPassButton", E::filter, 0, "Filter Mode", nothing, [] (const Rack& r) { return r.FilterMode == 1; } },
        { "rackFilterBandPassButton", E::filter, 0, "Filter Mode", nothing, [] (const Rack& r) { return r.FilterMode == 2; } },
        { "rackDistortionSoftButton", E::distortion, 0, "Distortion Type", [] (Rack& r) { r.DistortionType = 1; }, [] (const Rack& r) { return r.DistortionType == 0; } },
        { "rackDistortionHardButton", E::distortion, 0, "Distortion Type", nothing, [] (const Rack& r) { return r.DistortionType == 1; } },
        { "rackReverbHallButton", E::reverb, 0, "Reverb Type", [] (Rack& r) { r.ReverbType = 2; }, [] (const Rack& r) { return r.ReverbType == 0; } },
        { "rackReverbSpringTypeButton", E::reverb, 0, "Reverb Type", nothing, [] (const Rack& r) { return r.ReverbType == 1; } },
        { "rackReverbPlateTypeButton", E::reverb, 0, "Reverb Type", nothing, [] (const Rack& r) { return r.ReverbType == 2; } },
        { "rackReverbShimmerTypeButton", E::reverb, 0, "Reverb Type", nothing, [] (const Rack& r) { return r.ReverbType == 3; } },
        { "rackEqLowCutButton", E::eq, 0, "EQ Low Band", [] (Rack& r) { r.EqLowBandType = 2; }, [] (const Rack& r) { return r.EqLowBandType == 0; } },
        // A cut parked at 20 Hz comes back at 120 Hz and 0 dB as a shelf or a bell.
        { "rackEqLowShelfButton", E::eq, 0, "EQ Low Band", [] (Rack& r) { r.EqBandGainDb[0] = 5.0f; },
          [] (const Rack& r) { return r.EqLowBandType == 1 && r.EqBandFreqHz[0] == 120.0f && r.EqBandGainDb[0] == 0.0f; } },
        { "rackEqLowBellButton", E::eq, 0, "EQ Low Band", [] (Rack& r) { r.EqLowBandType = 0; r.EqBandFreqHz[0] = 80.0f; },
          [] (const Rack& r) { return r.EqLowBandType == 2 && r.EqBandFreqHz[0] == 80.0f; } },
        { "rackEqHighCutButton", E::eq, 7, "EQ High Band", [] (Rack& r) { r.EqHighBandType = 1; }, [] (const Rack& r) { return r.EqHighBandType == 0; } },
        { "rackEqHighShelfButton", E::eq, 7, "EQ High Band", [] (Rack& r) { r.EqBandFreqHz[7] = 20000.0f; },
          [] (const Rack& r) { return r.EqHighBandType == 1 && r.EqBandFreqHz[7] == 8000.0f && r.EqBandGainDb[7] == 0.0f; } },
        { "rackEqHighBellButton", E::eq, 7, "EQ High Band", [] (Rack& r) { r.EqHighBandType = 0; r.EqBandFreqHz[7] = 12000.0f; },
          [] (const Rack& r) { return r.EqHighBandType == 2 && r.EqBandFreqHz[7] == 12000.0f; } },
        { "rackEqSlope24Button", E::eq, 0, "EQ Slope", [] (Rack& r) { r.EqLowBandType = 0; r.EqHighBandType = 0; },
          [] (const Rack& r) { return r.EqLowBandSlope == 1 && r.EqHighBandSlope == 0; } },
        { "rackEqSlope12Button", E::eq, 7, "EQ Slope", [] (Rack& r) { r.EqLowBandSlope = 1; r.EqHighBandSlope = 1; },
          [] (const Rack& r) { return r.EqHighBandSlope == 0 && r.EqLowBandSlope == 1; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // Written before showControlOf, whose refresh then brings this state to the controls as
        // well. The -1 passed there keeps a reverb type set here.
        changeRack (row.before);
        showControlOf (row.effect, -1, row.eqBand);
        auto& button = child<KorvoControlButton> (row.id);
        ASSERT_TRUE (button.isVisible());
        // The two rack changes above are preparation and must not count as steps of the click.
        commands->resetUndoHistory();
        click (row.id);
        EXPECT_TRUE (row.after (committed()));
        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (lastUndoName(), juce::String (row.undoName));
        EXPECT_TRUE (button.isActive()) << "the chosen switch shows active";
    }
}

TEST_F (RackControlsTest, ReverbTypesShowTheirOwnKnobGroup)
{
    // Indexed by the rack's ReverbType, so the order of the groups matters: hall, spring, plate,
    // shimmer.
    const std::vector<std::vector<juce::String>> groups {
        { "rackReverbDampingKnob", "rackReverbSizeKnob", "rackReverbWidthKnob" },
        { "rackReverbSpringBassKnob", "rackReverbSpringCountKnob", "rackReverbSpringTrebleKnob" },
        { "rackReverbPlateDampKnob", "rackReverbPlateDecayKnob", "rackReverbPlateWidthKnob" },
        { "rackReverbShimmerAmountKnob", "rackReverbShimmerDampKnob", "rackReverbShimmerDecayKnob", "rackReverbShimmerShiftKnob" },
    };
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE (type);
        showControlOf (E::reverb, type, 0);
        std::vector<juce::String> knobs;
        // The reverb's type switches are visible as well and are left out here.
        for (const auto& id : visibleIds())
            if (id.endsWith ("Knob"))
                knobs.push_back (id);
        auto expected = groups[(size_t) type];
        // The mix knob belongs to each type. The list is sorted again after adding it, to match
        // the order visibleIds gives.
        expected.push_back ("rackReverbMixKnob");
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (knobs, expected);
        // The mix knob takes the column after its group, at 16 + 96 per knob: 304 after three
        // knobs, 400 after the shimmer's four.
        EXPECT_EQ (child ("rackReverbMixKnob").getX(), type == 3 ? 400 : 304);
        EXPECT_EQ (child (groups[(size_t) type].front()).getY(), 86);
        EXPECT_TRUE (section->getReverbCutGraph().isVisible());
    }
}

TEST_F (RackControlsTest, EqBandAndCutModeDecideTheSwitchesAndTheGainKnob)
{
    // Written in alphabetical order, because these lists are compared with sorted IDs as they
    // stand.
    const std::vector<juce::String> lowSwitches { "rackEqLowBellButton", "rackEqLowCutButton", "rackEqLowShelfButton" };
    const std::vector<juce::String> slopes { "rackEqSlope12Button", "rackEqSlope24Button" };
    // Collects the visible EQ switches afresh on each call, so it can be asked again after every
    // change of band or type.
    const auto switchesShown = [this] {
        std::vector<juce::String> ids;
        for (const auto& id : visibleIds())
            if (id.startsWith ("rackEq") && id.endsWith ("Button"))
                ids.push_back (id);
        return ids;
    };

    showControlOf (E::eq, -1, 3);
    EXPECT_TRUE (switchesShown().empty()) << "a middle band has no type or slope switches";
    auto& gain = child<KorvoRotaryKnob> ("rackEqGainKnob");
    EXPECT_FALSE (gain.isDimmed());
    EXPECT_TRUE (section->getEqCurve().isVisible());

    // Band 0 starts as a low cut in the fixture's rack. A cut has a slope but no gain, so the
    // slope switches join the type switches and the gain knob goes dim.
    showControlOf (E::eq, -1, 0);
    auto expected = lowSwitches;
    // Appending keeps the list sorted, as "rackEqLow" comes before "rackEqSlope".
    expected.insert (expected.end(), slopes.begin(), slopes.end());
    EXPECT_EQ (switchesShown(), expected) << "the low cut shows its slope";
    EXPECT_TRUE (gain.isDimmed());
    // Both have to let the mouse through: the slider is a component of its own, and could still be
    // dragged if only the knob around it refused clicks.
    EXPECT_FALSE (takesClicks (gain.getSlider()) || takesClicks (gain));

    // A shelf is the reverse case: it has gain but no slope, so the slope switches go and the knob
    // takes the mouse again.
    click ("rackEqLowShelfButton");
    EXPECT_EQ (switchesShown(), lowSwitches);
    EXPECT_FALSE (gain.isDimmed());
    EXPECT_TRUE (takesClicks (gain) && takesClicks (gain.getSlider()));

    // The high end is still a cut, untouched by the change at the low end, so its slope switches
    // show although the low band's are gone.
    showControlOf (E::eq, -1, 7);
    EXPECT_EQ (switchesShown(), (std::vector<juce::String> { "rackEqHighBellButton", "rackEqHighCutButton", "rackEqHighShelfButton",
                                                            "rackEqSlope12Button", "rackEqSlope24Button" }));
}

TEST_F (RackControlsTest, ControlsSitWhereTheLayoutPutsThem)
{
    showControlOf (E::compressor, -1, 0);
    const char* compressor[] = { "rackCompThresholdKnob", "rackCompRatioKnob", "rackCompAttackKnob",
                                 "rackCompReleaseKnob", "rackCompMakeupKnob", "rackCompMixKnob" };
    // Columns are 96 wide: a knob of 72 and a gap of 24. The third knob, k = 2, starts at 16 + 192
    // = 208.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (child (compressor[k]).getBounds(), juce::Rectangle<int> (16 + 96 * k, 86, 72, 102));
    // Placed from the right edge: 396 less its width of 380 leaves a margin of 16, the same as the
    // enable button's 80 less 64.
    EXPECT_EQ (section->getCompressorGraph().getBounds(), juce::Rectangle<int> (sectionWidth - 396, 76, 380, 150));
    EXPECT_TRUE (section->getCompressorGraph().isVisible());
    EXPECT_EQ (section->getEnableButton().getBounds(), juce::Rectangle<int> (sectionWidth - 80, 52, 64, 22));

    showControlOf (E::distortion, -1, 0);
    // Two knobs fill the first two columns, and the switches stand to their right. The second one
    // starts at 216 + 60 + 8 = 284.
    EXPECT_EQ (child ("rackDistortionSoftButton").getBounds(), juce::Rectangle<int> (216, 111, 60, 22));
    EXPECT_EQ (child ("rackDistortionHardButton").getBounds(), juce::Rectangle<int> (284, 111, 60, 22));
    EXPECT_FALSE (section->getCompressorGraph().isVisible());
    // The compressor was on show just before, so this checks that changing the effect ends the
    // polling.
    EXPECT_FALSE (section->getCompressorGraph().isPolling()) << "hidden, the graph stops polling";

    showControlOf (E::filter, -1, 0);
    const auto lp = child ("rackFilterLowPassButton").getBounds(), bp = child ("rackFilterBandPassButton").getBounds();
    // Only the distance is compared, because the switches start after the title and their x
    // depends on the width of its text. Low pass and band pass are two steps of 52 apart.
    EXPECT_EQ (bp.getX() - lp.getX(), 104);
    EXPECT_EQ (lp.getY(), 52);
}
