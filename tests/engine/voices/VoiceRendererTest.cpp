/*
 * Checks how a voice gets its pitch and rate, reads its chop, passes it through a stretcher and
 * fades out. Most tests fill a voice slot, call single steps of the voice code and compare the
 * result with source samples worked out by hand. The steps hand audio on through the engine's
 * shared mix buffers, which the next read or render overwrites, so results are checked or copied
 * before going on. Some tests render many blocks with the pass between blocks that runs spread
 * stretch steps, and the last one counts allocations and locks.
 */
#include "engine/EngineFixture.h"
#include "engine/TestMusic.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/voices/VoiceCrossfades.h"
#include "support/AudioThreadGuard.h"

#include <cmath>

using korvo::test::EngineFixture;

namespace
{
// Expected output is the source sample times this factor, because renderVoice lowers the input
// before it is stretched.
constexpr float headroom = 0.84139514f; // -1.5 dB
constexpr int blockSize = 512;
constexpr int trackSamples = 48000;

using korvo::test::music;

class VoiceRendererTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (int t = 0; t < 2; ++t)
            fillTrack (t, [] (int channel, int i) { return music (channel, i); });
    }

    // Takes any callable of channel and sample index, so a test can swap the music for a ramp or a
    // step whose values reveal which samples were read.
    template <typename Signal>
    void fillTrack (int track, Signal&& signal)
    {
        auto& state = engine->getTrackEngineState (track);
        state.recordedBuffer.setSize (2, trackSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < trackSamples; ++i)
                state.recordedBuffer.setSample (c, i, signal (c, i));
        state.recordedLength.store (trackSamples);
    }

    // Reads back from the recorded buffer, so expectations follow whatever fillTrack stored last.
    float source (int track, int channel, int i) const
    {
        return engine->getTrackEngineState (track).recordedBuffer.getSample (channel, i);
    }

    // Chops are stored as percentages of the track, so sample positions are converted: 12000 of
    // 48000 becomes 25.
    void addSavedChop (int track, int start, int end, bool reversed)
    {
        auto& state = engine->getTrackEngineState (track);
        auto& saved = state.savedChops[(size_t) state.numSavedChops++];
        // Clears flags, lanes and offsets that an earlier chop in this place may have left.
        saved = {};
        saved.chop.startPercent = 100.0 * start / trackSamples;
        saved.chop.endPercent = 100.0 * end / trackSamples;
        saved.chop.isReversed = reversed;
    }

    Voice& voice (int slot) { return engine->voiceSlots[(size_t) slot].voice; }

    // What a voice start does with its slot: fill it, then seed its stretcher.
    Voice& start (int slot, int track, int begin, int end, bool isSaved = false, int index = 0, bool loop = false)
    {
        // The playback fields are reset here because configuring alone isn't relied on to do so
        // when a slot is used again. The loop flag is set before the stretcher is seeded, since
        // seeding already reads from the chop.
        auto& v = voice (slot);
        engine->voiceSlots[(size_t) slot].state.store (VoiceSlot::playing);
        v.loop = loop;
        v.gain = 1.0f;
        v.envelopePosition = 0;
        v.wrapped = false;
        // A start position of -1 means the chop's own beginning, which is its end when it plays
        // reversed.
        engine->voices().configureVoiceStretcher (v, track, begin, end, isSaved, index, -1, false);
        engine->voices().startVoiceStretcher (v);
        return v;
    }

    // What the block render does with one voice: read its input, give it headroom, stretch it.
    juce::AudioBuffer<float>& renderVoice (Voice& v, int count)
    {
        // The pending output has to be set first, because the number of input samples to read is
        // worked out from it. At a rate of 0.5 a block needs about twice as much input as it gives
        // output.
        v.stretcher->setPendingOutput (count);
        engine->voices().readVoiceSource (v, v.stretcher->outputSamplesForPending(), count);
        auto& input = engine->mixBuffers[RealtimeManager::voiceInputBuffer];
        engine->applyStretchHeadroom (input);
        auto& output = engine->mixBuffers[RealtimeManager::voiceOutputBuffer];
        // Keeps the memory already held when it is large enough, so rendering doesn't allocate
        // once the buffer has grown.
        output.setSize (2, count, false, false, true);
        v.stretcher->process (input, output);
        return output;
    }

    // Copies every block out, because renderVoice returns a shared buffer that its next call
    // overwrites.
    juce::AudioBuffer<float> renderBlocks (Voice& v, int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            const auto& block = renderVoice (v, blockSize);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }

    juce::AudioBuffer<float>& inputBuffer() { return engine->mixBuffers[RealtimeManager::voiceInputBuffer]; }

    // One level over all channels together, summed in double so that long buffers don't lose
    // precision.
    static float rms (const juce::AudioBuffer<float>& buffer)
    {
        double sum = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        return (float) std::sqrt (sum / (buffer.getNumChannels() * buffer.getNumSamples()));
    }
};

