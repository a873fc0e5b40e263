/*
 * Checks that playback restored from a stored stretcher state sounds bit for bit like playback
 * that seeks and pre-rolls, and that states are matched, held, let go and built ahead as they must
 * be. The usual pattern is two equal starts: the first misses and saves its state, the second hits
 * and restores it. The fixture calls the engine's own start and render steps directly and reads
 * the outcome from the counters in the runtime status and from the pool's slots. Blocks must end
 * with updateStretchStatistics, which also moves pending loads on or drops them. A derived fixture
 * runs the per-block sync so that states are built before anything starts.
 */
#include "engine/SeekingStartBounds.h"
#include "engine/TestMusic.h"
#include "engine/TriggerFixture.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/priming/PrimedStateKeys.h"
#include "support/AudioThreadGuard.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using korvo::test::TriggerFixture;

namespace
{
constexpr int blockSize = 512;

using korvo::test::music;

// Compares stored bits, not numbers: 0.0f and -0.0f count as different, and no tolerance hides a
// small deviation.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The shapes must match first, because the loop below reads as many channels and samples from
    // b as a has.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Voices and main playbacks are started and rendered by hand here, without a running audio
// callback, so a test decides exactly which block a start, a load step or a setting change falls
// in.
class PrimedStatesTest : public TriggerFixture
{
protected:
    // Some tests call this again inside their loops, so that a case begins with its counters at
    // zero and no state stored by the case before.
    void SetUp() override
    {
        TriggerFixture::SetUp();
        for (int t = 0; t < 2; ++t)
        {
            auto& state = track (t);
            state.recordedBuffer.setSize (2, audioLength);
            // Track 1 reads the test music 7919 samples further on than track 0, so the same range
            // holds different audio on the two tracks and a state stored for one does not fit the
            // other.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audioLength; ++i)
                    state.recordedBuffer.setSample (c, i, music (c, i + 7919 * t));
            state.recordedLength.store (audioLength);
        }
        // The message thread reserves the pool's storage before any state can be stored.
        engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
        // A start can only store its state in a slot that was reserved beforehand. With none
        // reserved, the save and hit counts below would fail for a reason that has nothing to do
        // with what they test.
        ASSERT_GT (status().primedStatesHeld.load() + preparedSlots(), 0);
    }

    RuntimeStatus& status() { return processor->runtimeStatus; }
    PrimedStatePool& pool() { return engine->primedStates; }

    // Counts the slots that have storage but no finished state yet; a slot with a state that can
    // be adopted is ready instead.
    int preparedSlots()
    {
        int prepared = 0;
        for (int i = 0; i < PrimedStatePool::numSlots; ++i)
            prepared += pool().slot (i).state.load() == PrimedStatePool::prepared ? 1 : 0;
        return prepared;
    }

    Voice& voice (int s) { return slot (s).voice; }

    // A voice start as the trigger runs it: fill the slot, then seek or restore its stretcher.
    Voice& startVoice (int s, int t, int begin, int end, bool isSaved, int index, bool loop)
    {
        auto& v = voice (s);
        // The slot is marked as playing before the stretcher starts, because
        // updateStretchStatistics drops the unfinished load of a voice whose slot is free.
        slot (s).state.store (VoiceSlot::playing);
        v.loop = loop;
        v.gain = 1.0f;
        // Tests start the same slot repeatedly. The position in the envelope and the wrap flag
        // left by the earlier playback would otherwise make the second output differ from the
        // first.
        v.envelopePosition = 0;
        v.wrapped = false;
        // Configuring comes first: the start that follows seeks or restores according to the
        // range, chop and settings the voice has been given here.
        engine->voices().configureVoiceStretcher (v, t, begin, end, isSaved, index, -1, false);
        engine->voices().startVoiceStretcher (v);
        return v;
    }

    // The voice's next blocks as the block render produces them, with the per-block bookkeeping.
    juce::AudioBuffer<float> renderVoice (Voice& v, int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        renderVoiceInto (v, blocks, &out);
        return out;
    }

