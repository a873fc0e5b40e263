/*
 * Drives texture effects with synthetic buffers and checks rate mapping, gain laws, truncation,
 * gating and spectra; one test goes through prepared chains instead, to check how stored rack
 * settings are converted. Units process a buffer in place, so a copy of the input is made first
 * wherever the two are compared. Long signals are cut into blocks of 512, and a unit's state
 * carries over from one block to the next until it is reset. Bitwise comparison is used where
 * output must be reproducible or untouched, tolerances where filters or logarithms are involved.
 */
#include "dsp/effects/ChainTestHelpers.h"
#include "dsp/effects/EffectsTestSignals.h"

#include "plugin/dsp/effects/units/AirEnhancerUnit.h"
#include "plugin/dsp/effects/units/BitCrushUnit.h"
#include "plugin/dsp/effects/units/FormantShifterUnit.h"
#include "plugin/dsp/effects/units/LoFiUnit.h"
#include "plugin/dsp/effects/units/VinylNoiseUnit.h"

#include <gtest/gtest.h>

using namespace effects_test;

TEST (LoFiUnit, HoldFactorAndFilterCornersFollowTheRate)
{
    struct Case
    {
        double fs, rate;
        int factor;
        double heldRate;
        float pre, post;
    };
    // In the first row 44100 / 4400 is about 10.02, so each value is held for 10 samples and the
    // real rate is 4410 Hz. The pre corner is 0.45 of the requested 4400 and the post corner 0.45
    // of the held 4410. Requests above the sample rate behave like the sample rate itself. The
    // last row shows a lower limit: 100 Hz would need a factor of 480, yet 69 is expected, a held
    // rate of about 696 Hz.
    const Case cases[] = {
        { 44100.0, 4400.0, 10, 4410.0, 1980.0f, 1984.5f },
        { 44100.0, 44100.0, 1, 44100.0, 19845.0f, 19845.0f },
        { 48000.0, 96000.0, 1, 48000.0, 21600.0f, 21600.0f },
        { 44100.0, 96000.0, 1, 44100.0, 19845.0f, 19845.0f },
        { 48000.0, 100.0, 69, 48000.0 / 69.0, (float) (48000.0 / 69.0 * 0.45), (float) (48000.0 / 69.0 * 0.45) },
    };
    for (const auto& c : cases)
    {
        LoFiUnit unit;
        unit.setRate (c.rate);
        unit.prepare (c.fs, 512, 2);
        auto buffer = whiteNoise (2, 64);
        unit.process (juce::dsp::AudioBlock<float> (buffer));
        EXPECT_EQ (unit.getFactor(), c.factor) << c.rate;
        EXPECT_DOUBLE_EQ (unit.getHeldRate(), c.heldRate) << c.rate;
        EXPECT_FLOAT_EQ (unit.getPreCutoff(), c.pre) << c.rate;
        EXPECT_FLOAT_EQ (unit.getPostCutoff(), c.post) << c.rate;
    }
}

TEST (LoFiUnit, HeldValuesAreTruncatedTo24Bits)
{
    // Constant inputs settle through both filters, so the output is the held value itself: anything
    // smaller than one 24-bit step is truncated away, towards zero on both sides.
    struct Case
    {
        float input, held;
    };
    // One step is 1/8388608, about 1.19e-7. The input 3.0e-7 is 2.52 steps and must give 2, where
    // rounding to nearest would give 3; 1.0e-7 is 0.84 of a step and must give 0, not 1. The
    // negative cases rule out rounding down, which would give -3 and -1.
    for (const auto c : { Case { 1.0e-7f, 0.0f }, Case { -1.0e-7f, 0.0f }, Case { 3.0e-7f, 2.0f / 8388608.0f },
                          Case { -3.0e-7f, -2.0f / 8388608.0f } })
    {
        LoFiUnit unit;
        // Asking for the full sample rate gives a hold factor of 1, so only the truncation and the
        // filters act on the constant.
        unit.setRate (48000.0);
        unit.prepare (48000.0, 4096, 1);
        auto constant = makeBuffer (1, 4096, [&] (int, int) { return c.input; });
        unit.process (juce::dsp::AudioBlock<float> (constant));
        EXPECT_NEAR (constant.getSample (0, 4095), c.held, 1.0e-10f) << c.input;
        // The tolerance above would accept a tiny filter residue, so a value truncated away is
        // also required to be exactly zero.
        if (c.held == 0.0f)
        {
            EXPECT_EQ (constant.getSample (0, 4095), 0.0f) << c.input;
        }
    }
}