TEST_F (VoiceRendererTest, SpeedMovesPitchAndTempoPitchOnlyPitchAndTheTempoOffsetOnlyTempo)
{
    struct Case
    {
        float speed, pitch, tempoOffset, originalTempo;
        float extraSpeed, extraPitch, extraTempo;
        float expectedPitch, expectedRate;
    };
    // The rate is the original tempo divided by the target tempo, and the target is the original
    // times 2^(speed/12) plus the tempo offsets. So 120 with an offset of 30 gives 120 / 150 =
    // 0.8, and 90 an octave up gives 90 / 180 = 0.5. Pitch is speed plus pitch, clamped to 48
    // either way; clamping that sum leaves the rate untouched.
    const Case cases[] = {
        { 12, 0, 0, 90, 0, 0, 0, 12, 0.5f },                   // twice as fast, an octave up
        { 0, 5, 30, 120, 0, 0, 0, 5, 0.8f },
        { -48, 0, -120, 120, 0, 0, -120, -48, 12000.0f },      // target tempo -232.5 floored at 0.01
        { 48, 0, 0, 120, 0, 0, 0, 48, 1.0f / 16.0f },
        { 30, 0, 0, 120, 30, 0, 0, 48, 1.0f / 16.0f },         // speed clamped to 48
        { 40, 20, 0, 120, 0, 0, 0, 48, 0.0992126f },           // pitch clamped, rate from the speed
        { 0, 0, 0, 120, 0, -60, 0, -48, 1.0f },
        { 0, 0, 120, 0, 0, 0, 0, 0, 0.5f },                    // no original tempo: 120
    };
    for (const auto& c : cases)
    {
        // All four settings are stored for every case, since those of the case before stay in the
        // processor.
        processor->trackSpeed (3).store (c.speed);
        processor->trackPitch (3).store (c.pitch);
        processor->trackTempoOffset (3).store (c.tempoOffset);
        processor->trackOriginalTempo (3).store (c.originalTempo);
        const auto result = engine->voices().computeTrackPitchAndRate (3, c.extraSpeed, c.extraPitch, c.extraTempo);
        EXPECT_FLOAT_EQ (result.pitchSemitones, c.expectedPitch) << "speed " << c.speed << " pitch " << c.pitch;
        // The tolerance scales with the expected rate, which runs from 1/16 to 12000 in these
        // cases.
        EXPECT_NEAR (result.timeRate, c.expectedRate, c.expectedRate * 1e-5f) << "speed " << c.speed << " tempo " << c.tempoOffset;
    }
}

TEST_F (VoiceRendererTest, StretchersGetTheTrackSettingsAndARateTheyCanRender)
{
    processor->trackSpeed (1).store (12.0f);
    processor->trackOriginalTempo (1).store (90.0f);
    processor->trackReverb (1).UseReverb.store (true);
    // Copies the processor's settings into the track's engine state, derives pitch and rate from
    // them and hands both to the track's own stretcher.
    engine->voices().applyTrackStretchSettings (1);
    auto& state = engine->getTrackEngineState (1);
    EXPECT_FLOAT_EQ (state.speedSemitone.load(), 12.0f);
    EXPECT_FLOAT_EQ (state.originalTempo.load(), 90.0f);
    EXPECT_TRUE (state.useReverb.load());
    EXPECT_FLOAT_EQ (state.totalPitch, 12.0f);
    EXPECT_FLOAT_EQ (state.timeRatio, 0.5f);
    EXPECT_FLOAT_EQ (state.stretcher->getRate(), 0.5f);
    EXPECT_FLOAT_EQ (state.stretcher->getPitchSemitones(), 12.0f);

    // A saved chop's own tempo offset on top of the track's floors the target tempo; the stretcher
    // gets the fastest rate it renders instead of a refused 12000.
    processor->trackSpeed (1).store (-48.0f);
    processor->trackOriginalTempo (1).store (120.0f);
    processor->trackTempoOffset (1).store (-120.0f);
    addSavedChop (1, 1000, 9000, false);
    state.savedChops[0].chop.bpmPlusMinusOffset = -120.0f;
    auto& v = voice (2);
    // The returned rate is the one the stretcher really uses, after limiting, and not the computed
    // 12000.
    const auto rate = engine->voices().configureVoiceStretcher (v, 1, 1000, 9000, true, 0, -1, false);
    EXPECT_FLOAT_EQ (rate, StretchCore::maxRate);
    EXPECT_FLOAT_EQ (v.stretcher->getRate(), StretchCore::maxRate);
    EXPECT_FLOAT_EQ (v.stretcher->getPitchSemitones(), -48.0f);
    EXPECT_TRUE (v.isSaved);
    EXPECT_EQ (v.savedIndex, 0);
    // A saved chop carries no plain chop index, so the two kinds of index can't be confused.
    EXPECT_EQ (v.chopIndex, -1);
}