    // Keeps the output only when given a buffer for it.
    void renderVoiceInto (Voice& v, int blocks, juce::AudioBuffer<float>* out)
    {
        auto& input = engine->mixBuffers[RealtimeManager::voiceInputBuffer];
        auto& output = engine->mixBuffers[RealtimeManager::voiceOutputBuffer];
        for (int b = 0; b < blocks; ++b)
        {
            // The number of source samples to read follows from the pending output, so the 512
            // samples have to be announced before outputSamplesForPending is asked.
            v.stretcher->setPendingOutput (blockSize);
            engine->voices().readVoiceSource (v, v.stretcher->outputSamplesForPending(), blockSize);
            engine->applyStretchHeadroom (input);
            // The last argument keeps the storage that is already there, so once the buffer has
            // grown, rendering under the allocation guard does not allocate here.
            output.setSize (2, blockSize, false, false, true);
            v.stretcher->process (input, output);
            // Runs once per block, as in the engine: it carries a pending load on by the block's
            // length and lets go of the slot when the load is done.
            engine->voices().updateStretchStatistics (blockSize);
            if (out != nullptr)
                for (int c = 0; c < 2; ++c)
                    out->copyFrom (c, b * blockSize, output, c, 0, blockSize);
        }
    }

    // The active track's main playback of saved chop 0 from a silent start, for blocks blocks.
    juce::AudioBuffer<float> playMainChop (int blocks)
    {
        // What sounded before and the limiter's memory of it would reach into the new playback.
        // Both are removed so that two calls with the same arguments can be compared bit for bit.
        silenceEverything();
        engine->outputLimiter->reset();
        engine->limiterRan = false;
        engine->limiterTail = 0;
        // Every block is a new one for the rule on which seeking starts pre-roll whole.
        ++engine->blockCounter;
        // The last argument is the start's position within the block, here its first sample; the
        // retrigger test passes 200 instead.
        triggers().startVoice (0, true, 0, 60, 1.0f, -1, 0);
        return renderMain (blocks);
    }

    // The main playback's next blocks, the first of them the current one.
    juce::AudioBuffer<float> renderMain (int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize), block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            // The caller has already counted the first block, so the counter moves only from the
            // second one on. Counting the first again would put the start and its rendering in
            // different blocks.
            if (b > 0)
                ++engine->blockCounter;
            // The buffer is reused from block to block, so it is emptied to keep the previous
            // block out of the copy.
            block.clear();
            engine->mainRenderer().renderActiveTrack (block);
            engine->voices().updateStretchStatistics (blockSize);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }

    // Plain copies of the counters at one moment. Tests whose cases share one engine subtract two
    // of them, since the counters themselves run on.
    struct Counts
    {
        int hits, misses, saves, mismatches;
    };

    Counts counts()
    {
        return { status().primedStateHits.load(), status().primedStateMisses.load(), status().primedStateSaves.load(),
                 status().primedStateMismatches.load() };
    }
};

