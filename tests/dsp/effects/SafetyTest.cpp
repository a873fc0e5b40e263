/*
 * Pushes the effects chain to its limits and checks that the output stays finite, bounded and free
 * of runaway. Two tables of settings, one with extreme values and one with values no unit can use
 * as they stand, are run through a new chain per test signal, and runThrough condenses each output
 * into a few peaks. Two further tests put non-finite samples into the input, and count allocations
 * and locks while every effect type runs. The chain's count of non-finite blocks matters as much
 * as its output, because the chain can hide a failing unit by cleaning up after it.
 */
#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <limits>

using namespace effects_test;
namespace T = EffectTypes;

namespace
{
constexpr double fs = 48000.0;
constexpr int inputLength = 24000; // 0.5 s
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Setting
{
    const char* name;
    EffectType type;
    // Applied to a rack that has only this type switched on; it may switch on others too, as the
    // not-a-number entry does.
    std::function<void (Model::EffectsRack&)> edit;
    int tailSamples; // silence after the input within which the output must have died away; 0: not checked
};

using Edit = std::function<void (Model::EffectsRack&)>;

// Extreme corners of the stored ranges, and a moderate setting for the types that ring.
std::vector<Setting> extremeSettings()
{
    std::vector<Setting> s;
    // Entries without a tail must be quiet 24000 samples, 0.5 s, after the input ends. Passing 0
    // turns that check off for settings that ring too long.
    const auto add = [&s] (const char* name, EffectType type, Edit edit, int tail = 24000) { s.push_back ({ name, type, edit, tail }); };

    // With a Q of 8 at 20 Hz the ringing has a time constant of 8 / (pi * 20) = 0.127 s and needs
    // about 0.88 s to fall by 60 dB. The default tail would be too short, so 96000 samples are
    // given.
    add ("filter lp q8 20Hz", T::filter, [] (auto& r) { r.FilterResonance = 8.0f; r.FilterCutoffHz = 20.0f; }, 96000);
    add ("filter hp q8 20k", T::filter, [] (auto& r) { r.FilterMode = 1; r.FilterResonance = 8.0f; r.FilterCutoffHz = 20000.0f; });
    add ("filter bp q0.5", T::filter, [] (auto& r) { r.FilterMode = 2; r.FilterResonance = 0.5f; r.FilterCutoffHz = 20.0f; });
    add ("distortion soft 1", T::distortion, [] (auto& r) { r.DistortionDrive = 1.0f; r.DistortionMix = 1.0f; });
    add ("distortion hard 1", T::distortion, [] (auto& r) { r.DistortionType = 1; r.DistortionDrive = 1.0f; });
    add ("chorus fast deep", T::chorus, [] (auto& r) { r.ChorusRate = 10.0f; r.ChorusDepth = 1.0f; r.ChorusMix = 1.0f; });
    add ("chorus slow", T::chorus, [] (auto& r) { r.ChorusRate = 0.05f; r.ChorusDepth = 0.0f; });
    // At a loop gain of 0.95 it takes about 135 repeats to fall by 60 dB, some 270 s with 2000 ms
    // between them, so no tail is checked.
    add ("delay long", T::delay, [] (auto& r) { r.DelayTimeMs = 2000.0f; r.DelayFeedback = 0.95f; r.DelayMix = 1.0f;
                                                 r.DelayLowCutHz = 20.0f; r.DelayHighCutHz = 20000.0f; }, 0);
    add ("delay short narrow", T::delay, [] (auto& r) { r.DelayTimeMs = 10.0f; r.DelayFeedback = 0.95f; r.DelayLowCutHz = 1500.0f;
                                                         r.DelayHighCutHz = 1500.0f; }, 0);
    // Each repeat halves the level, so ten of them, 0.5 s, bring it down by 60 dB, well within the
    // 48000 samples allowed.
    add ("delay moderate", T::delay, [] (auto& r) { r.DelayTimeMs = 50.0f; r.DelayFeedback = 0.5f; }, 48000);
    add ("hall huge", T::reverb, [] (auto& r) { r.ReverbSize = 1.0f; r.ReverbDamping = 0.0f; r.ReverbWidth = 1.0f; r.ReverbMix = 1.0f; }, 0);
    // The hall entries leave ReverbType at its default; 1 selects the spring, 2 the plate and 3
    // the shimmer. Each of hall, plate and shimmer has one entry mild enough for its decay to be
    // checked.
    add ("hall small", T::reverb, [] (auto& r) { r.ReverbSize = 0.3f; r.ReverbMix = 1.0f; }, 72000);
    add ("spring 3 bright", T::reverb, [] (auto& r) { r.ReverbType = 1; r.ReverbSpringCount = 3; r.ReverbSpringBass = 1.0f;
                                                       r.ReverbSpringTreble = 1.0f; r.ReverbHighCutHz = 20000.0f;
                                                       r.ReverbLowCutHz = 20.0f; r.ReverbMix = 1.0f; }, 0);
    add ("spring 1 dark", T::reverb, [] (auto& r) { r.ReverbType = 1; r.ReverbSpringCount = 1; r.ReverbSpringBass = 0.0f;
                                                     r.ReverbSpringTreble = 0.0f; r.ReverbHighCutHz = 1500.0f; }, 0);
    add ("plate max", T::reverb, [] (auto& r) { r.ReverbType = 2; r.ReverbPlateDecay = 1.0f; r.ReverbPlateDamp = 0.0f;
                                                 r.ReverbHighCutHz = 20000.0f; r.ReverbMix = 1.0f; }, 0);
    add ("plate moderate", T::reverb, [] (auto& r) { r.ReverbType = 2; r.ReverbPlateDecay = 0.2f; r.ReverbMix = 1.0f; }, 192000);
    add ("shimmer up max", T::reverb, [] (auto& r) { r.ReverbType = 3; r.ReverbShimmerShift = 24; r.ReverbShimmerAmount = 1.0f;
                                                      r.ReverbShimmerDecay = 1.0f; r.ReverbShimmerDamp = 0.0f;
                                                      r.ReverbHighCutHz = 20000.0f; r.ReverbLowCutHz = 20.0f; r.ReverbMix = 1.0f; }, 0);
    add ("shimmer down", T::reverb, [] (auto& r) { r.ReverbType = 3; r.ReverbShimmerShift = -12; r.ReverbShimmerAmount = 1.0f;
                                                    r.ReverbShimmerDecay = 1.0f; r.ReverbLowCutHz = 1500.0f; }, 0);
    add ("shimmer moderate", T::reverb, [] (auto& r) { r.ReverbType = 3; r.ReverbShimmerDecay = 0.1f; r.ReverbShimmerAmount = 0.3f;
                                                        r.ReverbMix = 1.0f; }, 240000);
    add ("eq all up", T::eq, [] (auto& r) {
        r.EqLowBandType = 1; r.EqHighBandType = 1;
        for (int b = 0; b < 8; ++b) { r.EqBandGainDb[(size_t) b] = 15.0f; r.EqBandQ[(size_t) b] = 10.0f; }
    }, 192000);
    add ("eq cuts steep", T::eq, [] (auto& r) {
        // Bands 0 and 7 trade places here, the low one at 20 kHz and the high one at 20 Hz, so
        // their ranges overlap across the spectrum.
        r.EqBandFreqHz[0] = 20000.0f; r.EqBandFreqHz[7] = 20.0f; r.EqLowBandSlope = 1; r.EqHighBandSlope = 1;
        for (int b = 0; b < 8; ++b) { r.EqBandGainDb[(size_t) b] = -15.0f; r.EqBandQ[(size_t) b] = 0.3f; }
    }, 48000);
    // The makeup of 24 dB alone is a gain of about 16, which is part of why the output limit in
    // the test lies far above 1.
    add ("compressor max", T::compressor, [] (auto& r) { r.CompressorThresholdDb = -60.0f; r.CompressorRatio = 20.0f;
                                                          r.CompressorAttackMs = 0.1f; r.CompressorReleaseMs = 10.0f;
                                                          r.CompressorMakeupDb = 24.0f; });
    add ("tape max", T::tapesat, [] (auto& r) { r.TapeSatDrive = 1.0f; r.TapeSatToneHz = 1000.0f; r.TapeSatMix = 1.0f; });
    add ("phaser max", T::phaser, [] (auto& r) { r.PhaserRate = 10.0f; r.PhaserDepth = 1.0f; r.PhaserCentreHz = 100.0f;
                                                  r.PhaserFeedback = 0.9f; r.PhaserMix = 1.0f; }, 48000);
    add ("phaser high", T::phaser, [] (auto& r) { r.PhaserRate = 0.05f; r.PhaserCentreHz = 8000.0f; r.PhaserFeedback = 0.9f; });
    add ("flanger max", T::flanger, [] (auto& r) { r.FlangerRate = 5.0f; r.FlangerDepth = 1.0f; r.FlangerFeedback = 0.9f;
                                                    r.FlangerMix = 1.0f; }, 48000);
    add ("shift up", T::freqshift, [] (auto& r) { r.FreqShiftHz = 1000.0f; });
    add ("shift down", T::freqshift, [] (auto& r) { r.FreqShiftHz = -1000.0f; });
    add ("tremolo max", T::tremolo, [] (auto& r) { r.TremoloRate = 20.0f; r.TremoloDepth = 1.0f; });
    add ("autopan max", T::autopan, [] (auto& r) { r.AutoPanRate = 20.0f; r.AutoPanDepth = 1.0f; });
    add ("lofi low", T::lofi, [] (auto& r) { r.LoFiRateHz = 700.0f; });
    add ("lofi high", T::lofi, [] (auto& r) { r.LoFiRateHz = 36000.0f; });
    add ("air max", T::air, [] (auto& r) { r.AirEnhancerMidAmount = 1.0f; r.AirEnhancerHighAmount = 1.0f; r.AirEnhancerTrimDb = 12.0f; });
    add ("bitcrush max", T::bitcrush, [] (auto& r) { r.BitCrushAmount = 1.0f; });
    add ("bitcrush mid", T::bitcrush, [] (auto& r) { r.BitCrushAmount = 0.6f; });
    add ("formant up", T::formant, [] (auto& r) { r.FormantSemitones = 12.0f; });
    add ("formant down", T::formant, [] (auto& r) { r.FormantSemitones = -12.0f; });
    // The test expects exactly 0 for silent input with every entry, this one included, so the
    // noise may sound only when there is input. The tail check likewise makes it stop after the
    // input ends.
    add ("noise max", T::noise, [] (auto& r) { r.NoiseWhite = 1.0f; r.NoiseDust = 1.0f; r.NoiseStatic = 1.0f; }, 24000);
    return s;
}

// Every peak here is measured on the output. inputPeak is the output's peak while the input was
// playing, not the level of the input itself.
struct Outcome
{
    bool finite = true;
    float inputPeak = 0.0f;
    // Compared with lastQuarterPeak to tell a level that has settled from one that still grows.
    float thirdQuarterPeak = 0.0f;
    float lastQuarterPeak = 0.0f;
    float tailPeak = 0.0f;
};

Outcome runThrough (EffectsChain& chain, juce::AudioBuffer<float> input, int tailSamples)
{
    Outcome outcome;
    const auto length = input.getNumSamples();
    // The two flags keep the existing samples and clear the new ones, so the chain hears silence
    // after the input. With 24000 samples of input and a tail of 24000 the buffer becomes 52800
    // long. The parameter is a copy, so the caller's signal is not touched.
    input.setSize (input.getNumChannels(), length + std::max (tailSamples, 0) + 4800, true, true);
    processInBlocks (input, [] { return 512; }, [&] (auto& b) { chain.process (b); });

    outcome.finite = allFinite (input);
    outcome.inputPeak = peakOf (input, 0, length);
    outcome.thirdQuarterPeak = peakOf (input, length / 2, length / 4);
    outcome.lastQuarterPeak = peakOf (input, length * 3 / 4, length / 4);
    // The window is the final 4800 samples, 0.1 s, after the tail has passed. With a tail of 0 it
    // follows the input directly, and the callers then ignore the value.
    outcome.tailPeak = peakOf (input, length + std::max (tailSamples, 0), 4800);
    return outcome;
}
} // namespace