TEST_F (VoiceRendererTest, EditPreviewsActOnTheSavedChopTheyTargetUnlessItsLanesDriveIt)
{
    auto& status = processor->runtimeStatus;
    addSavedChop (1, 1000, 9000, false);
    addSavedChop (1, 9000, 20000, false);
    auto& state = engine->getTrackEngineState (1);
    // Only the second chop is automated. Its flat lanes give 7 semitones and -12 dB wherever they
    // are read, so the expectation doesn't depend on the position.
    state.savedChops[1].automated = true;
    AutomationLane::makeFlat (state.savedChops[1].chop.pitchLane, 7.0f);
    AutomationLane::makeFlat (state.savedChops[1].chop.volumeLane, -12.0f);

    struct Case
    {
        int savedChop;
        int exploreKind, liveKind;
        float exploreValue, liveValue;
        float expectedPitch, expectedDb;
    };
    // Kind 1 replaces the pitch and kind 3 the volume. In the first case 30 semitones are held to
    // 24 and -40 dB to -24; in the second both overrides aim at the pitch, and the volume stays at
    // 0 dB.
    const Case cases[] = {
        { 0, 1, 3, 30.0f, -40.0f, 24.0f, -24.0f }, // both clamped
        { 0, 1, 1, 5.0f, -3.0f, -3.0f, 0.0f },     // the live edit wins
        { 1, 1, 3, 5.0f, 6.0f, 7.0f, -12.0f },     // automated: the lanes at the start
    };
    for (const auto& c : cases)
    {
        status.exploreOverride.arm (1, c.savedChop, c.exploreKind, c.exploreValue);
        status.liveEditOverride.arm (1, c.savedChop, c.liveKind, c.liveValue);
        auto& v = voice (0);
        engine->voices().configureVoiceStretcher (v, 1, 1000, 9000, true, c.savedChop, -1, false);
        EXPECT_FLOAT_EQ (v.stretcher->getPitchSemitones(), c.expectedPitch) << "saved chop " << c.savedChop;
        EXPECT_FLOAT_EQ (v.volumeDb, c.expectedDb) << "saved chop " << c.savedChop;
        EXPECT_FLOAT_EQ (v.targetGain, juce::Decibels::decibelsToGain (c.expectedDb, -100.0f));
        // The gain starts at its target, so a new voice doesn't glide in from the level of the one
        // that used the slot before.
        EXPECT_EQ (v.currentGain, v.targetGain);
    }
}

TEST_F (VoiceRendererTest, AVoiceRestartedTheOtherWayPicksUpAtTheSampleBeingHeard)
{
    addSavedChop (0, 5000, 40000, true);
    auto& v = start (0, 0, 5000, 40000);
    renderBlocks (v, 6);
    // Hands over the current read position and asks to pick up from what is heard. Reading runs
    // ahead of the sound by the input latency, so this has to be taken back first: the heard
    // sample is 5000 + 6 * 512 = 8072. Seeding the stretcher then reads the latency again,
    // downward this time, which gives the expected position.
    engine->voices().configureVoiceStretcher (v, 0, 5000, 40000, true, 0, v.position, true);
    EXPECT_TRUE (v.reversed);
    EXPECT_EQ (v.position, 5000 + 6 * blockSize - v.stretcher->inputLatency()) << "seeked from the heard sample";
}

TEST_F (VoiceRendererTest, AReversedSavedChopReadsFromItsEndWithTheSeekWindowCentredOnIt)
{
    addSavedChop (0, 20000, 30000, true);
    auto& v = voice (0);
    engine->voices().configureVoiceStretcher (v, 0, 20000, 30000, true, 0, -1, false);
    ASSERT_TRUE (v.reversed);
    // The position is an exclusive bound when reading downward: at 30000 the next sample read is
    // 29999.
    EXPECT_EQ (v.position, 30000);

    const auto half = v.stretcher->inputLatency();
    const auto width = v.stretcher->getLatencySamples();
    // The seek consumes the half of the window that lies inside the chop, so reading resumes that
    // far below the end.
    EXPECT_EQ (engine->voices().seekVoiceStretcher (v, 30000, false), 30000 - half);
    EXPECT_EQ (v.position, 30000 - half);

    // The window in playing order: what lies beyond the chop's end is silence, then the chop's
    // last samples downward.
    const auto& window = engine->mixBuffers[RealtimeManager::seekWindowBuffer];
    ASSERT_EQ (window.getNumSamples(), width);
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < width - half; ++k)
            ASSERT_EQ (window.getSample (c, k), 0.0f) << "window sample " << k;
        for (int j = 0; j < half; ++j)
            ASSERT_NEAR (window.getSample (c, width - half + j), source (0, c, 29999 - j) * headroom, 1e-6f) << j;
    }

    // Reading goes on downward from there and ends at the chop's start.
    engine->voices().readVoiceSource (v, 100, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (inputBuffer().getSample (1, i), source (0, 1, 30000 - half - 1 - i));
    // Exactly the samples that remain down to the chop's start at 20000.
    const auto left = 30000 - half - 100 - 20000;
    engine->voices().readVoiceSource (v, left, left);
    EXPECT_EQ (v.position, 20000);
    // Using up the last sample doesn't end the voice yet; only a read that finds nothing more
    // does.
    EXPECT_FALSE (v.ended);
    engine->voices().readVoiceSource (v, 10, 10);
    EXPECT_TRUE (v.ended);
}