TEST_F (PrimedStatesTest, AVoiceStartedFromAPrimedStateSoundsBitForBitLikeOneThatSeeksAndPreRolls)
{
    // The range is in samples, and the chop is made from the same numbers turned into percent.
    // loadWhole picks between restoring the state in one step and spreading the load over blocks.
    struct Case
    {
        const char* name;
        float speed, pitch;
        int begin, end;
        bool reversed, loop, loadWhole;
    };
    // Ratios up to 2 draw no random time factors, so the stretcher's own random state, which the
    // blocks between the two starts move on, plays no part in the output compared here.
    const Case cases[] = {
        { "forward, faster", 5.0f, 0.0f, 4000, 30000, false, false, false },
        { "reversed, transposed", 0.0f, -3.0f, 8000, 33000, true, false, false },
        { "slower, loaded in one step", -7.0f, 2.0f, 2000, 26000, false, false, true },
        { "short loop", 0.0f, 4.0f, 12000, 13500, false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->trackSpeed (1).store (c.speed);
        processor->trackPitch (1).store (c.pitch);
        status().primedStateLoadWhole.store (c.loadWhole);
        // With the list emptied, the new chop lands at index 0 again, which is the index both
        // starts pass.
        track (1).numSavedChops = 0;
        auto& chop = addSavedChop (1, 100.0 * c.begin / audioLength, 100.0 * c.end / audioLength);
        chop.isReversed = c.reversed;
        chop.envelopeAttackSeconds = 0.02f;

        const auto before = counts();
        // Twelve blocks are 6144 output samples, so the short loop of 1500 samples wraps several
        // times and the comparison covers the wraps as well as the start.
        auto& live = startVoice (0, 1, c.begin, c.end, true, 0, c.loop);
        const auto liveOut = renderVoice (live, 12);
        // The same slot is used again, so the state is restored into a stretcher that has just
        // rendered twelve blocks and holds their leftovers.
        auto& primed = startVoice (0, 1, c.begin, c.end, true, 0, c.loop);
        const auto primedOut = renderVoice (primed, 12);

        const auto after = counts();
        // Over the two starts the first accounts for the miss and the save, the second for the
        // hit. Two hits or two misses would mean the outputs compared below came from the same
        // kind of start.
        EXPECT_EQ (after.saves - before.saves, 1);
        EXPECT_EQ (after.hits - before.hits, 1);
        EXPECT_EQ (after.misses - before.misses, 1);
        EXPECT_TRUE (identical (liveOut, primedOut));
        // Two silent buffers would be identical too, so the output must also be audible.
        EXPECT_GT (primedOut.getRMSLevel (0, 0, primedOut.getNumSamples()), 0.01f);
    }
}

TEST_F (PrimedStatesTest, AMainPlaybackStartedFromAPrimedStateSoundsBitForBitLikeOneThatSeeksAndPreRolls)
{
    setMode (0, shot, false);
    processor->trackSpeed (0).store (3.0f);
    processor->trackPitch (0).store (-2.0f);
    // The main playback uses the track's own stretcher, which gets the new speed and pitch here,
    // before the first start, so that both playbacks run with the same settings.
    engine->voices().applyTrackStretchSettings (0);
    addSavedChop (0, 10.0, 60.0).envelopeDecaySeconds = 0.1f;

    const auto live = playMainChop (14);
    EXPECT_EQ (status().primedStateSaves.load(), 1);
    const auto primed = playMainChop (14);
    EXPECT_EQ (status().primedStateHits.load(), 1);
    EXPECT_TRUE (identical (live, primed));
    EXPECT_GT (primed.getRMSLevel (0, 0, primed.getNumSamples()), 0.01f);
}

TEST_F (PrimedStatesTest, AMainRetriggerRestoredFromAPrimedStateSoundsOnTimeWhenItMightHaveSplit)
{
    setMode (0, shot, false);
    addSavedChop (0, 10.0, 60.0);
    // Stores the state first, so that the starts in both variants below are restored ones and
    // differ only in whether the block's pre-roll was already taken.
    playMainChop (14);
    ASSERT_EQ (status().primedStateSaves.load(), 1);

    // A retrigger at 200 in the fifth block; with the block's whole pre-roll taken it captures the
    // old sound for a late start, and the restore on time shortens it again.
    const auto retriggered = [this] (bool wholePrerollTaken) {
        playMainChop (4);
        // Four blocks have been rendered, so this opens the fifth. renderMain leaves its first
        // block uncounted and therefore renders the one the retrigger falls in.
        ++engine->blockCounter;
        // Asked first in its block, a seeking start takes the block's whole pre-roll.
        if (wholePrerollTaken)
        {
            // The question itself has an effect: the first to ask in a block is told not to split
            // and uses up the block's whole pre-roll, so the retrigger after it is no longer
            // first.
            EXPECT_FALSE (engine->voices().splitsSeekingStart (*engine->getTrackEngineState (0).stretcher));
        }
        triggers().startVoice (0, true, 0, 60, 1.0f, -1, 200);
        return renderMain (6);
    };
    const auto hits = status().primedStateHits.load();
    const auto onTime = retriggered (false);
    const auto mightHaveSplit = retriggered (true);
    // Each variant starts twice, once in playMainChop and once as the retrigger, which makes four
    // hits for the two.
    EXPECT_EQ (status().primedStateHits.load() - hits, 4);
    EXPECT_TRUE (identical (onTime, mightHaveSplit));
    // Samples 200 to 499 of the first block must already sound; a start put off to a later block
    // would leave them nearly silent.
    EXPECT_GT (mightHaveSplit.getMagnitude (0, 200, 300), 0.01f);
}

// Runs one stretcher through the whole settling at once and a second, made with the same seed and
// pre-roll, through small steps, then compares both their states and what they play next.
TEST (PrimedStartSettling, SettlingInStepsLeavesTheStateThatSettlingAtOnceLeaves)
{
    for (const auto block : { 32, 64, 512 })
        for (const auto weight : { 1, 7, 32 })
        {
            SCOPED_TRACE (std::to_string (block) + " samples, weight " + std::to_string (weight));
            TrackStretcher whole (TrackStretcher::engineSeed), stepped (TrackStretcher::engineSeed);
            SeekingStartBounds::prerollLike (whole, block);
            SeekingStartBounds::prerollLike (stepped, block);
            settlePrimedStart (whole);

            // Carried from call to call together with the stretcher, since the settling is spread
            // over several calls.
            bool primed = false;
            int calls = 0;
            for (auto settled = false; ! settled; ++calls)
            {
                // Each call gets a fresh allowance, which it lowers by the weight of the steps it
                // takes.
                auto left = weight;
                settled = settlePrimedStartInSteps (stepped, primed, left);
                // At least one step per call, and no more once the next would not fit.
                EXPECT_GE (left, std::min (0, weight - 4));
                // Ends the test if the settling stops making progress, instead of looping for
                // ever.
                ASSERT_LT (calls, 10000);
            }
            // If one call had been enough, nothing would have been split and the comparison would
            // prove little.
            EXPECT_GT (calls, 1);
            StretchSnapshot snapshot;
            // The snapshot's storage is reserved before the capture, which reports failure through
            // its result.
            whole.reserveSnapshot (snapshot);
            ASSERT_TRUE (whole.captureState (snapshot));
            EXPECT_TRUE (stepped.stateEquals (snapshot));

            // The same output after it, sample for sample.
            juce::AudioBuffer<float> in (2, 256), a (2, 256), b (2, 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    in.setSample (c, i, 0.1f * (float) std::sin (0.03 * i + c));
            for (auto* s : { &whole, &stepped })
                s->setPendingOutput (256);
            juce::AudioBuffer<float> inA (2, whole.outputSamplesForPending()), inB (2, stepped.outputSamplesForPending());
            for (int c = 0; c < 2; ++c)
            {
                inA.copyFrom (c, 0, in, c, 0, std::min (256, inA.getNumSamples()));
                inB.copyFrom (c, 0, in, c, 0, std::min (256, inB.getNumSamples()));
            }
            whole.process (inA, a);
            stepped.process (inB, b);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * 256), 0);
        }
}

