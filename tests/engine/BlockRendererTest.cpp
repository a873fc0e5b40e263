#include "engine/EngineFixture.h"
#include "engine/SeekingStartBounds.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "support/AudioThreadGuard.h"

#include <array>
#include <cmath>
#include <vector>
#include <limits>

using korvo::test::EngineFixture;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr float headroom = 0.84139514f;

Model::DrumMachine metronome()
{
    Model::DrumMachine machine;
    machine.pattern[0][0] = true;
    for (const auto step : { 4, 8, 12 })
        machine.pattern[1][(size_t) step] = true;
    machine.isMetronome = true;
    return machine;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// The engine after its first synchronisation, with the block render driven directly. The active
// track (0) holds no audio, so the main playback stays silent unless a test gives it some.
class BlockRendererTest : public EngineFixture
{
protected:
    BlockRenderer& renderer() { return engine->blockRenderer(); }

    // Stereo audio on a track: a sine of the given frequency, left and right at their own levels.
    void giveAudio (int track, int samples, float left, float right, double hz = 441.0)
    {
        auto& state = engine->getTrackEngineState (track);
        state.recordedBuffer.setSize (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
            state.recordedBuffer.setSample (0, i, left * s);
            state.recordedBuffer.setSample (1, i, right * s);
        }
        state.recordedLength.store (samples);
        state.channels = 2;
        state.sourceSampleRate = (float) rate;
    }

    // The track's only saved chop, over [from, to) percent, played by voice slots.
    void giveSavedChop (int track, double from, double to)
    {
        auto& state = engine->getTrackEngineState (track);
        state.savedChops[0] = {};
        state.savedChops[0].chop.startPercent = from;
        state.savedChops[0].chop.endPercent = to;
        state.numSavedChops = 1;
        engine->trackPolyphonic[(size_t) track] = true;
        engine->performancePolyphonyOn = true;
    }

    // A saved chop over the whole track played by a voice slot.
    void startVoice (int track)
    {
        giveSavedChop (track, 0.0, 100.0);
        engine->triggers().startPolyVoice (track, true, 0, 60, 1.0f, -1, 0);
    }

    int busyVoices() const
    {
        int busy = 0;
        for (const auto& slot : engine->voiceSlots)
            busy += slot.state.load() != VoiceSlot::free ? 1 : 0;
        return busy;
    }

    juce::AudioBuffer<float> renderTracks (int channels)
    {
        juce::AudioBuffer<float> rendered (channels, block);
        rendered.clear();
        renderer().renderAllTracks (rendered);
        return rendered;
    }

    juce::AudioBuffer<float> output { 2, block };
};

TEST_F (BlockRendererTest, TheFinalClampHoldsTheOutputWithinPointNineNineUnlessTheLimiterIsOff)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in, clamped, unbounded;
    };
    const Case cases[] = { { 0.5f, 0.5f, 0.5f }, { 1.5f, 0.99f, 1.5f }, { -2.0f, -0.99f, -2.0f },
                           { 0.99f, 0.99f, 0.99f }, { nan, 0.0f, 0.0f }, { inf, 0.0f, 0.0f }, { -inf, 0.0f, 0.0f } };

    for (const auto disableLimiter : { false, true })
    {
        engine->disableLimiter = disableLimiter;
        juce::AudioBuffer<float> buffer (2, (int) std::size (cases));
        for (int i = 0; i < (int) std::size (cases); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, cases[i].in);
        renderer().clampOutput (buffer);
        for (int i = 0; i < (int) std::size (cases); ++i)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (buffer.getSample (ch, i), disableLimiter ? cases[i].unbounded : cases[i].clamped)
                    << cases[i].in << (disableLimiter ? " without limiter" : "");
    }
}

TEST_F (BlockRendererTest, ABlockWithAClickAtFullScaleComesOutClampedUnlessTheLimiterIsOff)
{
    for (const auto disableLimiter : { false, true })
    {
        SCOPED_TRACE (disableLimiter);
        engine->disableLimiter = disableLimiter;
        engine->clickVolume = 1.0f;
        engine->drumMachinePlayer.takeSettings (metronome());
        engine->drumMachinePlayer.updateRunState (false, false, false, processor->runtimeStatus.drumCurrentStep);
        engine->drumMachinePlayer.updateRunState (true, false, true, processor->runtimeStatus.drumCurrentStep);

        float peak = 0.0f;
        for (int b = 0; b < 4; ++b)
        {
            output.clear();
            renderer().renderBlock (output);
            peak = std::max (peak, output.getMagnitude (0, 0, block));
            EXPECT_EQ (output.getMagnitude (0, 0, block), output.getMagnitude (1, 0, block));
        }
        if (disableLimiter)
        {
            EXPECT_GT (peak, 0.995f);
        }
        else
        {
            EXPECT_FLOAT_EQ (peak, 0.99f);
        }
        EXPECT_EQ (processor->runtimeStatus.drumCurrentStep.load(), 0);
    }
}

TEST_F (BlockRendererTest, TheHostsAudioCallbackPlaysTheMetronomeThatTheModelSwitchesOn)
{
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (rate, block); // as the host does before it prepares the plug-in
    auto machine = Model::makeDefaultDrumMachine();
    machine.activeIndex = 0; // "METRONOME"
    machine.refreshActivePattern();
    p.setDrumMachine (machine);
    p.clickTrack.volume = 0.5f;
    p.clickTrack.enabled = true;

    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int b = 0; b < 4; ++b)
    {
        output.clear();
        p.processBlock (output, midi);
        peak = std::max (peak, output.getMagnitude (0, block));
    }
    EXPECT_NEAR (peak, 0.5f, 0.01f) << "the accented click at the click volume";
    EXPECT_EQ (p.runtimeStatus.drumCurrentStep.load(), 0);

    p.clickTrack.enabled = false;
    output.clear();
    p.processBlock (output, midi);
    EXPECT_EQ (p.runtimeStatus.drumCurrentStep.load(), -1);
}