TEST_F (VoiceRendererTest, ALoopCrossfadesIntoItsStartOverAtMostHalfTheLoop)
{
    // 3 ms at 48 kHz would be 144 samples; a 200-sample loop fades over 100.
    fillTrack (0, [] (int, int i) { return (float) (i + 1) * 1.0e-4f; });
    ASSERT_FLOAT_EQ (engine->loopCrossfadeSeconds, 0.003f);
    struct Case
    {
        int start, end;
        bool reversed;
        int materialStart;   // the source sample blended in at the zone's first step
        int nextPassSample;  // the first sample the next pass reads
        bool nextPassInZone; // a crossfade of half the loop leaves no sample of a pass outside it
    };
    // The blend prefers the 100 samples that lead up to the loop start: for 1000 to 1200 it mixes
    // in 900 to 999 and the next pass begins at 1000. The loop from 50 has only 50 samples before
    // it, so it mixes in its own 50 to 149 and must go on at 150, or those samples would be heard
    // twice. Reversed loops do the same from the other side.
    const Case cases[] = {
        { 1000, 1200, false, 900, 1000, false },     // the samples before the loop lead into it
        { 50, 250, false, 50, 150, true },           // none before it: its own start, then behind it
        { 1000, 1200, true, 1299, 1199, false },     // reversed: the samples after the loop
        { 47800, 48000, true, 47999, 47899, true },  // none after it
    };
    for (const auto& c : cases)
    {
        auto& state = engine->getTrackEngineState (0);
        // Drops the previous case's chop, so the one added next has index 0 again.
        state.numSavedChops = 0;
        addSavedChop (0, c.start, c.end, c.reversed);
        auto& v = voice (0);
        v.loop = true;
        v.wrapped = false;
        engine->voices().configureVoiceStretcher (v, 0, c.start, c.end, true, 0, -1, false);

        engine->voices().readVoiceSource (v, 200, 200);
        const auto direction = c.reversed ? -1 : 1;
        const auto first = c.reversed ? c.end - 1 : c.start;
        for (int i = 0; i < 200; ++i)
        {
            const auto own = source (0, 0, first + direction * i);
            auto expected = own;
            if (i >= 100)
            {
                // The weight rises from 0.01 at the first step to 1 at the last, so the pass ends
                // entirely on the blended-in material and runs into the next pass without a jump.
                const auto w = (float) (i - 100 + 1) / 100.0f;
                expected = (1.0f - w) * own + w * source (0, 0, c.materialStart + direction * (i - 100));
            }
            ASSERT_NEAR (inputBuffer().getSample (0, i), expected, 1e-6f) << c.start << (c.reversed ? " reversed" : "") << ", sample " << i;
        }
        // Exactly one pass of 200 samples has been read; the wrap happens with the sample after
        // it.
        EXPECT_FALSE (v.wrapped);

        engine->voices().readVoiceSource (v, 1, 1);
        EXPECT_TRUE (v.wrapped);
        const auto next = source (0, 0, c.nextPassSample);
        // For the loop from 50 to 250 the next pass starts at 150, which is already the first step
        // of the crossfade zone: 0.99 of sample 150 plus 0.01 of sample 50.
        EXPECT_FLOAT_EQ (inputBuffer().getSample (0, 0), c.nextPassInZone ? 0.99f * next + 0.01f * source (0, 0, c.materialStart) : next);
        EXPECT_FALSE (v.ended) << "a loop never ends its read";
    }
}

TEST_F (VoiceRendererTest, SwitchingTheLoopOffInsideItsCrossfadeFinishesTheCrossfade)
{
    // The source is 1 inside the loop and 0 outside, so what is read back is the weight of the
    // loop's own material.
    fillTrack (0, [] (int, int i) { return i >= 1000 && i < 1200 ? 1.0f : 0.0f; });
    // With the chop's fade-out at zero, only the loop crossfade can shape the samples near the
    // end.
    engine->chopFadeOutSeconds = 0.0f;
    auto& v = voice (0);
    v.loop = true;
    engine->voices().configureVoiceStretcher (v, 0, 1000, 1200, false, 0, -1, false);
    // The zone covers the last 100 of 200 samples, so after 150 the read stands halfway through
    // it.
    engine->voices().readVoiceSource (v, 150, 150);
    EXPECT_TRUE (v.inLoopCrossfade);

    v.loop = false;
    engine->voices().readVoiceSource (v, 60, 60);
    // The crossfade continues from step 51: the weight goes from 0.49 down to 0 at the 50th
    // sample. The other 10 samples asked for lie past the end, which ends the voice.
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR (inputBuffer().getSample (0, i), 1.0f - (float) (51 + i) / 100.0f, 1e-6f) << i;
    EXPECT_TRUE (v.ended);
    EXPECT_FALSE (v.inLoopCrossfade);
}

