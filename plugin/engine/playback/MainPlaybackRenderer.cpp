/*
 * Renders the active track's main playback for each audio block: source samples are read into a
 * scratch buffer, run through the track's stretcher, faded, and passed through the track effects
 * and the output limiter. A start seeds the stretcher around the playhead, discards as much output
 * as the stretcher's latency (the pre-roll), and only then sounds at its offset. The pre-roll can
 * be replaced by a primed state, deferred within the block or spread over several blocks, and
 * engine.mainPlayback records which. On a retrigger the old sound is rendered ahead into a tail
 * that is mixed under the new one. Reads share scratchSamples and lastReadCount with the
 * stretching step, and code that renders in chunks must set the stretcher's pending output back to
 * the block length afterwards.
 */
#include "plugin/engine/playback/MainPlaybackRenderer.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/shaping/ChopEnvelope.h"
#include "plugin/engine/shaping/GainRamp.h"
#include "plugin/engine/playback/MainPlaybackCrossfades.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/priming/PrimedStateKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The angle at which sine reaches 1 and cosine reaches 0, where the equal-power fades below end.
constexpr float halfPi = 1.57079633f;

// The result shares the caller's memory: writing through it writes the original, and it goes stale
// when the original is reallocated. Channels are limited to those present but samples are not, so
// start + count must lie within the buffer.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int start, int count) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), std::min (channels, buffer.getNumChannels()),
                                     start, count);
}

// Grows a buffer that the synchronisation did not size (it sizes every work buffer for the
// largest block); an already large enough buffer is left as it is.
void ensureCapacity (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
{
    // Each dimension takes the larger of the present and the wanted size, so 2 channels x 512
    // asked for 1 x 1024 becomes 2 x 1024. The contents are not kept, and views taken before the
    // call may point at freed memory.
    if (buffer.getNumChannels() < channels || buffer.getNumSamples() < samples)
        buffer.setSize (std::max (channels, buffer.getNumChannels()), std::max (samples, buffer.getNumSamples()), false,
                        false, true);
}

// Copies count source samples into dest from destStart on: forward from position up, or reversed
// from the sample below position down. Channels the source lacks take its channel 0.
void copyRun (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& source, int position,
              int count, bool reversed) noexcept
{
    // The position is not checked: the caller keeps position to position + count - 1, or position
    // - count to position - 1 when reversed, inside the source, which needs at least one channel.
    if (count <= 0)
        return;
    for (int channel = 0; channel < dest.getNumChannels(); ++channel)
    {
        const auto* in = source.getReadPointer (std::min (channel, source.getNumChannels() - 1));
        auto* out = dest.getWritePointer (channel) + destStart;
        if (! reversed)
        {
            juce::FloatVectorOperations::copy (out, in + position, count);
            continue;
        }
        // With position 100 and count 3 this takes samples 99, 98 and 97, so a reversed position
        // at the recording's length starts on its last sample.
        for (int j = 0; j < count; ++j)
            out[j] = in[position - 1 - j];
    }
}

// A switch still pending does not count, even with an old source attached, because its crossfade
// length is only worked out when takeSourceSwitch takes it.
bool sourceSwitchRuns (const SoundingSlice& slice) noexcept
{
    return ! slice.sourceSwitchPending && slice.previousSource != nullptr && slice.sourceSwitchLength > 0;
}

// The span of source samples a read may use. The start is included and the end is not, whichever
// way it is read; a reversed read begins just below end.
struct Region
{
    int start = 0;
    int end = 0;
    bool reversed = false;
};
} // namespace

// Entry ---------------------------------------------------------------------------------------------

void MainPlaybackRenderer::renderActiveTrack (juce::AudioBuffer<float>& output, bool holdBackPreroll) noexcept
{
    // With holdBackPreroll a deferred start is still silent when this returns, and prerollDeferred
    // stays set until soundDeferredStart is called, which has to follow runDeferredPreroll.
    renderStartOrPlayback (output);
    if (! holdBackPreroll && engine.mainPlayback.prerollDeferred)
    {
        runDeferredPreroll();
        soundDeferredStart (output);
    }
}

// A restart takes one state per block: restartRequested prepares the stretcher while the old sound
// drains, and the next block finds restarted and plays with a fade-in. The other states,
// retriggerPending included, take the ordinary render, whose last step turns a retrigger into the
// next restartRequested.
void MainPlaybackRenderer::renderStartOrPlayback (juce::AudioBuffer<float>& output) noexcept
{
    auto& playback = engine.mainPlayback;
    auto& restart = playback.restart;
    auto& track = engine.activeTrackEngineState();
    // Taken and zeroed before the states are looked at, so an offset counts for one block only,
    // even one that makes no use of it.
    const auto startOffset = std::exchange (playback.startOffset, 0);

    switch (restart.state.load())
    {
        case RestartState::restartRequested:
        {
            output.clear();
            // A start still waiting has already moved the playhead on by seeding the stretcher.
            // Dropping it puts the earlier playhead back, and that is the one clamped and prepared
            // from below.
            dropWaitingStart();
            if (playback.reverseRequested)
            {
                playback.reverseRequested = false;
                const auto requestTrack = playback.reverseRequestTrack;
                if (requestTrack != engine.getActiveTrack())
                {
                    // The sounding track changed meanwhile; the switched track still turns round.
                    engine.startTrackReverse (requestTrack);
                }
                else if (playback.requestedReversed != track.isReversed.load())
                {
                    // The track's audio must be reversed first; the playback stays idle meanwhile.
                    engine.startTrackReverse (requestTrack);
                    playback.running.store (false);
                    restart.clear();
                    return;
                }
            }

            // The recording's length itself is allowed: it means nothing is left for a forward
            // read and everything for a reversed one.
            track.playhead.store (std::clamp (track.playhead.load(), 0, track.recordedBuffer.getNumSamples()));
            // Without an output no primed state is looked up and nothing can be split or deferred:
            // the whole pre-roll runs here, and true means the stretcher is ready to sound in the
            // next block.
            if (prepareMainStretcher (engine.hostChannels.load(), nullptr, 0))
            {
                playback.running.store (true);
                restart.state.store (RestartState::restarted);
                // The fade-out went in before the chain and the limiter; what they still hold of
                // it comes out now, so the sound ends at silence before the restart fades in.
                processEffectsAndLimiter (output, 0, output.getNumSamples());
                engine.mainRendered = true;
            }
            else
            {
                playback.running.store (false);
                restart.clear();
            }
            return;
        }

        case RestartState::restarted:
            // The track can become blocked between the block that prepared the restart and this
            // one. The restart is then given up before any of the new sound is rendered.
            if (engine.isActiveTrackBlocked())
            {
                output.clear();
                playback.running.store (false);
            }
            else
            {
                renderMainPlayback (output, true, startOffset);
            }
            restart.clear();
            return;

        default:
            renderMainPlayback (output, false, startOffset);
            return;
    }
}

// Render --------------------------------------------------------------------------------------------