TEST_F (BlockRendererTest, ANonFiniteSampleInTheMainPathClearsTheBlockAndResetsTheChainAndLimiter)
{
    auto& chain = *engine->activeTrackEngineState().effectsChain;
    auto& limiter = *engine->outputLimiter;

    // Give the limiter delayed signal and the chain input, as a playing track leaves them.
    juce::AudioBuffer<float> loud (2, block);
    for (int i = 0; i < block; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loud.setSample (ch, i, 0.5f);
    limiter.process (loud);
    chain.fedSinceReset = true;

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    buffer.setSample (0, 10, 0.3f);
    buffer.setSample (1, 300, std::numeric_limits<float>::quiet_NaN());
    renderer().processActiveTrackEffects (buffer, false);

    EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_FALSE (chain.fedSinceReset) << "the chain was reset";
    EXPECT_TRUE (engine->activeChainRan);

    // The reset limiter holds nothing of the loud block any more.
    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    limiter.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, block), 0.0f);
}

TEST_F (BlockRendererTest, FiniteAudioPassesTheActiveChainAndMarksItFed)
{
    auto& chain = *engine->activeTrackEngineState().effectsChain;
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    buffer.setSample (0, 10, 0.3f);
    renderer().processActiveTrackEffects (buffer, true);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.3f);
    EXPECT_TRUE (chain.fedSinceReset);
}

TEST_F (BlockRendererTest, TheLimiterTailComesOutAfterTheMainPlaybackStoppedAndThenStops)
{
    auto& limiter = *engine->outputLimiter;
    const auto latency = limiter.getLatencySamples();
    ASSERT_GT (latency, 0);
    ASSERT_LT (latency, block);

    juce::AudioBuffer<float> loud (2, block);
    for (int i = 0; i < block; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loud.setSample (ch, i, 0.25f);
    limiter.process (loud);
    engine->limiterTail = latency;

    output.clear();
    renderer().renderBlock (output);
    EXPECT_TRUE (engine->limiterRan);
    EXPECT_NEAR (output.getSample (0, 0), 0.25f, 0.01f) << "the delayed end of the last block";
    EXPECT_EQ (output.getMagnitude (0, latency, block - latency), 0.0f);
    EXPECT_LT (engine->limiterTail, 1);

    output.clear();
    renderer().renderBlock (output);
    EXPECT_FALSE (engine->limiterRan);
    EXPECT_EQ (output.getMagnitude (0, block), 0.0f);
}

TEST_F (BlockRendererTest, TheActiveChainRingsOutAfterTheMainPlaybackStopped)
{
    auto& chain = *engine->activeTrackEngineState().effectsChain;
    Model::EffectsRack rack;
    rack.DelayEnabled = true;
    rack.DelayMix = 0.5f;
    chain.prepareStorageFor (rack);
    chain.setRack (rack);

    juce::AudioBuffer<float> burst (2, block);
    burst.clear();
    for (int i = 0; i < 48; ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.setSample (ch, i, 0.5f);
    renderer().processActiveTrackEffects (burst, true);

    // The echo of a 250 ms delay comes half a second of blocks later.
    float echo = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        output.clear();
        renderer().renderBlock (output);
        echo = std::max (echo, output.getMagnitude (0, block));
        ASSERT_TRUE (engine->limiterRan);
        ASSERT_EQ (engine->limiterTail, engine->outputLimiter->getLatencySamples());
        ASSERT_EQ (processor->runtimeStatus.effectsRacksRendered.load(), 1);
    }
    EXPECT_GT (echo, 0.01f);
}

TEST_F (BlockRendererTest, NothingPlayingLeavesTheOutputUntouchedAndSilenceCostsNoChainPass)
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < block; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.001f * (float) (i % 7) - 0.003f);
    juce::AudioBuffer<float> before (buffer);

    renderer().renderAllTracks (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i));
    EXPECT_EQ (engine->chainPassCount, 0);

    output.clear();
    renderer().renderBlock (output);
    EXPECT_EQ (output.getMagnitude (0, block), 0.0f);
    EXPECT_EQ (processor->runtimeStatus.effectsRacksRendered.load(), 0);
}

TEST_F (BlockRendererTest, EveryBlockPublishesTheMetersOfAllNineTracks)
{
    auto& status = processor->runtimeStatus;
    std::array<int, RealtimeManager::numTracks> before {};
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        before[(size_t) t] = status.meterWriteIndex[(size_t) t].load();

    for (int b = 0; b < 10; ++b)
    {
        output.clear();
        renderer().renderBlock (output);
    }

    // Ten blocks of 512 samples fill 21 whole columns of 240 samples (5 ms at 48 kHz).
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        EXPECT_EQ ((status.meterWriteIndex[(size_t) t].load() - before[(size_t) t] + RuntimeStatus::meterColumns)
                       % RuntimeStatus::meterColumns,
                   21)
            << t;
}