TEST_F (VoiceRendererTest, AVoiceReadingPastItsEndEndsWithItsStretcherTailStillToCome)
{
    auto& v = voice (0);
    engine->voices().configureVoiceStretcher (v, 0, 0, 1000, false, 3, -1, false);
    EXPECT_EQ (v.chopIndex, 3);
    engine->voices().readVoiceSource (v, 900, 900);
    EXPECT_FALSE (v.ended);

    // Asks for 300 input samples for 150 output samples when only 100 are left, so the end falls a
    // third of the way into the read.
    engine->voices().readVoiceSource (v, 300, 150);
    ASSERT_TRUE (v.ended);
    const auto* stretcher = v.stretcher;
    // Sound still to come after the end: the stretcher's output latency, its input latency
    // converted to output samples, and the 100 samples just read, which make 100 * 150 / 300 = 50
    // output samples.
    const auto expectedTail = stretcher->outputLatency() + (int) ((float) stretcher->inputLatency() * stretcher->getRate()) + 100 * 150 / 300;
    EXPECT_EQ (v.tailRemaining, expectedTail);
    EXPECT_EQ (v.position, 1000);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NE (inputBuffer().getSample (c, 0), 0.0f);
        for (int i = 100; i < 300; ++i)
            ASSERT_EQ (inputBuffer().getSample (c, i), 0.0f);
    }

    // Another read past the end must not start the count again, or the voice would never run out.
    engine->voices().readVoiceSource (v, 300, 300);
    EXPECT_EQ (v.tailRemaining, expectedTail) << "the tail is counted from the first read past the end only";
}

TEST_F (VoiceRendererTest, AStartedVoiceSoundsItsChopFromTheFirstOutputSample)
{
    // At rate 1 and no transposition the stretcher hands its input through; the pre-roll has
    // consumed its latency, so the first block begins with the chop's first sample, at full
    // level from that sample on.
    addSavedChop (0, 10000, 30000, true);
    for (const bool reversed : { false, true })
    {
        auto& v = reversed ? start (1, 0, 10000, 30000, true, 0) : start (0, 0, 10000, 30000);
        const auto interval = v.stretcher->getInterval();
        const auto out = renderBlocks (v, 20);
        // The lag shifts the expected signal later in playing order, so one formula serves both
        // directions: it subtracts from a rising position and adds to a falling one.
        const auto expected = [&] (int channel, int i, int lag = 0)
        { return source (0, channel, reversed ? 29999 - i + lag : 10000 + i - lag) * headroom; };

        const auto misfit = [&] (int lag)
        {
            double sum = 0.0;
            // Starting at 64 keeps all compared positions inside the chop for lags up to 32.
            for (int i = 64; i < blockSize; ++i)
                sum += std::abs (out.getSample (0, i) - expected (0, i, lag));
            return sum;
        };
        // The true alignment has to match better than any shift up to 32 samples, which catches a
        // latency that is off by a single sample.
        for (int lag = -32; lag <= 32; ++lag)
        {
            if (lag == 0)
                continue;
            ASSERT_LT (misfit (0), misfit (lag)) << (reversed ? "reversed" : "forward") << ", lag " << lag;
        }

        // The first interval is judged relative to each sample's size, because a start that fades
        // in would be wrong in proportion to the signal. The small constant keeps samples near
        // zero from blowing up the ratio. After that the plain difference is enough.
        float worstStart = 0.0f, worstAfter = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto error = std::abs (out.getSample (c, i) - expected (c, i));
                if (i < interval)
                    worstStart = std::max (worstStart, error / (std::abs (expected (c, i)) + 1e-3f));
                else
                    worstAfter = std::max (worstAfter, error);
            }
        EXPECT_LT (worstStart, 1e-3f) << (reversed ? "reversed" : "forward");
        EXPECT_LT (worstAfter, 1e-4f) << (reversed ? "reversed" : "forward");
    }
}

// A resting voice stretcher zeroes what its reset left to zero ahead of its next start, one a
// block: never one a voice plays through, and the start after it sounds as one whose stretcher
// zeroed its buffers at the start itself, bit for bit.
TEST_F (VoiceRendererTest, RestingStretchersAreZeroedOneABlockAheadOfTheirStartAndNeverOneInUse)
{
    auto& voices = engine->voices();
    const auto pendingOf = [&] (int v) { return engine->voiceStretchers[(size_t) v]->hasPendingClears(); };

    // The reference: a start on a stretcher whose reset left its clears to the start.
    auto& first = start (0, 0, 10000, 30000);
    // A transposition and a rate other than 1 keep the stretcher from simply handing its input
    // through, so leftovers in its buffers would show in the output.
    first.stretcher->setPitchAndRate (5.0f, 0.75f);
    const auto expected = renderBlocks (first, 6);

    // Slot 0 has to count as resting, or its stretcher would be passed over below.
    engine->voiceSlots[0].state.store (VoiceSlot::free);
    constexpr int inUse = 3;
    engine->voiceSlots[(size_t) inUse].state.store (VoiceSlot::playing);
    // A reset leaves every stretcher with clears pending, including that of the slot marked as
    // playing.
    for (int v = 0; v < RealtimeManager::numVoices; ++v)
        engine->voiceStretchers[(size_t) v]->reset();

    // Makes more calls than there are resting stretchers. The count must rise by one per call,
    // stop at numVoices - 1 and stay there, since the last one is in use.
    for (int call = 1; call <= RealtimeManager::numVoices + 2; ++call)
    {
        voices.clearOneRestingStretcher();
        int cleared = 0;
        for (int v = 0; v < RealtimeManager::numVoices; ++v)
            cleared += pendingOf (v) ? 0 : 1;
        EXPECT_EQ (cleared, std::min (call, RealtimeManager::numVoices - 1)) << "after call " << call;
        EXPECT_TRUE (pendingOf (inUse)) << "after call " << call;
    }

    engine->voiceSlots[(size_t) inUse].state.store (VoiceSlot::free);
    // The same chop on the same slot as the reference, but with its buffers already zeroed by the
    // calls above.
    auto& again = start (0, 0, 10000, 30000);
    again.stretcher->setPitchAndRate (5.0f, 0.75f);
    const auto out = renderBlocks (again, 6);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST_F (VoiceRendererTest, TurningGainReductionOffMakesAVoiceOneAndAHalfDecibelsLouder)
{
    // Both renders start the same chop at the same place on the same slot, so the gain is the only
    // difference between them. The first result is a copy and survives the second render.
    const auto reduced = renderBlocks (start (0, 0, 5000, 40000), 16);
    engine->disableGainReduction = true;
    const auto full = renderBlocks (start (0, 0, 5000, 40000), 16);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (full) / rms (reduced)), 1.5f, 0.01f);
}

