/*
 * Checks how long an effects chain keeps running after its input ends: through the silence before
 * an echo, but not past the end of the tail. Each test sets a rack, renders until its change ramps
 * are over, feeds a short sound, then renders block by block, noting in which blocks the chain
 * passed and how loud they were. The sound goes straight into the engine, with no notes played.
 */
#include "engine/TestMusic.h"
#include "engine/TriggerFixture.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/engine/RealtimeManager.h"

#include <algorithm>

using korvo::test::TriggerFixture;

namespace
{
constexpr int blockSize = 512;

class ChainRingOutTest : public TriggerFixture
{
protected:
    // A 50 ms voice of track 1 through a rack with one delay of the given time, on the record page.
    void playShortVoice (float delayMs, bool withFilter = false)
    {
        engine->activePage.store (0);
        auto& state = track (1);
        state.recordedBuffer.setSize (2, audioLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audioLength; ++i)
                state.recordedBuffer.setSample (c, i, korvo::test::music (c, i));
        state.recordedLength.store (audioLength);

        Model::EffectsRack rack;
        rack.DelayEnabled = true;
        rack.DelayTimeMs = delayMs;
        rack.DelayFeedback = 0.3f;
        rack.DelayMix = 0.5f;
        rack.FilterEnabled = withFilter;
        engine->voiceEffectsChains[1]->prepareStorageFor (rack);
        engine->voiceEffectsChains[1]->setRack (rack);
        // The rack's change ramps run out first, so that only the fed audio keeps the chain going.
        for (int b = 0; b < 200; ++b)
            render();

        auto& slot0 = slot (0);
        slot0.state.store (VoiceSlot::playing);
        slot0.voice.gain = 1.0f;
        // From sample 1000 to 3400 is 2400 samples, the 50 ms at 48 kHz.
        engine->voices().configureVoiceStretcher (slot0.voice, 1, 1000, 3400, false, 0, -1, false);
        engine->voices().startVoiceStretcher (slot0.voice);
    }

    // The peak of both channels in one new block; the buffer is reused, so it is cleared first.
    float render()
    {
        output.clear();
        engine->renderBlock (output);
        return output.getMagnitude (0, blockSize);
    }

    // Speaks for the latest block alone, not a running total: the tests expect 1 after many blocks
    // and 0 once the tail is over.
    int chainPasses() const { return processor->runtimeStatus.effectsRacksRendered.load(); }

