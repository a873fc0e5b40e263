/*
 * Plays a known signal through the engine's main playback and compares the output with the
 * recorded buffer, mostly sample by sample. A test loads track 0, chooses limiter and declick,
 * writes the start into the engine's state by hand and then renders blocks of 512 samples.
 * Settings and audio pass through a synchronisation, so they come before the start, which sets the
 * playhead the first block reads from. Playback state lives on from one render call to the next,
 * which is how a test can act between two blocks. Expected samples are worked out as source sample
 * times headroom times a fade gain, so a wrong position, direction or ramp shows as an error.
 */
#include "engine/EngineFixture.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/playback/MainPlaybackCrossfades.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/triggers/TriggerCode.h"
#include "support/AudioThreadGuard.h"

#include <cmath>
#include <functional>
#include <vector>

using korvo::test::EngineFixture;

namespace
{
constexpr int blockSize = 512;
// Factor between a source sample and the output sample expected for it when no fade is acting.
// Samples taken directly from the source-reading step are compared without it.
constexpr float headroom = 0.84139514f;
constexpr double twoPi = 6.283185307179586;

// A signal whose neighbouring samples differ, different in each channel, so that a sample read
// one place off or from the wrong channel shows.
float music (int channel, int i)
{
    const auto t = (double) i;
    // The amplitudes add up to at most 0.45. The slow part has a period of 97 samples in channel 0
    // and 110 in channel 1, and the 7.9-sample part makes the signal change quickly from one
    // sample to the next.
    return (float) (0.25 * std::sin (twoPi * t / (97.0 + 13.0 * channel)) + 0.15 * std::sin (twoPi * t / 31.3 + channel)
                    + 0.05 * std::sin (twoPi * t / 7.9));
}

// The loops below are 200, 1000 or 48000 samples long, none of them a multiple of 121, so a wrap
// without a crossfade lands on another phase of the tone.
constexpr double tonePeriod = 121.0;

float tone (int, int i)
{
    return (float) (0.5 * std::sin (twoPi * (double) i / tonePeriod));
}

// The largest step between neighbouring samples of the tone, and what a linear blend of two of
// its pieces over crossfade samples may add to it.
float toneStepLimit (int crossfade)
{
    // Two pieces of a tone of amplitude 0.5 differ by at most 1, so a linear blend adds at most 1
    // / crossfade per sample, and 1.5 leaves a margin. For 144 samples the limit is 0.0260 +
    // 0.0104 = 0.0364.
    return 0.5f * (float) (twoPi / tonePeriod) + 1.5f / (float) crossfade;
}

// Each sample is compared with the one before it, so from is raised to at least 1. With fewer than
// two samples the result is 0.
float maxJump (const std::vector<float>& samples, size_t from = 1)
{
    float worst = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < samples.size(); ++i)
        worst = std::max (worst, std::abs (samples[i] - samples[i - 1]));
    return worst;
}

// Writes the playback state directly instead of sending notes, so a test knows which source sample
// comes first. load fills track 0 while the accessors follow the active track, so the comparisons
// hold while track 0 is the active one.
class MainPlaybackTest : public EngineFixture
{
protected:
    TrackEngineState& track() { return engine->activeTrackEngineState(); }
    SoundingSlice& slice() { return track().slice; }
    MainPlaybackRenderer& renderer() { return engine->mainRenderer(); }
    const juce::AudioBuffer<float>& source() { return track().recordedBuffer; }

    // Track 0 holds the signal; a synchronisation lets the engine see its channels and settings.
    void load (const std::function<float (int, int)>& signal, int samples, int channels = 2)
    {
        auto& state = engine->getTrackEngineState (0);
        state.recordedBuffer.setSize (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                state.recordedBuffer.setSample (c, i, signal (c, i));
        // The playable length is kept apart from the buffer's size. Storing 0 here is enough to
        // make a track count as having no audio, with its samples still in place.
        state.recordedLength.store (samples);
        engine->syncFromProcessor();
    }

    void settings (bool limiter, float declickSeconds)
    {
        // The stored flag disables the limiter, hence the negation. A declick of 0 seconds means a
        // start at full level on its first sample; 0.005 seconds gives ramps of 240 samples at 48
        // kHz.
        processor->processingEffects.disableLimiter = ! limiter;
        processor->samplerEngineConfig.declickFadeSeconds = declickSeconds;
        engine->syncFromProcessor();
    }

    // A start after silence: the output limiter did not run in the block before.
    void clearStop (bool afterSilence = true)
    {
        // The processor and the engine each hold this flag. Both copies are cleared here because
        // no synchronisation follows between a start and its first block.
        processor->runtimeStatus.playbackStopped.store (false);
        engine->playbackStopped.store (false);
        // With nothing marked as running, the next block begins a new playback at the playhead
        // instead of carrying on the old one.
        engine->mainPlayback.clearRunning();
        if (afterSilence)
            engine->limiterRan = false;
    }

    // What a monophonic start leaves for the render: the chop, and its start as the playhead.
    void startChop (int start, int end, bool reversed = false, bool loop = false, bool afterSilence = true)
    {
        clearStop (afterSilence);
        auto& s = slice();
        s.clearChop();
        s.monoSliceActive = true;
        s.chopStart = start;
        s.chopEnd = end;
        s.reversed = reversed;
        s.loop = loop;
        // A backward read begins with the sample below the playhead: for the chop 24000 to 28800
        // reversed, the playhead is 28800 and the first sample heard is 28799.
        engine->setPlaybackPosition (reversed ? end : start, false);
    }

    // With no chop set, the whole recording is the range: playback runs to the track's end, or
    // wraps there to sample 0 when the free playback loop is on.
    void startFree (int position)
    {
        clearStop();
        slice().clearChop();
        engine->setPlaybackPosition (position, false);
    }

    // One block as the block render runs the main playback, which remembers whether the output
    // limiter ran for the next block's start.
    void renderBlock (juce::AudioBuffer<float>& block)
    {
        ++engine->blockCounter;
        // Reset before the call so that limiterRan, taken from it afterwards, speaks of this block
        // and not of an earlier one.
        engine->mainRendered = false;
        // A block in which nothing is rendered must come out as exact zeros, whatever the caller's
        // buffer held before.
        block.clear();
        renderer().renderActiveTrack (block);
        engine->limiterRan = engine->mainRendered;
    }

    // The playback carries on between calls: render (2) followed by render (1) gives the third
    // block of the same sound.
    juce::AudioBuffer<float> render (int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize), block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            renderBlock (block);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }

    // The largest difference between out[from, to) and gain(k) x the source read from position on,
    // forward or backward (a backward read starts with the sample below position).
    float worstError (const juce::AudioBuffer<float>& out, int from, int to, int position, bool reversed,
                      const std::function<float (int)>& gain = [] (int) { return 1.0f; })
    {
        float worst = 0.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int k = from; k < to; ++k)
            {
                // position belongs to out[from], not to out[0], so a caller that skips s samples
                // passes position + s forward or position - s backward. The gain function, in
                // contrast, gets k itself, the index in out.
                const auto index = reversed ? position - 1 - (k - from) : position + (k - from);
                // An index outside the source expects silence instead of reading past the buffer.
                const auto expected = index >= 0 && index < source().getNumSamples()
                                        ? headroom * gain (k) * source().getSample (c, index)
                                        : 0.0f;
                worst = std::max (worst, std::abs (out.getSample (c, k) - expected));
            }
        return worst;
    }

    // The first interval after the stretcher's seek is checked sample by sample relative to the
    // source, the rest with an absolute bound.
    int settle() { return track().stretcher->getInterval(); }

    float startError (const juce::AudioBuffer<float>& out, int from, int to, int position, bool reversed,
                      const std::function<float (int)>& gain = [] (int) { return 1.0f; })
    {
        float worst = 0.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int k = from; k < to; ++k)
            {
                const auto index = reversed ? position - 1 - (k - from) : position + (k - from);
                // There is no range check here, unlike in worstError: the indices from position on
                // must lie inside the source.
                const auto expected = headroom * gain (k) * source().getSample (c, index);
                // The error is relative, and the added 1e-3 keeps it finite near zero crossings.
                // With a bound of 1e-3, an expected 0.3 may be off by about 0.0003 and an expected
                // 0 by 0.000001.
                worst = std::max (worst, std::abs (out.getSample (c, k) - expected) / (std::abs (expected) + 1e-3f));
            }
        return worst;
    }

    // Takes the louder channel over out[from, to), so a bound on silence holds for both channels.
    static float peak (const juce::AudioBuffer<float>& out, int from, int to)
    {
        float level = 0.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            level = std::max (level, out.getMagnitude (c, from, to - from));
        return level;
    }
};

// Free playback --------------------------------------------------------------------------------------

TEST_F (MainPlaybackTest, FreePlaybackStartsOnThePlayheadsSampleAndReproducesTheSource)
{
    load (music, 96000);
    struct Case
    {
        bool limiter;
        float declickSeconds;
    };
    for (const auto& test : { Case { true, 0.0f }, Case { false, 0.0f }, Case { true, 0.015f }, Case { false, 0.015f } })
    {
        SCOPED_TRACE (juce::String ("limiter ") + (test.limiter ? "on" : "off") + ", declick "
                      + juce::String (test.declickSeconds));
        settings (test.limiter, test.declickSeconds);
        engine->limiterRan = false;
        startFree (30000);
        const auto out = render (8);

        const auto fade = (int) std::lround (test.declickSeconds * 48000.0f);
        // A declick of 0.015 seconds is 720 samples: the gain is 0 at sample 0, 0.5 at 360 and 1
        // from 720 on. Without a declick it is 1 from the first sample.
        const auto fadeIn = [fade] (int k) { return fade > 0 ? std::min (1.0f, (float) k / (float) fade) : 1.0f; };
        const auto s = settle();
        EXPECT_LT (startError (out, 0, s, 30000, false, fadeIn), 1e-3f);
        EXPECT_LT (worstError (out, s, out.getNumSamples(), 30000 + s, false, fadeIn), 2e-3f);
        if (fade == 0)
        {
            EXPECT_NEAR (out.getSample (0, 0), headroom * source().getSample (0, 30000),
                         1e-3f * headroom * std::abs (source().getSample (0, 30000)))
                << "the first sample";
            // Shows that the match above is a strict one: a shift of a single sample must miss by
            // more than 0.02, ten times the error allowed. It is checked without a declick, since
            // the expected gain here is a constant 1.
            EXPECT_GT (worstError (out, s, s + 2048, 30001 + s, false), 0.02f) << "one sample later does not fit";
            EXPECT_GT (worstError (out, s, s + 2048, 29999 + s, false), 0.02f) << "one sample earlier does not fit";
        }
        EXPECT_TRUE (engine->mainPlayback.running.load());
    }
}