TEST_F (VoiceRendererTest, AStolenVoiceFadesOutOverEightMillisecondsFromItsOffset)
{
    auto& v = start (0, 0, 0, 40000);
    renderBlocks (v, 3);
    ASSERT_FALSE (engine->fadeTailUsed);
    // The voice has sounded three blocks, so its tail has to continue from sample 3 * 512 = 1536
    // without a gap.
    engine->voices().renderStolenVoiceTail (v, 100);
    ASSERT_TRUE (engine->fadeTailUsed);

    // 100 samples at the voice's level, then a 384-sample ramp to silence: 484 in all.
    const auto& bus = engine->mixBuffers[RealtimeManager::fadeTailBuffer];
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 484; ++i)
        {
            const auto gain = i < 100 ? 1.0f : 1.0f - (float) (i - 100) / 384.0f;
            ASSERT_NEAR (bus.getSample (c, i), source (0, c, 3 * blockSize + i) * headroom * gain, 1e-4f) << i;
        }
        for (int i = 484; i < blockSize; ++i)
            ASSERT_EQ (bus.getSample (c, i), 0.0f) << i;
    }

    // A second steal in the same block adds to the bus; the first of a block clears it.
    auto& other = start (1, 1, 0, 40000);
    renderBlocks (other, 3);
    engine->voices().renderStolenVoiceTail (other, 0);
    EXPECT_NEAR (bus.getSample (0, 0), (source (0, 0, 3 * blockSize) + source (1, 0, 3 * blockSize)) * headroom, 1e-4f);
    // Clearing the flag stands for the start of a new block.
    engine->fadeTailUsed = false;
    engine->voices().renderStolenVoiceTail (other, 0);
    // This voice's own fade from offset 0 is over after 384 samples. The first voice's tail
    // reached sample 483, so anything but zero at 400 would be left over from it.
    EXPECT_EQ (bus.getSample (0, 400), 0.0f);
}

TEST_F (VoiceRendererTest, AReleaseFadesOverTenMillisecondsFromItsOffsetAndThenFreesTheVoice)
{
    struct Case
    {
        int offset;
        bool withoutLength; // released without a fade length: 10 ms from the block's start
        int blocksUntilFree;
    };
    // The fade takes 480 samples. From offset 0 it ends within the block of 512, from 100 it ends
    // at 580 and needs a second block. Without a length the offset of 300 no longer counts and one
    // block is enough.
    const Case cases[] = { { 0, false, 1 }, { 100, false, 2 }, { 300, true, 1 } };
    juce::AudioBuffer<float> block (2, blockSize);
    for (const auto& c : cases)
    {
        engine->voiceSlots[0].state.store (VoiceSlot::playing);
        engine->releaseVoice (0, c.offset);
        auto& v = voice (0);
        if (c.withoutLength)
            v.releaseLength = v.releaseRemaining = 0;
        const auto fadeStart = c.withoutLength ? 0 : c.offset;

        for (int b = 0; b < c.blocksUntilFree; ++b)
        {
            // A block of ones turns the output into the gain curve itself.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, blockSize);
            const auto freed = engine->voices().applyVoiceRelease (v, block, blockSize);
            // The return value tells that the fade is complete, so it must be true in the last
            // block only.
            EXPECT_EQ (freed, b == c.blocksUntilFree - 1) << "offset " << c.offset << ", block " << b;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = b * blockSize + i - fadeStart;
                const auto expected = t < 0 ? 1.0f : std::max (0.0f, 1.0f - (float) t / 480.0f);
                ASSERT_NEAR (block.getSample (1, i), expected, 1e-5f) << "offset " << c.offset << ", block " << b << ", sample " << i;
            }
        }
    }
}