void MainPlaybackRenderer::renderMainPlayback (juce::AudioBuffer<float>& output, bool restarted, int startOffset) noexcept
{
    // The order matters below: render, mix the old tail, apply the release, fade, and only then
    // effects and limiter. The release thus also fades the retrigger tail, and the limiter
    // measures the sound with its fades in it. Changes of state that would disturb the rendering,
    // such as a seek or a stop, wait until after it.
    auto& playback = engine.mainPlayback;
    auto& track = engine.activeTrackEngineState();
    const auto block = output.getNumSamples();

    const auto blocked = engine.isActiveTrackBlocked();
    const auto running = playback.running.load();
    const auto retrigger = running && playback.restart.state.load() == RestartState::retriggerPending;
    const auto jobOwnsAudio = jobHoldsTheAudio();
    // A graceful block is the last one of this sound, rendered as usual but faded to silence at
    // its end. It needs audio that is free to read, so it is ruled out while an export, import or
    // resample has it, and during a reversal unless the slice itself is marked as being reversed.
    const auto graceful = (blocked || retrigger) && running && ! jobOwnsAudio
                       && (! engine.reverseActive.load() || track.slice.reverseInProgress);

    // Nothing can be faded here, either because nothing was running or because the audio is taken,
    // so the block goes silent at once and the remaining requests are settled without rendering.
    if (blocked && ! graceful)
    {
        output.clear();
        // A start stopped while it waits never sounds; the old sound it was to follow fades out.
        if (playback.waitsForPreroll() && ! jobOwnsAudio && engine.retriggerTailLength > engine.retriggerTailPosition)
        {
            mixRetriggerTail (output);
            fadeOutBlockTail (output, declickSamples());
            processEffectsAndLimiter (output, 0, block);
            engine.mainRendered = true;
        }
        // This comes before the seek because it writes back the playhead the waiting start began
        // from, which would otherwise replace the position the seek asks for.
        dropWaitingStart();
        if (playback.pendingSeek)
            engine.setPlaybackPosition (playback.pendingSeekPosition, false);
        playback.clearRunning();
        clearRetriggerTail();
        playback.releaseArmed = false;
        playback.releaseOffset = playback.releaseRemaining = playback.releaseLength = 0;
        auto pending = RestartState::retriggerPending;
        // Only a pending retrigger is withdrawn. The compare-exchange leaves the state alone if it
        // is anything else, such as a restart already requested.
        playback.restart.state.compare_exchange_strong (pending, RestartState::idle);
        playback.restart.waiting.store (0);
        playback.pendingSeek = false;
        return;
    }

    // The seek is taken now, but the jump is made at the end of the block, once the old position
    // has faded out. A graceful block leaves the request pending: finishGracefulStop applies it
    // for a retrigger, and the blocked branch above applies it after a stop.
    const auto seekTaken = running && ! graceful && playback.pendingSeek;
    const auto seekPosition = playback.pendingSeekPosition;
    if (seekTaken)
        playback.pendingSeek = false;

    const auto sourceChannels = track.recordedBuffer.getNumChannels();
    const auto clearChannelsBeyondSource = [&output, sourceChannels, block] {
        for (int channel = std::max (0, sourceChannels); channel < output.getNumChannels(); ++channel)
            output.clear (channel, 0, block);
    };
    // Cleared before rendering because a channel by channel render does not write output channels
    // beyond the stretcher's own, and they would keep whatever the host passed in.
    clearChannelsBeyondSource();

    // Not running means a start is due, as a blocked track has already returned above. The result
    // becomes the running flag: it stays false while a start waits, so the next block comes back
    // here, and for a deferred start until soundDeferredStart sets it later in this block.
    if (! running)
    {
        playback.running.store (playback.waitsForPreroll() ? finishWaitingStart (output)
                                                           : prepareMainStretcher (output.getNumChannels(), &output, startOffset));
        return;
    }

    const auto declick = declickSamples();
    const auto ending = playback.ending.load();
    // The tail falls by one block per render. With 700 samples left and blocks of 512, the first
    // leaves 188, the second is faded out because 512 covers 188 and leaves 0, and the third
    // arrives here, where only silence and the stop remain.
    if (ending && playback.tailRemaining.load() < 1)
    {
        stopMainPlayback();
        output.clear();
        // After the stop, which resets the playback state, so that the sought position is the one
        // that remains.
        if (seekTaken)
            engine.setPlaybackPosition (seekPosition, false);
        if (graceful)
            finishGracefulStop (retrigger);
        return;
    }

    // While ending, silence is fed in to push out what the stretcher still holds. The flag was
    // read once for the block, so when the source runs out during this render the tail is counted
    // from the next block on.
    const auto rendered = renderStretched (output, 0, block, ending ? Feed::silence : Feed::source, false, ! ending);
    restorePendingOutput();
    if (rendered.inputMissing)
    {
        output.clear();
        playback.clearRunning();
        if (seekTaken)
            engine.setPlaybackPosition (seekPosition, false);
        if (graceful)
            finishGracefulStop (retrigger);
        return;
    }

    // Mixed before the release and the fades, so those act on old and new sound together.
    if (engine.retriggerTailLength > 0)
        mixRetriggerTail (output);
    // True in the block in which the release reaches zero. The stop is held back until this block
    // has been through the effects and the limiter.
    const auto releaseFinished = applyMainRelease (output);

    // A seek in the tail fades too: the stretcher is reset under it.
    if (graceful || seekTaken || (ending && block >= playback.tailRemaining.load()))
        fadeOutBlockTail (output, declick);
    // A fade-in longer than the block it started in goes on in the blocks after it.
    if (restarted || playback.restartFadeProgress < declick)
        applyRestartFadeIn (output, declick);

    processEffectsAndLimiter (output, 0, block);
    engine.mainRendered = true;

    if (ending)
        playback.tailRemaining.store (std::max (0, playback.tailRemaining.load() - block));
    // The tail mix has written to every output channel, and the effects may have, so the channels
    // the recording lacks are silenced again. After a mono spread or a mix down to one channel
    // they carry wanted sound and are left alone.
    if (rendered.channelByChannel)
        clearChannelsBeyondSource();
    if (releaseFinished)
        stopMainPlayback();

    // With the old position faded out, the stretcher's material is discarded and the running flag
    // dropped. The next block then takes the start branch and seeds the stretcher at the new
    // position.
    if (seekTaken)
    {
        if (track.stretcher != nullptr)
            track.stretcher->reset();
        playback.clearRunning();
        engine.setPlaybackPosition (seekPosition, false);
    }

    if (graceful)
        finishGracefulStop (retrigger);
}

// Runs after the faded last block. A plain stop only lowers the running flag; a retrigger also
// drops the old tail, applies a waiting seek and asks for a restart, which the next block
// prepares.
void MainPlaybackRenderer::finishGracefulStop (bool retrigger) noexcept
{
    auto& playback = engine.mainPlayback;
    playback.running.store (false);
    if (! retrigger)
        return;

    // An ending flag left set would make the new start's pre-roll feed silence instead of the
    // source.
    playback.ending.store (false);
    playback.tailRemaining.store (0);
    if (playback.pendingSeek)
    {
        engine.setPlaybackPosition (playback.pendingSeekPosition, false);
        playback.pendingSeek = false;
    }
    playback.restart.waiting.store (0);
    // Stored last, when position and ending already describe the new start.
    playback.restart.state.store (RestartState::restartRequested);
}

// Preparing the stretcher ------------------------------------------------------------------------

bool MainPlaybackRenderer::prepareMainStretcher (int channels, juce::AudioBuffer<float>* output, int startOffset) noexcept
{
    // Returns whether the playback is running from here on. False can mean that there is nothing
    // to play, that the start waits in line, that its pre-roll was deferred to later in this
    // block, or that the sound ended within its first block.
    auto& playback = engine.mainPlayback;
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;

    // A source crossfade halfway through is not carried into a new start. A switch that is still
    // pending is kept and is taken by the first audible read.
    if (sourceSwitchRuns (slice))
        slice.clearSourceSwitch();
    // A tail that has begun to play belongs to an earlier start. One captured for this start still
    // stands at position 0 and is kept.
    if (engine.retriggerTailPosition > 0)
        clearRetriggerTail();
    slice.inLoopCrossfade = false;
    // This gain is applied to the stretcher's output, not to its input. With the countdown at 0 it
    // holds until it is changed; a positive countdown would limit it to that many samples.
    playback.outputGain = slice.monoSliceActive ? slice.chopGain : 1.0f;
    playback.outputGainCountdown = 0;

    const auto length = track.recordedBuffer.getNumSamples();
    auto* stretcher = track.stretcher.get();
    if (length < 1 || track.recordedBuffer.getNumChannels() < 1 || channels < 1 || stretcher == nullptr)
    {
        if (output != nullptr)
            output->clear();
        return false;
    }

    const auto reversed = slice.monoSliceActive ? slice.reversed : slice.reverseInProgress;
    const auto latency = limiterLatency();
    // The end is clamped from the start upward, so a chop that lies past the recording or has its
    // end before its start gives an empty region, never a negative length.
    const auto start = slice.monoSliceActive ? std::clamp (slice.chopStart, 0, length) : 0;
    const auto end = slice.monoSliceActive ? std::clamp (slice.chopEnd, start, length) : length;

    // After a full read the playhead runs ahead of what is heard by the stretcher's and the
    // limiter's latencies; moved back, it names the sample being heard.
    auto heard = std::clamp (track.playhead.load(), 0, length);
    if (slice.positionExact)
    {
        // Dividing by the rate turns output samples into source samples. With a window of 4096,
        // latencies adding up to 1000 and a rate of 2, the playhead goes back by 2048 + 500 = 2548
        // samples, or forward by as much in a reversed read. The lower bound keeps the division
        // finite.
        const auto rate = std::max ((double) stretcher->getRate(), 1e-6);
        const auto back = stretcher->getWindowSize() / 2
                        + (int) std::lround ((double) (stretcher->outputLatency() + latency) / rate);
        heard = reversed ? heard + back : heard - back;
    }
    heard = std::clamp (heard, start, end);

    auto& pool = engine.primedStates;
    PrimedStateKey key;
    // Only a start that sounds in a block is keyed, and the key is made from the heard position,
    // after clamping to the region. When no key can be made the start is neither looked up nor
    // saved.
    const auto keyed = output != nullptr && ! pool.bypassed() && makeMainPlaybackPrimedStateKey (engine, heard, key);
    const auto match = keyed ? pool.lookUp (key) : -1;
    const auto lateTail = std::exchange (playback.retriggerTailLate, false);
    // While the pool is verifying, a match is not used: the start is worked out in full and the
    // match is passed on to the save. A match that cannot be adopted also falls through to the
    // full start.
    if (match < 0 || pool.verifying() || ! startFromPrimedState (match))
    {
        // Kept from before the seeding, which overwrites both, so that a waiting start that is
        // dropped can put them back.
        const auto fromPlayhead = track.playhead.load();
        const auto fromExact = slice.positionExact;
        seedMainStretcher (heard, reversed, start, end);
        const auto verifiedMatch = pool.verifying() ? match : -1;

        // A retrigger decided when its tail was captured; the old sound lasts until the late start.
        const auto splits = output != nullptr && (engine.retriggerTailLength > 0 ? lateTail : engine.voices().splitsSeekingStart (*stretcher));
        if (splits)
        {
            // The start waits in line, first in it: its pre-roll runs as far as this block's
            // allowance goes and on in the blocks after it, then it sounds from its own offset.
            const auto remaining = stretcher->outputLatency() - prerollMainWithinAllowance (stretcher->outputLatency(), false);
            // The pre-roll has set the stretcher to its own chunk sizes.
            restorePendingOutput();
            playback.waiting = true;
            playback.prerollRemaining = remaining;
            playback.waitingOffset = std::max (0, startOffset);
            playback.settlePrimed = false;
            playback.prerollKeyed = keyed;
            playback.prerollKey = key;
            playback.prerollMatch = verifiedMatch;
            playback.waitingPlayhead = fromPlayhead;
            playback.waitingPositionExact = fromExact;
            renderWhileWaiting (*output);
            return false;
        }
        if (output != nullptr)
        {
            // The block render runs the whole pre-roll beside the voices, then sounds the start
            // in this block all the same; the allowance goes now, before the voices' line is planned.
            engine.voices().spendPrerollAllowance (stretcher->outputLatency());
            playback.prerollDeferred = true;
            playback.deferredOffset = std::max (0, startOffset);
            playback.prerollKeyed = keyed;
            playback.prerollKey = key;
            playback.prerollMatch = verifiedMatch;
            return false;
        }
        // Only a start without an output gets here, as the two branches above have returned for
        // the others.
        prerollMainStretcher();
        endMainPreroll (keyed, key, verifiedMatch);
    }
    else if (lateTail)
    {
        // Restored on time: the old sound ends at the start's own offset after all.
        trimRetriggerTail (std::max (0, startOffset));
    }

    // Reached with a fully prepared stretcher, from a primed state or a complete pre-roll.
    return soundFirstBlock (output, startOffset);
}

