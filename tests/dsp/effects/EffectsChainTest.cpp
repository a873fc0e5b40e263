#include "ChainTestHelpers.h"
#include "EffectsTestSignals.h"

#include "support/AudioThreadGuard.h"
#include "support/EveryEffectRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <cmath>
#include <cstring>
#include <thread>

using namespace effects_test;
namespace T = EffectTypes;

namespace
{
constexpr double fs = 48000.0;
// 30 ms, from the single-precision constant widened to double: 1439 samples at 48 kHz
const int rampLength = (int) std::floor ((double) 0.03f * fs);

Model::EffectsRack delayRack (bool enabled)
{
    return rackWithOnly (T::delay, [enabled] (auto& r) {
        r.DelayEnabled = enabled;
        r.DelayMix = 1.0f;
        r.DelayTimeMs = 100.0f;
        r.DelayLowCutHz = 20.0f;
        r.DelayHighCutHz = 20000.0f;
        r.tail.TailApplyToDelay = false;
    });
}
} // namespace

TEST (EffectsChain, UnpreparedChainLeavesEveryBufferUntouched)
{
    EffectsChain chain;
    Model::EffectsRack rack;
    for (EffectType type = 0; type < numEffectTypes; ++type)
        rack.setEnabled (type, true);
    rack.shown.fill (true);
    chain.setRack (rack);

    auto input = whiteNoise (2, 2048);
    input.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    auto output = input;
    chain.process (output);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (input.getReadPointer (ch), output.getReadPointer (ch), sizeof (float) * 2048), 0);
}

TEST (EffectsChain, EnablingFadesTheWetShareInLinearlyOver30Ms)
{
    auto rack = rackWithOnly (T::distortion, [] (auto& r) {
        r.DistortionEnabled = false;
        r.DistortionType = 1;
        r.DistortionDrive = 1.0f; // hard clip with gain 10
        r.DistortionMix = 0.5f;
    });
    auto chain = preparedChain (rack, fs, 512, 1);
    rack.DistortionEnabled = true;
    chain->setRack (rack);

    auto buffer = makeBuffer (1, 3000, [] (int, int) { return 0.05f; });
    chain->process (buffer);
    for (int i = 0; i < 3000; ++i)
    {
        const auto w = 0.5f * (float) std::min (i + 1, rampLength) / (float) rampLength;
        ASSERT_NEAR (buffer.getSample (0, i), (1.0f - w) * 0.05f + w * 0.5f, 1.0e-5f) << i;
    }
}

TEST (EffectsChain, DisablingFadesOutThenClearsTheUnitOnce)
{
    auto chain = preparedChain (delayRack (true), fs, 480, 1);
    auto hit = impulse (1, 4801);
    chain->process (hit);
    EXPECT_NEAR (hit.getSample (0, 4800), 1.0f, 1.0e-6f); // first echo at 100 ms

    chain->setRack (delayRack (false));
    auto fading = makeBuffer (1, rampLength, [] (int, int) { return 0.0f; });
    chain->process (fading); // the 30 ms fade-out
    EXPECT_FALSE (chain->isActive());

    auto cleared = makeBuffer (1, 480, [] (int, int) { return 0.0f; });
    chain->process (cleared);

    chain->setRack (delayRack (true));
    // the second echo of the old impulse would be due now
    auto later = makeBuffer (1, 48000, [] (int, int) { return 0.0f; });
    chain->process (later);
    EXPECT_EQ (peakOf (later), 0.0f);
}

TEST (EffectsChain, TypesWithoutASlotOrHiddenNeverSound)
{
    auto input = whiteNoise (2, 4096);

    auto unshown = rackWithOnly (T::distortion, [] (auto& r) { r.DistortionDrive = 1.0f; });
    unshown.shown[(size_t) T::distortion] = false;
    auto chain = preparedChain (unshown);
    EXPECT_FALSE (chain->isActive());
    auto out = input;
    chain->process (out);
    EXPECT_TRUE (bitIdentical (input, out));

    for (const auto hidden : { T::air, T::formant, T::noise })
    {
        auto rack = rackWithOnly (hidden, [] (auto& r) {
            r.AirEnhancerMidAmount = r.AirEnhancerHighAmount = 1.0f;
            r.FormantSemitones = 7.0f;
            r.NoiseWhite = r.NoiseDust = r.NoiseStatic = 1.0f;
        });
        auto product = preparedChain (rack);
        EXPECT_FALSE (product->isActive()) << effectKey (hidden);
        auto processed = input;
        product->process (processed);
        EXPECT_TRUE (bitIdentical (input, processed)) << effectKey (hidden);

        auto permissive = preparedChain (rack, fs, 512, 2, true);
        EXPECT_TRUE (permissive->isActive()) << effectKey (hidden);
        auto changed = input;
        permissive->process (changed);
        EXPECT_FALSE (bitIdentical (input, changed)) << effectKey (hidden);
    }
}