TEST_F (BlockRendererTest, WithAMonoOutputAStereoVoiceEntersAtHalfGainPerChannel)
{
    // The same voice, rendered once into a stereo and once into a mono output by identical engines.
    std::vector<float> left, right, mono;
    for (const auto channels : { 2, 1 })
    {
        makeProcessor().prepareToPlay (rate, block);
        engine = processor->getRealtimeManager();
        giveAudio (1, 48000, 0.4f, 0.2f);
        startVoice (1);
        ASSERT_EQ (busyVoices(), 1);

        for (int b = 0; b < 20; ++b)
        {
            const auto rendered = renderTracks (channels);
            for (int i = 0; i < block; ++i)
            {
                if (channels == 2)
                {
                    left.push_back (rendered.getSample (0, i));
                    right.push_back (rendered.getSample (1, i));
                }
                else
                {
                    mono.push_back (rendered.getSample (0, i));
                }
            }
        }
    }

    float leftPeak = 0.0f;
    for (size_t i = 0; i < mono.size(); ++i)
    {
        ASSERT_NEAR (mono[i], 0.5f * (left[i] + right[i]), 1.0e-5f) << i;
        leftPeak = std::max (leftPeak, std::abs (left[i]));
    }
    // The voice plays at its level less the 1.5 dB headroom.
    EXPECT_NEAR (leftPeak, 0.4f * headroom, 0.04f);
}

TEST_F (BlockRendererTest, AVoiceEndsWithItsReleaseAndFreesItsSlot)
{
    giveAudio (1, 48000, 0.4f, 0.4f);
    startVoice (1);
    for (int b = 0; b < 10; ++b)
        renderTracks (2);
    ASSERT_EQ (busyVoices(), 1);
    EXPECT_GT (engine->chainPassCount, 0);
    bool published = false;
    for (const auto& track : processor->runtimeStatus.voiceTrack)
        published = published || track.load() == 1;
    EXPECT_TRUE (published) << "the playing voice is shown";

    engine->releaseTrackVoices (1, 0);
    // A 10 ms release, then the slot is free and the output falls silent (after the voice bus
    // limiter's delay).
    for (int b = 0; b < 3; ++b)
        renderTracks (2);
    EXPECT_EQ (busyVoices(), 0);
    const auto after = renderTracks (2);
    EXPECT_LT (after.getMagnitude (0, block), 1.0e-4f);
}

TEST_F (BlockRendererTest, WhileAJobOwnsTheAudioVoicesAreDroppedAndTheVoiceBusStaysSilent)
{
    giveAudio (1, 48000, 0.4f, 0.4f);
    startVoice (1);
    renderTracks (2);
    ASSERT_EQ (busyVoices(), 1);

    engine->importActive.store (true);
    const auto rendered = renderTracks (2);
    EXPECT_EQ (rendered.getMagnitude (0, block), 0.0f);
    EXPECT_EQ (busyVoices(), 0);
}

TEST_F (BlockRendererTest, ANonFiniteSampleInAVoiceNeverReachesTheOutput)
{
    // Through the track's voice chain and the voice bus limiter, and with neither to catch it.
    for (const auto guarded : { true, false })
    {
        SCOPED_TRACE (guarded);
        makeProcessor().prepareToPlay (rate, block);
        engine = processor->getRealtimeManager();
        if (! guarded)
        {
            engine->voiceEffectsChains[1].reset();
            engine->disableLimiter = true;
        }

        giveAudio (1, 48000, 0.4f, 0.4f);
        auto& source = engine->getTrackEngineState (1).recordedBuffer;
        for (int i = 3000; i < 3100; ++i)
            source.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        startVoice (1);

        for (int b = 0; b < 20; ++b)
        {
            const auto rendered = renderTracks (2);
            ASSERT_TRUE (allFinite (rendered)) << b;
        }
    }
}

TEST_F (BlockRendererTest, AHiddenTracksChainTailFadesOutOverAQuarterSecondAndItsChainIsReset)
{
    // Page 1 shows track 0; track 2 plays a voice through an echo that would ring for seconds.
    engine->activePage.store (1);
    Model::EffectsRack rack;
    rack.DelayEnabled = true;
    rack.DelayTimeMs = 50.0f;
    rack.DelayFeedback = 0.9f;
    rack.DelayMix = 0.5f;
    auto& chain = *engine->voiceEffectsChains[2];
    chain.prepareStorageFor (rack);
    chain.setRack (rack);

    giveAudio (2, 4800, 0.4f, 0.4f);
    startVoice (2);
    int blocks = 0;
    while (busyVoices() > 0 && blocks < 100)
    {
        renderTracks (2);
        ++blocks;
    }
    ASSERT_EQ (busyVoices(), 0);

    // A quarter second is 23.4 blocks: the tail is gone within 25 and the chain starts afresh.
    float lastLevel = 1.0f;
    for (int b = 0; b < 30; ++b)
    {
        const auto rendered = renderTracks (2);
        if (b == 2)
        {
            EXPECT_GT (rendered.getMagnitude (0, block), 0.001f) << "the echo still sounds";
        }
        if (b >= 25)
        {
            EXPECT_EQ (rendered.getMagnitude (0, block), 0.0f) << b;
        }
        lastLevel = engine->trackGains[2];
    }
    EXPECT_EQ (lastLevel, 1.0f);
    EXPECT_FALSE (chain.fedSinceReset);
}