// Writes nothing to the output, so it can run apart from the rest of the block, but it must be
// finished before soundDeferredStart. The allowance is not charged again, since
// prepareMainStretcher spent it when it deferred the start.
void MainPlaybackRenderer::runDeferredPreroll() noexcept
{
    prerollMainChunks();
    settlePrimedStart (*engine.activeTrackEngineState().stretcher);
}

// Returns at once when no start was deferred. The flag is cleared as it is read, so a second call
// in the same block neither saves nor sounds anything again.
void MainPlaybackRenderer::soundDeferredStart (juce::AudioBuffer<float>& output) noexcept
{
    auto& playback = engine.mainPlayback;
    if (! std::exchange (playback.prerollDeferred, false))
        return;
    storeMainPreroll (std::exchange (playback.prerollKeyed, false), playback.prerollKey, playback.prerollMatch);
    playback.running.store (soundFirstBlock (&output, playback.deferredOffset));
}

// The first frame is settled before the state is saved, so that a start restored from the pool has
// that work behind it too.
void MainPlaybackRenderer::endMainPreroll (bool keyed, const PrimedStateKey& key, int match) noexcept
{
    settlePrimedStart (*engine.activeTrackEngineState().stretcher);
    storeMainPreroll (keyed, key, match);
}

// Has to run after the pre-roll and before any audible render, so that the saved state is the one
// a later start resumes from. It is also needed when nothing is keyed, because the last step ends
// the fixed random sequence begun in seedMainStretcher.
void MainPlaybackRenderer::storeMainPreroll (bool keyed, const PrimedStateKey& key, int match) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& stretcher = *track.stretcher;
    if (keyed)
        engine.primedStates.save (stretcher, key, mainStartState(), match, engine.activeTrack.load(), track.audioGeneration.load(),
                                  engine.sampleRate.load());
    stretcher.restoreRandomState();
}

// Moves a waiting start on by one block: more pre-roll, then the settling of its first frame, then
// the sound. False leaves it waiting, with the block filled by the old sound.
bool MainPlaybackRenderer::finishWaitingStart (juce::AudioBuffer<float>& output) noexcept
{
    auto& playback = engine.mainPlayback;
    if (engine.activeTrackEngineState().stretcher == nullptr)
    {
        playback.clearRunning();
        output.clear();
        return false;
    }
    auto& stretcher = *engine.activeTrackEngineState().stretcher;
    // Asking for at least one piece lets the pre-roll progress even when the allowance is smaller
    // than a piece.
    if (playback.prerollRemaining > 0)
        playback.prerollRemaining -= prerollMainWithinAllowance (playback.prerollRemaining, true);
    // Its first frame settles within the block's settling allowance, in the block its pre-roll
    // ends in as far as that goes, then in the blocks after it.
    if (playback.prerollRemaining > 0 || ! engine.voices().settleWithinAllowance (stretcher, playback.settlePrimed))
    {
        restorePendingOutput();
        renderWhileWaiting (output);
        return false;
    }
    // Saved now because the first audible render would move the stretcher past its primed state.
    storeMainPreroll (std::exchange (playback.prerollKeyed, false), playback.prerollKey, playback.prerollMatch);
    playback.waiting = false;
    playback.settlePrimed = false;
    // The start keeps the offset it had in its own block, so it is late by whole blocks: offset
    // 100 after waiting for two blocks of 512 sounds 1024 samples later.
    return soundFirstBlock (&output, playback.waitingOffset);
}

// With no old sound the block stays silent, the effects are not run and mainRendered is not set.
// With one, the tail is mixed into silence, so its crossfade part simply fades out.
void MainPlaybackRenderer::renderWhileWaiting (juce::AudioBuffer<float>& output) noexcept
{
    output.clear();
    if (engine.retriggerTailLength <= 0)
        return;
    mixRetriggerTail (output);
    processEffectsAndLimiter (output, 0, output.getNumSamples());
    engine.mainRendered = true;
}

// Undoes a start that will not sound. Seeding has already moved the playhead and marked the
// position exact, so both are set back to what they were before it.
void MainPlaybackRenderer::dropWaitingStart() noexcept
{
    auto& playback = engine.mainPlayback;
    if (! playback.waitsForPreroll())
        return;
    auto& track = engine.activeTrackEngineState();
    playback.waiting = false;
    playback.prerollRemaining = 0;
    playback.settlePrimed = false;
    playback.prerollKeyed = false;
    track.playhead.store (playback.waitingPlayhead);
    track.slice.positionExact = playback.waitingPositionExact;
    // Normally storeMainPreroll does this when the pre-roll ends, which a dropped start never
    // reaches.
    if (track.stretcher != nullptr)
        track.stretcher->restoreRandomState();
}

// Sounds the prepared stretcher from startOffset on, with the old sound before it. Returns false
// when no input could be read or when a release ended within the block, and the caller then leaves
// the playback stopped.
bool MainPlaybackRenderer::soundFirstBlock (juce::AudioBuffer<float>* output, int startOffset) noexcept
{
    auto& playback = engine.mainPlayback;
    const auto latency = limiterLatency();
    // Zero means the fade-in has not begun. The limiter's pre-fill may move it on, and a retrigger
    // crossfade marks it as done.
    playback.restartFadeProgress = 0;

    // Nothing sounds yet, so only the limiter is made ready. One that ran just before is left as
    // it is, because the caller still drains the old sound out of it.
    if (output == nullptr)
    {
        if (! engine.limiterRan)
            prefillOutputLimiter (latency);
        restorePendingOutput();
        return true;
    }

    const auto block = output->getNumSamples();
    const auto outputChannels = output->getNumChannels();
    // An offset past the block moves to its last sample, 600 in a block of 512 to 511, so the new
    // sound has at least one sample in the block it was prepared for.
    const auto c = std::max (0, std::min (block - 1, startOffset));

    // The old sound continues up to the new start.
    if (c > 0)
    {
        // Cleared first because the tail is added to what the buffer holds, which is still the
        // host's input or older data.
        output->clear (0, c);
        auto head = viewOf (*output, outputChannels, 0, c);
        mixRetriggerTail (head);
    }

    // A limiter still running drains what it holds up to the start. One that holds only silence
    // by then starts afresh, pre-filled, so the start sounds on its sample whether or not the
    // limiter happened to run in the block before; one that still holds sound delays the new
    // sound behind the old by its look-ahead.
    auto fresh = ! engine.limiterRan;
    if (engine.limiterRan)
    {
        processEffectsAndLimiter (*output, 0, c);
        fresh = engine.outputLimiter == nullptr || engine.outputLimiter->holdsOnlySilence();
    }
    if (fresh)
        prefillOutputLimiter (latency);

    const auto rendered = renderStretched (*output, c, block - c, Feed::source, false, true);
    restorePendingOutput();
    if (rendered.inputMissing)
    {
        output->clear();
        return false;
    }

    // The retrigger crossfade brings the new sound in instead of the fade-in.
    auto body = viewOf (*output, outputChannels, c, block - c);
    if (engine.retriggerTailLength > 0)
    {
        mixRetriggerTail (body);
        // Marks the fade-in as finished, or the blocks that follow would ramp the crossfaded sound
        // up a second time.
        playback.restartFadeProgress = declickSamples();
    }
    else
    {
        applyRestartFadeIn (body, declickSamples());
    }
    // Applied to the whole output, not to the part from the start on, because the release offset
    // counts from the start of the block.
    const auto releaseFinished = applyMainRelease (*output);

    // From the start on only: the samples before it have gone through the chain already when the
    // limiter was running, and the limiter's state must not see them twice.
    processEffectsAndLimiter (*output, c, block - c);
    engine.mainRendered = true;

    if (releaseFinished)
    {
        stopMainPlayback();
        return false;
    }
    return true;
}