TEST (EffectsChain, TailTargetIsTheLaterOfDelayAndReverb)
{
    struct Case
    {
        bool delay, reverb, applyDelay, applyReverb, reverbFirst;
        float dryLevel;
        int expected;
    };
    const Case cases[] = {
        { true, true, true, true, true, 0.5f, T::delay },
        { true, true, true, true, false, 0.5f, T::reverb },
        { true, false, true, true, false, 0.5f, T::delay },
        { false, true, true, true, false, 0.5f, T::reverb },
        { true, true, false, true, false, 0.5f, T::reverb },
        { true, true, false, false, false, 0.5f, -1 },
        { false, false, true, true, false, 0.5f, -1 },
        { true, true, true, true, true, 1.0f, -1 }, // no dry level to hold back: no tail
    };

    for (const auto& c : cases)
    {
        Model::EffectsRack rack;
        rack.DelayEnabled = c.delay;
        rack.ReverbEnabled = c.reverb;
        rack.tail.TailMode = 0;
        rack.tail.TailDryLevel = c.dryLevel;
        rack.tail.TailApplyToDelay = c.applyDelay;
        rack.tail.TailApplyToReverb = c.applyReverb;
        if (c.reverbFirst)
            std::swap (rack.order[16], rack.order[17]);

        auto chain = preparedChain (rack);
        auto block = whiteNoise (2, 256);
        chain->process (block);
        EXPECT_EQ (chain->getTailTarget(), c.expected) << &c - cases;
        EXPECT_EQ (chain->isTailActive(), c.dryLevel < 1.0f) << &c - cases;
    }
}

TEST (EffectsChain, LongBuffersAreCutIntoSubBlocksAndTheCountdownFallsByAll)
{
    auto rack = delayRack (true);
    auto whole = preparedChain (rack, fs, 256, 2);
    auto pieces = preparedChain (rack, fs, 256, 2);
    whole->setRack (rack);
    pieces->setRack (rack);
    EXPECT_EQ (whole->getRackChangeCountdown(), 12000);

    auto input = whiteNoise (2, 3 * 256 + 1);
    auto a = input;
    whole->process (a);
    EXPECT_EQ (whole->getRackChangeCountdown(), 12000 - (3 * 256 + 1));

    auto b = input;
    processInBlocks (b, [] { return 256; }, [&] (auto& view) { pieces->process (view); });
    EXPECT_TRUE (bitIdentical (a, b));

    // a chain prepared for a whole offline render still works in bounded sub-blocks
    auto render = preparedChain (rack, fs, 10 * 48000, 2);
    EXPECT_EQ (render->getMaxBlockSize(), EffectsChain::largestSubBlock);
}

TEST (EffectsChain, TailModeEnvelopeFallsHoldsAndReleases)
{
    auto rack = rackWithOnly (T::reverb, [] (auto& r) {
        r.tail.TailMode = 0;
        r.tail.TailDuck = 0.85f;
        r.tail.TailAttackMs = 10.0f; // 480 samples
        r.tail.TailHoldMs = 5.0f;    // 240 samples
        r.tail.TailReleaseMs = 20.0f; // 960 samples
    });
    auto chain = preparedChain (rack, fs, 1000, 2);
    auto block = whiteNoise (2, 1000);

    chain->tailGate = true;
    chain->process (block);
    const auto& env = chain->getTailEnvelope();
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (env[(size_t) i], std::max (0.15f, 1.0f - (float) (i + 1) / 480.0f), 1.0e-4f) << i;

    chain->tailGate = false;
    chain->process (block);
    for (int i = 0; i < 1000; ++i)
    {
        const auto expected = i < 240 ? 0.15f : std::min (1.0f, 0.15f + (float) (i - 239) / 960.0f);
        ASSERT_NEAR (env[(size_t) i], expected, 1.0e-4f) << i;
    }
}