TEST_F (BlockRendererTest, RenderingABlockAllocatesAndLocksNothingOnceTheBuffersHaveGrown)
{
    giveAudio (1, 96000, 0.4f, 0.3f);
    giveAudio (2, 96000, 0.2f, 0.3f);
    startVoice (1);
    startVoice (2);
    engine->drumMachinePlayer.takeSettings (metronome());
    engine->drumMachinePlayer.updateRunState (true, false, true, processor->runtimeStatus.drumCurrentStep);
    Model::EffectsRack rack;
    rack.DelayEnabled = true;
    engine->voiceEffectsChains[1]->prepareStorageFor (rack);
    engine->voiceEffectsChains[1]->setRack (rack);
    engine->captureMonitorOn = true;
    engine->captureMonitorVolume = 1.0f;

    for (int b = 0; b < 4; ++b)
    {
        output.clear();
        renderer().renderBlock (output);
    }
    ASSERT_GT (busyVoices(), 0);

    korvo::test::AudioThreadGuard guard;
    for (int b = 0; b < 50; ++b)
    {
        output.clear();
        renderer().renderBlock (output);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_GT (processor->runtimeStatus.effectsRacksRendered.load(), 0);
}
// Seeking starts on tracks 1.. (one per entry: block, offset), on a fresh engine with the pool
// off so that every start seeks and pre-rolls; the rendered tracks, block after block.
struct SeekingStart
{
    int block, offset;
    // The track that plays it; 0: the start's own track (the first start on track 1, and so on).
    int track = 0;
};

class SplitPrerollTest : public BlockRendererTest
{
protected:
    juce::AudioBuffer<float> play (const std::vector<SeekingStart>& starts, int blocks, bool guarded = false,
                                   bool poolOn = false)
    {
        EngineFixture::SetUp();
        processor->runtimeStatus.primedStateBypass.store (! poolOn);
        for (int t = 1; t <= (int) starts.size(); ++t)
        {
            giveAudio (t, 48000, 0.3f, 0.2f, 300.0 + 70.0 * t);
            giveSavedChop (t, 10.0, 90.0);
        }

        // Everything grows once.
        for (int t = 1; t <= (int) starts.size(); ++t)
        {
            ++engine->blockCounter;
            engine->triggers().startPolyVoice (t, true, 0, 60 + t, 1.0f, -1, 0);
            renderTracks (2);
        }
        engine->releases().resetAllVoicesAndStretchers();
        for (int t = 1; t <= (int) starts.size(); ++t)
            engine->voiceEffectsChains[(size_t) t]->reset();
        // The pool's storage, reserved only now so that the warm-up stores nothing.
        engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
        const auto& status = processor->runtimeStatus;
        const auto savesBefore = status.primedStateSaves.load(), missesBefore = status.primedStateMisses.load(),
                   hitsBefore = status.primedStateHits.load();

        // A host that switched to shorter blocks (the buffers stay as they grew).
        engine->blockLength.store (length);
        engine->maxBlockLength.store (length);
        juce::AudioBuffer<float> out (2, blocks * length), rendered (2, length);
        trackOnsets.assign (starts.size(), -1);
        for (int t = 1; t <= (int) starts.size(); ++t)
            engine->trackChainBuffers[(size_t) t].clear();
        korvo::test::AudioThreadGuard guard;
        for (int b = 0; b < blocks; ++b)
        {
            ++engine->blockCounter;
            engine->voicesStartedThisBlock = 0;
            for (int k = 1; k <= (int) starts.size(); ++k)
                if (const auto& start = starts[(size_t) k - 1]; start.block == b)
                {
                    const auto t = start.track > 0 ? start.track : k;
                    engine->triggers().startPolyVoice (t, true, 0, 60 + t, 1.0f, -1, start.offset);
                }
            rendered.clear();
            renderer().renderAllTracks (rendered);
            engine->voices().updateStretchStatistics (length);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * length, rendered, ch, 0, length);
            for (int t = 1; t <= (int) starts.size(); ++t)
            {
                const auto& track = engine->trackChainBuffers[(size_t) t];
                auto& first = trackOnsets[(size_t) t - 1];
                for (int i = 0; first < 0 && i < length; ++i)
                    if (track.getSample (0, i) != 0.0f || track.getSample (1, i) != 0.0f)
                        first = b * length + i;
            }
        }
        if (guarded)
        {
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
        }
        saves = status.primedStateSaves.load() - savesBefore;
        misses = status.primedStateMisses.load() - missesBefore;
        hits = status.primedStateHits.load() - hitsBefore;
        return out;
    }

    int saves = 0, misses = 0, hits = 0;
    // The first sample of each start's track that is not silent, before the voice bus, or -1.
    std::vector<int> trackOnsets;
    // The block length of the measured blocks.
    int length = block;

    // The first sample that is not silent, or -1.
    static int onset (const juce::AudioBuffer<float>& a)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (0, i) != 0.0f || a.getSample (1, i) != 0.0f)
                return i;
        return -1;
    }

    // The first sample at which a and b differ, or -1.
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        return -1;
    }

    static bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    }
};

TEST_F (SplitPrerollTest, ASecondSeekingStartInABlockSoundsExactlyAsIfStartedAtItsOffsetOneBlockLater)
{
    constexpr int blocks = 12;
    for (const auto offsets : { std::array<int, 2> { 0, 0 }, std::array<int, 2> { 100, 300 }, std::array<int, 2> { 511, 7 } })
    {
        const auto together = play ({ { 2, offsets[0] }, { 2, offsets[1] } }, blocks, true);
        const auto apart = play ({ { 2, offsets[0] }, { 3, offsets[1] } }, blocks, true);
        EXPECT_GT (together.getMagnitude (0, 4 * block, block), 0.01f);
        EXPECT_TRUE (identical (together, apart)) << "offsets " << offsets[0] << ", " << offsets[1];
    }

    // With the pool on, the split start stores its state once it has finished, as a whole one does.
    const auto stored = play ({ { 2, 100 }, { 2, 300 } }, blocks, false, true);
    EXPECT_EQ (saves, 2);
    EXPECT_EQ (misses, 2);
    EXPECT_TRUE (identical (stored, play ({ { 2, 100 }, { 2, 300 } }, blocks)));
}