TEST_F (MainPlaybackTest, AFasterTrackReadsThroughTheSourceInPiecesTheWorkBuffersHold)
{
    load (music, 480000);
    settings (false, 0.0f);
    startFree (1000);
    auto& stretcher = *track().stretcher;
    // A rate of 1/16 makes each output block take 16 x 512 = 8192 source samples.
    ASSERT_EQ (stretcher.setPitchAndRate (0.0f, 1.0f / 16.0f), StretchSetting::accepted);
    // A precondition of the test: if the work buffer held 8192 samples, one read would do and the
    // splitting into pieces would go untested.
    ASSERT_LT (engine->stretchScratch.getNumSamples(), 16 * blockSize) << "one block needs more input than fits";

    // The start reads ahead to fill the stretcher, so two blocks go by before the playhead's
    // advance over a single block is measured.
    render (2);
    const auto before = track().playhead.load();
    const auto out = render (1);
    EXPECT_NEAR (track().playhead.load() - before, 16 * blockSize, 2) << "sixteen times the block was read";
    EXPECT_GT (peak (out, 0, blockSize), 0.1f);
}

// Chops ----------------------------------------------------------------------------------------------

TEST_F (MainPlaybackTest, APlaybackPlaysItsBoundsOnceThenItsTailsThenStops)
{
    load (tone, 40000);
    struct Case
    {
        const char* name;
        bool chop;
        bool limiter;
    };
    for (const auto& test : { Case { "chop", true, true }, Case { "chop without limiter", true, false },
                              Case { "free playback with the transport running", false, true } })
    {
        SCOPED_TRACE (test.name);
        settings (test.limiter, 0.0f);
        // Both kinds of playback get 4800 samples to play: the chop from 24000 to 28800, the free
        // playback from 35200 to the track's end at 40000.
        const auto start = test.chop ? 24000 : 40000 - 4800;
        if (test.chop)
            startChop (start, start + 4800);
        else
        {
            startFree (start);
            // The loop is on here, yet with the transport running the playback must still end at
            // the track's end instead of wrapping.
            processor->runtimeStatus.freePlaybackLoop.store (true);
            engine->freePlaybackLoop.store (true);
            processor->runtimeStatus.mainPlaybackRunning.store (true);
            engine->mainPlaybackRunning.store (true);
        }

        auto& playback = engine->mainPlayback;
        // When the last source sample has been read, the stretcher and the limiter still hold
        // sound that was not heard yet. This many samples must follow, or the end of the bounds
        // would be cut off.
        const auto expectedTail = track().stretcher->getTotalLatency()
                                + (test.limiter ? engine->outputLimiter->getLatencySamples() : 0);
        juce::AudioBuffer<float> out (2, 40 * blockSize), block (2, blockSize);
        out.clear(); // the blocks after the stop are never rendered
        int endingBlock = -1, stopBlock = -1;
        // Ends at the first block that leaves the playback stopped. The 40 blocks are a ceiling,
        // so a playback that never stops fails the checks below instead of hanging the test.
        for (int b = 0; b < 40 && stopBlock < 0; ++b)
        {
            renderBlock (block);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            if (endingBlock < 0 && playback.ending.load())
            {
                endingBlock = b;
                EXPECT_EQ (playback.tailRemaining.load(), expectedTail)
                    << "the tail is the stretcher's latency plus the limiter's";
            }
            if (! playback.running.load())
                stopBlock = b;
        }

        ASSERT_GE (endingBlock, 0);
        // The tail is rounded up to whole blocks, and the stop is expected one block after them. A
        // tail of 1000 samples takes 2 blocks, so the stop comes 3 blocks after the ending began.
        EXPECT_EQ (stopBlock, endingBlock + (expectedTail + blockSize - 1) / blockSize + 1)
            << "it stops once the tail has played out";
        EXPECT_TRUE (processor->runtimeStatus.playbackStopped.load());
        EXPECT_FALSE (processor->runtimeStatus.mainPlaybackRunning.load());
        EXPECT_FALSE (slice().monoSliceActive);

        // The bounds play as they are (a chop's end fade aside), and nothing outside them leaks in.
        const auto endFade = test.chop ? 240 : 0;
        // The latency is not heard as a delay: out[0] is already the sample at start, so out[4800]
        // is the first one past the bounds.
        EXPECT_LT (startError (out, 0, settle(), start, false), 1e-3f);
        EXPECT_LT (worstError (out, settle(), 4800 - endFade, start + settle(), false), 2e-3f);
        EXPECT_LT (peak (out, 4800, out.getNumSamples()), 1e-3f);
        // The sound must still be at full level just before the end fade. 100 samples span more
        // than half the tone's period and so contain a crest of about 0.5 x 0.84 = 0.42.
        EXPECT_GT (peak (out, 4800 - endFade - 100, 4800 - endFade), 0.3f);
        processor->runtimeStatus.mainPlaybackRunning.store (false);
        engine->mainPlaybackRunning.store (false);
    }
}