TEST (BitCrushUnit, AmountInterpolatesThePresetTable)
{
    BitCrushUnit unit;
    unit.prepare (44100.0, 512, 2);

    // Four bits give 8 levels, 2 to the power of bits - 1, and the gain at full amount is -1.5 dB,
    // about 0.841.
    unit.setAmount (1.0f);
    EXPECT_FLOAT_EQ (unit.currentPreset().bits, 4.0f);
    EXPECT_DOUBLE_EQ (unit.getLevels(), 8.0);
    EXPECT_NEAR (unit.currentPreset().rate, 700.0f, 0.01f);
    EXPECT_FLOAT_EQ (unit.currentPreset().jitter, 0.15f);
    EXPECT_NEAR (unit.getGain(), std::pow (10.0f, -1.5f / 20.0f), 1.0e-6f);

    unit.setAmount (0.25f);
    EXPECT_FLOAT_EQ (unit.currentPreset().bits, 14.0f);
    EXPECT_NEAR (unit.currentPreset().rate, 32000.0f, 0.01f);

    unit.setAmount (0.0f);
    EXPECT_FLOAT_EQ (unit.currentPreset().bits, 24.0f);
    EXPECT_NEAR (unit.currentPreset().rate, 44100.0f, 0.05f);

    // Rows lie 0.25 apart. Bits are interpolated linearly, so 12 lies midway between 14 and 10,
    // while the rate is the geometric mean of 32000 and 18000, which is 24000 where a linear mean
    // would give 25000.
    unit.setAmount (0.375f); // halfway between rows 1 and 2, the rate on the logarithm
    EXPECT_FLOAT_EQ (unit.currentPreset().bits, 12.0f);
    EXPECT_NEAR (unit.currentPreset().rate, std::sqrt (32000.0f * 18000.0f), 0.1f);
}

TEST (BitCrushUnit, QuantisesToTheBitDepthAndRendersIdenticallyAfterReset)
{
    BitCrushUnit unit;
    unit.setAmountSetting (1.0f);
    unit.prepare (44100.0, 4096, 1);

    auto first = whiteNoise (1, 4096);
    auto second = first;
    unit.process (juce::dsp::AudioBlock<float> (first));
    // Both passes start from the same input, so reset must restore everything that influences the
    // output, including the state behind the rate jitter.
    unit.reset();
    unit.process (juce::dsp::AudioBlock<float> (second));
    EXPECT_TRUE (bitIdentical (first, second));
    EXPECT_TRUE (allFinite (first));

    // Amount zero must leave the block untouched. Even a 24-bit grid would alter small float
    // samples, so bitwise equality is stricter than choosing the finest preset.
    BitCrushUnit off;
    off.setAmountSetting (0.0f);
    off.prepare (44100.0, 4096, 1);
    auto input = whiteNoise (1, 4096);
    auto output = input;
    off.process (juce::dsp::AudioBlock<float> (output));
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (VinylNoiseUnit, DeterministicAfterResetAndSilentOnceTheGateCloses)
{
    constexpr double fs = 48000.0;
    VinylNoiseUnit unit;
    unit.setAmounts (0.25f, 0.25f, 0.25f);
    unit.prepare (fs, 512, 2);

    // Each call builds the same input but uses the one shared unit, so the two renders can only
    // match if reset rewinds the noise as well as the gate.
    const auto render = [&] {
        // half a second of quiet music, then silence
        auto buffer = makeBuffer (2, 48000, [] (int, int i) { return i < 24000 ? 0.01f * (float) std::sin (i * 0.05) : 0.0f; });
        processInBlocks (buffer, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });
        return buffer;
    };

    const auto first = render();
    unit.reset();
    const auto second = render();
    EXPECT_TRUE (bitIdentical (first, second));
    EXPECT_GT (unit.voicesSpawned (true), 0);
    EXPECT_GT (unit.voicesSpawned (false), 0);

    // noise rides on the music ...
    EXPECT_GT (peakOf (first, 12000, 10000), 0.011f);
    // ... and stops 0.12 s + 0.25 s after the last audible sample
    const auto closed = 24000 + (int) (0.37 * fs) + 10;
    // The gate should be shut by about sample 41770: 24000, plus 0.37 s or 17760 samples, plus a
    // margin of 10. Every sample from there to the end must be exactly zero.
    EXPECT_EQ (peakOf (first, closed, 48000 - closed), 0.0f);
    EXPECT_EQ (unit.getGateLevel(), 0.0f);
}