TEST_F (SplitPrerollTest, TheFirstSeekingStartOfABlockSoundsOnTimeAndTheStartsBehindItOnOtherTracksShareTheLine)
{
    // At 512 samples a block's allowance holds a whole pre-roll: one start alone sounds in its own
    // block. Starts behind it wait; when they are on two tracks, the line splits and each
    // pre-rolls and settles within its sub-line's share, side by side, instead of one after the
    // other with the whole allowance.
    constexpr int blocks = 12;
    const auto alone = play ({ { 2, 64 } }, blocks);
    EXPECT_GT (alone.getMagnitude (0, 2 * block + 64, block - 64), 0.0f);
    EXPECT_EQ (alone.getMagnitude (0, 0, 2 * block + 64), 0.0f);

    const std::array<SeekingStartBounds, 2> shared { SeekingStartBounds::at (block, 2, 0), SeekingStartBounds::at (block, 2, 1) };
    ASSERT_LT (shared[0].perBlock * block, shared[0].preroll) << "a share holds a whole pre-roll";
    const auto lateness = [&] (const std::vector<SeekingStart>& starts) {
        play (starts, blocks, true);
        std::vector<int> late;
        for (size_t k = 0; k < starts.size(); ++k)
        {
            const auto fromBlock = trackOnsets[k] - starts[k].offset - 1;
            EXPECT_GE (trackOnsets[k], 0) << "start " << k << " never sounded";
            EXPECT_EQ (fromBlock % block, 0) << "start " << k << " sounds from its offset";
            late.push_back (fromBlock / block - starts[k].block);
        }
        return late;
    };

    // Behind the first, a start alone in the line sounds one block late.
    const auto one = lateness ({ { 2, 0 }, { 2, 100 } });
    EXPECT_EQ (one[0], 0);
    EXPECT_EQ (one[1], 1);
    const auto splitsBefore = renderer().getSplitLines();

    // Two behind it, on two tracks: each within its own sub-line's bound, the oldest later than
    // alone (it gave part of the allowance to the second).
    const auto two = lateness ({ { 2, 0 }, { 2, 100 }, { 2, 200 } });
    EXPECT_EQ (two[0], 0);
    for (size_t k = 1; k <= 2; ++k)
    {
        EXPECT_GE (two[k], shared[k - 1].prerollBlocksLate) << "start " << k;
        EXPECT_LE (two[k], shared[k - 1].prerollBlocksLate + shared[k - 1].settleBlocksMost) << "start " << k;
    }
    EXPECT_GT (two[1], one[1]);
    EXPECT_GT (renderer().getSplitLines(), splitsBefore);

    // A start in the block after a waiting one waits too, though it is its block's first.
    const auto after = lateness ({ { 2, 0 }, { 2, 100 }, { 3, 40 } });
    EXPECT_EQ (after[0], 0);
    EXPECT_GT (after[2], 0);
}

TEST_F (SplitPrerollTest, ALaterStartOfTheBlockWithTheSameKeyAdoptsTheStateTheFirstOneStores)
{
    // With the pool on, the block's first start stores its state once it has pre-rolled; a later
    // start of the same chop in the same block finds it there and sounds on time from it.
    constexpr int blocks = 8;
    const auto twice = play ({ { 2, 100 }, { 2, 300, 1 } }, blocks, true, true);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (misses, 1);
    EXPECT_EQ (hits, 1);
    EXPECT_GT (twice.getMagnitude (0, 2 * block + 300, block - 300), 0.0f);

    // Apart, the second start of the block is a miss on a track of its own.
    play ({ { 2, 100 }, { 2, 300 } }, blocks, false, true);
    EXPECT_EQ (saves, 2);
    EXPECT_EQ (misses, 2);
    EXPECT_EQ (hits, 0);
}