TEST_F (MainPlaybackTest, ReversedPlaybackReadsBackward)
{
    load (music, 96000);
    settings (true, 0.0f);

    const auto s = settle();
    startChop (24000, 28800, true);
    auto out = render (16);
    EXPECT_LT (startError (out, 0, s, 28800, true), 1e-3f);
    // The last 240 samples, the 5 ms end fade, are left out of the comparison, as the expected
    // gain is a constant 1.
    EXPECT_LT (worstError (out, s, 4800 - 240, 28800 - s, true), 2e-3f) << "a reversed chop reads down from its end";
    EXPECT_LT (peak (out, 4800, out.getNumSamples()), 1e-3f);

    startFree (60000);
    slice().reverseInProgress = true;
    out = render (8);
    EXPECT_LT (worstError (out, s, out.getNumSamples(), 60000 - s, true), 2e-3f)
        << "free playback reads backward while the track is being reversed";
}

// Loops ------------------------------------------------------------------------------------------------

TEST_F (MainPlaybackTest, ALoopCrossfadesIntoItsStartWithoutAStep)
{
    load (tone, 48000);
    settings (true, 0.0f);
    engine->freePlaybackLoop.store (true);
    struct Case
    {
        const char* name;
        bool chop;
        int start, end;
        bool reversed;
        int crossfade;
    };
    // 3 ms at 48 kHz is 144 samples; a loop of 200 samples fades over half of itself.
    for (const auto& test : { Case { "free playback", false, 0, 48000, false, 144 },
                              Case { "short chop", true, 10000, 10200, false, 100 },
                              Case { "reversed chop", true, 20000, 21000, true, 144 },
                              Case { "reversed chop at the track's end", true, 47000, 48000, true, 144 } })
    {
        SCOPED_TRACE (test.name);
        if (test.chop)
            startChop (test.start, test.end, test.reversed, true);
        else
            startFree (test.end - 300);
        ASSERT_EQ (renderer().loopCrossfadeSamples (test.end - test.start), test.crossfade);

        // The two samples that would meet at a wrap without a crossfade: for the chop 10000 to
        // 10200 they are 10199 and 10000 forward, and reversed the lowest sample meets the
        // highest.
        const auto first = test.reversed ? test.start : test.end - 1;
        const auto wrapTo = test.reversed ? test.end - 1 : test.start;
        ASSERT_GT (std::abs (source().getSample (0, first) - source().getSample (0, wrapTo)), 0.3f)
            << "a plain wrap would step";

        std::vector<float> stream;
        int wraps = 0;
        for (int read = 0; read < 12; ++read)
        {
            const auto before = track().playhead.load();
            // Reads the source without the stretcher, so the loop's own crossfade is judged alone
            // and the step limit applies without headroom.
            renderer().readMainSource (256, true, false);
            const auto after = track().playhead.load();
            // A wrap shows as a playhead that moved against the reading direction. One read can
            // pass the end of a 200-sample chop more than once yet adds at most one, so the count
            // is a lower bound.
            wraps += test.reversed ? after > before : after < before;
            for (int i = 0; i < 256; ++i)
                stream.push_back (engine->stretchScratch.getSample (0, i));
        }
        EXPECT_GE (wraps, 1);
        EXPECT_LT (maxJump (stream), toneStepLimit (test.crossfade))
            << "no step at the wrap";
        if (test.chop)
        {
            EXPECT_TRUE (slice().wrapped);
        }
    }

    // Through the stretcher too, when the loop's end comes within the stretcher's first window:
    // a track started near its end, and a loop shorter than half a window.
    for (const auto chop : { false, true })
    {
        SCOPED_TRACE (chop ? "short chop" : "free playback near the end");
        if (chop)
            startChop (30000, 31000, false, true);
        else
            startFree (48000 - 2000);
        const auto out = render (8);
        std::vector<float> heard (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        EXPECT_LT (maxJump (heard), headroom * toneStepLimit (144));
        auto quietest = 1.0f;
        // A window of 200 samples is longer than the tone's period of 121, so each one contains a
        // crest. A gap or a deep dip at the wrap would leave some window below 0.3.
        for (int from = 0; from + 200 <= out.getNumSamples(); from += 200)
            quietest = std::min (quietest, peak (out, from, from + 200));
        EXPECT_GT (quietest, 0.3f) << "it plays on through the wrap";
    }
}

// Retrigger, release, seek -------------------------------------------------------------------------

TEST_F (MainPlaybackTest, ARetriggerCrossesTheOldSoundIntoTheNewOneAtItsOffset)
{
    load (music, 96000);
    settings (false, 0.0f);
    startChop (10000, 40000);
    render (3);

    // The monophonic start: the old playback is rendered ahead, then the new chop waits for the
    // render at its offset.
    renderer().captureRetriggerTail (200);
    // The capture has to come first, because this start overwrites the playhead and the chop
    // bounds the old sound is read from. The last argument keeps limiterRan as it was, since sound
    // came right before.
    startChop (60000, 70000, false, false, false);
    engine->mainPlayback.startOffset = 200;
    const auto out = render (4);

    // Three blocks have been heard, so out[0] belongs to source sample 10000 + 1536 = 11536. The
    // new chop is shifted by the offset: out[200] is sample 60000 and out[440] is 60240.
    const auto old = 10000 + 3 * blockSize;
    const auto s = settle();
    EXPECT_LT (worstError (out, 0, 200, old, false), 2e-3f) << "the old chop goes on up to the offset";
    EXPECT_LT (startError (out, 440, 200 + s, 60000 + 240, false), 1e-3f) << "then only the new one plays";
    EXPECT_LT (worstError (out, 200 + s, out.getNumSamples(), 60000 + s, false), 2e-3f);

    // Over 5 ms from the offset: cos x old + sin x new.
    auto within = true;
    for (int k = 200; k < 440; ++k)
    {
        // Runs from a 240th of a quarter turn to a full quarter turn at k = 439, where the old
        // part has reached zero. At k = 319 both gains are 0.7071; their squares add up to 1
        // throughout.
        const auto x = (float) (k - 200 + 1) * 1.5707963f / 240.0f;
        for (int c = 0; c < 2; ++c)
        {
            const auto oldPart = headroom * std::cos (x) * source().getSample (c, old + k);
            const auto newPart = headroom * std::sin (x) * source().getSample (c, 60000 + k - 200);
            // The tolerance is the sum of a relative part for the new sound, which is in its exact
            // first interval, and an absolute part for the old one.
            within = within && std::abs (out.getSample (c, k) - oldPart - newPart) <= 1e-3f * std::abs (newPart) + 2e-3f;
        }
    }
    EXPECT_TRUE (within);
    EXPECT_EQ (engine->retriggerTailLength, 0) << "the tail is used up";
}

TEST_F (MainPlaybackTest, AReleaseFadesOverTenMillisecondsFromItsOffsetAndStops)
{
    load (music, 96000);
    settings (false, 0.0f);
    startChop (10000, 80000);
    render (2);
    const auto heard = 10000 + 2 * blockSize;

    // The fade covers samples 300 to 780 and so crosses the block border at 512: its progress has
    // to be carried into the second block.
    renderer().releaseMainPlayback (300);
    const auto out = render (2);

    // 10 ms at 48 kHz: 480 samples, running into the next block.
    EXPECT_LT (worstError (out, 0, 300, heard, false), 2e-3f) << "untouched before the offset";
    // The gain is 1 at sample 300, 0.5 at 540 and 1/480 at 779, so nothing is left from 780 on.
    EXPECT_LT (worstError (out, 300, 780, heard + 300, false, [] (int k) { return 1.0f - (float) (k - 300) / 480.0f; }),
               2e-3f);
    EXPECT_EQ (peak (out, 780, 2 * blockSize), 0.0f);
    EXPECT_FALSE (engine->mainPlayback.running.load());
    EXPECT_TRUE (processor->runtimeStatus.playbackStopped.load());
}

TEST_F (MainPlaybackTest, ASeekWhilePlayingFadesTheBlockOutAndStartsThereInTheNextBlock)
{
    load (music, 96000);
    settings (false, 0.005f);
    startFree (20000);
    render (2);
    const auto heard = 20000 + 2 * blockSize;

    ASSERT_TRUE (engine->seekToPercent (50.0f));
    engine->syncFromProcessor();
    // The target is held back while sound is running. Moving the playhead at once would leave no
    // old sound to fade out and would give a step.
    ASSERT_TRUE (engine->mainPlayback.pendingSeek) << "a running playback takes the seek after the block";

    const auto target = percentToSampleIndex (50.0, 96000);
    // The declick's 240 samples sit at the very end of the block: the gain is 1 up to sample 272
    // and 1/240 at sample 511.
    const auto fadeOut = [] (int k) { return k < blockSize - 240 ? 1.0f : (float) (blockSize - k) / 240.0f; };
    auto out = render (1);
    EXPECT_LT (worstError (out, 0, blockSize, heard, false, fadeOut), 2e-3f);
    // The block leaves the playhead on the target and the playback not running, so the next block
    // is an ordinary start with its own fade-in.
    EXPECT_EQ (track().playhead.load(), target);
    EXPECT_FALSE (engine->mainPlayback.running.load());

    out = render (4);
    const auto fadeIn = [] (int k) { return std::min (1.0f, (float) k / 240.0f); };
    EXPECT_LT (startError (out, 0, settle(), target, false, fadeIn), 1e-3f) << "the next block starts at the target";
    EXPECT_LT (worstError (out, settle(), out.getNumSamples(), target + settle(), false, fadeIn), 2e-3f);
}

TEST_F (MainPlaybackTest, ARestartForTheSameDirectionContinuesWhereTheSoundStopped)
{
    load (music, 96000);
    settings (false, 0.005f);
    for (bool sameDirection : { true, false })
    {
        SCOPED_TRACE (sameDirection ? "same direction" : "other direction");
        startFree (20000);
        render (2);
        auto& playback = engine->mainPlayback;
        playback.reverseRequested = true;
        playback.requestedReversed = sameDirection ? track().isReversed.load() : ! track().isReversed.load();
        // The request is worked off over blocks: the first fades out and leaves restartRequested,
        // the second is silent, and the following one sounds again. If the track does not have the
        // requested direction, the second block ends the playback and the state returns to idle.
        playback.restart.request (2);

        const auto heard = 20000 + 2 * blockSize;
        auto out = render (1);
        EXPECT_LT (peak (out, blockSize - 4, blockSize), 0.02f) << "the old sound fades out";
        EXPECT_EQ (playback.restart.state.load(), RestartState::restartRequested);

        out = render (1);
        EXPECT_EQ (peak (out, 0, blockSize), 0.0f);
        EXPECT_EQ (playback.running.load(), sameDirection);
        EXPECT_EQ (playback.restart.state.load(), sameDirection ? RestartState::restarted : RestartState::idle);
        if (! sameDirection)
            continue;

        out = render (4);
        EXPECT_EQ (playback.restart.state.load(), RestartState::idle);
        const auto fadeIn = [] (int k) { return std::min (1.0f, (float) k / 240.0f); };
        // The silent block uses up no source: three blocks were heard from 20000 on, so the sound
        // comes back at 21536.
        const auto next = heard + blockSize;
        EXPECT_LT (startError (out, 0, settle(), next, false, fadeIn), 1e-3f) << "fades in on the sample that came next";
        EXPECT_LT (worstError (out, settle(), out.getNumSamples(), next + settle(), false, fadeIn), 2e-3f);
    }
}

TEST_F (MainPlaybackTest, ARestartWithTheLimiterOnFadesOutAndInWithoutAStep)
{
    load (tone, 96000);
    settings (true, 0.005f);
    auto& playback = engine->mainPlayback;
    // A playback-mode change and a reverse switch turned back before its restart both restart the
    // playback where it is; the limiter's look-ahead holds the end of the fade-out meanwhile.
    for (bool reverseSwitch : { false, true })
    {
        SCOPED_TRACE (reverseSwitch ? "reverse switch" : "mode change");
        startFree (20000);
        render (2);
        playback.reverseRequested = reverseSwitch;
        // Asking for the direction the track already has makes the reverse switch one that was
        // turned back, so both cases resume in place.
        playback.requestedReversed = track().isReversed.load();
        playback.restart.request (reverseSwitch ? RestartState::waitingForReverse : RestartState::waitingForStart);

        const auto out = render (6);
        EXPECT_EQ (playback.restart.state.load(), RestartState::idle);
        EXPECT_TRUE (playback.running.load());
        std::vector<float> samples;
        for (int k = 0; k < out.getNumSamples(); ++k)
            samples.push_back (out.getSample (0, k));
        EXPECT_LE (maxJump (samples), toneStepLimit (240));
        // The fade-out reaches the output late by the limiter's look-ahead, so silence is checked
        // at the end of the second block and not of the first.
        EXPECT_LT (peak (out, 2 * blockSize - 8, 2 * blockSize), 0.01f) << "silent between the two fades";
        EXPECT_GT (peak (out, 5 * blockSize, 6 * blockSize), 0.3f) << "sounding again";
    }
}

TEST_F (MainPlaybackTest, AStartOnAnotherTrackHandsTheOldSoundOverFadedOutJustAfterIt)
{
    load (tone, 96000);
    settings (true, 0.005f);
    giveAudio (3);
    for (int t : { 0, 3 })
    {
        auto& state = engine->getTrackEngineState (t);
        state.chopPositions[0] = 50.0;
        state.numChopPositions = 1;
    }
    engine->syncFromProcessor();

    // The first sample of the block, one in the middle and the last one, where the new track gets
    // a single sample before the block border.
    for (int offset : { 0, 200, 511 })
    {
        SCOPED_TRACE (offset);
        engine->triggers().switchActiveTrack (0);
        startFree (20000);
        juce::AudioBuffer<float> block (2, blockSize), out (2, 5 * blockSize);
        for (int b = 0; b < 5; ++b)
        {
            // The start falls in the third block, at out[1024 + offset]. For offset 511 that is
            // 1535, so nearly all of the old track's 240-sample fade lies in the next block.
            if (b == 2)
                engine->triggers().startVoice (3, false, 0, -1, 1.0f, 0, offset);
            // Back to track 0 while track 0's own fade from the block before still runs out.
            if (b == 3 && offset == 511)
                engine->triggers().startVoice (0, false, 0, -1, 1.0f, 0, 0);
            block.clear();
            ++engine->blockCounter;
            // Uses the whole block render, because two tracks sound during the hand-over and the
            // fixture's renderBlock renders the active one alone.
            engine->blockRenderer().renderBlock (block);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        EXPECT_EQ (engine->getActiveTrack(), offset == 511 ? 0 : 3);

        // Track 0's tone plays on to the start and fades out over the declick; track 3 fades in
        // from the start's own sample, through its own chain and a fresh limiter.
        std::vector<float> samples;
        for (int k = 0; k < out.getNumSamples(); ++k)
            samples.push_back (out.getSample (0, k));
        // The second term is the largest step of a 0.5 sine at 220 Hz, about 0.0144, allowed for
        // track 3 sounding together with the fading tone. The first block, with its own fade-in,
        // is skipped.
        EXPECT_LE (maxJump (samples, blockSize), toneStepLimit (240) + 0.5f * (float) (twoPi * 220.0 / 48000.0));
        const auto start = 2 * blockSize + offset;
        EXPECT_GT (peak (out, start - 100, start), offset >= 100 ? 0.3f : 0.0f) << "the old sound until the start";
        // Once the 240-sample fade is over a single track remains, at no more than about 0.42. Two
        // at full level could exceed the bound.
        EXPECT_LT (peak (out, start + 240, start + 260), 0.45f);
        if (offset < 511)
        {
            EXPECT_GT (peak (out, start + 600, 5 * blockSize), 0.3f) << "the new track from its start";
        }
    }
}

// Source switch ----------------------------------------------------------------------------------

TEST_F (MainPlaybackTest, ASourceSwitchFadesThePreviousBufferOutOverThirtyMillisecondsAtMost)
{
    // The new source is all zeros and the previous one all ones, so each sample read below is the
    // old source's gain itself.
    load ([] (int, int) { return 0.0f; }, 48000);
    juce::AudioBuffer<float> previous (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (previous.getWritePointer (c), 1.0f, 48000);

    struct Case
    {
        const char* name;
        int position;
        bool linear;
        int length;
    };
    // 30 ms at 48 kHz is 1440 samples; 2000 samples before the end half of them are left.
    for (const auto& test : { Case { "far from the end", 10000, true, 1440 }, Case { "near the end", 46000, true, 1000 },
                              Case { "equal power", 10000, false, 1440 } })
    {
        SCOPED_TRACE (test.name);
        startFree (test.position);
        auto& s = slice();
        s.sourceSwitchPending = true;
        s.sourceSwitchTarget = test.position;
        s.previousSource = &previous;
        s.previousSourcePosition = test.position;
        s.previousSourceReversed = false;
        s.sourceSwitchFadeSeconds = 0.03f;
        s.sourceSwitchLinear = test.linear;
        s.sourceSwitchOldGain = 1.0f;

        renderer().readMainSource (2000, false, true);
        const auto& read = engine->stretchScratch;
        // The gain counts from one step in: linear it is 1 - (k + 1) / length. For 1440 samples
        // that is 0.5 at k = 719, 1/1440 at 1438 and 0 at 1439, the crossfade's last sample.
        EXPECT_GT (read.getSample (0, test.length - 2), 0.0f) << "the old source is still there";
        EXPECT_NEAR (read.getSample (1, test.length - 1), 0.0f, 1e-6f) << "and gone when the crossfade ends";
        const auto half = read.getSample (0, test.length / 2 - 1);
        EXPECT_NEAR (half, test.linear ? 0.5f : 0.7071f, 1e-3f);
        // The caller owns the old buffer, so the pointer must be given up with the crossfade or a
        // later read would go on using it.
        EXPECT_EQ (s.previousSource, nullptr);
    }
}

// Blocked tracks and the waveform --------------------------------------------------------------------

TEST_F (MainPlaybackTest, ABlockedTrackFallsSilentAtOnceOrAfterAFadeOut)
{
    load (music, 96000);
    settings (false, 0.005f);
    struct Case
    {
        const char* name;
        std::function<void (RealtimeManager&)> block;
        // True where the samples may still be read for one more block, which then carries the
        // declick. The other conditions must give exact silence from the first sample of the next
        // block.
        bool fadesOut;
    };
    const std::vector<Case> cases {
        { "no audio", [] (RealtimeManager& e) { e.activeTrackEngineState().recordedLength.store (0); }, true },
        { "stopped", [] (RealtimeManager& e) { e.playbackStopped.store (true); }, true },
        { "importing", [] (RealtimeManager& e) { e.importActive.store (true); }, false },
        { "exporting", [] (RealtimeManager& e) { e.exportActive.store (true); }, false },
        { "resample pending", [] (RealtimeManager& e) { e.resamplePending.store (true); }, false },
        { "reversing", [] (RealtimeManager& e) { e.reverseActive.store (true); }, false },
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        startFree (20000);
        render (2);
        // Changes the engine's state between two blocks of a running playback, without a
        // synchronisation.
        test.block (*engine);

        auto out = render (1);
        if (test.fadesOut)
        {
            // Sound at the block's beginning is expected even with a recorded length of 0: the
            // fade still plays what the buffer holds. The last 4 samples have gains of at most
            // 4/240.
            EXPECT_GT (peak (out, 0, 100), 0.1f);
            EXPECT_LT (peak (out, blockSize - 4, blockSize), 0.02f);
        }
        else
        {
            EXPECT_EQ (peak (out, 0, blockSize), 0.0f);
        }
        out = render (2);
        EXPECT_EQ (peak (out, 0, out.getNumSamples()), 0.0f);
        EXPECT_FALSE (engine->mainPlayback.running.load());

        // The cases share one engine, so each condition is lifted again before the next start.
        track().recordedLength.store (96000);
        for (auto* flag : { &engine->playbackStopped, &engine->importActive, &engine->exportActive,
                            &engine->resamplePending, &engine->reverseActive })
            flag->store (false);
    }
}

TEST_F (MainPlaybackTest, ThePlaybackPublishesWhereItReadsToTheWaveform)
{
    load (music, 96000);
    settings (true, 0.0f);
    auto* peaks = processor->getWaveformPeakSource (0);
    ASSERT_NE (peaks, nullptr);
    // Takes over the position the audio side left pending, under the waveform's lock, and returns
    // whether the playhead moved. Taking that answer also resets it, so a second call reports new
    // movement alone.
    const auto apply = [peaks] {
        const juce::ScopedLock lock (peaks->getLock());
        peaks->applyPendingPlayhead();
        return peaks->takePlayheadMoved();
    };

    startFree (12000);
    render (4);
    ASSERT_TRUE (apply());
    const auto position = track().playhead.load();
    // 2048 samples have been heard by now, so the playhead would be at 14048 without the
    // read-ahead.
    EXPECT_GT (position, 12000 + 4 * blockSize) << "the read runs ahead of what is heard";
    EXPECT_NEAR (peaks->getPlayheadFraction(), (float) position / 96000.0f, 1e-6f);

    // Reads made ahead for a retrigger move the read position without showing it.
    renderer().captureRetriggerTail (0);
    // The capture really did read, so the missing movement below means it was not published, not
    // that nothing happened.
    EXPECT_NE (track().playhead.load(), position);
    EXPECT_FALSE (apply());
}

// Free functions -------------------------------------------------------------------------------------

TEST (MainPlaybackCrossfades, TheBlockTailFadesToSilenceOverItsLastSamples)
{
    juce::AudioBuffer<float> buffer (2, 100);
    for (int n : { 40, 400 })
    {
        SCOPED_TRACE (n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 100);
        fadeOutBlockTail (buffer, n);

        // A length beyond the buffer is cut to it. With 40 the fade covers samples 60 to 99, with
        // 400 the whole buffer, and then no untouched sample comes before it.
        const auto length = std::min (n, 100);
        const auto first = 100 - length;
        if (first > 0)
        {
            EXPECT_EQ (buffer.getSample (0, first - 1), 1.0f) << "untouched before the fade";
        }
        EXPECT_EQ (buffer.getSample (1, first), 1.0f);
        // Sample i of the fade has the gain 1 - i / length: for 40 samples that is 1 at the first,
        // 0.5 at i = 20 and 1/40 at the last.
        EXPECT_NEAR (buffer.getSample (0, first + length / 2), 0.5f, 1e-6f);
        EXPECT_NEAR (buffer.getSample (1, 99), 1.0f / (float) length, 1e-6f) << "one step short of silence";
    }
}

// Real time ------------------------------------------------------------------------------------------

TEST_F (MainPlaybackTest, RenderingAllocatesAndLocksNothingOnceItsBuffersHaveGrown)
{
    load (music, 480000);
    settings (true, 0.015f);
    juce::AudioBuffer<float> block (2, blockSize);
    auto& playback = engine->mainPlayback;

    // Goes through the paths that need different buffers or state: a free start, a seek, a short
    // loop, a retrigger into a reversed chop, a restart, sixteenfold reading and a release.
    const auto cycle = [&] {
        startFree (1000);
        for (int b = 0; b < 3; ++b)
            renderBlock (block);
        playback.pendingSeek = true;
        playback.pendingSeekPosition = 200000;
        for (int b = 0; b < 3; ++b)
            renderBlock (block);
        startChop (100000, 100400, false, true);
        for (int b = 0; b < 3; ++b)
            renderBlock (block);
        renderer().captureRetriggerTail (200);
        startChop (300000, 310000, true);
        playback.startOffset = 200;
        for (int b = 0; b < 3; ++b)
            renderBlock (block);
        playback.restart.request (1);
        for (int b = 0; b < 4; ++b)
            renderBlock (block);
        track().stretcher->setPitchAndRate (0.0f, 1.0f / 16.0f);
        for (int b = 0; b < 3; ++b)
            renderBlock (block);
        renderer().releaseMainPlayback (100);
        for (int b = 0; b < 2; ++b)
            renderBlock (block);
        // Back to the normal rate, so that the second pass starts with the same stretcher setting
        // as the first.
        track().stretcher->setPitchAndRate (0.0f, 1.0f);
    };

    // The first pass runs before the guard exists, so buffers may grow in it. The same steps then
    // need no larger ones, and what the guard counts in the second pass is the rendering's own.
    cycle();
    korvo::test::AudioThreadGuard guard;
    cycle();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
} // namespace