TEST (EffectsChain, DuckModeWithTheGateClearLeavesTheEnvelopeAtOne)
{
    auto chain = preparedChain (rackWithOnly (T::reverb));
    auto block = whiteNoise (2, 512);
    chain->process (block);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (chain->getTailEnvelope()[(size_t) i], 1.0f);

    chain->tailGate = true;
    chain->process (block);
    EXPECT_LT (chain->getTailEnvelope()[511], 0.9f);
}

TEST (EffectsChain, ResetKeepsTheRackAndRampsButClearsTheTail)
{
    auto chain = preparedChain (delayRack (true), fs, 512, 2);
    chain->fedSinceReset = true;
    chain->tailGate = true;
    auto hit = impulse (2, 512);
    chain->process (hit);

    chain->reset();
    EXPECT_FALSE (chain->fedSinceReset);
    EXPECT_FALSE (chain->tailGate);
    EXPECT_EQ (chain->getTailLevel(), 1.0f);
    EXPECT_TRUE (chain->isActive());
    EXPECT_EQ (chain->wetRamp (T::delay).getCurrentValue(), 1.0f);

    auto later = makeBuffer (2, 9600, [] (int, int) { return 0.0f; });
    chain->process (later);
    EXPECT_EQ (peakOf (later), 0.0f);
}

namespace
{
// A stream through every type, hidden ones too, in which the rack keeps changing: mixes that
// start ramps, a filter sweep, a reverb type change, types switched off and on, the tail in
// both modes with the gate opening and closing, and the noise suppressed for a while.
struct RackStream
{
    static constexpr int blocks = 72;

    static Model::EffectsRack rackAt (int b)
    {
        auto rack = korvo::test::everyEffectOn();
        for (EffectType type = 0; type < numEffectTypes; ++type)
        {
            rack.shown[(size_t) type] = true;
            rack.setEnabled (type, true);
        }
        const auto phase = b / 12;
        rack.ChorusMix = rack.DelayMix = rack.ReverbMix = phase % 2 == 0 ? 0.5f : 0.8f;
        rack.CompressorMix = phase >= 2 ? 0.6f : 1.0f;
        rack.CompressorThresholdDb = -18.0f;
        rack.CompressorRatio = 4.0f;
        rack.CompressorMakeupDb = phase >= 3 ? 4.0f : 0.0f;
        rack.FilterCutoffHz = 2000.0f + 600.0f * (float) (b / 6);
        rack.ReverbType = phase >= 4 ? 2 : 0;
        rack.DistortionEnabled = phase != 1;
        rack.FlangerEnabled = phase != 2;
        rack.tail.TailMode = phase >= 5 ? 1 : 0;
        rack.tail.TailApplyToDelay = rack.tail.TailApplyToReverb = true;
        rack.tail.TailDryLevel = 0.3f;
        return rack;
    }

    static int lengthAt (int b) { return std::array<int, 5> { 64, 256, 37, 256, 130 }[(size_t) (b % 5)]; }
    static bool gateAt (int b) { return (b / 3) % 2 == 1; }
    static bool noiseSuppressedAt (int b) { return b >= 31 && b < 41; } // between rack changes
};
} // namespace