// Gives the stretcher the source around the position in one go, shaped with the fades, envelope
// and gains an ordinary read would apply, and leaves the playhead on the next unread sample. A
// pre-roll has to follow before the sound lines up with the position. The caller has already
// checked that stretcher and recording exist.
void MainPlaybackRenderer::seedMainStretcher (int position, bool reversed, int regionStart, int regionEnd) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;
    auto& stretcher = *track.stretcher;
    const auto& source = track.recordedBuffer;
    const auto length = source.getNumSamples();
    const auto rate = engine.sampleRate.load();

    const auto w = stretcher.getLatencySamples();
    ensureCapacity (engine.mainSeekWindow, 2, w);
    // At least one channel and at most two, the number the seek window is sized for.
    auto window = viewOf (engine.mainSeekWindow, std::min (2, std::max (1, stretcher.getChannels())), 0, w);
    window.clear();

    // The window is centred on the position, whose sample lands at index w - half in reading
    // order; the read goes on from its far end. A loop cannot be copied straight from the source:
    // when its end comes within half a window, the window's second half is read through the wrap,
    // or the first pass would fall silent there.
    const auto half = stretcher.getWindowSize() / 2;
    const auto looping = readsLooped();
    // With w 6144, half 2048 and position 10000, a forward read goes on from 12048 and its window
    // begins at 5904, so sample 10000 lands at index 4096, which is w - half. Reversed, it goes on
    // downward from 7952, and sample 9999, the first below the position, lands at the same index.
    const auto readPosition = reversed ? position - half : position + half;
    const auto first = reversed ? readPosition : readPosition - w;
    const auto copiedEnd = looping && ! reversed ? position : first + w;
    const auto copiedStart = looping && reversed ? position : first;
    // Only what lies inside the region is copied. The rest of the window stays at the zeros
    // written above, so audio outside a chop does not leak into its start.
    const auto low = std::max (copiedStart, regionStart);
    const auto high = std::min (copiedEnd, regionEnd);

    if (high > low)
    {
        const auto count = high - low;
        // Where the copied run begins in the window, counted in reading order. It is above 0 when
        // the region cuts off the earliest part of the window.
        const auto offset = reversed ? first + w - high : low - first;
        copyRun (window, offset, source, reversed ? high : low, count, reversed);

        if (slice.monoSliceActive)
        {
            // Distances in reading order: for a reversed read the region begins at its upper end,
            // so the fades meet the samples in the order they are heard.
            const auto fromStart = reversed ? regionEnd - high : low - regionStart;
            const auto toEnd = reversed ? high - regionStart : regionEnd - low;
            engine.voices().applyDefaultFades (window, offset, count, fromStart, toEnd, slice.envelope.fadeInSeconds,
                                               slice.envelope.fadeOutSeconds);
            const auto envelope = slice.envelope;
            if (slice.loop)
            {
                // Samples read before the position belong to earlier envelope time. With position
                // 10000 and a copy from 5904 the shaping starts 4096 samples before
                // envelopePosition, which may be a negative time.
                const auto fromPosition = reversed ? position - high : low - position;
                applyChopEnvelopeOpenEnded (window, offset, count, slice.envelopePosition + fromPosition, envelope, rate);
            }
            else
            {
                applyChopEnvelope (window, offset, count, fromStart, regionEnd - regionStart, envelope, rate);
            }
            applyGainRampTo (window, offset, count, slice.currentGain, slice.targetGain);
        }
    }

    // Limited to the recording, not to the region. A chop shorter than half a window can leave
    // this beyond its end, and the next read clamps it to the region and finds nothing left.
    auto next = std::clamp (readPosition, 0, length);
    if (looping)
    {
        // The looped read starts from the playhead, so the playhead goes to the position first.
        // That read also shapes its half of the window and moves the envelope position and the
        // wrapped flag on.
        track.playhead.store (position);
        next = readLooped (window, w - half, half, regionStart, regionEnd, reversed);
    }
    // The same headroom renderStretched gives the samples fed later, so the level does not step
    // between the window and what follows it.
    engine.applyStretchHeadroom (window);

    stretcher.reset();
    stretcher.seek (window);
    engine.voices().countSeek();
    // A fixed random seed lets the same start lead to the same stretcher state, which comparing
    // and reusing primed states depends on.
    stretcher.seedRandomDeterministically();
    track.playhead.store (next);
    // From now on the playhead is ahead of the heard sample by a known distance, which
    // prepareMainStretcher subtracts when the next start is taken from it.
    slice.positionExact = true;
}

// Collects what seeding and pre-roll have changed outside the stretcher. startFromPrimedState
// writes the same values back, so a value added here has to be restored there as well.
PrimedStartState MainPlaybackRenderer::mainStartState() const noexcept
{
    const auto& playback = engine.mainPlayback;
    const auto& track = engine.getTrackEngineState (engine.getActiveTrack());
    const auto& slice = track.slice;
    PrimedStartState start;
    start.readPosition = track.playhead.load();
    start.positionExact = slice.positionExact;
    start.ended = playback.ending.load();
    start.tailRemaining = playback.tailRemaining.load();
    start.envelopePosition = slice.envelopePosition;
    start.wrapped = slice.wrapped;
    start.inLoopCrossfade = slice.inLoopCrossfade;
    start.currentGain = slice.currentGain;
    return start;
}

// Replaces seeding and pre-roll by a stored result. If the pool does not hand over the stretcher
// state, nothing has been changed here and the caller can still start in full.
bool MainPlaybackRenderer::startFromPrimedState (int match) noexcept
{
    auto& pool = engine.primedStates;
    auto& playback = engine.mainPlayback;
    // Read once, so that the stretcher handed to the pool and the index given with it belong to
    // the same track.
    const auto trackIndex = engine.activeTrack.load();
    auto& track = engine.tracks[(size_t) trackIndex];
    if (! pool.adopt (*track.stretcher, trackIndex, match))
        return false;

    const auto& start = pool.slot (match).start;
    auto& slice = track.slice;
    track.playhead.store (start.readPosition);
    slice.positionExact = start.positionExact;
    playback.ending.store (start.ended);
    playback.tailRemaining.store (start.tailRemaining);
    slice.envelopePosition = start.envelopePosition;
    slice.wrapped = start.wrapped;
    slice.inLoopCrossfade = start.inLoopCrossfade;
    slice.currentGain = start.currentGain;
    engine.getProcessor().runtimeStatus.primedStateHits.fetch_add (1);
    return true;
}

// Charges the whole pre-roll at once and then runs it. A deferred pre-roll runs the chunks alone,
// as it was charged earlier.
void MainPlaybackRenderer::prerollMainStretcher() noexcept
{
    engine.voices().spendPrerollAllowance (engine.activeTrackEngineState().stretcher->outputLatency());
    prerollMainChunks();
}

// Discards exactly the stretcher's output latency, after which its next output sample is the
// start. Each chunk is at least one sample long, because the buffer is first grown to the chunk
// limit, so the loop ends.
void MainPlaybackRenderer::prerollMainChunks() noexcept
{
    for (auto remaining = engine.activeTrackEngineState().stretcher->outputLatency(); remaining > 0;)
        remaining -= prerollMainChunk (remaining);
}

// Returns how many samples were run, which can be 0. The caller keeps the rest for a later block.
int MainPlaybackRenderer::prerollMainWithinAllowance (int remaining, bool atLeastOnePiece) noexcept
{
    if (! engine.voices().waitingStartsMayRun())
        return 0;
    const auto piece = std::max (1, engine.maxBlockLength.load());
    auto ran = 0;
    auto& stretcher = *engine.activeTrackEngineState().stretcher;
    // A piece runs only if it fits whole. With 3000 samples to go, pieces of 512 and 1200 allowed,
    // two pieces run if each lowers the allowance by its length, and the third finds 176 left and
    // stops the loop.
    while (remaining - ran > 0
           && (std::min (remaining - ran, piece) <= engine.voices().mainPrerollAllowanceLeft (stretcher)
               || (atLeastOnePiece && ran == 0)))
    {
        // A frame the pre-roll started is finished in steps first, as the voices' are.
        if (stretcher.hasActiveFrame() && ! engine.voices().finishFrameWithinAllowance (stretcher))
            break;
        // The chunk is charged after it ran, with its real length, which is shorter than a piece
        // at the end of the pre-roll.
        const auto chunk = prerollMainChunk (remaining - ran);
        engine.voices().spendPrerollAllowance (chunk);
        ran += chunk;
    }
    return ran;
}

// Renders into a throwaway buffer, quietly, so that no pending source switch is used up before it
// can be heard. A source that runs out here sets the ending flag, and the chunks after it feed
// silence.
int MainPlaybackRenderer::prerollMainChunk (int remaining) noexcept
{
    auto& ahead = engine.renderAheadBuffer;
    const auto chunkLimit = std::max (1, engine.maxBlockLength.load());
    ensureCapacity (ahead, std::max (1, engine.hostChannels.load()), chunkLimit);
    const auto chunk = std::min ({ remaining, chunkLimit, ahead.getNumSamples() });
    auto discarded = viewOf (ahead, ahead.getNumChannels(), 0, chunk);
    renderStretched (discarded, 0, chunk, Feed::sourceUntilEnding, true, true);
    return chunk;
}