TEST_F (SplitPrerollTest, AtShortBlocksSeekingStartsOfSeveralTracksPreRollInSubLinesWithinTheirSharesAndSoundFromTheirOffsets)
{
    // At 64 samples a block's allowance is nine pieces of 64 samples and a pre-roll takes several
    // blocks. A lone start gets the whole allowance. Starts of one block on tracks 1, 2 and 3 wait
    // in two sub-lines: tracks 1 and 3 (oldest first) in the first, with five pieces a block and
    // half the settling allowance, track 2 in the second with four pieces and the other half, so
    // the first two pre-roll side by side and the third follows the first. The line is whole
    // again once one track's starts are left, so a share bounds a start's wait from above.
    length = 64;
    constexpr int blocks = 80;
    const auto lone = SeekingStartBounds::at (length);
    const std::array<SeekingStartBounds, 2> shared { SeekingStartBounds::at (length, 2, 0), SeekingStartBounds::at (length, 2, 1) };
    const auto pieces = (lone.preroll + length - 1) / length;
    ASSERT_EQ (lone.perBlock, VoiceRenderer::prerollAllowanceBlocks);
    ASSERT_EQ (shared[0].perBlock + shared[1].perBlock, lone.perBlock);
    ASSERT_EQ (shared[0].perBlock, 5);
    ASSERT_GT (lone.prerollBlocksLate, 1);
    ASSERT_GT (lone.settleBlocksMost, 0);

    // The blocks after its seek block in which each start sounds: whole blocks, from its offset
    // (its voice's declick ramp begins at its offset with a silent sample).
    const std::vector<SeekingStart> starts { { 2, 10 }, { 2, 30 }, { 2, 50 } };
    const auto lateness = [&] (size_t count) {
        play ({ starts.begin(), starts.begin() + (long) count }, blocks, true);
        std::vector<int> late;
        for (size_t k = 0; k < count; ++k)
        {
            const auto fromBlock = trackOnsets[k] - starts[k].offset - 1;
            EXPECT_GE (trackOnsets[k], 0) << count << " starts: start " << k << " never sounded";
            EXPECT_EQ (fromBlock % length, 0) << count << " starts: start " << k << " sounds from its offset";
            late.push_back (fromBlock / length - starts[k].block);
        }
        return late;
    };

    // Alone: the pre-roll's blocks after the seek's block at the least, and at most the settling's
    // blocks more.
    const auto alone = lateness (1);
    EXPECT_GE (alone[0], lone.prerollBlocksLate);
    EXPECT_LE (alone[0], lone.prerollBlocksLate + lone.settleBlocksMost);

    // Two: each within its own sub-line's bound, the oldest later than alone (it gave part of the
    // allowance to the second).
    const auto two = lateness (2);
    EXPECT_GT (two[0], alone[0]);
    EXPECT_GE (two[0], shared[0].prerollBlocksLate);
    EXPECT_LE (two[0], shared[0].prerollBlocksLate + shared[0].settleBlocksMost);
    EXPECT_GE (two[1], shared[1].prerollBlocksLate);
    EXPECT_LE (two[1], shared[1].prerollBlocksLate + shared[1].settleBlocksMost);

    // Three: the third, behind the first in its sub-line, once both of their pre-rolls ran there.
    const auto three = lateness (3);
    EXPECT_EQ (three[0], two[0]) << "the first start's share does not depend on who waits behind it";
    EXPECT_GT (three[2], three[0]);
    EXPECT_GE (three[2], (2 * pieces + lone.perBlock - 1) / lone.perBlock);
    EXPECT_LE (three[2], (2 * pieces + shared[0].perBlock - 1) / shared[0].perBlock + 2 * shared[0].settleBlocksMost);
    EXPECT_GT (renderer().getSplitLines(), 0);
}

TEST_F (SplitPrerollTest, ABlockThatSeeksRunsNoWaitingPreRollButTheLineNeverStopsTwoBlocksInARow)
{
    // At 64 samples every seeking start waits, its pre-roll beginning in the block after its seek.
    // Each block that seeks holds the line back, unless the block before it held it back already.
    // A start of another track splits the line, so the first start's pre-roll runs in its share
    // from the block after the second's seek: four blocks in a row that seek hold it back one
    // block more than one that seeks.
    length = 64;
    constexpr int blocks = 64;
    const auto alone = onset (play ({ { 2, 10 } }, blocks, true));
    ASSERT_GT (alone, 0);
    const auto aloneOnTrack = trackOnsets[0];
    EXPECT_EQ (aloneOnTrack + engine->voiceBusLimiter->getLatencySamples(), alone);
    play ({ { 2, 10 }, { 4, 0 } }, blocks, true);
    const auto besideOne = trackOnsets[0];
    EXPECT_GE (besideOne, aloneOnTrack + length);
    play ({ { 2, 10 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } }, blocks, true);
    EXPECT_EQ (trackOnsets[0], besideOne + length);
}

// The main playback (track 0) started, retriggered or stopped at (block, offset), with a voice
// of track 1 started at offset 0 of the blocks listed, on a fresh engine with the pool off so that
// every start seeks; whole blocks through the block render, the main playback idle before.
struct MainEvent
{
    enum Kind
    {
        start,
        stop
    };
    int block, offset;
    Kind kind = start;
};

class MainSplitStartTest : public SplitPrerollTest
{
protected:
    // The voice track's level: 0 leaves its voices silent, waiting in line as any.
    float voiceLevel = 1.0f;