// Settings reach the units when the rack or the noise suppression changes, and a chain given
// the same rack again before every block (so it maps it every time) sounds sample for sample
// the same as one that is told only of the changes.
TEST (EffectsChain, RackIsMappedOnlyWhenItChangesWithTheSameSound)
{
    constexpr int largest = 256;
    auto toldOfChanges = preparedChain (RackStream::rackAt (0), fs, largest, 2, true);
    auto toldEveryBlock = preparedChain (RackStream::rackAt (0), fs, largest, 2, true);
    const auto source = whiteNoise (2, largest, 0.4f, 77);

    for (int b = 0; b < RackStream::blocks; ++b)
    {
        const auto rack = RackStream::rackAt (b);
        if (b == 0 || ! (rack == RackStream::rackAt (b - 1)))
            toldOfChanges->setRack (rack);
        toldEveryBlock->setRack (rack);

        juce::AudioBuffer<float> a (2, RackStream::lengthAt (b)), c (2, RackStream::lengthAt (b));
        for (auto* buffer : { &a, &c })
            for (int ch = 0; ch < 2; ++ch)
                buffer->copyFrom (ch, 0, source, ch, 0, buffer->getNumSamples());
        for (auto* chain : { toldOfChanges.get(), toldEveryBlock.get() })
        {
            chain->tailGate = RackStream::gateAt (b);
            chain->noiseSuppressed = RackStream::noiseSuppressedAt (b);
        }
        toldOfChanges->process (a);
        toldEveryBlock->process (c);
        ASSERT_TRUE (bitIdentical (a, c)) << "block " << b;
        ASSERT_GT (peakOf (a), 0.0f);

        const auto& chain = *toldOfChanges;
        ASSERT_EQ (chain.filterUnit().getCutoffFrequency(), rack.FilterCutoffHz) << "block " << b;
        ASSERT_EQ (chain.wetRamp (T::chorus).getTargetValue(), rack.ChorusMix) << "block " << b;
        ASSERT_EQ (chain.wetRamp (T::distortion).getTargetValue(), rack.DistortionEnabled ? rack.DistortionMix : 0.0f);
        ASSERT_EQ (chain.getNoiseAmounts()[0], RackStream::noiseSuppressedAt (b) ? 0.0f : 0.125f) << "block " << b;
        ASSERT_EQ (chain.reverbUnit().getCurrentType(), rack.ReverbType);
    }
}

namespace
{
// One unit's racks through the storage tests' run: off (the reverb set to a type it never plays
// there), on, changed while it sounds, off, on again, and changed once more after a rate change.
struct StorageCase
{
    const char* name;
    EffectType type;
    std::array<int, 6> reverbTypes; // of each rack in turn
    std::function<void (Model::EffectsRack&, int step)> edit;
    const char* heldFirst; // once the first rack that plays the unit is set
    const char* heldAtEnd;
};
} // namespace