TEST (EffectStability, ExtremeInRangeSettingsStayFiniteBoundedAndDecay)
{
    for (const auto& setting : extremeSettings())
    {
        for (const auto signal : { Signal::silence, Signal::dc, Signal::square, Signal::noise, Signal::impulses })
        {
            // A new chain for each signal, so that nothing rings over from the one before.
            auto chain = preparedChain (rackWithOnly (setting.type, setting.edit), fs, 512, 2, true);
            const auto outcome = runThrough (*chain, makeSignal (signal, 2, inputLength, fs), setting.tailSamples);
            const auto label = std::string (setting.name) + " / " + signalName (signal);

            // Comes first and ends the test on failure, since peaks taken from non-finite samples
            // would say nothing.
            ASSERT_TRUE (outcome.finite) << label;
            // A gain of 100 is 40 dB above full scale: room for resonance and makeup, but not for
            // a loop that blows up.
            EXPECT_LT (outcome.inputPeak, 100.0f) << label;
            // Finite output is not proof enough, because the chain replaces bad values; a count of
            // 0 shows that no unit produced any.
            EXPECT_EQ (chain->getNonFiniteBlockCount(), 0) << label;
            if (setting.tailSamples > 0)
            {
                // 1.0e-3 is 60 dB below full scale.
                EXPECT_LT (outcome.tailPeak, 1.0e-3f) << label;
            }
            if (signal == Signal::silence)
            {
                // Exact equality: with silent input not even rounding residue or a small offset
                // may come out.
                EXPECT_EQ (outcome.inputPeak, 0.0f) << label;
            }
        }
    }
}