// A limiter that looks ahead gives its input back late. Pushing in that many samples of the new
// sound beforehand, and dropping what comes out, makes the next processed block begin with the
// start itself. Without latency a reset is enough.
void MainPlaybackRenderer::prefillOutputLimiter (int latency) noexcept
{
    if (engine.outputLimiter != nullptr)
        engine.outputLimiter->reset();
    if (latency <= 0)
        return;

    auto& ahead = engine.renderAheadBuffer;
    ensureCapacity (ahead, std::max (1, engine.hostChannels.load()), latency);
    auto prefill = viewOf (ahead, ahead.getNumChannels(), 0, latency);
    if (renderStretched (prefill, 0, latency, Feed::sourceUntilEnding, true, true).inputMissing)
        return;

    // What goes in now comes out first: it gets the start of the restart fade-in.
    const auto fade = declickSamples();
    if (fade > 0)
    {
        // With a latency of 64 and a fade of 256 these samples rise from 0 to 0.25, and
        // applyRestartFadeIn goes on from 64 / 256, so the ramp has no step. A latency longer than
        // the fade completes it here.
        const auto faded = std::min (latency, fade);
        rampBufferGain (prefill, 0, faded, 0.0f, (float) faded / (float) fade);
    }

    processEffectsAndLimiterUnmetered (prefill, 0, latency);
    engine.mainPlayback.restartFadeProgress = latency;
}

void MainPlaybackRenderer::processEffectsAndLimiterUnmetered (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    // The meters show the block as heard, not a pass rendered ahead of it.
    std::array<bool, RealtimeManager::numTracks> wasFrozen {};
    // The previous flags are kept and put back, so a meter that was already frozen stays frozen.
    // There may be no more meters than numTracks, since the array is indexed by both.
    for (size_t t = 0; t < engine.compressorMeters.size(); ++t)
    {
        wasFrozen[t] = engine.compressorMeters[t].frozen;
        engine.compressorMeters[t].frozen = true;
    }
    processEffectsAndLimiter (buffer, start, count);
    for (size_t t = 0; t < engine.compressorMeters.size(); ++t)
        engine.compressorMeters[t].frozen = wasFrozen[t];
}

// Stretching --------------------------------------------------------------------------------------

MainPlaybackRenderer::StretchedRender MainPlaybackRenderer::renderStretched (juce::AudioBuffer<float>& target, int start,
                                                                             int count, Feed feed, bool quiet,
                                                                             bool markEnding) noexcept
{
    // For each chunk the stretcher is told how much output is wanted and asked how much input that
    // takes; exactly that much is read and processed. On missing input the rest of the range is
    // cleared and reported. The pending output is left at the last chunk's size, so callers end
    // with restorePendingOutput. quiet and markEnding go on to the read.
    StretchedRender result;
    auto* stretcher = engine.activeTrackEngineState().stretcher.get();
    const auto end = std::min (start + count, target.getNumSamples());
    const auto inputCapacity = engine.stretchScratch.getNumSamples();
    const auto outputCapacity = engine.mainOutputBuffer.getNumSamples();

    for (auto position = start; position < end;)
    {
        auto chunk = std::min (end - position, outputCapacity);
        auto need = 0;
        if (stretcher != nullptr && chunk > 0)
        {
            stretcher->setPendingOutput (chunk);
            // Used as the number of input samples to feed for this chunk. It can be 0 when the
            // stretcher already holds enough.
            need = stretcher->outputSamplesForPending();
            // A stretch that consumes much input can ask for more than the scratch buffer holds.
            // If 512 output samples need 1500 with room for 1024, the chunk drops to 256, which
            // needs about half; the rest follows in later turns of the loop.
            while (need > inputCapacity && chunk > 1)
            {
                chunk /= 2;
                stretcher->setPendingOutput (chunk);
                need = stretcher->outputSamplesForPending();
            }
        }
        if (stretcher == nullptr || chunk < 1 || need > inputCapacity)
        {
            target.clear (position, end - position);
            result.inputMissing = true;
            return result;
        }

        // The ending flag is read for each chunk, so a pre-roll that uses up its source in one
        // chunk is fed silence from the next on. lastReadCount is 0 because none of this input
        // came from the source.
        if (feed == Feed::silence || (feed == Feed::sourceUntilEnding && engine.mainPlayback.ending.load()))
        {
            scratchSamples = need;
            lastReadCount = 0;
            scratchView (need).clear();
        }
        else
        {
            readMainSource (need, quiet, markEnding);
            // Needing nothing and reading nothing is normal. Only a real need that the read could
            // not fill at all counts as missing input.
            if (need > 0 && scratchSamples == 0)
            {
                target.clear (position, end - position);
                result.inputMissing = true;
                return result;
            }
        }

        auto input = scratchView (scratchSamples);
        engine.applyStretchHeadroom (input);
        auto piece = viewOf (target, target.getNumChannels(), position, chunk);
        result.channelByChannel = pullMainStretcherOutput (piece);
        position += chunk;
    }
    return result;
}

// Returns true only when channels were copied one to one. False tells the caller that every output
// channel was written by a mono spread or a mix down, or that the buffer was silenced, so none
// should be cleared for lacking a source channel.
bool MainPlaybackRenderer::pullMainStretcherOutput (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& playback = engine.mainPlayback;
    auto* stretcher = engine.activeTrackEngineState().stretcher.get();
    const auto samples = buffer.getNumSamples();
    const auto channels = stretcher != nullptr ? stretcher->getChannels() : 0;
    auto& work = engine.mainOutputBuffer;
    if (channels < 1 || samples > work.getNumSamples() || work.getNumChannels() < channels
        || scratchChannels() < channels)
    {
        buffer.clear();
        return false;
    }

    const auto input = scratchView (scratchSamples);
    auto stretched = viewOf (work, channels, 0, samples);
    stretcher->process (input, stretched);

    // The old material still leaving the stretcher keeps the gain it was started with.
    if (playback.outputGainCountdown > 0)
    {
        // With 300 samples left to hold and 512 rendered, the first 300 take the old gain, the
        // other 212 stay at unity, and the gain falls back to 1 for what follows.
        const auto held = std::min (playback.outputGainCountdown, samples);
        stretched.applyGain (0, held, playback.outputGain);
        playback.outputGainCountdown -= held;
        if (playback.outputGainCountdown == 0)
            playback.outputGain = 1.0f;
    }
    else if (playback.outputGain != 1.0f)
    {
        stretched.applyGain (playback.outputGain);
    }

    const auto outputChannels = buffer.getNumChannels();
    if (channels == 1 && outputChannels > 1)
    {
        for (int channel = 0; channel < outputChannels; ++channel)
            buffer.copyFrom (channel, 0, stretched, 0, 0, samples);
        return false;
    }
    if (channels > 1 && outputChannels == 1)
    {
        buffer.copyFrom (0, 0, stretched, 0, 0, samples);
        for (int channel = 1; channel < channels; ++channel)
            buffer.addFrom (0, 0, stretched, channel, 0, samples);
        // The average, not the sum, so material that is equal in all channels keeps its level.
        buffer.applyGain (0, 0, samples, 1.0f / (float) channels);
        return false;
    }
    for (int channel = 0; channel < std::min (channels, outputChannels); ++channel)
        buffer.copyFrom (channel, 0, stretched, channel, 0, samples);
    return true;
}

// Reading the source ------------------------------------------------------------------------------

void MainPlaybackRenderer::readMainSource (int count, bool quiet, bool markEnding) noexcept
{
    // Fills the scratch buffer with stretcher input from the playhead on and moves the playhead.
    // scratchSamples is the length handed to the stretcher, padding included, while lastReadCount
    // tells how many of those samples really came from the source.
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;
    const auto length = track.recordedBuffer.getNumSamples();
    lastReadCount = 0;

    if (length == 0 || count <= 0 || track.recordedBuffer.getNumChannels() < 1 || scratchChannels() < 1)
    {
        // Zero samples for a positive need is what renderStretched reports as missing input.
        scratchSamples = 0;
        return;
    }
    const auto n = std::min (count, engine.stretchScratch.getNumSamples());
    scratchSamples = n;
    track.playhead.store (std::clamp (track.playhead.load(), 0, length));

    Region region;
    if (slice.monoSliceActive)
    {
        region.start = std::clamp (slice.chopStart, 0, length);
        region.end = std::clamp (slice.chopEnd, region.start, length);
        region.reversed = slice.reversed;
    }
    else
    {
        region.end = length;
        region.reversed = slice.reverseInProgress;
    }

    // Taking the switch moves the playhead, so it comes before the read. Quiet reads, such as a
    // pre-roll or a captured tail, leave it pending for the first audible one.
    if (! quiet && slice.sourceSwitchPending)
        takeSourceSwitch (region.start, region.end, region.reversed);

    auto reachedEnd = false;
    auto scratch = scratchView (n);
    const auto position = readsLooped() ? readLooped (scratch, 0, n, region.start, region.end, region.reversed)
                                        : readSinglePass (n, region.start, region.end, region.reversed, markEnding, reachedEnd);

    engine.setPlaybackPosition (position, quiet);
    // Not set when the region ran out: the playhead then stands at the edge while the sound still
    // catches up, so its distance from the heard sample is no longer fixed.
    if (! reachedEnd)
        slice.positionExact = true;

    // Mixed in last, so the old source keeps its own gain and is not shaped by the new slice's
    // envelope.
    if (sourceSwitchRuns (slice))
        mixMainSourceSwitch();
}