// The engine prepares its chains without the storage of the delay, the reverb's engines, the
// chorus and the flanger, and makes it only for a rack that plays through it: at prepare time, or
// offered from the message thread before the rack is published. Either way the chain must sound
// exactly as one that held it all from the start, and taking up an offer must neither allocate,
// free nor lock on the processing thread.
TEST (EffectsChainStorage, StorageMadeWhenTheRackNeedsItSoundsAsStorageHeldFromTheStart)
{
    const auto reverbSettings = [] (Model::EffectsRack& r, int step) {
        r.ReverbSize = step < 2 ? 0.9f : 0.4f;
        r.ReverbDamping = 0.2f;
        r.ReverbWidth = 0.5f;
        r.ReverbSpringCount = step == 0 ? 1 : 3;
        r.ReverbMix = 0.7f;
    };
    const StorageCase cases[] = {
        { "delay", T::delay, {}, [] (auto& r, int step) {
              r.DelayTimeMs = step < 2 ? 30.0f : 70.0f;
              r.DelayMix = 0.6f;
          }, "delay", "delay" },
        { "chorus", T::chorus, {}, [] (auto& r, int step) {
              r.ChorusDepth = step < 2 ? 0.8f : 0.3f;
              r.ChorusMix = 0.7f;
          }, "chorus", "chorus" },
        { "flanger", T::flanger, {}, [] (auto& r, int step) {
              r.FlangerFeedback = step < 2 ? 0.5f : -0.4f;
              r.FlangerMix = 0.6f;
          }, "flanger", "flanger" },
        // Switched on with a new type, crossfaded to an engine made for it, also while it rings
        // out switched off (to the hall, the one engine that answers within the fade), and after
        // the rate change to one first made then; or switched on in the type it was prepared with.
        // The settings differ from the engines' own defaults, so an engine that missed them would
        // ramp from elsewhere.
        { "reverb", T::reverb, { 1, 2, 3, 0, 0, 1 }, reverbSettings, "plate", "hall spring plate shimmer" },
        { "reverb, hall only", T::reverb, { 0, 0, 0, 0, 0, 0 }, reverbSettings, "hall", "hall" },
        { "reverb, hall after the rate change", T::reverb, { 1, 1, 1, 1, 1, 0 }, reverbSettings, "spring", "hall spring" },
    };
    const auto input = whiteNoise (2, 512 * 60, 0.4f, 99);
    enum Way { heldFromPrepare, madeAtPrepare, offeredFromAnotherThread };
    constexpr int rackBlocks[] = { 0, 10, 20, 28, 34, 46 };
    constexpr int ratePrepareBlock = 40;

    for (const auto& c : cases)
    {
        std::array<Model::EffectsRack, 6> racks;
        for (int step = 0; step < 6; ++step)
        {
            racks[(size_t) step] = rackWithOnly (c.type, [&] (Model::EffectsRack& r) {
                r.ReverbType = c.reverbTypes[(size_t) step];
                c.edit (r, step);
            });
            racks[(size_t) step].setEnabled (c.type, step != 0 && step != 3);
        }

        const auto render = [&] (Way way, double secondRate) {
            EffectsChain chain;
            chain.prepare (48000.0, 512, 2, way == heldFromPrepare);
            juce::AudioBuffer<float> out (2, input.getNumSamples());
            juce::AudioBuffer<float> block (2, 512);
            std::int64_t processingCalls = 0;
            const Model::EffectsRack* current = &racks[0];
            for (int b = 0; b < 60; ++b)
            {
                const auto step = (int) (std::find (std::begin (rackBlocks), std::end (rackBlocks), b) - std::begin (rackBlocks));
                const auto* upcoming = step < 6 ? &racks[(size_t) step] : nullptr;
                if (upcoming != nullptr && way == madeAtPrepare)
                    chain.prepareStorageFor (*upcoming);
                if (upcoming != nullptr && way == offeredFromAnotherThread)
                    std::thread ([&] { chain.offerStorageFor (*upcoming); }).join();
                if (b == ratePrepareBlock)
                {
                    chain.prepare (secondRate, 512, 2, way == heldFromPrepare); // kept storage follows the new rate
                    if (way != heldFromPrepare)
                        chain.prepareStorageFor (*current);
                }
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, ch, b * 512, 512);
                {
                    korvo::test::AudioThreadGuard guard;
                    if (upcoming != nullptr)
                        chain.setRack (*upcoming);
                    chain.process (block);
                    processingCalls += guard.allocations() + guard.deallocations() + guard.locks();
                }
                if (upcoming != nullptr)
                    current = upcoming;
                if (b == rackBlocks[1] && way != heldFromPrepare)
                {
                    EXPECT_EQ (heldStorage (chain), c.heldFirst) << c.name << ", way " << way;
                }
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, b * 512, block, ch, 0, 512);
            }
            if (way != heldFromPrepare)
            {
                EXPECT_EQ (heldStorage (chain), c.heldAtEnd) << c.name << ", way " << way;
            }
            EXPECT_EQ (processingCalls, 0) << c.name << ", way " << way;
            return out;
        };

        for (const auto rate : { 48000.0, 44100.0 })
        {
            const auto reference = render (heldFromPrepare, rate);
            const auto dry = input.getMagnitude (0, 12 * 512, 512);
            const auto wet = reference.getMagnitude (0, 12 * 512, 512);
            ASSERT_GT (std::abs (wet - dry), 0.01f * dry) << c.name << ": the unit must change the sound";
            for (const auto way : { madeAtPrepare, offeredFromAnotherThread })
            {
                const auto out = render (way, rate);
                for (int ch = 0; ch < 2; ++ch)
                    for (int b = 0; b < 60; ++b)
                        ASSERT_EQ (std::memcmp (out.getReadPointer (ch, b * 512), reference.getReadPointer (ch, b * 512), sizeof (float) * 512), 0)
                            << c.name << ", way " << way << ", rate " << rate << ", channel " << ch << ", block " << b;
            }
        }
    }
}