TEST_F (PrimedStatesTest, AStateMadeForOtherSettingsOrOtherAudioIsNeverAdopted)
{
    // The change is made between two otherwise equal starts, and adopted tells whether the second
    // may still use the first one's state. The changes look up the track and engine when they run,
    // not when the table is made, because SetUp runs again before each of them.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool adopted;
    };
    // Reaches into the second channel of track 1. Sample 9000 lies inside the chop of 8000 to
    // 30000, and sample 40000 lies after its end.
    const auto sample = [this] (int i) -> float& { return track (1).recordedBuffer.getWritePointer (1)[i]; };
    const Case cases[] = {
        { "nothing changed", [] {}, true },
        { "audio after what the start reads", [&] { sample (40000) += 0.25f; }, true },
        { "one sample the start reads", [&] { sample (9000) += 1.0e-6f; }, false },
        { "the track's speed", [this] { processor->trackSpeed (1).store (2.0f); }, false },
        { "the track's pitch", [this] { processor->trackPitch (1).store (1.0f); }, false },
        { "the chop's start", [this] { track (1).savedChops[0].chop.startPercent += 0.01; }, false },
        { "the chop's direction", [this] { track (1).savedChops[0].chop.isReversed = true; }, false },
        { "the chop's attack", [this] { track (1).savedChops[0].chop.envelopeAttackSeconds = 0.01f; }, false },
        { "the chop's volume", [this] { track (1).savedChops[0].chop.volumeDbOffset = -3.0f; }, false },
        { "the engine's default fade-in", [this] { engine->chopFadeInSeconds = 0.002f; }, false },
        { "gain reduction off", [this] { engine->disableGainReduction = true; }, false },
        { "split computation off", [this] { engine->stretcherSplit = false; }, false },
        { "the largest block", [this] { engine->maxBlockLength.store (256); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        addSavedChop (1, 100.0 * 8000 / audioLength, 100.0 * 30000 / audioLength);
        startVoice (0, 1, 8000, 30000, true, 0, false);
        ASSERT_EQ (status().primedStateSaves.load(), 1);

        c.change();
        const auto& chop = track (1).savedChops[0].chop;
        std::int32_t begin = 0, end = 0;
        // The start is worked out again because one case moves it by 0.01 percent. In the other
        // cases rounding brings the percentage back to exactly 8000, so the range itself causes no
        // miss.
        begin = (std::int32_t) std::lround (chop.startPercent * audioLength / 100.0);
        end = 30000;
        const auto hits = status().primedStateHits.load();
        // Another voice is used than for the first start: a hit shows that a state belongs to its
        // key and not to the voice that stored it.
        startVoice (1, 1, begin, end, true, 0, false);
        EXPECT_EQ (status().primedStateHits.load() - hits, c.adopted ? 1 : 0);
        EXPECT_EQ (status().primedStateSaves.load(), c.adopted ? 1 : 2) << "a start that missed stores its own state";
    }
}

TEST_F (PrimedStatesTest, RatiosOutsideTheKeyedRangeBypassAndARateChangeLeaveNothingToAdopt)
{
    // 4.01 and 0.249 get no key: nothing is looked up or stored.
    auto& v = voice (0);
    // The voice is filled in by hand because only the key is asked for here; no start is run.
    v.stretcher = engine->voiceStretchers[0].get();
    v.track = 1;
    v.start = v.position = 1000;
    v.end = 20000;
    PrimedStateKey key;
    for (const auto ratio : { 4.01f, 0.249f })
    {
        v.stretcher->setPitchAndRate (0.0f, ratio);
        EXPECT_FALSE (makeVoicePrimedStateKey (*engine, v, key)) << ratio;
    }
    // The upper end belongs to the range: 4.0 still gets a key, while 4.01 does not.
    v.stretcher->setPitchAndRate (0.0f, 4.0f);
    EXPECT_TRUE (makeVoicePrimedStateKey (*engine, v, key));

    addSavedChop (1, 10.0, 50.0);
    const auto begin = (int) std::lround (0.1 * audioLength), end = (int) std::lround (0.5 * audioLength);

    status().primedStateBypass.store (true);
    // Two equal starts would normally give a miss, a save and a hit. With the bypass on, not even
    // the miss is counted.
    startVoice (0, 1, begin, end, true, 0, false);
    startVoice (0, 1, begin, end, true, 0, false);
    EXPECT_EQ (status().primedStateSaves.load(), 0);
    EXPECT_EQ (status().primedStateHits.load(), 0);
    EXPECT_EQ (status().primedStateMisses.load(), 0);
    status().primedStateBypass.store (false);

    startVoice (0, 1, begin, end, true, 0, false);
    ASSERT_EQ (status().primedStatesHeld.load(), 1);
    // The engine only notices the new rate in its next sync, which has to free the states made at
    // the old one.
    processor->runtimeStatus.sampleRate.exchange (44100.0f);
    engine->syncFromProcessor();
    EXPECT_EQ (status().primedStatesHeld.load(), 0);
    // Checks the slots themselves too, as the counter could reach zero while a slot still offered
    // its state.
    for (int i = 0; i < PrimedStatePool::numSlots; ++i)
        EXPECT_NE (pool().slot (i).state.load(), PrimedStatePool::ready);
}

TEST_F (PrimedStatesTest, ASnapshotWhoseLayoutNoLongerFitsIsNotAdopted)
{
    addSavedChop (1, 10.0, 50.0);
    startVoice (0, 1, 4800, 24000, true, 0, false);
    // There has been a single start, so the first ready slot found is the one it stored.
    int ready = -1;
    for (int i = 0; i < PrimedStatePool::numSlots && ready < 0; ++i)
        if (pool().slot (i).state.load() == PrimedStatePool::ready)
            ready = i;
    ASSERT_GE (ready, 0);
    ASSERT_TRUE (pool().slot (ready).snapshot.snapSplitComputation);

    // The rate and split computation are set as in the stored state, which leaves the single
    // channel as the difference that must be noticed.
    TrackStretcher mono (TrackStretcher::engineSeed);
    mono.configure (1, 48000.0f);
    mono.setSplitComputation (true);
    // A refused adoption must leave no trace: no claim is recorded, and no user count stays behind
    // to keep the slot from being used again.
    EXPECT_FALSE (pool().adopt (mono, PrimedStatePool::firstVoiceClaim, ready));
    EXPECT_EQ (pool().claimedSlot (PrimedStatePool::firstVoiceClaim), -1);
    EXPECT_EQ (pool().slot (ready).users, 0);

    // Claims are numbered like the voices, so the second voice's stretcher goes with
    // firstVoiceClaim + 1.
    EXPECT_TRUE (pool().adopt (*engine->voiceStretchers[1], PrimedStatePool::firstVoiceClaim + 1, ready));
    EXPECT_EQ (pool().slot (ready).users, 1) << "a slot being loaded is held";
    engine->voices().updateStretchStatistics (blockSize);
    EXPECT_EQ (pool().claimedSlot (PrimedStatePool::firstVoiceClaim + 1), -1) << "an unplayed load is finished and let go";
    EXPECT_EQ (pool().slot (ready).users, 0);
}

TEST_F (PrimedStatesTest, ALoadIsDroppedOnlyWhenNothingPlaysItsVoiceAndOtherwiseGoesOnAtItsPace)
{
    addSavedChop (1, 100.0 * 6000 / audioLength, 100.0 * 28000 / audioLength);
    // This first start stores the state that both cases below restore, and its output is the
    // reference for them.
    auto& live = startVoice (0, 1, 6000, 28000, true, 0, false);
    const auto liveOut = renderVoice (live, 10);

    for (const auto freed : { false, true })
    {
        SCOPED_TRACE (freed ? "voice freed" : "voice still playing");
        const auto hits = status().primedStateHits.load();
        auto& v = startVoice (3, 1, 6000, 28000, true, 0, false);
        ASSERT_EQ (status().primedStateHits.load() - hits, 1);
        const auto claim = PrimedStatePool::firstVoiceClaim + 3;
        // Remembered now, because the claim reads -1 once the slot is let go, and the slot's user
        // count is still to be checked then.
        const auto held = pool().claimedSlot (claim);
        ASSERT_GE (held, 0);
        // The start adopts the state without loading all of it, which leaves a load in progress
        // for the two short blocks to act on.
        ASSERT_TRUE (v.stretcher->isRestorePending());

        // Two short blocks in which the voice did not render: its load goes on by their length
        // or, once nothing plays the voice, is left half done and the slot let go.
        if (freed)
            slot (3).state.store (VoiceSlot::free);
        {
            korvo::test::AudioThreadGuard guard;
            for (int pass = 0; pass < 2; ++pass)
                engine->voices().updateStretchStatistics (64);
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
        }
        // A playing voice still has its load pending after 128 samples and keeps the slot. A freed
        // voice has nothing pending, but its stretcher holds a mixture of old and new state that
        // must not be played as it is.
        EXPECT_EQ (v.stretcher->isRestorePending(), ! freed);
        EXPECT_EQ (v.stretcher->isHalfLoaded(), freed);
        EXPECT_EQ (pool().claimedSlot (claim), freed ? -1 : held);

        // Whatever the stretcher holds, the voice then sounds exactly as the first start did.
        auto& heard = freed ? startVoice (3, 1, 6000, 28000, true, 0, false) : v;
        // The playing voice finishes its load while it renders; the freed one is started again on
        // top of the half-loaded stretcher. Both must match the reference.
        EXPECT_TRUE (identical (renderVoice (heard, 10), liveOut));
        EXPECT_FALSE (v.stretcher->isHalfLoaded());
        // With the load complete, the claim is gone and the user count is back to zero, so neither
        // case leaves the slot held.
        EXPECT_EQ (pool().claimedSlot (claim), -1);
        EXPECT_EQ (pool().slot (held).users, 0);
    }
    EXPECT_GT (liveOut.getRMSLevel (0, 0, liveOut.getNumSamples()), 0.01f);
}

TEST_F (PrimedStatesTest, VerifyingStartsStillSeekAndCompareTheirStateWithTheStoredOne)
{
    // A ratio of 3 draws random time factors: the state is still the stored one because the
    // pre-roll's frame completes under its fixed seed.
    for (const auto speed : { 0.0f, -19.0f })
    {
        SCOPED_TRACE (speed);
        SetUp();
        processor->trackSpeed (1).store (speed);
        addSavedChop (1, 10.0, 50.0);
        const auto begin = (int) std::lround (0.1 * audioLength), end = (int) std::lround (0.5 * audioLength);
        startVoice (0, 1, begin, end, true, 0, false);
        // Switched on only after the first start, which has to store the state that the second is
        // compared with.
        status().primedStateVerify.store (true);
        startVoice (2, 1, begin, end, true, 0, false);
        const auto after = counts();
        // A verified start counts as a hit when it finds a stored state, although it seeks and
        // pre-rolls all the same.
        EXPECT_EQ (after.hits, 1);
        EXPECT_EQ (after.mismatches, 0);
        EXPECT_EQ (after.saves, 1) << "verifying stores nothing";
        EXPECT_EQ (pool().claimedSlot (PrimedStatePool::firstVoiceClaim + 2), -1) << "nothing was loaded";
    }
}

TEST_F (PrimedStatesTest, StartsThatStoreOrAdoptStatesAllocateAndLockNothing)
{
    addSavedChop (1, 10.0, 50.0);
    addSavedChop (1, 60.0, 90.0);
    const auto at = [] (double percent) { return (int) std::lround (percent * audioLength / 100.0); };
    // Everything grows once.
    renderVoice (startVoice (3, 0, 1000, 20000, false, 0, false), 2);

    // The guard begins after the warm-up, which lets the buffers reach their full size where
    // allocating is still allowed.
    korvo::test::AudioThreadGuard guard;
    // The first round stores two states and the other two rounds hit them four times. The warm-up
    // start stored the third. No output buffer is passed, since creating one would itself
    // allocate.
    for (int round = 0; round < 3; ++round)
        for (int s = 0; s < 2; ++s)
            renderVoiceInto (startVoice (s, 1, at (s == 0 ? 10.0 : 60.0), at (s == 0 ? 50.0 : 90.0), true, s, false), 2, nullptr);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (status().primedStateSaves.load(), 3) << "the first start of each of the three chops";
    EXPECT_EQ (status().primedStateHits.load(), 4);
}
} // namespace