TEST (EffectStability, UnsafeStoredValuesAreMadeSafe)
{
    // Zero, negative, huge and non-finite values as a stored rack might hold them. The
    // expectations below do not say which value replaces them, only that the output behaves.
    const std::vector<Setting> unsafe = {
        { "resonance 0", T::filter, [] (auto& r) { r.FilterResonance = 0.0f; }, 24000 },
        { "resonance negative", T::filter, [] (auto& r) { r.FilterResonance = -3.0f; r.FilterMode = 2; }, 24000 },
        { "resonance huge", T::filter, [] (auto& r) { r.FilterResonance = 1.0e30f; }, 0 },
        { "cutoff negative", T::filter, [] (auto& r) { r.FilterCutoffHz = -50.0f; }, 0 },
        { "eq q 0", T::eq, [] (auto& r) { r.EqBandQ[3] = 0.0f; r.EqBandGainDb[3] = 6.0f; r.EqBandQ[0] = 0.0f; r.EqBandFreqHz[0] = 100.0f; }, 48000 },
        { "eq q negative", T::eq, [] (auto& r) { r.EqBandQ[2] = -1.0f; r.EqBandGainDb[2] = -6.0f; r.EqBandQ[7] = -2.0f;
                                                   r.EqBandFreqHz[7] = 5000.0f; r.EqLowBandType = 1; r.EqBandQ[0] = -1.0f;
                                                   r.EqBandGainDb[0] = 3.0f; }, 24000 },
        { "eq frequency 0 gain huge", T::eq, [] (auto& r) { r.EqBandFreqHz[0] = 0.0f; r.EqBandFreqHz[4] = -10.0f; r.EqBandGainDb[4] = 900.0f; }, 0 },
        { "delay feedback 1", T::delay, [] (auto& r) { r.DelayFeedback = 1.0f; r.DelayTimeMs = 20.0f; }, 0 },
        { "delay feedback 3", T::delay, [] (auto& r) { r.DelayFeedback = 3.0f; r.DelayTimeMs = 10.0f; r.DelayMix = 1.0f; }, 0 },
        { "delay feedback -5", T::delay, [] (auto& r) { r.DelayFeedback = -5.0f; r.DelayTimeMs = 10.0f; }, 0 },
        { "phaser feedback 1", T::phaser, [] (auto& r) { r.PhaserFeedback = 1.0f; r.PhaserMix = 1.0f; }, 0 },
        { "phaser feedback -4", T::phaser, [] (auto& r) { r.PhaserFeedback = -4.0f; r.PhaserCentreHz = 0.0f; }, 0 },
        { "flanger feedback 2", T::flanger, [] (auto& r) { r.FlangerFeedback = 2.0f; r.FlangerMix = 1.0f; }, 0 },
        { "flanger feedback -1", T::flanger, [] (auto& r) { r.FlangerFeedback = -1.0f; r.FlangerDepth = 9.0f; r.FlangerRate = 1.0e6f; }, 0 },
        { "chorus wild", T::chorus, [] (auto& r) { r.ChorusDepth = -4.0f; r.ChorusRate = -100.0f; }, 0 },
        { "compressor ratio 0", T::compressor, [] (auto& r) { r.CompressorRatio = 0.0f; r.CompressorAttackMs = -5.0f; }, 0 },
        { "drive negative", T::distortion, [] (auto& r) { r.DistortionDrive = -0.0101f; }, 0 },
        { "tape drive negative", T::tapesat, [] (auto& r) { r.TapeSatDrive = -0.25f; r.TapeSatToneHz = -5.0f; }, 0 },
        { "lofi rate 0", T::lofi, [] (auto& r) { r.LoFiRateHz = 0.0f; }, 0 },
        { "tremolo rate huge", T::tremolo, [] (auto& r) { r.TremoloRate = 1.0e9f; r.TremoloDepth = 1.0f; }, 0 },
        { "hall size 5", T::reverb, [] (auto& r) { r.ReverbSize = 5.0f; r.ReverbDamping = -3.0f; r.ReverbWidth = 9.0f; r.ReverbMix = 1.0f; }, 0 },
        { "compressor threshold -200", T::compressor, [] (auto& r) { r.CompressorThresholdDb = -200.0f; }, 0 },
        { "compressor threshold +200", T::compressor, [] (auto& r) { r.CompressorThresholdDb = 200.0f; r.CompressorReleaseMs = 0.0f; }, 0 },
        { "mix 1000", T::delay, [] (auto& r) { r.DelayMix = 1000.0f; r.DelayFeedback = 0.0f; }, 0 },
        { "mix -1000", T::chorus, [] (auto& r) { r.ChorusMix = -1000.0f; }, 0 },
        { "tremolo depth 1000", T::tremolo, [] (auto& r) { r.TremoloDepth = 1000.0f; }, 0 },
        { "autopan depth -1000", T::autopan, [] (auto& r) { r.AutoPanDepth = -1000.0f; }, 0 },
        { "phaser depth 1000", T::phaser, [] (auto& r) { r.PhaserDepth = 1000.0f; r.PhaserRate = -5.0f; }, 0 },
        { "not a number everywhere", T::reverb, [] (auto& r) {
              // A NaN makes every ordered comparison false, so it can slip through a plain minimum
              // or maximum, and infinities can turn into NaN in later arithmetic. Filter, delay
              // and EQ are switched on beside the reverb, each needing both its Enabled flag and
              // its shown entry.
              r.ReverbSize = notANumber; r.ReverbMix = notANumber; r.ReverbLowCutHz = notANumber; r.ReverbHighCutHz = infinity;
              r.tail.TailDuck = notANumber; r.tail.TailAttackMs = -infinity; r.FilterResonance = notANumber; r.FilterEnabled = true;
              r.shown[(size_t) T::filter] = true; r.DelayEnabled = true; r.shown[(size_t) T::delay] = true;
              r.DelayTimeMs = notANumber; r.DelayFeedback = infinity; r.EqEnabled = true; r.shown[(size_t) T::eq] = true;
              r.EqBandQ[1] = notANumber; r.EqBandGainDb[1] = infinity; }, 0 },
    };

    for (const auto& setting : unsafe)
    {
        for (const auto signal : { Signal::noise, Signal::square, Signal::impulses, Signal::silence })
        {
            auto chain = preparedChain (rackWithOnly (setting.type, setting.edit), fs, 512, 2);
            // Eight times the usual length, 192000 samples or 4 s, gives feedback loops time to
            // build up. The quarters compared below are then 1 s each, from 96000 and from 144000.
            const auto outcome = runThrough (*chain, makeSignal (signal, 2, inputLength * 8, fs), setting.tailSamples);
            const auto label = std::string (setting.name) + " / " + signalName (signal);

            ASSERT_TRUE (outcome.finite) << label;
            EXPECT_EQ (chain->getNonFiniteBlockCount(), 0) << label;
            // Twice the limit of the in-range test, as these values may end up at the edge of what
            // a unit accepts.
            EXPECT_LT (outcome.inputPeak, 200.0f) << label;
            // no runaway: once the input has gone on for a while the output stops growing
            EXPECT_LE (outcome.lastQuarterPeak, 1.25f * outcome.thirdQuarterPeak + 1.0e-3f) << label;
            // Even slow growth shows up: a 10 ms loop with a gain of 1.01 passes 100 times per
            // quarter and grows by a factor of 2.7, well over 1.25. The small constant keeps the
            // comparison meaningful for near-silent output.
            if (setting.tailSamples > 0)
            {
                EXPECT_LT (outcome.tailPeak, 1.0e-3f) << label;
            }
        }
    }
}