TEST_F (VoiceRendererTest, AnEndedVoiceFadesOutOnceItsTailHasComeOut)
{
    auto& v = voice (0);
    // The end of the read is set by hand, so the fade can be tested without rendering a chop.
    v.ended = true;
    v.tailRemaining = 700;
    v.tailFadeDone = 0;
    const int declick = 720;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < 3; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, blockSize);
        // The fade begins at 700 and lasts 720 samples, so it finishes at 1420, inside the third
        // block, which covers 1024 to 1535.
        EXPECT_EQ (engine->voices().applyVoiceTailFade (v, block, blockSize, declick), b == 2) << "block " << b;
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = b * blockSize + i - 700;
            const auto expected = t < 0 ? 1.0f : std::max (0.0f, 1.0f - (float) t / (float) declick);
            ASSERT_NEAR (block.getSample (0, i), expected, 1e-5f) << "block " << b << ", sample " << i;
        }
    }
}

TEST_F (VoiceRendererTest, SpreadStretchStepsRunBetweenBlocksInsteadOfInsideTheNextOne)
{
    // Without split computation there would be no steps to spread, and the comparison below would
    // say nothing.
    ASSERT_TRUE (voice (0).stretcher->getSplitComputation());
    auto& status = processor->runtimeStatus;

    // Without the pass between blocks, every frame's steps are forced inside a later block.
    auto& alone = start (0, 0, 0, 40000);
    renderVoice (alone, blockSize);
    // Taking the counters also resets them, so the steps forced by the start itself are left out
    // of the sum.
    alone.stretcher->takeStepCounters();
    int forcedWithoutPass = 0;
    for (int b = 1; b < 40; ++b)
    {
        renderVoice (alone, blockSize);
        forcedWithoutPass += alone.stretcher->takeStepCounters().forcedSteps;
    }
    // Shows that this material does force steps when nothing runs between blocks; only then does
    // the count below mean something.
    EXPECT_GT (forcedWithoutPass, 0);

    // With it, only the start's own forced steps are counted.
    status.stretchForcedSteps.store (0);
    status.stretchMostStepsInOneBlock.store (0);
    auto& scheduled = start (0, 0, 0, 40000);
    renderVoice (scheduled, blockSize);
    // Besides updating the figures, this call runs the waiting stretch steps, so leaving it out
    // would change the work done and not just the numbers.
    engine->voices().updateStretchStatistics (blockSize);
    const auto forcedByTheStart = status.stretchForcedSteps.load();
    for (int b = 1; b < 40; ++b)
    {
        renderVoice (scheduled, blockSize);
        engine->voices().updateStretchStatistics (blockSize);
    }
    // The count must not move over the 39 blocks that follow the start.
    EXPECT_EQ (status.stretchForcedSteps.load(), forcedByTheStart);
    EXPECT_GE (status.stretchMostStepsInOneBlock.load(), forcedByTheStart);
    EXPECT_GT (status.stretchMostStepsInOneBlock.load(), 0);
}

TEST_F (VoiceRendererTest, FramesOfVoicesStartedTogetherShareTheirStepsWithTheFollowingBlocks)
{
    // Eight voices started in one block keep their frames in step: every frame falls due in the
    // same blocks. Their steps are spread over every block before the deadline, and nothing is
    // forced.
    constexpr int voices = RealtimeManager::numVoices;
    auto& status = processor->runtimeStatus;
    // Starting a stretcher forces steps of its own. Taking the counters drops them, so that any
    // forced step seen later comes from poor spreading.
    for (int s = 0; s < voices; ++s)
        start (s, 0, 1000, 40000).stretcher->takeStepCounters();
    status.stretchForcedSteps.store (0);

    int most = 0, total = 0, blocksWithSteps = 0;
    constexpr int blocks = 45;
    for (int b = 0; b < blocks; ++b)
    {
        // All voices render before the single pass, so the pass sees the frames of all eight at
        // once.
        for (int s = 0; s < voices; ++s)
            renderVoice (voice (s), blockSize);
        // The figure is a running maximum. Setting it to zero before the pass makes it the number
        // of steps of this pass alone.
        status.stretchMostStepsInOneBlock.store (0);
        engine->voices().updateStretchStatistics (blockSize);
        const auto steps = status.stretchMostStepsInOneBlock.load();
        most = std::max (most, steps);
        total += steps;
        blocksWithSteps += steps > 0 ? 1 : 0;
    }
    EXPECT_EQ (status.stretchForcedSteps.load(), 0);
    const auto framesPerVoice = blocks * blockSize / voice (0).stretcher->getInterval();
    // Requires at least ten steps per frame, since a frame cut into only a few pieces couldn't be
    // shared out evenly enough for the limit below to mean much.
    ASSERT_GE (total, framesPerVoice * voices * 10);
    // Frames start in two of every three blocks at 512; their work reaches every block, and no
    // block carries much more than half of one frame of every voice (all of it before).
    EXPECT_GE (blocksWithSteps, blocks - 2);
    // The average number of steps when each of the eight voices computes one frame, which is the
    // load that would fall on one block if nothing were spread.
    const auto stepsOfOneFrameEach = (double) total / framesPerVoice;
    EXPECT_LE (most, (int) std::ceil (0.6 * stepsOfOneFrameEach));
}