// Fills count samples at offset, wrapping as often as needed, and returns the position after them
// without storing it. A region shorter than count is simply read several times.
int MainPlaybackRenderer::readLooped (juce::AudioBuffer<float>& target, int offset, int count, int regionStart,
                                      int regionEnd, bool reversed) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;
    const auto& source = track.recordedBuffer;
    auto scratch = viewOf (target, target.getNumChannels(), offset, count);

    const auto regionLength = regionEnd - regionStart;
    const auto x = loopCrossfadeSamples (regionLength);
    // For a region 1000 to 5000 and x = 200, samples 4800 to 4999 blend toward 800 to 999 and the
    // loop resumes at 1000. For a region 100 to 4100 there are not 200 samples before it, so 3900
    // to 4099 blend toward 100 to 299 and the loop resumes at 300.
    const auto outsideUsed = reversed ? regionEnd + x <= source.getNumSamples() : regionStart - x >= 0;
    // The loop lands on the material just outside the region when there is some; otherwise x
    // samples into the region, on what the crossfade blended toward.
    const auto outsideShift = regionLength - (outsideUsed ? 0 : x);
    const auto wrapTo = reversed ? (outsideUsed || x < 1 ? regionEnd : std::max (regionEnd - x, regionStart))
                                 : (outsideUsed || x < 1 ? regionStart : std::min (regionStart + x, regionEnd));

    auto position = std::clamp (track.playhead.load(), regionStart, regionEnd);
    auto written = 0;
    while (written < count)
    {
        // Tested before the copy, so a read that ends exactly on the edge returns the edge and the
        // next read makes the wrap.
        if (reversed ? position <= regionStart : position >= regionEnd)
        {
            if (slice.monoSliceActive)
                slice.wrapped = true;
            position = wrapTo;
        }
        // Never crosses the edge. It is 0 only for an empty region, as the crossfade is at most
        // half the region and the wrap lands inside; leaving the loop then prevents it from
        // running for ever.
        const auto run = std::min (count - written, reversed ? position - regionStart : regionEnd - position);
        if (run <= 0)
            break;

        copyRun (scratch, written, source, position, run, reversed);
        if (reversed)
        {
            mixCrossfadeReversed (scratch, written, run, source, position, regionStart, x, outsideShift);
            position -= run;
        }
        else
        {
            mixCrossfadeForward (scratch, written, run, source, position, regionEnd, x, outsideShift);
            position += run;
        }
        written += run;
    }
    if (written < count)
        scratch.clear (written, count - written);
    lastReadCount = written;

    // Strictly inside the zone: at its first edge nothing has been blended yet, and at the loop's
    // edge the blend is complete.
    slice.inLoopCrossfade = x > 0
                         && (reversed ? position > regionStart && position < regionStart + x
                                      : position < regionEnd && position > regionEnd - x);

    if (slice.monoSliceActive)
    {
        const auto rate = engine.sampleRate.load();
        applyChopEnvelopeOpenEnded (scratch, 0, count, slice.envelopePosition, slice.envelope, rate);
        // One sample past attack and decay. With 0.01 s and 0.1 s at 48 kHz that is 480 + 4800 + 1
        // = 5281. The envelope position stops there, so it cannot overflow however long the loop
        // runs.
        const auto stages = std::max (0, (int) std::lround (slice.envelope.attackSeconds * rate))
                          + std::max (0, (int) std::lround (slice.envelope.decaySeconds * rate)) + 1;
        slice.envelopePosition = std::min (slice.envelopePosition + count, stages);
        applyGainRampTo (scratch, 0, count, slice.currentGain, slice.targetGain);
    }
    return position;
}

// Reads toward the region's edge once and pads with silence beyond it. The returned position is
// the next unread sample or the edge, and reachedEnd is only ever raised, never lowered.
int MainPlaybackRenderer::readSinglePass (int count, int regionStart, int regionEnd, bool reversed, bool markEnding,
                                          bool& reachedEnd) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;
    auto& playback = engine.mainPlayback;
    auto scratch = scratchView (count);

    const auto position = std::clamp (track.playhead.load(), regionStart, regionEnd);
    const auto available = reversed ? position - regionStart : regionEnd - position;
    const auto copied = std::min (count, available);
    copyRun (scratch, 0, track.recordedBuffer, position, copied, reversed);
    if (copied < count)
        scratch.clear (copied, count - copied);
    lastReadCount = copied;

    if (slice.monoSliceActive)
        shapeChopRead (scratch, 0, copied, reversed ? regionEnd - position : position - regionStart, available);

    // A read that ends exactly on the edge returns here too. The end is noticed by the next read,
    // which copies nothing.
    if (copied == count)
        return reversed ? position - count : position + count;

    reachedEnd = true;
    slice.inLoopCrossfade = false;
    if (markEnding && ! playback.ending.load())
    {
        // After the last source sample this much sound is still inside the stretcher and the
        // limiter. It is stored before the flag, so that whoever sees ending finds the length in
        // place, and a tail already running is not started again.
        playback.tailRemaining.store (track.stretcher->getTotalLatency() + limiterLatency());
        playback.ending.store (true);
    }
    return reversed ? regionStart : regionEnd;
}

// Same order as in seedMainStretcher: default fades, chop envelope, gain. fromStart and toEnd are
// measured at the first sample in reading order, so their sum is the region's length.
void MainPlaybackRenderer::shapeChopRead (juce::AudioBuffer<float>& buffer, int offset, int count, int fromStart,
                                          int toEnd) noexcept
{
    if (count <= 0)
        return;
    auto& slice = engine.activeTrackEngineState().slice;
    engine.voices().applyDefaultFades (buffer, offset, count, fromStart, toEnd, slice.envelope.fadeInSeconds, slice.envelope.fadeOutSeconds);
    applyChopEnvelope (buffer, offset, count, fromStart, fromStart + toEnd, slice.envelope, engine.sampleRate.load());
    applyGainRampTo (buffer, offset, count, slice.currentGain, slice.targetGain);
}

bool MainPlaybackRenderer::readsLooped() const noexcept
{
    const auto& slice = engine.activeTrackEngineState().slice;
    const auto loop = slice.monoSliceActive ? slice.loop : engine.freePlaybackLoop.load();
    // The engine's own running flag, not the one in mainPlayback, turns looping off, for a looping
    // slice as well as for free playback.
    return loop && ! engine.mainPlaybackRunning.load();
}

// Source switch -------------------------------------------------------------------------------------

void MainPlaybackRenderer::takeSourceSwitch (int regionStart, int regionEnd, bool reversed) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& slice = track.slice;
    const auto length = track.recordedBuffer.getNumSamples();

    // Cleared first, since a pending switch is not mixed. The jump to the target happens even when
    // no old source is left, and then without a crossfade.
    slice.sourceSwitchPending = false;
    const auto position = std::clamp (slice.sourceSwitchTarget, 0, length);
    track.playhead.store (position);

    const auto* previous = slice.previousSource;
    if (previous == nullptr || previous->getNumChannels() < 1)
    {
        slice.clearSourceSwitch();
        return;
    }

    // The crossfade may use only half of what is left to play in the new source, so it is over
    // well before the region ends. A target outside the region gives no distance at all.
    auto halfDistance = (reversed ? position - regionStart : regionEnd - position) / 2;
    if (halfDistance < 1)
        halfDistance = 0;
    const auto previousLeft = slice.previousSourceReversed ? slice.previousSourcePosition
                                                           : previous->getNumSamples() - slice.previousSourcePosition;
    const auto seconds = slice.sourceSwitchFadeSeconds > 0.0f ? slice.sourceSwitchFadeSeconds
                                                              : engine.retriggerCrossfadeSeconds;
    const auto fade = (int) std::lround (engine.sampleRate.load() * seconds);
    // The shortest of three limits decides: 1000 samples left in the region give 500, and with
    // 2000 left in the old source and a fade of 480 the crossfade takes 480. A value of zero or
    // less, as when the old source is used up, means a plain jump.
    const auto crossfade = std::min ({ halfDistance, previousLeft, fade });
    if (crossfade <= 0)
    {
        slice.clearSourceSwitch();
        return;
    }
    slice.sourceSwitchLength = crossfade;
    slice.sourceSwitchDone = 0;
}