namespace
{
// The record page with saved chops on two polyphonic tracks and one that is not.
class PrimedStateBuildTest : public PrimedStatesTest
{
protected:
    void SetUp() override
    {
        PrimedStatesTest::SetUp();
        auto& p = *processor;
        p.activePage.activePage.store (0);
        for (int t = 0; t < 3; ++t)
        {
            // The base fixture fills only two tracks. The third gets the very audio of track 1, so
            // that only the settings can keep their states apart.
            if (t == 2)
            {
                auto& state = track (2);
                state.recordedBuffer.makeCopyOf (track (1).recordedBuffer);
                state.recordedLength.store (audioLength);
            }
            p.trackIsPolyphonic (t).store (t != 0);
            // The speeds come out as 3, 2 and 1. Tracks 1 and 2 share their audio, so without this
            // difference they would share states and fewer would be built.
            p.trackSpeed (t).store (3.0f - (float) t);
            Model::SavedChops pool;
            pool.count = 2;
            // The chops cover 10 to 40 and 50 to 80 percent. savedChopStart and savedChopEnd
            // repeat this sum and must change with it, or the starts would ask for ranges that
            // were not built.
            for (int i = 0; i < 2; ++i)
            {
                pool.chops[(size_t) i].id = i;
                pool.chops[(size_t) i].startPercent = 10.0 + 40.0 * i;
                pool.chops[(size_t) i].endPercent = 40.0 + 40.0 * i;
            }
            p.setSavedChops (t, pool);
        }
    }