TEST_F (VoiceRendererTest, TheWorkBetweenBlocksIsSharedOutByWhatItsStepsCost)
{
    // Steps differ in cost: a pitch shift adds a spectrum smoothing and a peak search, and a
    // stretcher that cuts its phase propagation finer has many cheap steps. Eight voices started
    // in one block share each frame's cost over the blocks before its deadline, so no block
    // carries much more than half of one frame of every voice, whichever voice comes first.
    struct Case
    {
        const char* name;
        float pitch1;
        int verticalSteps1;
    };
    // The second half of the voices gets pitched frames, finer phase steps, or both, so that
    // counting steps no longer equals counting cost.
    const Case cases[] = {
        { "plain and pitched frames", 7.0f, 4 },
        { "coarse and fine phase steps", 0.0f, 64 },
        { "both", -5.0f, 128 },
    };
    constexpr int voices = RealtimeManager::numVoices;
    auto& status = processor->runtimeStatus;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->trackPitch (1).store (c.pitch1);
        for (int s = 0; s < voices; ++s)
        {
            // The first half plays track 0 with the default steps.
            const auto second = s >= voices / 2;
            // Set before the start, so that the first frame is already divided this way.
            voice (s).stretcher->setVerticalSteps (second ? c.verticalSteps1 : 4);
            start (s, second ? 1 : 0, 1000, 40000).stretcher->takeStepCounters();
        }
        status.stretchForcedSteps.store (0);

        // What a pass ran, by the stretchers' own account of what is left.
        int most = 0, total = 0;
        constexpr int blocks = 45;
        for (int b = 0; b < blocks; ++b)
        {
            // The drop in remaining weight across the pass is the cost it worked off. It is
            // measured from the stretchers themselves, because the step counter treats cheap and
            // dear steps alike.
            int before = 0, after = 0;
            for (int s = 0; s < voices; ++s)
            {
                renderVoice (voice (s), blockSize);
                before += voice (s).stretcher->remainingWeight();
            }
            engine->voices().updateStretchStatistics (blockSize);
            for (int s = 0; s < voices; ++s)
                after += voice (s).stretcher->remainingWeight();
            most = std::max (most, before - after);
            total += before - after;
        }
        EXPECT_EQ (status.stretchForcedSteps.load(), 0);
        const auto framesPerVoice = blocks * blockSize / voice (0).stretcher->getInterval();
        // With no work at all the limit below would hold trivially.
        ASSERT_GT (total, 0);
        EXPECT_LE (most, (int) std::ceil (0.6 * total / framesPerVoice)) << "of " << total << " in all";
    }
    // Puts all stretchers back to the default of the earlier voices, since the setting isn't
    // renewed by a start.
    for (int s = 0; s < voices; ++s)
        voice (s).stretcher->setVerticalSteps (4);
}

TEST_F (VoiceRendererTest, StartsReadsStretchesAndEndsNeitherAllocateNorLock)
{
    // Track 1 plays four octaves up: every block reads sixteen blocks of input.
    processor->trackSpeed (1).store (48.0f);
    addSavedChop (1, 2000, 40000, true);
    auto& state = engine->getTrackEngineState (1);
    // Envelope, volume offset, automation and reversed reading are all switched on, so that one
    // voice passes through the optional parts of the read while it is being counted.
    state.savedChops[0].chop.envelopeAttackSeconds = 0.01f;
    state.savedChops[0].chop.envelopeReleaseSeconds = 0.05f;
    state.savedChops[0].chop.volumeDbOffset = -6.0f;
    state.savedChops[0].automated = true;

    // Everything grows once.
    auto& warm = start (0, 0, 1000, 30000);
    // The warm-up voice plays at normal speed and reads about one block of input per block. The
    // zero count below therefore also requires room for the sixteenfold read, 16 * 512 = 8192
    // samples.
    renderBlocks (warm, 2);
    engine->voices().renderStolenVoiceTail (warm, 100);

    korvo::test::AudioThreadGuard guard;
    auto& fast = start (1, 1, 2000, 40000, true, 0);
    // A loop of 200 samples wraps more than twice in every block of 512, so its crossfade is
    // exercised all the time.
    auto& looping = start (2, 0, 3000, 3200, false, 4, true);
    auto& plain = start (3, 0, 1000, 30000);
    // Six blocks ask the fast voice for 6 * 8192 = 49152 samples of a chop that has 38000, so it
    // also runs past its end under the guard.
    for (int b = 0; b < 6; ++b)
    {
        renderVoice (fast, blockSize);
        renderVoice (looping, blockSize);
        auto& out = renderVoice (plain, blockSize);
        // The release begins at offset 200 of this block and lasts 480 samples, so the fade is
        // carried over into the next one.
        if (b == 3)
            engine->releaseVoice (3, 200);
        if (b >= 3)
            engine->voices().applyVoiceRelease (plain, out, blockSize);
        engine->voices().updateStretchStatistics (blockSize);
    }
    // With the flag cleared, the first tail takes the path that clears the bus and the second the
    // path that adds to it.
    engine->fadeTailUsed = false;
    engine->voices().renderStolenVoiceTail (fast, 37);
    engine->voices().renderStolenVoiceTail (looping, 0);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_TRUE (fast.reversed);
}
} // namespace