    juce::AudioBuffer<float> playMain (const std::vector<MainEvent>& events, const std::vector<int>& voiceBlocks, int blocks,
                                       bool guarded = false)
    {
        EngineFixture::SetUp();
        processor->runtimeStatus.primedStateBypass.store (true);
        giveAudio (0, 48000, 0.3f, 0.25f, 330.0);
        giveAudio (1, 48000, 0.2f * voiceLevel, 0.3f * voiceLevel, 470.0);
        giveSavedChop (0, 20.0, 80.0);
        giveSavedChop (1, 10.0, 90.0);

        // Everything grows once; then the main playback stops and every chain and limiter is reset.
        ++engine->blockCounter;
        engine->triggers().startVoice (0, true, 0, 60, 1.0f, -1, 0);
        engine->triggers().startPolyVoice (1, true, 0, 61, 1.0f, -1, 0);
        for (int b = 0; b < 3; ++b)
            renderWholeBlock();
        stopMain();
        renderWholeBlock();
        engine->releases().resetAllVoicesAndStretchers();
        engine->mainPlayback.clearRunning();
        for (int t = 0; t < 2; ++t)
        {
            engine->voiceEffectsChains[(size_t) t]->reset();
            engine->getTrackEngineState (t).effectsChain->reset();
        }
        engine->outputLimiter->reset();
        engine->limiterTail = 0;
        renderWholeBlock();

        // A host that switched to shorter blocks (the buffers stay as they grew).
        engine->blockLength.store (length);
        engine->maxBlockLength.store (length);
        juce::AudioBuffer<float> out (2, blocks * length), rendered (output.getArrayOfWritePointers(), 2, length);
        korvo::test::AudioThreadGuard guard;
        for (int b = 0; b < blocks; ++b)
        {
            ++engine->blockCounter;
            engine->voicesStartedThisBlock = 0;
            for (size_t v = 0; v < voiceBlocks.size(); ++v)
                if (voiceBlocks[v] == b)
                    engine->triggers().startPolyVoice (1, true, 0, 61 + (int) v, 1.0f, -1, 0);
            for (const auto& event : events)
                if (event.block == b)
                {
                    if (event.kind == MainEvent::stop)
                        stopMain();
                    else
                        engine->triggers().startVoice (0, true, 0, 60, 1.0f, -1, event.offset);
                }
            rendered.clear();
            renderer().renderBlock (rendered);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * length, rendered, ch, 0, length);
        }
        if (guarded)
        {
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
        }
        return out;
    }

    void renderWholeBlock()
    {
        ++engine->blockCounter;
        output.clear();
        renderer().renderBlock (output);
    }

    // What a stop request leaves for the render.
    void stopMain()
    {
        processor->runtimeStatus.playbackStopped.store (true);
        engine->playbackStopped.store (true);
    }

};

TEST_F (MainSplitStartTest, AMainStartAfterTheBlocksWholePreRollSoundsFromItsOffsetExactlyOneBlockLater)
{
    constexpr int blocks = 10;
    const auto voiceOnly = playMain ({}, { 2 }, blocks);
    for (const auto offset : { 0, 100, 511 })
    {
        SCOPED_TRACE (offset);
        // The voice takes block 2's whole pre-roll, so the main start there splits; the same start
        // asked in block 3 is that block's first and runs whole.
        const auto split = playMain ({ { 2, offset } }, { 2 }, blocks, true);
        const auto late = playMain ({ { 3, offset } }, { 2 }, blocks, true);
        EXPECT_EQ (firstDifference (split, late), -1);
        // Its fade-in starts from silence: the first sample heard is the one after its offset.
        EXPECT_EQ (firstDifference (split, voiceOnly), 3 * block + offset + 1) << "it sounds from its offset, one block late";
        EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());
    }

    // The first seeking start of a block still pre-rolls whole and sounds on time.
    EXPECT_EQ (firstDifference (playMain ({ { 2, 100 } }, {}, blocks), playMain ({}, {}, blocks)), 2 * block + 101);
}

TEST_F (MainSplitStartTest, AtShortBlocksTheMainStartPreRollsWithinEachBlocksAllowanceAndSoundsFromItsOffset)
{
    // At 64 samples a pre-roll takes several blocks' allowances and its settling a few more: the
    // start sounds from its own offset as many blocks late as a lone voice start, the old sound of
    // a retrigger playing on into the block after the retrigger's and then fading out.
    length = 64;
    constexpr int blocks = 40;
    const auto bounds = SeekingStartBounds::at (length);
    ASSERT_GT (bounds.prerollBlocksLate, 1);
    const auto silence = playMain ({}, {}, blocks);
    int late = -1;
    for (const auto offset : { 0, 10, 63 })
    {
        SCOPED_TRACE (offset);
        const auto started = playMain ({ { 2, offset } }, {}, blocks, true);
        const auto fromBlock = firstDifference (started, silence) - offset - 1;
        EXPECT_EQ (fromBlock % length, 0) << "it sounds from its offset";
        EXPECT_GE (fromBlock / length - 2, bounds.prerollBlocksLate);
        EXPECT_LE (fromBlock / length - 2, bounds.prerollBlocksLate + bounds.settleBlocksMost);
        // The same lateness wherever in its block it was asked.
        EXPECT_TRUE (late < 0 || late == fromBlock / length - 2);
        late = fromBlock / length - 2;
        EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());
        EXPECT_TRUE (engine->mainPlayback.running.load());
    }

    const auto running = playMain ({ { 0, 0 } }, {}, blocks);
    const auto retriggered = playMain ({ { 0, 0 }, { 20, 10 } }, {}, blocks, true);
    EXPECT_GE (firstDifference (retriggered, running), 21 * length + 10);
    EXPECT_GT (retriggered.getMagnitude (0, 20 * length + 10, length), 0.05f) << "the old sound plays on";
    EXPECT_GT (retriggered.getMagnitude (0, (21 + late) * length, 4 * length), 0.05f) << "the new one follows";
}

TEST_F (MainSplitStartTest, AtShortBlocksBesideAWaitingVoiceTheMainStartSpendsOnlyTheFirstShareOfTheAllowances)
{
    // At 64 samples, while a voice start waits in line, the main start's pre-roll and settling
    // spend only the first of one share more than the line's sub-lines (three pieces and a third
    // of the settling units), and the line runs the rest beside it: the main start sounds from its
    // offset later than alone, within the bound of its share. The voice is silent, so the output
    // is the main playback's.
    length = 64;
    constexpr int blocks = 64;
    voiceLevel = 0.0f;
    const auto lone = SeekingStartBounds::at (length);
    const auto share = SeekingStartBounds::at (length, VoiceRenderer::maxSubLines + 1, 0);
    ASSERT_EQ (share.perBlock, 3);
    const auto silence = playMain ({}, { 2 }, blocks);
    const auto late = [&] (const std::vector<int>& voiceBlocks) {
        const auto fromBlock = firstDifference (playMain ({ { 2, 10 } }, voiceBlocks, blocks, true), silence) - 10 - 1;
        EXPECT_EQ (fromBlock % length, 0) << "it sounds from its offset";
        EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());
        return fromBlock / length - 2;
    };
    const auto alone = late ({});
    EXPECT_LE (alone, lone.prerollBlocksLate + lone.settleBlocksMost);
    const auto beside = late ({ 2 });
    EXPECT_GT (beside, alone);
    EXPECT_LE (beside, share.prerollBlocksLate + share.settleBlocksMost);
}