TEST (VinylNoiseUnit, NoDustMeansNoDustClicks)
{
    VinylNoiseUnit unit;
    // The second amount is the dust, and voicesSpawned (true) counts its clicks. The tone below
    // lasts the full two seconds and the other kind of voice must still spawn, so a zero dust
    // count cannot come from a closed gate.
    unit.setAmounts (0.25f, 0.0f, 0.25f);
    unit.prepare (48000.0, 512, 1);
    auto buffer = makeBuffer (1, 96000, [] (int, int i) { return 0.1f * (float) std::sin (i * 0.01); });
    processInBlocks (buffer, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });
    EXPECT_EQ (unit.voicesSpawned (true), 0);
    EXPECT_GT (unit.voicesSpawned (false), 0);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (AirEnhancerUnit, ZeroAmountsAndTrimAreIdentity)
{
    AirEnhancerUnit unit;
    // The trim is a linear gain, so 1.0 is unity and not 1 dB.
    unit.setTargets (0.0f, 0.0f, 1.0f);
    unit.prepare (48000.0, 1024, 2);
    auto input = whiteNoise (2, 1024);
    auto output = input;
    unit.process (juce::dsp::AudioBlock<float> (output));
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (AirEnhancerUnit, UpwardExpanderGainLaw)
{
    const auto& mid = AirEnhancerUnit::bandSettings[0];
    const auto& high = AirEnhancerUnit::bandSettings[1];
    // Turns decibels into a linear envelope, less 3.1623e-6, which is -110 dB. At -40 dB that
    // changes the value by only about 0.03 percent.
    const auto envelopeAt = [] (float db) { return std::pow (10.0f, db / 20.0f) - 3.1623e-6f; };

    // The factor is the gain minus one, so 0 means no boost. Silence gets the most, 6 dB for mid
    // (factor 0.995) and 12 dB for high (2.98). The boost shrinks as the level rises: mid has
    // 0.625 dB left at -40 dB and nothing at -35 dB.
    EXPECT_NEAR (AirEnhancerUnit::bandFactor (mid, 0.0f), std::pow (10.0f, 6.0f / 20.0f) - 1.0f, 1.0e-5f);
    EXPECT_NEAR (AirEnhancerUnit::bandFactor (high, 0.0f), std::pow (10.0f, 12.0f / 20.0f) - 1.0f, 1.0e-5f);
    EXPECT_NEAR (AirEnhancerUnit::bandFactor (mid, envelopeAt (-40.0f)), std::pow (10.0f, 0.625f / 20.0f) - 1.0f, 1.0e-4f);
    EXPECT_EQ (AirEnhancerUnit::bandFactor (mid, envelopeAt (-35.0f)), 0.0f);
    EXPECT_EQ (AirEnhancerUnit::bandFactor (high, envelopeAt (-30.0f)), 0.0f);

    AirEnhancerUnit unit;
    // At 16 kHz the upper corner is held at 0.45 of the sample rate, 7200 Hz, which keeps it below
    // the 8000 Hz Nyquist limit; the lower one stays at 3000 Hz.
    unit.prepare (16000.0, 512, 1);
    EXPECT_FLOAT_EQ (unit.bandCornerHz (1), 7200.0f);
    EXPECT_FLOAT_EQ (unit.bandCornerHz (0), 3000.0f);
}

TEST (FormantShifterUnit, GeometryFollowsTheSampleRate)
{
    struct Case
    {
        double fs;
        int order, frame, hop, fft;
    };
    // Frames last 12 ms, for example 576 samples at 48 kHz, until 192 kHz, where 2304 is cut to
    // 2048. The hops are multiples of 8 and stay below half a frame. The FFT can be shorter than
    // the frame, as with 1024 against 1152. A rate of 500 Hz gets the same geometry as 44100 Hz.
    for (const auto c : { Case { 44100.0, 30, 529, 232, 1024 }, Case { 48000.0, 32, 576, 256, 1024 },
                          Case { 96000.0, 40, 1152, 512, 1024 }, Case { 192000.0, 40, 2048, 1016, 2048 },
                          Case { 500.0, 30, 529, 232, 1024 } })
    {
        const auto g = FormantShifterUnit::Geometry::forSampleRate (c.fs);
        EXPECT_EQ (g.order, c.order) << c.fs;
        EXPECT_EQ (g.frameLength, c.frame) << c.fs;
        EXPECT_EQ (g.hop, c.hop) << c.fs;
        EXPECT_EQ (g.fftSize, c.fft) << c.fs;
        EXPECT_EQ (g.bins, c.fft / 2 + 1) << c.fs;
    }
}

TEST (FormantShifterUnit, ReturnsToTheExactInputWhenTheShiftGoesBackToZero)
{
    FormantShifterUnit unit;
    unit.setSemitones (5.0f);
    unit.prepare (48000.0, 512, 2);

    auto music = whiteNoise (2, 48000, 0.3f);
    processInBlocks (music, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });
    EXPECT_TRUE (unit.isActive());

    unit.setSemitones (0.0f);
    // Nothing is asserted about these 2048 samples, as the unit may still be leaving its shifted
    // state. Exact pass-through is required only from the next block on.
    auto fade = whiteNoise (2, 2048, 0.3f, 3);
    processInBlocks (fade, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });

    auto input = whiteNoise (2, 1024, 0.3f, 4);
    auto output = input;
    unit.process (juce::dsp::AudioBlock<float> (output));
    EXPECT_FALSE (unit.isActive());
    EXPECT_TRUE (bitIdentical (input, output));
}