// A rack in place before the host prepares: the engine prepares the chain without storage, then
// makes what the rack plays through, and sets no rack again; the new storage must still get the
// rack's settings.
TEST (EffectsChainStorage, StorageMadeAfterPrepareForTheRackInPlaceTakesItsSettings)
{
    for (const auto reverbType : { 0, 1, 2, 3 })
    {
        const auto rack = rackWithOnly (T::reverb, [reverbType] (Model::EffectsRack& r) {
            r.ReverbType = reverbType;
            r.ReverbSize = 0.95f;
            r.ReverbSpringCount = 3;
            r.ReverbPlateDecay = 0.9f;
            r.ReverbShimmerShift = -7;
        });
        EffectsChain held, made;
        held.setRack (rack);
        held.prepare (48000.0, 512, 2, true);
        made.setRack (rack);
        made.prepare (48000.0, 512, 2, false);
        made.prepareStorageFor (rack);
        const auto input = whiteNoise (2, 512, 0.4f, 11);
        for (int b = 0; b < 40; ++b)
        {
            auto a = input, c = input;
            held.process (a);
            made.process (c);
            ASSERT_TRUE (bitIdentical (a, c)) << "type " << reverbType << ", block " << b;
        }
    }
}

// The hall's gain ramps start at the rack's settings when it starts to play; they used to start
// where its engine was made (the framework's defaults, a dry gain of 0.8), so the first 10 ms let
// the dry signal into the wet return.
TEST (EffectsChain, AHallSwitchedOnLetsNoDryThroughBeforeItsCombsAnswer)
{
    const auto hall = rackWithOnly (T::reverb, [] (Model::EffectsRack& r) {
        r.ReverbType = 0;
        r.ReverbMix = 1.0f;
        r.ReverbLowCutHz = 20.0f;
        r.ReverbHighCutHz = 20000.0f;
        r.tail.TailApplyToReverb = false;
    });
    auto off = hall;
    off.ReverbEnabled = false;
    // Against a chain without the engine, whose reverb returns silence: the two must agree until
    // the shortest comb answers (1215 samples at 48 kHz).
    for (const bool inPlaceAtPrepare : { true, false })
    {
        EffectsChain withHall, withoutEngine;
        juce::AudioBuffer<float> blocks[2] = { whiteNoise (2, 1200, 0.4f, 3), whiteNoise (2, 1200, 0.4f, 3) };
        int index = 0;
        for (auto* chain : { &withHall, &withoutEngine })
        {
            chain->setRack (inPlaceAtPrepare ? hall : off);
            chain->prepare (48000.0, 1200, 2, false);
            if (chain == &withHall)
                chain->prepareStorageFor (hall);
            if (! inPlaceAtPrepare)
                chain->setRack (hall);
            chain->process (blocks[index++]);
        }
        ASSERT_NE (withHall.reverbUnit().hall(), nullptr);
        EXPECT_TRUE (bitIdentical (blocks[0], blocks[1])) << (inPlaceAtPrepare ? "in place at prepare" : "switched on later");
    }
}

// Without its storage (none offered yet) a unit plays silence in its own place, as the delay
// echoes silence: the chain keeps the dry share of the mix, and nothing is made on the way.
TEST (EffectsChainStorage, AUnitWithoutItsStoragePlaysSilenceInTheMix)
{
    for (const auto type : { T::delay, T::chorus, T::flanger, T::reverb })
    {
        for (const int reverbType : { 0, 1, 2, 3 })
        {
            if (type != T::reverb && reverbType > 0)
                continue;
            const auto rack = rackWithOnly (type, [reverbType] (Model::EffectsRack& r) {
                r.ReverbType = reverbType;
                r.DelayMix = r.ChorusMix = r.FlangerMix = r.ReverbMix = 0.5f;
                r.tail.TailApplyToDelay = r.tail.TailApplyToReverb = false;
            });
            EffectsChain bare;
            bare.prepare (48000.0, 512, 2, false);
            bare.setRack (rack);
            const auto input = whiteNoise (2, 512, 0.4f, 7);
            for (int b = 0; b < 8; ++b) // past the 30 ms wet ramp
            {
                auto block = input;
                bare.process (block);
                if (b < 7)
                    continue;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_FLOAT_EQ (block.getSample (ch, i), 0.5f * input.getSample (ch, i))
                            << effectKey (type) << " " << reverbType << ", sample " << i;
            }
            EXPECT_EQ (heldStorage (bare), "") << effectKey (type);
        }
    }
}
