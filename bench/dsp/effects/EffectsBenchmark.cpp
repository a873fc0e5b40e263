#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "tests/support/EveryEffectRack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

// Cost of the effect units and of the whole chain, stereo at 48 kHz, reported as the fraction of
// real time one block takes ("rt_fraction": 0.01 means the block is processed in 1 % of its own
// duration). Each iteration copies a fresh block of -12 dBFS noise in and processes it.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int reverbVariantBase = 100; // type argument 100 + n: the reverb with ReverbType n
constexpr int noType = 99;              // type argument 99: nothing switched on, the chain's own cost
constexpr int productRack = -2;         // every type the product lets sound, as the engine benchmark's tracks

Model::EffectsRack rackFor (int typeArgument)
{
    if (typeArgument == productRack)
        return korvo::test::everyEffectOn();

    Model::EffectsRack rack;
    rack.shown.fill (false);

    const auto enable = [&rack] (EffectType type) {
        rack.shown[(size_t) type] = true;
        rack.setEnabled (type, true);
    };

    if (typeArgument == noType)
    {
    }
    else if (typeArgument < 0)
    {
        for (EffectType type = 0; type < numEffectTypes; ++type)
            enable (type);
    }
    else if (typeArgument >= reverbVariantBase)
    {
        enable (EffectTypes::reverb);
        rack.ReverbType = typeArgument - reverbVariantBase;
    }
    else
    {
        enable (typeArgument);
    }

    // settings that make every unit do its full work
    korvo::test::makeEveryUnitWork (rack);
    rack.EqBandFreqHz[0] = 60.0f;
    rack.EqBandFreqHz[7] = 16000.0f;
    rack.EqLowBandSlope = 1;
    return rack;
}

juce::AudioBuffer<float> noiseBlock (int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

void reportRealTimeFraction (benchmark::State& state, int blockSize)
{
    state.counters["rt_fraction"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

void runChain (benchmark::State& state, int typeArgument)
{
    const auto blockSize = (int) state.range (1);
    auto chain = std::make_unique<EffectsChain>();
    chain->playsHiddenTypes = typeArgument != productRack;
    chain->setRack (rackFor (typeArgument));
    chain->prepare (sampleRate, blockSize, channels);

    const auto source = noiseBlock (blockSize);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int warm = 0; warm < 200; ++warm)
    {
        buffer.makeCopyOf (source, true);
        chain->process (buffer);
    }

    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), source.getReadPointer (ch), sizeof (float) * (size_t) blockSize);
        chain->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFraction (state, blockSize);
}

void BM_EffectUnit (benchmark::State& state)
{
    const auto type = (int) state.range (0);
    state.SetLabel (type == noType ? std::string ("nothing on")
                                   : (type >= reverbVariantBase ? ("reverb type " + std::to_string (type - reverbVariantBase))
                                                                : effectKey (type).toStdString()));
    runChain (state, type);
}

void BM_WholeChainEveryTypeOn (benchmark::State& state)
{
    runChain (state, -1);
}

// The rack every track of the engine benchmark carries: the three hidden types stay silent.
void BM_ProductChain (benchmark::State& state)
{
    runChain (state, productRack);
}

void unitArguments (benchmark::internal::Benchmark* b)
{
    for (const auto block : { 64, 512, 2048 })
    {
        for (int type = 0; type < numEffectTypes; ++type)
            if (type != EffectTypes::reverb)
                b->Args ({ type, block });
        for (int reverbType = 0; reverbType < 4; ++reverbType)
            b->Args ({ reverbVariantBase + reverbType, block });
        b->Args ({ noType, block });
    }
}

void BM_PeakLimiter (benchmark::State& state)
{
    const auto lookahead = (double) state.range (0);
    const auto blockSize = 512;
    PeakLimiter limiter (lookahead);
    limiter.prepare (sampleRate, channels);

    auto source = noiseBlock (blockSize);
    source.applyGain (8.0f); // well over full scale, so the limiter works all the time
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), source.getReadPointer (ch), sizeof (float) * (size_t) blockSize);
        limiter.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // per sample of one channel
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize * channels);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) blockSize * channels * 1.0e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    reportRealTimeFraction (state, blockSize);
}
} // namespace

BENCHMARK (BM_EffectUnit)->Apply (unitArguments)->ArgNames ({ "type", "block" });
BENCHMARK (BM_WholeChainEveryTypeOn)->Args ({ -1, 64 })->Args ({ -1, 512 })->Args ({ -1, 2048 })->ArgNames ({ "", "block" });
BENCHMARK (BM_ProductChain)->Args ({ productRack, 64 })->Args ({ productRack, 512 })->ArgNames ({ "", "block" });
BENCHMARK (BM_PeakLimiter)->Arg (5)->Arg (0)->ArgNames ({ "lookahead_ms" });

BENCHMARK_MAIN();