    // Renders nothing: it runs the per-block sync, in which states are built, and the message
    // thread's share in turn. Partial blocks are dropped, so 2.0 seconds are 187 blocks of 512
    // samples.
    void runBlocks (double seconds)
    {
        for (int b = 0; b < (int) (seconds * 48000 / blockSize); ++b)
        {
            engine->syncFromProcessor();
            engine->getMessageThreadCallbacks().drainMessageThreadCallbacks();
        }
    }

    int savedChopStart (int index) const { return (int) std::lround ((10.0 + 40.0 * index) * audioLength / 100.0); }
    int savedChopEnd (int index) const { return (int) std::lround ((40.0 + 40.0 * index) * audioLength / 100.0); }
};

TEST_F (PrimedStateBuildTest, TheVoicesLikelyToStartNextArePrimedAheadAndPlayAsIfTheyHadPreRolled)
{
    runBlocks (2.0);
    // Tracks 1 and 2 play as voices, two saved chops each; track 0's two through the main playback.
    EXPECT_EQ (status().primedStatesBuilt.load(), 6);
    EXPECT_TRUE (status().primedStatesSettled.load());
    // The count must stand still over another half second; a builder that kept redoing finished
    // states would raise it.
    const auto built = status().primedStatesBuilt.load();
    runBlocks (0.5);
    EXPECT_EQ (status().primedStatesBuilt.load(), built) << "a settled pool builds nothing more";

    // A live start that seeks and pre-rolls leaves exactly the built state.
    status().primedStateVerify.store (true);
    // The slot number t * 2 + i - 2 gives 0 and 1 for track 1, and 2 and 3 for track 2, so each
    // start has a voice of its own.
    for (int t = 1; t < 3; ++t)
        for (int i = 0; i < 2; ++i)
            startVoice (t * 2 + i - 2, t, savedChopStart (i), savedChopEnd (i), true, i, false);
    EXPECT_EQ (status().primedStateHits.load(), 4);
    // So does the main playback's start of track 0's first saved chop.
    playMainChop (2);
    EXPECT_EQ (status().primedStateHits.load(), 5);
    EXPECT_EQ (status().primedStateMismatches.load(), 0);
    EXPECT_EQ (status().primedStateMisses.load(), 0);

    // Restored instead, it sounds as the verified start did.
    const auto verified = playMainChop (12);
    status().primedStateVerify.store (false);
    const auto restored = playMainChop (12);
    EXPECT_EQ (status().primedStateHits.load(), 7);
    EXPECT_TRUE (identical (verified, restored));
}

TEST_F (PrimedStateBuildTest, AnEditedChopIsBuiltAgainOnceItsSettingsHoldStill)
{
    runBlocks (2.0);
    ASSERT_EQ (status().primedStatesBuilt.load(), 6);

    // The edit goes through a copy that is handed back to the processor, and only the first chop
    // of track 1 differs in it.
    auto pool = processor->copySavedChops (1);
    pool.chops[0].startPercent = 12.0;
    processor->setSavedChops (1, pool);
    // Within 150 ms of the change nothing is built; later the moved chop is.
    runBlocks (0.1);
    EXPECT_EQ (status().primedStatesBuilt.load(), 6);
    runBlocks (1.0);
    // One more than before: the other five states stay valid and are not built again.
    EXPECT_EQ (status().primedStatesBuilt.load(), 7);

    const auto hits = status().primedStateHits.load();
    // The start uses the moved position of 12 percent, so a hit shows that the new state was made
    // for the edited chop.
    startVoice (0, 1, (int) std::lround (0.12 * audioLength), savedChopEnd (0), true, 0, false);
    EXPECT_EQ (status().primedStateHits.load(), hits + 1);
}

TEST_F (PrimedStateBuildTest, BuildingAheadAllocatesAndLocksNothing)
{
    runBlocks (0.2);
    korvo::test::AudioThreadGuard guard;
    // Only the sync runs under the guard. Draining the message thread's callbacks is left out, as
    // that work belongs to the other thread and is not held to this rule.
    for (int b = 0; b < (int) (1.0 * 48000 / blockSize); ++b)
        engine->syncFromProcessor();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_GE (status().primedStatesBuilt.load(), 1);
}
} // namespace