TEST (FormantShifterUnit, VeryQuietMaterialIsNotShifted)
{
    FormantShifterUnit unit;
    unit.setSemitones (12.0f);
    unit.prepare (44100.0, 512, 1);
    // Noise at 1.0e-4, about -80 dB, runs for a full second, so an effective shift of 0 despite
    // the 12 semitones requested is a steady result and not a slow start.
    auto quiet = whiteNoise (1, 44100, 1.0e-4f);
    processInBlocks (quiet, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });
    EXPECT_EQ (unit.lastEffectiveSemitones(), 0.0f);

    // Zero gain makes this a silent buffer of the right size, which the loop fills with a 220 Hz
    // tone. The unit is not reset, so it must also recover from the quiet passage before it.
    auto voiced = whiteNoise (1, 44100, 0.0f);
    for (int i = 0; i < voiced.getNumSamples(); ++i)
        voiced.setSample (0, i, 0.4f * (float) std::sin (2.0 * pi * 220.0 * i / 44100.0));
    processInBlocks (voiced, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });
    EXPECT_GT (unit.lastEffectiveSemitones(), 1.0f);
    EXPECT_TRUE (allFinite (voiced));
}

TEST (EffectParameterMapping, ClampsAndConversionsOfTheRackSettings)
{
    using namespace EffectTypes;
    EXPECT_EQ (preparedChain (rackWithOnly (lofi, [] (auto& r) { r.LoFiRateHz = 100.0f; }), 48000.0)->lofiUnit().getFactor(), 69);

    // The stored 20 dB is limited to 12 dB and reaches the unit as a linear gain of about 3.98.
    auto trim = preparedChain (rackWithOnly (compressor, [] (auto& r) { r.AirEnhancerTrimDb = 20.0f; }), 48000.0);
    EXPECT_NEAR (trim->getAirTargets()[2], std::pow (10.0f, 12.0f / 20.0f), 1.0e-5f);

    auto noisy = rackWithOnly (filter, [] (auto& r) {
        r.shown[(size_t) noise] = true;
        r.NoiseEnabled = true;
        r.NoiseWhite = r.NoiseDust = r.NoiseStatic = 1.0f;
    });
    auto chain = preparedChain (noisy, 48000.0, 512, 2, true);
    // A full setting of 1.0 arrives at the unit as 0.25.
    EXPECT_EQ (chain->getNoiseAmounts()[0], 0.25f);
    // Suppression takes effect when a block is processed. It zeroes the three amounts but leaves
    // the wet ramp's target at 1, so the slot itself is not switched off.
    chain->noiseSuppressed = true;
    auto block = whiteNoise (2, 64);
    chain->process (block);
    EXPECT_EQ (chain->getNoiseAmounts(), (std::array<float, 3> { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (chain->wetRamp (noise).getTargetValue(), 1.0f);

    // Tail mode 1 drives the dry target to 0 whatever the 0.2 would give in mode 0, which uses one
    // minus the stored level: 0.25 becomes 0.75.
    auto duck = preparedChain (rackWithOnly (reverb, [] (auto& r) {
        r.tail.TailMode = 1;
        r.tail.TailDryLevel = 0.2f;
    }));
    EXPECT_EQ (duck->getDryLevelTarget(), 0.0f);
    auto held = preparedChain (rackWithOnly (reverb, [] (auto& r) {
        r.tail.TailMode = 0;
        r.tail.TailDryLevel = 0.25f;
    }));
    EXPECT_EQ (held->getDryLevelTarget(), 0.75f);

    // the shimmer keeps its own ranges; the wet-path low cut takes the stored value as it is
    for (const auto& [stored, used] : { std::pair { 30, 24 }, std::pair { -20, -12 }, std::pair { 7, 7 } })
    {
        // The init-capture copies the value because C++17 does not let a lambda capture a
        // structured binding directly. The three pairs show a shift range of -12 to 24.
        auto shimmer = preparedChain (rackWithOnly (reverb, [stored = stored] (auto& r) {
            r.ReverbType = 3;
            r.ReverbShimmerShift = stored;
            r.ReverbLowCutHz = 5.0f;
        }));
        EXPECT_EQ (shimmer->reverbUnit().shimmer()->getShift(), used) << stored;
        EXPECT_EQ (shimmer->reverbUnit().shimmer()->getLowCut(), 20.0f);
        EXPECT_EQ (shimmer->reverbUnit().getLowCutTarget(), 5.0f);
    }
}

TEST (FormantShifterUnit, MovesTheFormantsOfAVowelButNotItsPitch)
{
    constexpr double fs = 48000.0;
    constexpr double f0 = 120.0;
    const int length = 96000;

    // a pulse train through three formant resonators
    std::vector<double> vowel ((size_t) length, 0.0);
    // 48000 / 120 is exactly 400 samples, so the pulse spacing needs no rounding and the harmonics
    // lie on exact multiples of 120 Hz.
    for (int i = 0; i < length; i += (int) (fs / f0))
        vowel[(size_t) i] = 1.0;
    for (const auto& [formant, bandwidth] : { std::pair { 700.0, 90.0 }, { 1200.0, 110.0 }, { 2500.0, 160.0 } })
    {
        // A two-pole resonator: the bandwidth sets the pole radius r and the formant its angle.
        // Each pass overwrites the vowel, so the three resonators run in series.
        const auto r = std::exp (-pi * bandwidth / fs);
        const auto c = 2.0 * r * std::cos (2.0 * pi * formant / fs);
        double y1 = 0.0, y2 = 0.0;
        for (auto& x : vowel)
        {
            const auto y = x + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            x = y;
        }
    }
    double peak = 0.0;
    for (const auto x : vowel)
        peak = std::max (peak, std::abs (x));
    auto input = makeBuffer (1, length, [&] (int, int i) { return (float) (0.5 * vowel[(size_t) i] / peak); });

    FormantShifterUnit unit;
    unit.setSemitones (5.0f);
    unit.prepare (fs, 512, 1);
    auto output = input;
    processInBlocks (output, [] { return 512; }, [&] (auto& b) { unit.process (juce::dsp::AudioBlock<float> (b)); });

    // the peak of the spectral envelope in a band, from the harmonics' amplitudes with a parabola
    const auto envelopePeak = [&] (const juce::AudioBuffer<float>& signal, double low, double high) {
        // Only the second half is measured, past the unit's start-up. It is exactly one second
        // long, so multiples of 120 Hz, and the 60 Hz offsets used further down, complete whole
        // cycles in it.
        const auto* data = signal.getReadPointer (0) + length / 2;
        // Zero means nothing found yet. The bands searched here hold harmonics 4 to 11, so both
        // neighbours read below stay within the table.
        int best = 0;
        std::vector<double> db (40, -300.0);
        for (int k = 1; k < 40; ++k)
        {
            db[(size_t) k] = toDb (toneAmplitude (data, length / 2, k * f0, fs));
            if (k * f0 >= low && k * f0 <= high && (best == 0 || db[(size_t) k] > db[(size_t) best]))
                best = k;
        }
        const auto a = db[(size_t) best - 1], b = db[(size_t) best], c = db[(size_t) best + 1];
        // The vertex of a parabola through three levels gives a peak between harmonics. With -6, 0
        // and -2 dB the offset is 0.5 * (-4) / (-8) = 0.25, a quarter of a harmonic or 30 Hz
        // upwards.
        return f0 * (best + 0.5 * (a - c) / (a - 2.0 * b + c));
    };

    const auto before = envelopePeak (input, 450.0, 1000.0);
    // Five semitones are a ratio of about 1.335, which takes 700 Hz to about 934 Hz. The band
    // moves up with it and still excludes the second formant, expected near 1602 Hz. An unshifted
    // formant would give a ratio near 1 and fail.
    const auto after = envelopePeak (output, 650.0, 1350.0);
    EXPECT_NEAR (before, 700.0, 60.0);
    EXPECT_NEAR (after / before, std::pow (2.0, 5.0 / 12.0), 0.12);

    // the pitch stays: the energy still sits on the harmonics of 120 Hz
    const auto* settled = output.getReadPointer (0) + length / 2;
    double onHarmonics = 0.0, between = 0.0;
    for (int k = 1; k < 30; ++k)
    {
        onHarmonics += std::pow (toneAmplitude (settled, length / 2, k * f0, fs), 2.0);
        between += std::pow (toneAmplitude (settled, length / 2, (k + 0.5) * f0, fs), 2.0);
    }
    // The sums hold squared amplitudes, so the amplitude decibels are halved. The 20 dB limit asks
    // for 100 times more power on the harmonics than midway between them.
    EXPECT_GT (toDb (onHarmonics / between) / 2.0, 20.0);
}