TEST (EffectStability, NoNonFiniteSampleLeavesTheChain)
{
    auto rack = rackWithOnly (T::reverb, [] (auto& r) {
        // Filter and delay run along with the reverb because they carry state in which a bad
        // sample could stay and spoil later blocks.
        r.shown[(size_t) T::delay] = r.shown[(size_t) T::filter] = true;
        r.DelayEnabled = r.FilterEnabled = true;
        r.ReverbMix = 0.5f;
    });
    for (const auto bad : { notANumber, infinity, -infinity })
    {
        auto chain = preparedChain (rack, fs, 256, 2);
        auto buffer = whiteNoise (2, 2048);
        // Sample 700 lies inside the buffer, in the third stretch of 256, so good audio precedes
        // and follows the bad value.
        buffer.setSample (1, 700, bad);
        chain->process (buffer);
        EXPECT_TRUE (allFinite (buffer));
        // At least one, since the bad value may affect more than a single block.
        EXPECT_GE (chain->getNonFiniteBlockCount(), 1);

        // the units start afresh, so clean input plays on normally
        auto clean = whiteNoise (2, 48000);
        chain->process (clean);
        EXPECT_TRUE (allFinite (clean));
        // Finite output alone would also be met by a chain that went mute, so the clean noise must
        // be heard again.
        EXPECT_GT (peakOf (clean), 0.01f);
    }

    // a chain with nothing switched on lets no such value through either
    auto idle = preparedChain (Model::EffectsRack(), fs, 256, 2);
    auto buffer = whiteNoise (2, 512);
    buffer.setSample (0, 3, notANumber);
    idle->process (buffer);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (EffectsRealtime, ProcessingWithEveryTypeOnNeitherAllocatesNorLocks)
{
    Model::EffectsRack rack;
    rack.shown.fill (true);
    // A type takes part only when it is both shown and enabled, so both are set for every one.
    for (EffectType type = 0; type < numEffectTypes; ++type)
        rack.setEnabled (type, true);
    rack.ReverbType = 3;
    rack.FormantSemitones = 4.0f;
    rack.BitCrushAmount = 0.5f;
    rack.NoiseWhite = rack.NoiseDust = rack.NoiseStatic = 0.5f;
    rack.AirEnhancerMidAmount = rack.AirEnhancerHighAmount = 0.5f;
    rack.EqBandGainDb[3] = 4.0f;
    rack.tail.TailMode = 0;
    rack.tail.TailDryLevel = 0.3f;

    auto chain = preparedChain (rack, 48000.0, 512, 2, true);
    // The chain is given a pointer to this object, which therefore has to stay alive for all the
    // process calls below.
    CompressorActivity activity;
    activity.samplesPerBin = 240;
    activity.sampleLimit = 512;
    chain->setCompressorActivity (&activity);

    // One limiter is built with its default argument and one with 0.0, so both ways of
    // constructing it are covered.
    PeakLimiter limiter;
    limiter.prepare (48000.0, 2);
    PeakLimiter instant (0.0);
    instant.prepare (48000.0, 2);

    auto buffer = whiteNoise (2, 512);
    // A first pass before the guard exists, so that work done only once on first use is not
    // counted.
    chain->process (buffer);
    juce::AudioBuffer<float> longer (2, 1700);
    longer.clear();

    // The second rack is made up here because copying or filling it later would fall inside the
    // guarded part. It changes the reverb type from 3 to 1 and moves the formant from 4 to -6
    // semitones, so the switch during playback is a large one.
    auto changed = rack;
    changed.ReverbType = 1;
    changed.EqBandGainDb[5] = -3.0f;
    changed.EqLowBandSlope = 1;
    changed.EqBandFreqHz[0] = 90.0f;
    changed.LoFiRateHz = 9000.0f;
    changed.FormantSemitones = -6.0f;

    // Everything that may allocate has to come before this line: the chain, the limiters, both
    // buffers and both racks. From here on, only calls meant for the audio thread may follow.
    korvo::test::AudioThreadGuard guard;
    for (int block = 0; block < 200; ++block)
    {
        // The gate changes every 20 blocks: open for 0 to 19, closed for 20 to 39 and so on, so
        // both changes are met repeatedly.
        chain->tailGate = (block / 20) % 2 == 0;
        if (block == 50)
            chain->setRack (changed);
        if (block == 120)
            chain->reset();
        // The buffer is never refilled, so each round starts from what the limiters left, and 200
        // rounds of effects run on their own output.
        chain->process (buffer);
        limiter.process (buffer);
        instant.process (buffer);
    }
    limiter.reset();

    // a buffer longer than the prepared block is cut into views of the same channels
    chain->process (longer);

    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_TRUE (allFinite (buffer));
}