namespace
{
TEST_F (PrimedStateBuildTest, TwoTracksWithTheSameAudioAndSettingsShareTheirStates)
{
    // Track 2 already has the same audio and chops as track 1; its speed is the setting that kept
    // their states apart.
    processor->trackSpeed (2).store (processor->trackSpeed (1).load());
    runBlocks (2.0);
    // Track 0's two main-playback starts and one state for each chop that tracks 1 and 2 share.
    EXPECT_EQ (status().primedStatesBuilt.load(), 4);
    EXPECT_EQ (status().primedStatesHeld.load(), 4);

    // Two tracks and two voices start the second chop, and both hit the one state built for it.
    for (int t = 1; t < 3; ++t)
        startVoice (t, t, savedChopStart (1), savedChopEnd (1), true, 1, false);
    EXPECT_EQ (status().primedStateHits.load(), 2);
    EXPECT_EQ (status().primedStateMisses.load(), 0);
}
} // namespace

namespace
{
TEST_F (PrimedStateBuildTest, AudioThatChangesWhileAStateIsBuiltLeavesNothingStored)
{
    // Shared by both waiting loops, so the second ends at 400 blocks in total even if the builder
    // never finishes.
    int blocks = 0;
    // Goes on one block at a time to stop while a state is half built; a longer run could pass
    // over that moment.
    while (! engine->primedBuilder.isBuilding() && blocks++ < 200)
        runBlocks (blockSize / 48000.0);
    ASSERT_TRUE (engine->primedBuilder.isBuilding());
    // Whichever chop is being built, a sample it reads changes (the track's audio stays the same
    // version, as an edit in place would leave it).
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 2; ++i)
            track (t).recordedBuffer.getWritePointer (0)[savedChopStart (i) + 100] += 0.5f;
    // Lets the build under way come to its end. The count must then still be zero, since the state
    // was begun from samples that have changed since.
    while (engine->primedBuilder.isBuilding() && blocks++ < 400)
        runBlocks (blockSize / 48000.0);
    EXPECT_EQ (status().primedStatesBuilt.load(), 0);

    // Built again over the new audio, it is the state a live start leaves.
    runBlocks (2.0);
    EXPECT_EQ (status().primedStatesBuilt.load(), 6);
    // The verified start pre-rolls over the changed audio, so a hit without a mismatch shows that
    // the rebuilt state was made from the new samples.
    status().primedStateVerify.store (true);
    playMainChop (2);
    EXPECT_EQ (status().primedStateHits.load(), 1);
    EXPECT_EQ (status().primedStateMismatches.load(), 0);
}
} // namespace