// Blends the old source under the samples just read and carries its position on, so a crossfade
// can span several reads.
void MainPlaybackRenderer::mixMainSourceSwitch() noexcept
{
    auto& slice = engine.activeTrackEngineState().slice;
    if (! sourceSwitchRuns (slice))
        return;

    const auto& previous = *slice.previousSource;
    const auto length = slice.sourceSwitchLength;
    // Only samples that came from the source are blended; silence padded after the end does not
    // use up the crossfade.
    const auto count = std::min (lastReadCount, length - slice.sourceSwitchDone);
    const auto reversed = slice.previousSourceReversed;
    const auto from = slice.previousSourcePosition;
    // The old source is read without further checks below, so the whole run has to lie inside it.
    // If it does not, the crossfade is dropped and the new source goes on alone.
    const auto inside = reversed ? from - count >= 0 && from <= previous.getNumSamples()
                                 : from >= 0 && from + count <= previous.getNumSamples();
    if (! inside || previous.getNumChannels() < 1)
    {
        slice.clearSourceSwitch();
        return;
    }

    auto scratch = scratchView (scratchSamples);
    for (int channel = 0; channel < scratch.getNumChannels(); ++channel)
    {
        auto* out = scratch.getWritePointer (channel);
        const auto* old = previous.getReadPointer (std::min (channel, previous.getNumChannels() - 1));
        for (int k = 0; k < count; ++k)
        {
            // Runs up to exactly 1: a length of 4 gives 0.25, 0.5, 0.75 and 1, so the last blended
            // sample is already all new and the next unblended one joins it.
            const auto a = (float) (slice.sourceSwitchDone + k + 1) / (float) length;
            const auto oldSample = old[reversed ? from - 1 - k : from + k] * slice.sourceSwitchOldGain;
            // The linear pair adds up to 1, which keeps the level of two similar sounds. The sine
            // and cosine pair keeps the sum of squares at 1, which suits unrelated ones.
            out[k] = slice.sourceSwitchLinear ? out[k] * a + oldSample * (1.0f - a)
                                              : out[k] * std::sin (a * halfPi) + oldSample * std::cos (a * halfPi);
        }
    }

    slice.sourceSwitchDone += count;
    slice.previousSourcePosition = reversed ? from - count : from + count;
    if (slice.sourceSwitchDone >= length)
        slice.clearSourceSwitch();
}

void MainPlaybackRenderer::clearTriggerState (TrackEngineState& track) noexcept
{
    track.slice.clearSourceSwitch();
}

int MainPlaybackRenderer::loopCrossfadeSamples (int length) const noexcept
{
    // Regions of at most two samples loop without a crossfade.
    if (length <= 2)
        return 0;
    const auto configured = (int) std::lround (engine.loopCrossfadeSeconds * engine.sampleRate.load());
    // At most half the region, so 480 configured samples become 50 for a region of 100, and the
    // point the loop resumes at stays inside it.
    return std::max (0, std::min (length / 2, configured));
}

// Retrigger tail ----------------------------------------------------------------------------------

void MainPlaybackRenderer::captureTailForRetrigger (int startOffset) noexcept
{
    // Has to run while the stretcher still holds the old sound. The choice between a late and a
    // prompt start is made here and remembered, because the tail's length depends on it: with
    // offset 100 and blocks of 512, a late start gets a tail whose crossfade begins at 612.
    auto& playback = engine.mainPlayback;
    const auto* stretcher = engine.activeTrackEngineState().stretcher.get();
    playback.retriggerTailLate = stretcher != nullptr && engine.voices().splitsSeekingStart (*stretcher);
    captureRetriggerTail (std::max (0, startOffset) + (playback.retriggerTailLate ? std::max (1, engine.blockLength.load()) : 0));
}

// Renders what is left of this track ahead into the hand-over buffer, up to the new start plus a
// short fade, so that it can play on under another track. It works on the active track and so has
// to run before that changes.
void MainPlaybackRenderer::handOverToAnotherTrack (int startOffset) noexcept
{
    auto& playback = engine.mainPlayback;
    auto& track = engine.activeTrackEngineState();
    auto& buffer = engine.handOverBuffer;
    if (! playback.running.load() || engine.isActiveTrackBlocked() || jobHoldsTheAudio() || track.stretcher == nullptr
        || (engine.reverseActive.load() && ! track.slice.reverseInProgress) || buffer.getNumChannels() < 1)
        return;

    // At least one sample, so that the end is still faded when the declick time rounds to 0.
    const auto declick = std::max (1, declickSamples());
    const auto length = std::min (buffer.getNumSamples(), std::max (0, startOffset) + declick);

    // The fade of an earlier hand-over that runs into this block is kept at the buffer's far end
    // meanwhile and added back, so it is not cut.
    const auto earlier = std::max (0, engine.handOverLength - engine.handOverPosition);
    const auto capacity = buffer.getNumSamples();
    // The earlier fade is kept only if it fits behind the new part and if it and the place it is
    // added back to cannot overlap. With room for 4096, a new part of 700 and 500 samples left
    // over, it waits at 3596 and is added to samples 0 to 499.
    const auto kept = capacity - length >= earlier && 2 * earlier <= capacity ? earlier : 0;
    const auto keptAt = capacity - kept;
    for (int channel = 0; channel < buffer.getNumChannels() && kept > 0; ++channel)
        std::memmove (buffer.getWritePointer (channel) + keptAt, buffer.getReadPointer (channel) + engine.handOverPosition,
                      sizeof (float) * (size_t) kept);
    engine.handOverLength = engine.handOverPosition = 0;

    auto out = viewOf (buffer, buffer.getNumChannels(), 0, length);
    out.clear();

    if (playback.waitsForPreroll())
    {
        // The start that was to follow never sounded: the sound before it is the one that goes on.
        mixRetriggerTail (out);
    }
    else
    {
        const auto ending = playback.ending.load();
        const auto chunkLimit = std::max (1, engine.maxBlockLength.load());
        auto channelByChannel = false;
        for (int done = 0; done < length;)
        {
            const auto chunk = std::min (length - done, chunkLimit);
            auto piece = viewOf (out, out.getNumChannels(), done, chunk);
            const auto rendered = renderStretched (piece, 0, chunk, ending ? Feed::silence : Feed::source, true, ! ending);
            channelByChannel = channelByChannel || rendered.channelByChannel;
            // The output was cleared beforehand, so leaving the loop early makes the rest silent.
            if (rendered.inputMissing)
                break;
            if (engine.retriggerTailLength > 0)
                mixRetriggerTail (piece);
            if (applyMainRelease (piece))
                break;
            if (playback.restartFadeProgress < declickSamples())
                applyRestartFadeIn (piece, declickSamples());
            done += chunk;
        }
        restorePendingOutput();
        if (channelByChannel)
            for (int channel = std::max (0, track.recordedBuffer.getNumChannels()); channel < out.getNumChannels(); ++channel)
                out.clear (channel, 0, length);
    }

    // Faded before the chain and again after the limiter, whose look-ahead still holds the fade.
    fadeOutBlockTail (out, declick);
    processEffectsAndLimiterUnmetered (out, 0, length);
    fadeOutBlockTail (out, declick);
    // The earlier fade can be longer than the new part. The stretch between the two lengths still
    // holds old data and is cleared before the fade is added.
    const auto total = std::max (length, kept);
    for (int channel = 0; channel < buffer.getNumChannels() && kept > 0; ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        juce::FloatVectorOperations::clear (data + length, total - length);
        juce::FloatVectorOperations::add (data, data + keptAt, kept);
    }
    engine.handOverLength = total;
    // What the limiter still holds is faded away: the new track starts it afresh.
    if (engine.outputLimiter != nullptr)
        engine.outputLimiter->reset();
}

// The old sound plays alone up to the offset and then through the crossfade: 612 + 480 gives 1092
// samples if the buffer holds that many. The offset is held below the capacity so that a crossfade
// keeps at least one sample.
int MainPlaybackRenderer::retriggerTailSamples (int offset) const noexcept
{
    const auto capacity = engine.retriggerTailBuffer.getNumSamples();
    const auto crossfade = (int) std::lround (engine.retriggerCrossfadeSeconds * engine.sampleRate.load());
    return std::min (capacity, std::min (offset, capacity - 1) + std::max (0, crossfade));
}

// Shortens a tail that was captured for a late start. One made for offset 612 with 1092 samples
// becomes, for a start at 100, 580 samples long with its crossfade from 100 on; the rest is not
// played.
void MainPlaybackRenderer::trimRetriggerTail (int startOffset) noexcept
{
    engine.retriggerTailLength = std::min (engine.retriggerTailLength, retriggerTailSamples (startOffset));
    engine.retriggerCrossfadeStart = std::min (engine.retriggerTailLength, startOffset);
}