TEST_F (MainSplitStartTest, BesideAVoiceThatWaitsTheMainStartGoesFirstInLineAndSoundsFromItsOffsetOneBlockLater)
{
    constexpr int blocks = 8;
    // The second voice of block 2 waits, and so does the main start beside it; the main start's
    // pre-roll spends block 3's allowance first and it sounds there from its offset, while the
    // voice behind it moves on by one piece and sounds a block later than it would alone.
    const auto besideSplit = playMain ({ { 2, 100 } }, { 2, 2 }, blocks, true);
    const auto splitVoices = playMain ({}, { 2, 2 }, blocks);
    EXPECT_EQ (firstDifference (besideSplit, splitVoices), 3 * block + 101);
    EXPECT_GT (besideSplit.getMagnitude (0, 4 * block, block), 0.05f);
    EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());
    EXPECT_FALSE (engine->voices().anyVoiceWaitsForPreroll());
}

TEST_F (MainSplitStartTest, ARetriggerThatSplitsLetsTheOldSoundPlayOnUntilItsLateStart)
{
    constexpr int blocks = 12;
    for (const auto offset : { 0, 300 })
    {
        SCOPED_TRACE (offset);
        const auto split = playMain ({ { 0, 0 }, { 4, offset } }, { 4 }, blocks, true);
        const auto late = playMain ({ { 0, 0 }, { 5, offset } }, { 4 }, blocks, true);
        EXPECT_EQ (firstDifference (split, late), -1);
        EXPECT_GT (split.getMagnitude (0, 4 * block, block), 0.05f) << "the old sound fills the waiting block";
    }
}

TEST_F (MainSplitStartTest, WhileAStartWaitsAStopSilencesItAndANewStartReplacesIt)
{
    constexpr int blocks = 10;
    const auto voiceOnly = playMain ({}, { 2 }, blocks);

    // Stopped before it sounded, it never does, and leaves no tail.
    EXPECT_EQ (firstDifference (playMain ({ { 2, 100 }, { 3, 0, MainEvent::stop } }, { 2 }, blocks, true), voiceOnly), -1);
    EXPECT_FALSE (engine->mainPlayback.running.load());
    EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());

    // After a retrigger the old sound plays on as a stop would find it, and fades out by the
    // block's end; nothing of the new start follows.
    const auto stoppedRetrigger = playMain ({ { 0, 0 }, { 4, 300 }, { 5, 0, MainEvent::stop } }, { 4 }, blocks, true);
    const auto stoppedRunning = playMain ({ { 0, 0 }, { 5, 0, MainEvent::stop } }, { 4 }, blocks);
    EXPECT_GE (firstDifference (stoppedRetrigger, stoppedRunning), 5 * block + 300);
    const auto voiceAt4 = playMain ({}, { 4 }, blocks);
    const auto mainPart = [&] (int from, int to) {
        float worst = 0.0f;
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (stoppedRetrigger.getSample (0, i) - voiceAt4.getSample (0, i)));
        return worst;
    };
    // The output limiter delays what it is given.
    const auto faded = 6 * block + engine->outputLimiter->getLatencySamples();
    EXPECT_LT (mainPart (faded - 4, faded), 0.01f);
    EXPECT_EQ (mainPart (faded, blocks * block), 0.0f) << "no tail";

    // A second start in the block the first would sound in is the only one heard.
    const auto replaced = playMain ({ { 2, 100 }, { 3, 200 } }, { 2 }, blocks, true);
    EXPECT_EQ (firstDifference (replaced, playMain ({ { 3, 200 } }, { 2 }, blocks)), -1);
    EXPECT_EQ (firstDifference (replaced, voiceOnly), 3 * block + 201);
}

TEST_F (MainSplitStartTest, ARetuneWhileAStartWaitsReachesItsStretcherOnceItHasSounded)
{
    playMain ({ { 2, 100 } }, { 2 }, 3);
    ASSERT_TRUE (engine->mainPlayback.waitsForPreroll());
    auto& stretcher = *engine->getTrackEngineState (0).stretcher;
    const auto pitch = stretcher.getPitchSemitones();
    processor->trackPitch (0).store (5.0f);

    // The pre-roll runs on with the settings it began with; the start then sounds as it would.
    engine->syncFromProcessor();
    EXPECT_EQ (stretcher.getPitchSemitones(), pitch);
    output.clear();
    renderer().renderBlock (output);
    EXPECT_FALSE (engine->mainPlayback.waitsForPreroll());
    EXPECT_TRUE (engine->mainPlayback.running.load());
    EXPECT_GT (output.getMagnitude (0, 101, block - 101), 0.01f);

    engine->syncFromProcessor();
    EXPECT_FLOAT_EQ (stretcher.getPitchSemitones(), pitch + 5.0f);
}

} // namespace