    juce::AudioBuffer<float> output { 2, blockSize };
};

TEST_F (ChainRingOutTest, AFedChainStopsOnceItsTailHasRungOutButNotInTheGapBeforeAnEcho)
{
    playShortVoice (1500.0f);
    int block = 0;
    // The limit of 400 blocks, about 4.3 s, turns a voice that never ends into a failed assertion
    // instead of a hang.
    for (; block < 400 && slot (0).state.load() != VoiceSlot::free; ++block)
        render();
    ASSERT_EQ (slot (0).state.load(), VoiceSlot::free);

    // The first echo comes 1.5 s after the sound, across a gap of silence longer than the voice.
    float echo = 0.0f;
    int passesAtEcho = 0;
    // 159 blocks, just under 1.7 s: long enough for the first echo at 1.5 s, too short for the
    // second at 3 s.
    const auto echoBlocks = (int) (1.7 * 48000 / blockSize);
    for (int b = 0; b < echoBlocks; ++b)
    {
        const auto level = render();
        if (level > echo)
        {
            echo = level;
            // Taken in the loudest block, so the check below concerns the block the echo sounds
            // in.
            passesAtEcho = chainPasses();
        }
    }
    EXPECT_GT (echo, 0.01f);
    EXPECT_EQ (passesAtEcho, 1);

    // Each repeat is about 10 dB down: the tail is under -90 dBFS well within 30 s.
    int lastPass = -1;
    // Feedback of 0.3 takes off about 10.5 dB a repeat, so nine repeats, 13.5 s, lose about 94 dB.
    // Rendering 30 s against a limit of 25 leaves at least 5 s in which the chain must stay idle.
    for (int b = 0; b < (int) (30.0 * 48000 / blockSize); ++b)
    {
        render();
        if (chainPasses() > 0)
            lastPass = b;
    }
    ASSERT_GE (lastPass, 0);
    EXPECT_LT (lastPass, (int) (25.0 * 48000 / blockSize)) << "the chain stopped passing";
    EXPECT_EQ (chainPasses(), 0);
    EXPECT_FALSE (engine->voiceEffectsChains[1]->fedSinceReset);

    // Fed again, it runs again.
    playShortVoice (100.0f);
    // The first block with the new voice, as the setup renders its ramp blocks before starting it.
    render();
    EXPECT_EQ (chainPasses(), 1);
}
// While the echoes still ring, the filter before the delay has long settled and stops working.
TEST_F (ChainRingOutTest, UnitsBeforeARingingDelayRestWhileItsEchoesSound)
{
    playShortVoice (1500.0f, true);
    const auto& chain = *engine->voiceEffectsChains[1];
    for (int block = 0; block < 400 && slot (0).state.load() != VoiceSlot::free; ++block)
    {
        render();
        EXPECT_EQ (chain.getSkippedUnitPasses(), 0) << "nothing rests while a voice feeds the chain";
    }
    ASSERT_EQ (slot (0).state.load(), VoiceSlot::free);

    float lateEcho = 0.0f;
    for (int b = 0; b < (int) (6.0 * 48000 / blockSize); ++b)
    {
        const auto level = render();
        // Only blocks in which a unit rested count, so this level cannot come from the time the
        // voice was still feeding the chain.
        if (chain.getSkippedUnitPasses() > 0)
            lateEcho = std::max (lateEcho, level);
    }
    EXPECT_EQ (chainPasses(), 1) << "the echoes still ring";
    EXPECT_GT (chain.getSkippedUnitPasses(), 0);
    EXPECT_GT (lateEcho, 1.0e-4f) << "echoes keep sounding after the filter rests";
}

TEST_F (ChainRingOutTest, TheActiveTracksChainAndLimiterStopOnceTheMainPlaybacksTailHasRungOut)
{
    auto& chain = *engine->activeTrackEngineState().effectsChain;
    Model::EffectsRack rack;
    rack.DelayEnabled = true;
    rack.DelayFeedback = 0.3f;
    rack.DelayMix = 0.5f;
    chain.prepareStorageFor (rack);
    chain.setRack (rack);
    for (int b = 0; b < 200; ++b)
        render();

    // A click of 48 samples, 1 ms, fed to the chain once outside a block; whatever the later
    // blocks output is its tail.
    juce::AudioBuffer<float> burst (2, blockSize);
    burst.clear();
    for (int i = 0; i < 48; ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.setSample (ch, i, 0.5f);
    engine->blockRenderer().processActiveTrackEffects (burst, true);

    float echo = 0.0f;
    int lastPass = -1, lastLimiterBlock = -1;
    for (int b = 0; b < (int) (20.0 * 48000 / blockSize); ++b)
    {
        echo = std::max (echo, render());
        if (chainPasses() > 0)
            lastPass = b;
        if (engine->limiterRan)
            lastLimiterBlock = b;
    }
    EXPECT_GT (echo, 0.01f) << "the echo came first";
    ASSERT_GE (lastPass, 0);
    EXPECT_LT (lastPass, (int) (15.0 * 48000 / blockSize));
    EXPECT_FALSE (chain.fedSinceReset);
    // At most three blocks, 32 ms, may pass between the chain's last pass and the limiter's.
    EXPECT_LT (lastLimiterBlock, lastPass + 4) << "the limiter's own tail follows the chain's and ends";
}
} // namespace