// Lets the old playback run ahead and stores what it would have sounded like. This moves its
// playhead, envelope and stretcher on, so the position of the new start has to be set afterwards.
// When nothing can be rendered the earlier tail is left as it is.
void MainPlaybackRenderer::captureRetriggerTail (int startOffset) noexcept
{
    auto& track = engine.activeTrackEngineState();
    auto& tail = engine.retriggerTailBuffer;
    const auto capacity = tail.getNumSamples();
    if (capacity < 1 || tail.getNumChannels() < 1 || track.recordedBuffer.getNumSamples() < 1 || track.stretcher == nullptr)
        return;

    const auto offset = std::max (0, startOffset);
    const auto total = retriggerTailSamples (offset);

    auto& ahead = engine.renderAheadBuffer;
    const auto chunkLimit = std::max (1, engine.maxBlockLength.load());
    ensureCapacity (ahead, tail.getNumChannels(), chunkLimit);

    // An older tail still playing is mixed into this one as it is rendered; it is read ahead of
    // where the new one is written, so the shared buffer can hold both.
    // A playback playing out its tail goes on with the stretcher's own tail, fed silence.
    const auto ending = engine.mainPlayback.ending.load();
    // A playback that is ending has only its remaining tail to give, so the new tail may end
    // before the start it was captured for.
    const auto wanted = ending ? std::min (total, std::max (0, engine.mainPlayback.tailRemaining.load())) : total;
    auto rendered = 0;
    while (rendered < wanted)
    {
        const auto chunk = std::min ({ wanted - rendered, chunkLimit, ahead.getNumSamples() });
        auto piece = viewOf (ahead, ahead.getNumChannels(), 0, chunk);
        if (renderStretched (piece, 0, chunk, ending ? Feed::silence : Feed::source, true, false).inputMissing)
            break;
        applyMainRelease (piece);
        mixRetriggerTail (piece);
        for (int channel = 0; channel < tail.getNumChannels(); ++channel)
            tail.copyFrom (channel, rendered, piece, std::min (channel, piece.getNumChannels() - 1), 0, chunk);
        rendered += chunk;
    }
    restorePendingOutput();

    // The length is what was really rendered. If that falls short of the offset, the crossfade
    // starts at the tail's end and has no samples.
    engine.retriggerTailLength = rendered;
    engine.retriggerCrossfadeStart = std::min (rendered, offset);
    engine.retriggerTailPosition = 0;
}

// Continues from retriggerTailPosition, so consecutive calls on consecutive pieces play the tail
// without a gap, and it clears itself at the end. The buffer must already hold the new sound, or
// silence where there is none.
void MainPlaybackRenderer::mixRetriggerTail (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto length = engine.retriggerTailLength;
    const auto& tail = engine.retriggerTailBuffer;
    if (length <= 0 || tail.getNumChannels() < 1)
        return;

    const auto position = engine.retriggerTailPosition;
    const auto count = std::clamp (length - position, 0, buffer.getNumSamples());
    const auto crossfadeStart = engine.retriggerCrossfadeStart;
    const auto span = length - crossfadeStart;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* out = buffer.getWritePointer (channel);
        const auto* old = tail.getReadPointer (std::min (channel, tail.getNumChannels() - 1));
        for (int k = 0; k < count; ++k)
        {
            const auto i = position + k;
            if (i < crossfadeStart || span <= 0)
            {
                out[k] += old[i];
                continue;
            }
            // Reaches exactly a quarter turn on the tail's last sample, where the old sound is at
            // 0 and the new one at full level. With a span of 480 that is the sample 479 after the
            // crossfade's start.
            const auto x = (float) (i - crossfadeStart + 1) * halfPi / (float) span;
            out[k] = std::cos (x) * old[i] + std::sin (x) * out[k];
        }
    }

    engine.retriggerTailPosition = position + count;
    if (engine.retriggerTailPosition >= length)
        clearRetriggerTail();
}

// A length of 0 is what the rest of the code reads as having no tail.
void MainPlaybackRenderer::clearRetriggerTail() noexcept
{
    engine.retriggerTailLength = 0;
    engine.retriggerTailPosition = 0;
    engine.retriggerCrossfadeStart = 0;
}

// Release, fades and stop -------------------------------------------------------------------------

void MainPlaybackRenderer::releaseMainPlayback (int offset) noexcept
{
    auto& playback = engine.mainPlayback;
    playback.releaseArmed = true;
    playback.releaseOffset = std::clamp (offset, 0, std::max (0, engine.blockLength.load()));
    // A fixed 10 ms, 480 samples at 48 kHz, and at least one so that the ramp's division holds.
    playback.releaseLength = std::max (1, (int) std::lround (engine.sampleRate.load() * 0.01f));
    playback.releaseRemaining = playback.releaseLength;
}

// Carries the release across pieces of any size and returns true once, in the piece in which it
// reaches silence; the caller then stops the playback.
bool MainPlaybackRenderer::applyMainRelease (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& playback = engine.mainPlayback;
    if (! playback.releaseArmed)
        return false;

    const auto samples = buffer.getNumSamples();
    // An offset beyond this piece passes it untouched, and the rest is counted down in the next
    // one.
    const auto skip = std::clamp (playback.releaseOffset, 0, samples);
    playback.releaseOffset -= skip;

    const auto length = (float) std::max (1, playback.releaseLength);
    const auto count = std::min (samples - skip, std::max (0, playback.releaseRemaining));
    // With a length of 480, an offset of 100 and blocks of 256, the first block ramps 156 samples
    // from 1 to 0.675, the second ramps from there to about 0.142, and the third reaches 0 after
    // 68 samples and is silent from there on.
    rampBufferGain (buffer, skip, count, (float) playback.releaseRemaining / length,
                    (float) (playback.releaseRemaining - count) / length);
    playback.releaseRemaining -= count;
    if (playback.releaseRemaining > 0)
        return false;

    buffer.clear (skip + count, samples - skip - count);
    playback.releaseArmed = false;
    return true;
}

// Changes state only and leaves the output alone, so callers have cleared or faded the block
// before. The retrigger tail goes too, or it would sound under the next start.
void MainPlaybackRenderer::stopMainPlayback() noexcept
{
    auto& playback = engine.mainPlayback;
    auto& status = engine.getProcessor().runtimeStatus;
    playback.ending.store (false);
    playback.tailRemaining.store (0);
    // The engine's copy too, so that the rest of this block already sees the track stopped.
    status.playbackStopped.store (true);
    engine.playbackStopped.store (true);
    engine.resetPlaybackState();
    status.mainPlaybackRunning.store (false);
    engine.mainPlaybackRunning.store (false);
    playback.running.store (false);
    clearRetriggerTail();
}

// Goes on where the previous piece left off. With a length of 480 and blocks of 256, the first
// rises from 0 to 0.533 and the second finishes the last 224 samples; after that the call does
// nothing.
void MainPlaybackRenderer::applyRestartFadeIn (juce::AudioBuffer<float>& buffer, int length) noexcept
{
    auto& progress = engine.mainPlayback.restartFadeProgress;
    if (length <= 0 || progress >= length)
        return;
    const auto count = std::min (buffer.getNumSamples(), length - progress);
    rampBufferGain (buffer, 0, count, (float) progress / (float) length, (float) (progress + count) / (float) length);
    progress += count;
}

bool MainPlaybackRenderer::isActiveTrackLoaded() const noexcept
{
    return engine.activeTrackEngineState().recordedLength.load() != 0;
}

// Helpers -------------------------------------------------------------------------------------------

void MainPlaybackRenderer::processEffectsAndLimiter (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    // Longer ranges, such as a hand-over, are cut into pieces no longer than the largest block.
    // Each piece passes the effects and then the limiter, both of which carry state, so samples
    // have to go through in order and once.
    const auto chunkLimit = std::max (1, engine.maxBlockLength.load());
    const auto end = std::min (start + count, buffer.getNumSamples());
    for (auto position = start; position < end;)
    {
        const auto chunk = std::min (end - position, chunkLimit);
        auto piece = viewOf (buffer, buffer.getNumChannels(), position, chunk);
        engine.blockRenderer().processActiveTrackEffects (piece, true);
        if (! engine.disableLimiter && engine.outputLimiter != nullptr)
            engine.outputLimiter->process (piece);
        position += chunk;
    }
}

// Limited to the scratch buffer's size, and without channels when there is no stretcher, so the
// result may be shorter than asked for.
juce::AudioBuffer<float> MainPlaybackRenderer::scratchView (int samples) noexcept
{
    return viewOf (engine.stretchScratch, scratchChannels(), 0, std::clamp (samples, 0, engine.stretchScratch.getNumSamples()));
}

// A requested cancellation and a pending resample count as well: the job may still be using the
// audio until they are over.
bool MainPlaybackRenderer::jobHoldsTheAudio() const noexcept
{
    return engine.exportActive.load() || engine.exportCancelRequested.load() || engine.importActive.load()
        || engine.importCancelRequested.load() || engine.resampleActive.load() || engine.resamplePending.load();
}

int MainPlaybackRenderer::limiterLatency() const noexcept
{
    // A disabled limiter is not run by processEffectsAndLimiter and so adds no delay to count.
    return engine.outputLimiter != nullptr && ! engine.disableLimiter ? engine.outputLimiter->getLatencySamples() : 0;
}

int MainPlaybackRenderer::declickSamples() const noexcept
{
    return std::max (0, (int) std::lround (engine.declickFadeSeconds * engine.sampleRate.load()));
}

int MainPlaybackRenderer::scratchChannels() const noexcept
{
    const auto* stretcher = engine.activeTrackEngineState().stretcher.get();
    return stretcher != nullptr ? std::min (stretcher->getChannels(), engine.stretchScratch.getNumChannels()) : 0;
}

// renderStretched leaves the stretcher set to its last chunk, which may be shorter or longer than
// a block. This puts the current block length back.
void MainPlaybackRenderer::restorePendingOutput() noexcept
{
    if (auto* stretcher = engine.activeTrackEngineState().stretcher.get())
        stretcher->setPendingOutput (engine.blockLength.load());
}
