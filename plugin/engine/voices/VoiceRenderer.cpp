/*
 * Turns each voice's chop into stretched audio: it sets up the voice's stretcher, seeks it into
 * the source, runs off its latency, then reads, blends and shapes source samples for every block.
 * A start goes through configureVoiceStretcher and then startVoiceStretcher, which adopts a stored
 * state, pre-rolls at once or queues the voice. Queued voices advance between prepareWaitingLine
 * and endWaitingLine, each sub-line in its own scratch buffers, while allowances stamped with the
 * engine's block counter limit how much of this work one block takes. At the end of the block
 * updateStretchStatistics runs the frame steps still owed. Slots, tracks and mix buffers belong to
 * the engine and are shared with its other parts.
 */
#include "plugin/engine/voices/VoiceRenderer.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"
#include "plugin/engine/shaping/ChopEnvelope.h"
#include "plugin/engine/shaping/GainRamp.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/voices/VoiceCrossfades.h"
#include "plugin/engine/priming/PrimedStateKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
    constexpr float maxSemitones = 48.0f;
    constexpr float defaultTempo = 120.0f;
    constexpr double minLatencyRate = 1.0e-6;
    constexpr float stolenTailSeconds = 0.008f;
    constexpr float releaseSeconds = 0.01f;
    constexpr int voiceChannels = 2;

    int clampTrack (int track) noexcept
    {
        return TrackState::clampTrackIndex (track);
    }

    int clampToInt (std::int64_t value) noexcept
    {
        // Positions are added up in 64 bits and limited here, so that an extreme offset ends at
        // the int range instead of overflowing.
        return (int) std::clamp<std::int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    // Samples of the track that hold audio and exist in its buffer.
    int trackLength (const TrackEngineState& state) noexcept
    {
        // The lower of the two lengths wins, so a recorded length ahead of its buffer cannot lead
        // a read past the buffer's end.
        return std::clamp (state.recordedLength.load(), 0, state.recordedBuffer.getNumSamples());
    }

    // A voice's chop clamped to its track: [low, high).
    struct ChopSpan
    {
        int low = 0;
        int high = 0;

        int length() const noexcept { return high - low; }
        // Samples from the chop's first played sample to the one read next from position.
        int playedUpTo (int position, bool reversed) const noexcept { return reversed ? high - position : position - low; }
    };

    ChopSpan chopSpan (const Voice& voice, int length) noexcept
    {
        // The end is clamped to low as well, so the length is never negative: a chop from 500 to
        // 300 in a track of 1000 becomes the empty span at 500.
        const auto low = std::clamp (voice.start, 0, length);
        return { low, std::clamp (voice.end, low, length) };
    }

    // Grows only: a buffer that already holds enough memory is reused without allocating.
    void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
    {
        // Neither keeps the old contents nor clears new space, so the caller has to write or clear
        // every sample it later uses.
        buffer.setSize (channels, std::max (0, samples), false, false, true);
    }

    // Copies the source samples [from, from + count) into both voice channels at offset (a mono
    // source feeds both), reversed in place for a voice reading downward.
    void copySource (juce::AudioBuffer<float>& buffer, int offset, const juce::AudioBuffer<float>& source, int from,
                     int count, bool reversed) noexcept
    {
        // Needs a source with at least one channel; otherwise the channel index below would be -1.
        // The callers test for this before they copy.
        const auto sourceChannels = source.getNumChannels();
        for (int channel = 0; channel < voiceChannels; ++channel)
        {
            buffer.copyFrom (channel, offset, source, std::min (channel, sourceChannels - 1), from, count);
            if (reversed)
            {
                auto* samples = buffer.getWritePointer (channel, offset);
                std::reverse (samples, samples + count);
            }
        }
    }

    // The claim of a voice's stretcher in the primed-state pool, or -1 for a stretcher the engine
    // does not own.
    int voiceClaim (const RealtimeManager& engine, const TrackStretcher* stretcher) noexcept
    {
        for (int v = 0; v < RealtimeManager::numVoices; ++v)
            if (engine.voiceStretchers[(size_t) v].get() == stretcher)
                return PrimedStatePool::firstVoiceClaim + v;
        return -1;
    }

    void clearTail (juce::AudioBuffer<float>& buffer, int from, int to) noexcept
    {
        if (to <= from)
            return;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, from, to - from);
    }
}

int VoiceRenderer::inputBufferOf (int lane) noexcept
{
    const auto subLine = std::clamp (lane - lineLane, 0, maxSubLines - 1);
    return lane == audioLane ? RealtimeManager::voiceInputBuffer : RealtimeManager::lineInputBuffer + 2 * subLine;
}

int VoiceRenderer::outputBufferOf (int lane) noexcept
{
    const auto subLine = std::clamp (lane - lineLane, 0, maxSubLines - 1);
    return lane == audioLane ? RealtimeManager::voiceOutputBuffer : RealtimeManager::lineOutputBuffer + 2 * subLine;
}

// Pitch and rate ---------------------------------------------------------------------------------

PitchAndRate VoiceRenderer::computeTrackPitchAndRate (int track, float extraSpeed, float extraPitch,
                                                      float extraTempo) const noexcept
{
    auto& processor = engine.getProcessor();
    const auto t = clampTrack (track);
    // Speed acts like a tape: its semitones go into the pitch and also scale the tempo. It is
    // limited before use, so both see the same value.
    const auto speed = std::clamp (processor.trackSpeed (t).load() + extraSpeed, -maxSemitones, maxSemitones);
    const auto storedTempo = processor.trackOriginalTempo (t).load();
    // A stored tempo of zero or less counts as 120, which keeps the rate below from becoming zero
    // or negative through its numerator.
    const auto originalTempo = storedTempo > 0.0f ? storedTempo : defaultTempo;
    const auto pitch = std::clamp (speed + processor.trackPitch (t).load() + extraPitch, -maxSemitones, maxSemitones);
    // With an original tempo of 120, a speed of 12 semitones and no offsets, the target is 240 and
    // the pitch 12. The returned rate, original over target, is output length per input length:
    // here about one half.
    const auto targetTempo = processor.trackTempoOffset (t).load() + extraTempo + originalTempo * std::pow (2.0f, speed / 12.0f);
    return { pitch, originalTempo / atLeastHundredth (targetTempo) };
}

// Copies the track's controls into its engine state and sets the track's own stretcher from them,
// with no chop offsets. Voices are not touched; each works out its own settings, with its chop's
// offsets, in configureVoiceStretcher.
void VoiceRenderer::applyTrackStretchSettings (int track) noexcept
{
    auto& processor = engine.getProcessor();
    const auto t = clampTrack (track);
    auto& state = engine.tracks[(size_t) t];

    state.speedSemitone.exchange (processor.trackSpeed (t).load());
    state.pitchSemitone.exchange (processor.trackPitch (t).load());
    state.originalTempo.exchange (processor.trackOriginalTempo (t).load());
    state.bpmPlusMinus.exchange (processor.trackTempoOffset (t).load());
    state.useReverb.exchange (processor.trackReverb (t).UseReverb.load());
    state.reverbType.exchange (processor.trackReverb (t).ReverbType.load());

    const auto settings = computeTrackPitchAndRate (t, 0.0f, 0.0f, 0.0f);
    state.totalPitch = settings.pitchSemitones;
    state.timeRatio = settings.timeRate;
    if (state.stretcher != nullptr)
        state.stretcher->setPitchAndRate (settings.pitchSemitones, stretcherTimeRate (settings.timeRate));
}

// Filling and seeding a voice --------------------------------------------------------------------

float VoiceRenderer::configureVoiceStretcher (Voice& voice, int track, int start, int end, bool isSaved, int index,
                                              int startPosition, bool seekNow) noexcept
{
    const auto t = clampTrack (track);
    const auto& state = engine.tracks[(size_t) t];
    auto* stretcher = voice.stretcher;
    // Has to come before the voice is refilled: a start still waiting holds its stretcher on the
    // fixed random seed and has pre-roll left that belongs to the old chop.
    dropSplitPreroll (voice);

    const auto savedCount = std::clamp (state.numSavedChops, 0, TrackEngineState::maxSavedChops);
    // An index outside the saved chops gives null, and the voice is then set up as a plain forward
    // chop without offsets.
    const auto* saved = isSaved && index >= 0 && index < savedCount ? &state.savedChops[(size_t) index] : nullptr;
    const auto reversed = saved != nullptr && saved->chop.isReversed;

    // A restart picks up at the sample being heard: the stretcher still holds its latency's worth
    // of input that has not sounded yet.
    auto position = reversed ? end : start;
    if (startPosition >= 0)
    {
        std::int64_t behind = 0;
        if (stretcher != nullptr)
        {
            const auto rate = std::max ((double) stretcher->getRate(), minLatencyRate);
            // The rate is output per input, so dividing the output latency by it gives source
            // samples. With an input latency of 1000, an output latency of 2000 and a rate of 0.5,
            // the heard sample lies 1000 + 4000 = 5000 behind the read position.
            behind = stretcher->inputLatency() + (std::int64_t) std::min ((double) stretcher->outputLatency() / rate, 1.0e12);
        }
        // Uses the voice's direction from before this call, since that is the way the stretcher
        // has been reading. It must therefore run before voice.reversed is overwritten below.
        const auto heard = voice.reversed ? std::int64_t { startPosition } + behind : std::int64_t { startPosition } - behind;
        position = clampToInt (std::clamp<std::int64_t> (heard, std::min (start, end), std::max (start, end)));
    }

    // Resets what belongs to the old chop. The loop flag and the envelope position are left alone,
    // yet the seek reads both, so the caller has to set them before the voice is seeked.
    voice.track = t;
    voice.start = start;
    voice.end = end;
    voice.position = position;
    voice.reversed = reversed;
    // Remembers which audio the voice was started on; renderStolenVoiceTail leaves the tail out
    // once the track's generation has moved on.
    voice.sourceStamp = state.audioGeneration.load();
    voice.inLoopCrossfade = false;
    voice.ended = false;
    voice.tailRemaining = 0;
    voice.tailFadeDone = 0;
    voice.previousSource = nullptr;
    voice.crossfadeLength = 0;
    voice.crossfadeDone = 0;
    voice.declickPending = true;

    float speed = 0.0f, pitch = 0.0f, tempo = 0.0f, volumeDb = 0.0f;
    if (saved != nullptr)
    {
        const auto& chop = saved->chop;
        voice.isSaved = true;
        voice.chopIndex = -1;
        voice.savedIndex = index;
        voice.envelope = ChopEnvelopeGroup::fromSavedChop (chop);
        voice.useTailFx = chop.useTailFx;
        voice.automated = saved->automated;

        // An automated chop starts from its lanes at their beginning and takes no previews. Any
        // other chop starts from its fixed offsets, to which the primary and then the secondary
        // edit preview is applied.
        if (voice.automated)
        {
            voice.lanes = { chop.speedLane, chop.pitchLane, chop.tempoLane, chop.volumeLane };
            speed = evaluateAutomationLane (chop.speedLane, 0.0f, chop.speedSemitoneOffset);
            pitch = evaluateAutomationLane (chop.pitchLane, 0.0f, chop.pitchSemitoneOffset);
            tempo = evaluateAutomationLane (chop.tempoLane, 0.0f, chop.bpmPlusMinusOffset);
            volumeDb = evaluateAutomationLane (chop.volumeLane, 0.0f, chop.volumeDbOffset);
        }
        else
        {
            voice.lanes = {};
            speed = chop.speedSemitoneOffset;
            pitch = chop.pitchSemitoneOffset;
            tempo = chop.bpmPlusMinusOffset;
            const auto& previews = engine.triggers();
            volumeDb = previews.applySecondaryVolumePreview (t, index, chop.volumeDbOffset);
            previews.applyPrimaryEditPreview (t, index, speed, pitch, tempo);
            previews.applySecondaryEditPreview (t, index, speed, pitch, tempo);
        }
    }
    else
    {
        voice.isSaved = false;
        // Spans have negative indices and end up as -1 here, as does a saved chop whose index was
        // out of range.
        voice.chopIndex = ! isSaved && index >= 0 ? index : -1;
        voice.savedIndex = -1;
        voice.envelope = ChopEnvelopeGroup {};
        voice.useTailFx = false;
        voice.automated = false;
        voice.lanes = {};
    }

    voice.volumeDb = volumeDb;
    // Both gains start equal, so the first block does not ramp from the gain of whatever the voice
    // played before.
    voice.targetGain = voice.currentGain = gainFromDecibels (volumeDb);

    const auto settings = computeTrackPitchAndRate (t, speed, pitch, tempo);
    const auto rate = stretcherTimeRate (settings.timeRate);
    if (stretcher != nullptr)
    {
        if (stretcher->getSplitComputation() != engine.stretcherSplit)
            stretcher->setSplitComputation (engine.stretcherSplit);
        stretcher->setPitchAndRate (settings.pitchSemitones, rate);
        stretcher->setPendingOutput (std::max (0, engine.blockLength.load()));
    }

    // Without seekNow the voice has only a read position, and its stretcher still holds old input.
    // It then has to pass through startVoiceStretcher, which seeks it or replaces its state.
    if (seekNow)
        seekVoiceStretcher (voice, voice.position, voice.loop);
    return rate;
}

// Brings a configured voice to the point where its next output is the chop's first sample. It does
// so by adopting a stored state, by pre-rolling within this call, or by queueing the voice for the
// block render; mayDefer false rules out the queue.
void VoiceRenderer::startVoiceStretcher (Voice& voice, bool mayDefer) noexcept
{
    auto* stretcher = voice.stretcher;
    if (stretcher == nullptr)
        return;

    auto& pool = engine.primedStates;
    const auto claim = voiceClaim (engine, stretcher);
    PrimedStateKey key;
    const auto keyed = claim >= 0 && ! pool.bypassed() && makeVoicePrimedStateKey (engine, voice, key);
    // Comes before the lookup so that a pre-roll queued earlier in this block under the same key
    // has stored its state by then and can be found.
    if (keyed)
        finishWholePrerollsOf (voice, key);
    const auto match = keyed ? pool.lookUp (key) : -1;
    // While the pool is verifying, a match is not adopted: the start pre-rolls as if there were
    // none, and the match travels along in prerollMatch until the state is saved. A failed
    // adoption also falls through to the pre-roll.
    if (match >= 0 && ! pool.verifying() && pool.adopt (*stretcher, claim, match))
    {
        takePrimedStart (voice, pool.slot (match).start);
        stretcher->setPendingOutput (std::max (0, engine.blockLength.load()));
        engine.getProcessor().runtimeStatus.primedStateHits.fetch_add (1);
        return;
    }

    seekVoiceStretcher (voice, voice.position, voice.loop);
    // The pre-roll draws from a fixed seed so that every start of the same chop sounds the same.
    stretcher->seedRandomDeterministically();
    voice.prerollKeyed = keyed;
    voice.prerollKey = key;
    voice.prerollMatch = pool.verifying() ? match : -1;

    // The block's first seeking start runs whole when its pre-roll fits the block's allowance:
    // first in the block render's line, so that a worker can run it beside the other tracks, and
    // sounding in its own block all the same. Every other one waits in line and pre-rolls in the
    // block renders, as far as each block's allowance goes, then sounds from its own offset: its
    // whole output, some blocks late.
    const auto total = stretcher->outputLatency();
    voice.prerollWhole = false;
    // A false answer from splitsSeekingStart means that the pre-roll is at most one piece, or that
    // it fits the allowance and has the block's turn. The test is skipped when mayDefer is false,
    // so such a start does not use up that turn.
    if (! mayDefer || ! splitsSeekingStart (*stretcher))
    {
        if (! mayDefer || total <= 0)
        {
            prerollVoiceStretcher (voice);
            endPreroll (voice);
            return;
        }
        // Charged now, although the work runs later in the block, so that further starts in this
        // block see what is really left.
        spendPrerollAllowance (total);
        voice.prerollWhole = true;
    }
    // Set for whole pre-rolls too: it is what makes waitsForPreroll true and so brings the voice
    // into the line.
    voice.prerollRemaining = total;
    voice.settling = voice.settlePrimed = false;
    // The rising number is the voice's place in the queue, since slot order says nothing about
    // which start came first.
    voice.prerollOrder = ++prerollSequence;
}

static_assert (RealtimeManager::numVoices <= 16, "the waiting line holds every voice");

// Collects the waiting voices, oldest first, and divides them and the block's allowances among
// sub-lines that can run side by side. It has to run before advanceWaitingPrerolls, and
// endWaitingLine has to follow once every sub-line is done.
void VoiceRenderer::prepareWaitingLine() noexcept
{
    lineLength = 0;
    subLineCount = 0;
    trackSubLine.fill (-1);
    for (auto& slot : engine.voiceSlots)
        if (slot.state.load() != VoiceSlot::free && slot.voice.waitsForPreroll() && slot.voice.stretcher != nullptr
            && lineLength < (int) line.size())
            line[(size_t) lineLength++] = &slot.voice;
    if (lineLength == 0)
        return;
    // Slots are scanned in index order, so the queue order has to be restored here; the sub-lines
    // and their turns below depend on it.
    std::sort (line.begin(), line.begin() + lineLength,
               [] (const Voice* a, const Voice* b) { return a->prerollOrder < b->prerollOrder; });
    // Asked once for all sub-lines, because the answer also changes the hold-back stamp; the
    // sub-lines then only read the result.
    lineMayRun = waitingStartsMayRun();

    // Tracks take the sub-lines in turn, in the order of their oldest waiting start; a track that
    // stores a state in the primed pool takes sub-line 0, so that one sub-line alone writes the pool.
    std::array<bool, RealtimeManager::numTracks> stores {};
    for (int i = 0; i < lineLength; ++i)
        stores[(size_t) clampTrack (line[(size_t) i]->track)] |= line[(size_t) i]->prerollKeyed;
    int turn = 0, used = 1;
    for (int i = 0; i < lineLength; ++i)
    {
        auto& subLine = trackSubLine[(size_t) clampTrack (line[(size_t) i]->track)];
        if (subLine >= 0)
            continue;
        if (stores[(size_t) clampTrack (line[(size_t) i]->track)])
        {
            subLine = 0;
            continue;
        }
        subLine = turn;
        used = std::max (used, turn + 1);
        turn = (turn + 1) % maxSubLines;
    }

    // The line stays whole when it holds a single track's starts, or when a sub-line would get
    // less than one piece of pre-roll or one unit of settling. It splits in long blocks too, whose
    // allowance would hold the oldest start's whole pre-roll: run whole there, that one start's
    // pre-roll and settling took most of the block on one thread, while shared the oldest sounds a
    // block later and the start behind it sooner.
    const auto piece = std::max (1, engine.maxBlockLength.load());
    const auto prerollLeft = prerollAllowanceLeft();
    const auto settleLeft = settleAllowanceLeft();
    subLineCount = used;
    // Two sub-lines with pieces of 512 need at least 1024 samples of pre-roll and 2 units of
    // settling left, else all starts share one sub-line.
    if (prerollLeft < used * piece || settleLeft < used)
        subLineCount = 1;
    if (subLineCount == 1)
        for (auto& subLine : trackSubLine)
            subLine = subLine >= 0 ? 0 : -1;

    for (int k = 0; k < subLineCount; ++k)
    {
        auto& subLine = subLines[(size_t) k];
        subLine.length = 0;
        // The given amount stays fixed while the left one is counted down, so that endWaitingLine
        // can tell how much each sub-line used.
        subLine.prerollLeft = subLine.prerollGiven = prerollShare (prerollLeft, piece, subLineCount, k);
        subLine.settleLeft = subLine.settleGiven = settleShare (settleLeft, subLineCount, k);
    }

    // A start can leave the line in this block only when it settles, or when the rest of its
    // pre-roll fits what its sub-line may still run: its share, and beyond it the one piece each
    // sub-line moves on by in every block.
    for (int i = 0; i < lineLength; ++i)
    {
        auto& voice = *line[(size_t) i];
        auto& subLine = subLines[(size_t) trackSubLine[(size_t) clampTrack (voice.track)]];
        subLine.starts[(size_t) subLine.length++] = &voice;
        // With a share of 1024 and pieces of 512, a start with up to 1536 samples left may leave.
        // Starts ahead of it in the sub-line are not subtracted, so the flag can be set for a
        // voice that still waits after this block, but not missing for one that leaves.
        const auto reach = std::int64_t { std::max (0, subLine.prerollLeft) } + piece;
        voice.inLine = true;
        voice.mayLeaveLine = voice.prerollWhole || voice.settling || voice.prerollRemaining <= reach;
    }
}

// Gives -1 for a track without waiting starts, for an index out of range, and outside the span
// between prepareWaitingLine and endWaitingLine.
int VoiceRenderer::subLineOfTrack (int track) const noexcept
{
    return track >= 0 && track < (int) trackSubLine.size() ? trackSubLine[(size_t) track] : -1;
}

int VoiceRenderer::prerollShare (int allowanceLeft, int piece, int count, int index) noexcept
{
    if (count <= 1)
        return allowanceLeft;
    const auto p = std::max (1, piece);
    const auto left = std::max (0, allowanceLeft);
    const auto pieces = left / p;
    // Deals out whole pieces and gives the remainder to the first sub-line, so the shares add up
    // to the allowance. For 2600 samples, pieces of 512 and 2 sub-lines, the 5 pieces give 3 and
    // 2: 1536 + 40 = 1576 and 1024.
    auto share = (pieces / count + (index < pieces % count ? 1 : 0)) * p;
    if (index == 0)
        share += left - pieces * p;
    return share;
}

int VoiceRenderer::settleShare (int allowanceLeft, int count, int index) noexcept
{
    if (count <= 1)
        return allowanceLeft;
    const auto left = std::max (0, allowanceLeft);
    // Units are dealt evenly with the extra ones going to the first sub-lines: 7 units over 3
    // become 3, 2 and 2.
    return left / count + (index < left % count ? 1 : 0);
}

// Adds what the sub-lines used to the block's shared counters and takes the line down. Sub-lines
// count only in their own fields while they run, so this must wait until all of them have
// finished.
void VoiceRenderer::endWaitingLine() noexcept
{
    for (int i = 0; i < lineLength; ++i)
        line[(size_t) i]->inLine = line[(size_t) i]->mayLeaveLine = false;
    if (lineLength > 0)
    {
        std::int64_t prerolled = 0, settled = 0;
        for (int k = 0; k < subLineCount; ++k)
        {
            const auto& subLine = subLines[(size_t) k];
            // A sub-line may have run past its share, which leaves a negative rest; the difference
            // then counts the overrun as well.
            prerolled += std::max (0, subLine.prerollGiven - subLine.prerollLeft);
            settled += std::max (0, subLine.settleGiven - subLine.settleLeft);
        }
        spendPrerollAllowance ((int) std::min<std::int64_t> (prerolled, std::numeric_limits<int>::max() / 2));
        // Called for its side effect: it zeroes settleSpent if that still belongs to an earlier
        // block, before this block's use is added.
        settleAllowanceLeft();
        settleSpent = (int) std::min<std::int64_t> (settleSpent + settled, std::numeric_limits<int>::max() / 2);
    }
    lineLength = 0;
    subLineCount = 0;
    trackSubLine.fill (-1);
}

// Runs one sub-line's share of pre-roll and settling in the scratch buffers of its own lane. An
// index beyond the sub-lines of this block does nothing.
void VoiceRenderer::advanceWaitingPrerolls (int index) noexcept
{
    if (index < 0 || index >= subLineCount)
        return;
    auto& subLine = subLines[(size_t) index];
    const auto lane = lineLane + index;

    // Pre-rolls run oldest first as far as the sub-line's share goes; every block moves each
    // sub-line on by at least one piece, whatever else spent the allowance, unless its seeks hold
    // the line back. A start whose pre-roll is done settles within the sub-line's settling share,
    // beside the pre-rolls of the starts behind it.
    const auto piece = std::max (1, engine.maxBlockLength.load());
    auto moved = false;
    auto rolling = lineMayRun;
    for (int i = 0; i < subLine.length; ++i)
    {
        auto& voice = *subLine.starts[(size_t) i];
        if (voice.prerollWhole)
        {
            // Spent at its trigger, and run whatever the block's seeks hold back: it is the oldest.
            runWholePreroll (voice, lane);
            continue;
        }
        while (rolling && voice.prerollRemaining > 0)
        {
            // The first piece runs whatever the share, later ones only if they fit. With a share
            // of 700 and pieces of 512, the first leaves 188 and the second has to wait.
            if (std::min (voice.prerollRemaining, piece) > subLine.prerollLeft && moved)
            {
                // Stays false for the starts behind as well, so none of them pre-rolls ahead of
                // this one. Those that have finished their pre-roll can still settle.
                rolling = false;
                break;
            }
            // A frame the pre-roll started is finished in steps within the settling share before
            // the next piece, which would otherwise run it whole when it starts the next.
            if (voice.stretcher->hasActiveFrame() && ! finishFrameWithin (*voice.stretcher, subLine.settleLeft))
            {
                rolling = false;
                break;
            }
            const auto ran = prerollVoiceChunk (voice, voice.prerollRemaining, lane);
            voice.prerollRemaining -= ran;
            // May go below zero through the piece that is granted in every block; the floor only
            // keeps the count away from int's lower end.
            subLine.prerollLeft = (int) std::max<std::int64_t> (std::int64_t { subLine.prerollLeft } - ran,
                                                                std::numeric_limits<int>::min() / 2);
            moved = true;
        }
        voice.stretcher->setPendingOutput (std::max (0, engine.blockLength.load()));
        if (voice.prerollRemaining > 0)
            continue;
        // Set even if the line is held back in this block: with no pre-roll left, this flag alone
        // keeps the voice waiting.
        voice.settling = true;
        if (lineMayRun && settleWithin (*voice.stretcher, voice.settlePrimed, subLine.settleLeft))
        {
            // Clearing the flags takes the voice out of the queue. Its state is stored right then,
            // before any block has drawn audible output from the stretcher.
            voice.settling = voice.settlePrimed = false;
            storePreroll (voice);
        }
    }
}

bool VoiceRenderer::finishFrameWithinAllowance (TrackStretcher& stretcher) noexcept
{
    // Settling that has asked for its first output already runs only the pending frame's steps.
    auto primed = true;
    return settleWithinAllowance (stretcher, primed);
}

// The same for a caller that counts against a sub-line's share instead of the block's allowance.
bool VoiceRenderer::finishFrameWithin (TrackStretcher& stretcher, int& left) noexcept
{
    auto primed = true;
    return settleWithin (stretcher, primed, left);
}

bool VoiceRenderer::settleWithinAllowance (TrackStretcher& stretcher, bool& primed) noexcept
{
    if (! waitingStartsMayRun())
        return false;
    auto allowance = settleAllowanceLeft();
    if (lineKeepsShares (stretcher))
    {
        // Holds back the part of the allowance that belongs to the sub-lines, counting the caller
        // as one more sharer. With 7 units and two sub-lines the caller may use 3 and 4 are kept;
        // what remains can be zero or less, and settleWithin then runs no step.
        const auto whole = settleAllowance (engine.blockLength.load());
        allowance -= whole - settleShare (whole, maxSubLines + 1, 0);
    }
    auto left = allowance;
    const auto settled = settleWithin (stretcher, primed, left);
    // Charges only what was used, and nothing when the allowance was already overdrawn.
    settleSpent = (int) std::min<std::int64_t> (std::int64_t { settleSpent } + std::max (0, allowance - left),
                                                std::numeric_limits<int>::max() / 2);
    return settled;
}

bool VoiceRenderer::settleWithin (TrackStretcher& stretcher, bool& primed, int& left) noexcept
{
    // The starts after the one that spent the allowance wait for the next block, so a block runs
    // at most one step beyond it.
    if (left <= 0)
        return primed && ! stretcher.hasActiveFrame();
    auto weight = left;
    const auto settled = settlePrimedStartInSteps (stretcher, primed, weight);
    // The minimum keeps the share from growing, whatever weight comes back.
    left = std::min (left, weight);
    return settled;
}

int VoiceRenderer::settleAllowanceLeft() noexcept
{
    // The first call in a block resets the count, so no separate reset at the block's start is
    // needed. Code that changes settleSpent must call this first.
    if (settleStamp != engine.blockCounter)
    {
        settleStamp = engine.blockCounter;
        settleSpent = 0;
    }
    return settleAllowance (engine.blockLength.load()) - settleSpent;
}

int VoiceRenderer::settleAllowance (int blockLength) noexcept
{
    // At least 1, so that a block shorter than the divisor still moves settling on.
    return std::max (1, blockLength / settleWeightPerSampleDivisor);
}

void VoiceRenderer::endPreroll (Voice& voice) noexcept
{
    // Settles in one go, outside the allowances, for pre-rolls that have to be complete when the
    // call returns.
    settlePrimedStart (*voice.stretcher);
    storePreroll (voice);
}

void VoiceRenderer::storePreroll (Voice& voice) noexcept
{
    auto& stretcher = *voice.stretcher;
    // Only keyed starts are saved. The flag is cleared afterwards, so a state is stored once per
    // start.
    if (voice.prerollKeyed)
    {
        const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
        engine.primedStates.save (stretcher, voice.prerollKey, primedStartOf (voice), voice.prerollMatch, voice.track,
                                  state.audioGeneration.load(), engine.sampleRate.load());
    }
    voice.prerollKeyed = false;
    // Ends the fixed seeding from startVoiceStretcher; from here on the stretcher goes on with its
    // own random sequence.
    stretcher.restoreRandomState();
}

void VoiceRenderer::runWholePreroll (Voice& voice, int lane) noexcept
{
    // Runs the stretcher's full latency, which equals prerollRemaining here, because a whole
    // pre-roll is not run in pieces. Once the two fields below are cleared the voice no longer
    // waits.
    prerollVoiceStretcher (voice, lane);
    voice.prerollRemaining = 0;
    voice.prerollWhole = false;
    endPreroll (voice);
}

void VoiceRenderer::finishWholePrerollsOf (const Voice& start, const PrimedStateKey& key) noexcept
{
    // A later start of the block with the same key adopts the state the earlier one stores, as
    // it did when that one pre-rolled inside its trigger.
    for (auto& slot : engine.voiceSlots)
    {
        auto& other = slot.voice;
        // The full key decides, not the hash alone. The pre-roll runs in the audio lane because
        // this is reached from a start, not from a sub-line.
        if (&other != &start && slot.state.load() != VoiceSlot::free && other.prerollWhole && other.prerollKeyed
            && other.stretcher != nullptr && other.prerollKey.contentHash == key.contentHash && other.prerollKey == key)
            runWholePreroll (other, audioLane);
    }
}

// Takes a voice out of the queue before it has sounded. Clearing the key matters as much as the
// counters: a half-run pre-roll must not be stored as the state of that key.
void VoiceRenderer::dropSplitPreroll (Voice& voice) noexcept
{
    if (! voice.waitsForPreroll())
        return;
    voice.prerollRemaining = 0;
    voice.settling = voice.settlePrimed = voice.prerollWhole = false;
    voice.prerollKeyed = false;
    if (voice.stretcher != nullptr)
        voice.stretcher->restoreRandomState();
}

bool VoiceRenderer::splitsSeekingStart (const TrackStretcher& stretcher) noexcept
{
    const auto total = stretcher.outputLatency();
    const auto piece = std::max (1, engine.maxBlockLength.load());
    const auto pieces = (total + piece - 1) / piece;
    // The order of the tests matters: mayPrerollWhole uses up the block's one turn, so it is asked
    // only when the pre-roll would fit. Asking this method twice for one start can therefore give
    // two answers.
    return pieces >= 2 && ! (total <= prerollAllowanceLeft() && mayPrerollWhole());
}

int VoiceRenderer::prerollAllowance (int blockLength, int maxBlockLength) noexcept
{
    const auto scaled = std::int64_t { prerollAllowanceBlocks } * std::max (1, blockLength);
    // Grows with the block but holds at least one piece of the largest block size; with less, a
    // full piece could not fit the allowance of a small block.
    return (int) std::clamp<std::int64_t> (scaled, std::max (1, maxBlockLength), std::numeric_limits<int>::max());
}

int VoiceRenderer::blocksLate (int prerollSamples, int blockLength, int maxBlockLength) noexcept
{
    const auto piece = std::max (1, maxBlockLength);
    // Rounds up to whole pieces. A pre-roll of 4096 in pieces of 512 makes 8; if the allowance
    // covers 2 per block, it takes 4 blocks and the start is 4 late. A pre-roll done within one
    // block counts as not late.
    const auto pieces = (std::max (0, prerollSamples) + piece - 1) / piece;
    const auto perBlock = std::max (1, prerollAllowance (blockLength, maxBlockLength) / piece);
    const auto blocks = (pieces + perBlock - 1) / perBlock;
    return blocks <= 1 ? 0 : blocks;
}

void VoiceRenderer::countSeek() noexcept
{
    // Marks the block as one that had a seek, which lets waitingStartsMayRun hold the line back in
    // it.
    seekStamp = engine.blockCounter;
}

bool VoiceRenderer::waitingStartsMayRun() noexcept
{
    const auto block = engine.blockCounter;
    // Seeks hold the line back for one block, not for two in a row. With seeks in blocks 10, 11
    // and 12 it waits in 10, runs in 11 and waits in 12. Repeated questions after the seek get the
    // same answer, since the held-back stamp is then the block itself.
    if (seekStamp != block || heldBackStamp + 1 == block)
        return true;
    heldBackStamp = block;
    return false;
}

int VoiceRenderer::prerollAllowanceLeft() noexcept
{
    if (allowanceStamp != engine.blockCounter)
    {
        allowanceStamp = engine.blockCounter;
        allowanceSpent = 0;
    }
    // Can be negative once a block has run more than its allowance, so callers have to treat zero
    // and less alike.
    return prerollAllowance (engine.blockLength.load(), engine.maxBlockLength.load()) - allowanceSpent;
}

bool VoiceRenderer::lineKeepsShares (const TrackStretcher& mainStretcher) noexcept
{
    // Only a main pre-roll too long for one block's allowance matters here: it would otherwise use
    // up block after block while voices wait behind it.
    return mainStretcher.outputLatency() > prerollAllowance (engine.blockLength.load(), engine.maxBlockLength.load())
        && anyVoiceWaitsForPreroll();
}

int VoiceRenderer::mainPrerollAllowanceLeft (const TrackStretcher& stretcher) noexcept
{
    const auto left = prerollAllowanceLeft();
    if (! lineKeepsShares (stretcher))
        return left;
    const auto whole = prerollAllowance (engine.blockLength.load(), engine.maxBlockLength.load());
    // The main playback counts as one sharer beside the sub-lines. With an allowance of 2048,
    // pieces of 512 and two sub-lines, its share is 1024 and the other 1024 are taken off what is
    // left.
    return left - (whole - prerollShare (whole, engine.maxBlockLength.load(), maxSubLines + 1, 0));
}

void VoiceRenderer::spendPrerollAllowance (int samples) noexcept
{
    // Makes sure that the count belongs to this block before adding to it.
    prerollAllowanceLeft();
    allowanceSpent = (int) std::min<std::int64_t> (std::int64_t { allowanceSpent } + std::max (0, samples),
                                                   std::numeric_limits<int>::max() / 2);
}

bool VoiceRenderer::mayPrerollWhole() noexcept
{
    if (prerollStamp != engine.blockCounter)
    {
        prerollStamp = engine.blockCounter;
        prerollsThisBlock = 0;
    }
    // The counter goes up with every question, so the first one takes the turn even if the answer
    // is no. A start also may not run whole while others wait, as it would overtake them.
    return prerollsThisBlock++ == 0 && ! engine.mainPlayback.waitsForPreroll() && ! anyVoiceWaitsForPreroll();
}

bool VoiceRenderer::anyVoiceWaitsForPreroll() const noexcept
{
    for (const auto& slot : engine.voiceSlots)
        if (slot.state.load() != VoiceSlot::free && slot.voice.waitsForPreroll())
            return true;
    return false;
}

// Restarts the stretcher at readPosition by giving it the source around that point as history,
// shaped the way a normal read would shape it. Returns the position from which reading goes on,
// which lies past the samples already given.
int VoiceRenderer::seekVoiceStretcher (Voice& voice, int readPosition, bool looping) noexcept
{
    auto* stretcher = voice.stretcher;
    if (stretcher == nullptr)
    {
        voice.position = readPosition;
        return readPosition;
    }

    stretcher->reset();
    countSeek();
    const auto half = stretcher->inputLatency();
    // With an input latency of 2048, a window of 4096 and a forward read at 10000, moved is 12048
    // and the window covers 7952 to 12048. Reversed, moved is 7952 and the window covers the same
    // samples from the top down.
    const auto moved = clampToInt (voice.reversed ? std::int64_t { readPosition } - half : std::int64_t { readPosition } + half);

    // The window is what the stretcher would have read just before moved, centred on readPosition.
    const auto windowLength = std::max (1, stretcher->getLatencySamples());
    auto& window = engine.mixBuffers[RealtimeManager::seekWindowBuffer];
    sizeBuffer (window, voiceChannels, windowLength);
    // The parts of the window outside the chop stay silent, so nothing from beyond its ends is
    // heard.
    window.clear();

    const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
    const auto& source = state.recordedBuffer;
    const auto span = chopSpan (voice, trackLength (state));
    const auto windowLow = voice.reversed ? std::int64_t { moved } : std::int64_t { moved } - windowLength;
    const auto copyLow = (int) std::max<std::int64_t> (windowLow, span.low);
    const auto copyHigh = (int) std::min<std::int64_t> (windowLow + windowLength, span.high);

    if (copyHigh > copyLow && source.getNumChannels() > 0)
    {
        const auto count = copyHigh - copyLow;
        // The window is laid out in reading order, so a reversed voice measures the gap from the
        // window's top, not from its bottom.
        const auto at = (int) (voice.reversed ? windowLow + windowLength - copyHigh : copyLow - windowLow);
        copySource (window, at, source, copyLow, count, voice.reversed);

        const auto fromStart = voice.reversed ? span.high - copyHigh : copyLow - span.low;
        const auto sampleRate = engine.sampleRate.load();
        const auto group = voice.envelope;
        applyDefaultFades (window, at, count, fromStart, span.length() - fromStart, voice.envelope.fadeInSeconds, voice.envelope.fadeOutSeconds);
        // In a loop the envelope follows the time played, not the place in the chop. At envelope
        // position 5000, reading 300 samples into the chop, a copy that begins 100 samples in
        // starts at 5000 + 100 - 300 = 4800.
        if (looping && voice.loop)
            applyChopEnvelopeOpenEnded (window, at, count,
                                        clampToInt (std::int64_t { voice.envelopePosition } + fromStart
                                                    - span.playedUpTo (readPosition, voice.reversed)),
                                        group, sampleRate);
        else
            applyChopEnvelope (window, at, count, fromStart, span.length(), group, sampleRate);

        // The window is history: it takes the gain ramp without moving the voice's own.
        auto gain = voice.currentGain;
        applyGainRampTo (window, at, count, gain, voice.targetGain);
        engine.applyStretchHeadroom (window);
    }

    stretcher->seek (window);
    // May lie beyond the chop's end; the read methods clamp it before they use it.
    voice.position = moved;
    return moved;
}

void VoiceRenderer::prerollVoiceStretcher (Voice& voice, int lane) noexcept
{
    auto* stretcher = voice.stretcher;
    if (stretcher == nullptr)
        return;

    // Runs off as much output as the stretcher delays and discards it, so the next output is the
    // first one meant to be heard. The loop ends because each chunk returns at least 1 while
    // something remains.
    for (auto remaining = stretcher->outputLatency(); remaining > 0;)
        remaining -= prerollVoiceChunk (voice, remaining, lane);
    stretcher->setPendingOutput (std::max (0, engine.blockLength.load()));
}

// Reads, stretches and returns one stretch of output. The result lies in the lane's own output
// buffer and holds only until that lane is used again.
juce::AudioBuffer<float>& VoiceRenderer::stretchVoice (Voice& voice, int outputSamples, int lane) noexcept
{
    auto& input = engine.mixBuffers[(size_t) inputBufferOf (lane)];
    auto& output = engine.mixBuffers[(size_t) outputBufferOf (lane)];
    // Must precede the read, since the number of source samples needed is asked for this pending
    // output.
    voice.stretcher->setPendingOutput (outputSamples);
    readVoiceSource (voice, voice.stretcher->outputSamplesForPending(), outputSamples, lane);
    engine.applyStretchHeadroom (input);
    sizeBuffer (output, voiceChannels, outputSamples);
    voice.stretcher->process (input, output);
    return output;
}

int VoiceRenderer::prerollVoiceChunk (Voice& voice, int remaining, int lane) noexcept
{
    auto* stretcher = voice.stretcher;
    const auto chunk = std::min (remaining, std::max (1, engine.maxBlockLength.load()));
    // Reports everything as done when there is nothing to run, which ends the callers' loops.
    if (stretcher == nullptr || chunk <= 0)
        return std::max (0, remaining);

    stretchVoice (voice, chunk, lane);
    // A short chop can reach its end during the pre-roll. The tail was counted from the start of
    // this output, so the discarded part is taken off.
    if (voice.ended)
        voice.tailRemaining = std::max (0, voice.tailRemaining - chunk);
    return chunk;
}

// Reading the source -----------------------------------------------------------------------------

void VoiceRenderer::readVoiceSource (Voice& voice, int inputSamples, int outputSamples, int lane) noexcept
{
    if (voice.loop)
    {
        readVoiceSourceLooped (voice, inputSamples, lane);
        return;
    }

    const auto n = std::max (0, inputSamples);
    auto& buffer = engine.mixBuffers[(size_t) inputBufferOf (lane)];
    sizeBuffer (buffer, voiceChannels, n);

    const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
    const auto& source = state.recordedBuffer;
    const auto length = trackLength (state);
    const auto span = chopSpan (voice, length);
    const auto position = std::clamp (voice.position, span.low, span.high);
    const auto available = voice.reversed ? position - span.low : span.high - position;
    const auto count = source.getNumChannels() > 0 ? std::min (n, available) : 0;

    if (count > 0)
    {
        copySource (buffer, 0, source, voice.reversed ? position - count : position, count, voice.reversed);
        // The blend with the previous source comes before fades, envelope and gain, so that those
        // shape the old and the new audio alike.
        mixSourceSwitchCrossfade (voice, 0, count, position, voice.reversed, lane);

        const auto sampleRate = engine.sampleRate.load();
        if (voice.inLoopCrossfade)
        {
            // The loop was switched off inside its crossfade: finishing the crossfade keeps the
            // read free of a step.
            const auto region = VoiceLoopRegion::make (voice.start, voice.end, length, voice.reversed,
                                                       engine.loopCrossfadeSeconds, sampleRate);
            if (voice.reversed)
                mixVoiceLoopCrossfadeReversed (buffer, 0, count, position, region, source);
            else
                mixVoiceLoopCrossfadeForward (buffer, 0, count, position, region, source);
        }

        const auto fromStart = span.playedUpTo (position, voice.reversed);
        applyDefaultFades (buffer, 0, count, fromStart, span.length() - fromStart, voice.envelope.fadeInSeconds, voice.envelope.fadeOutSeconds);
        applyChopEnvelope (buffer, 0, count, fromStart, span.length(), voice.envelope, sampleRate);
        applyGainRampTo (buffer, 0, count, voice.currentGain, voice.targetGain);
    }

    if (count < n)
    {
        if (count == 0)
            buffer.clear();
        else
            clearTail (buffer, count, n);
        voice.inLoopCrossfade = false;
        // Only the first short read measures the tail; later ones would start it afresh and the
        // voice would not end.
        if (! voice.ended)
        {
            voice.ended = true;
            voice.tailFadeDone = 0;
            std::int64_t tail = 0;
            if (const auto* stretcher = voice.stretcher)
                tail = std::int64_t { stretcher->outputLatency() }
                     + (std::int64_t) ((float) stretcher->inputLatency() * stretcher->getRate());
            // The tail is counted from the start of this block's output. With latencies of 2000
            // out and 1000 in at a rate of 2 it is 4000; if 256 of 512 samples were still read for
            // 512 output samples, 256 more are added.
            if (n > 0 && outputSamples > 0)
                tail += std::int64_t { count } * outputSamples / n;
            voice.tailRemaining = clampToInt (tail);
        }
    }

    voice.position = voice.reversed ? position - count : position + count;
}

void VoiceRenderer::readVoiceSourceLooped (Voice& voice, int inputSamples, int lane) noexcept
{
    const auto n = std::max (0, inputSamples);
    auto& buffer = engine.mixBuffers[(size_t) inputBufferOf (lane)];
    sizeBuffer (buffer, voiceChannels, n);

    const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
    const auto& source = state.recordedBuffer;
    const auto sampleRate = engine.sampleRate.load();
    const auto region = VoiceLoopRegion::make (voice.start, voice.end, trackLength (state), voice.reversed,
                                               engine.loopCrossfadeSeconds, sampleRate);
    const auto reversed = voice.reversed;

    auto position = std::clamp (voice.position, region.start, region.end);
    auto filled = 0;
    if (region.end > region.start && source.getNumChannels() > 0)
    {
        while (filled < n)
        {
            // Tested before each chunk, so a block that ends exactly at the loop's end leaves the
            // position there and the next block wraps.
            if (reversed ? position <= region.start : position >= region.end)
            {
                voice.wrapped = true;
                position = region.wrapPosition (reversed);
            }

            // At least one sample in every turn, so the loop ends: the crossfade is at most half
            // the region, and the wrapped position therefore has samples ahead of it.
            const auto chunk = std::min (n - filled, reversed ? position - region.start : region.end - position);
            copySource (buffer, filled, source, reversed ? position - chunk : position, chunk, reversed);
            mixSourceSwitchCrossfade (voice, filled, chunk, position, reversed, lane);
            if (reversed)
                mixVoiceLoopCrossfadeReversed (buffer, filled, chunk, position, region, source);
            else
                mixVoiceLoopCrossfadeForward (buffer, filled, chunk, position, region, source);

            position += reversed ? -chunk : chunk;
            filled += chunk;
        }
    }

    if (filled == 0)
        buffer.clear();
    else
        clearTail (buffer, filled, n);

    // Lets readVoiceSource finish the crossfade if the loop is switched off before the next block.
    // Reversed, the next sample is the one below position.
    voice.inLoopCrossfade = reversed ? region.zoneContains (position - 1, true) : region.zoneContains (position, false);
    voice.position = position;

    const auto group = voice.envelope;
    applyChopEnvelopeOpenEnded (buffer, 0, n, voice.envelopePosition, group, sampleRate);
    const auto envelope = ChopEnvelope::fromSeconds (group, sampleRate, 0);
    // The position stops just past attack and decay, at 301 for 100 and 200 samples, so a loop
    // held for long cannot overflow it.
    const auto envelopeEnd = std::int64_t { envelope.attackSamples } + envelope.decaySamples + 1;
    voice.envelopePosition = clampToInt (std::min (std::int64_t { voice.envelopePosition } + n, envelopeEnd));

    applyGainRampTo (buffer, 0, n, voice.currentGain, voice.targetGain);
}

// Fades from the track's previous audio into the current one over the samples just read, across as
// many calls as needed. The voice only borrows previousSource and drops the pointer when the fade
// is done.
void VoiceRenderer::mixSourceSwitchCrossfade (Voice& voice, int bufferOffset, int count, int sourcePosition,
                                              bool reversed, int lane) noexcept
{
    const auto* previous = voice.previousSource;
    if (previous == nullptr || count <= 0)
        return;

    const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
    const auto low = reversed ? sourcePosition - count : sourcePosition;
    const auto steps = std::min (count, voice.crossfadeLength - voice.crossfadeDone);
    auto& buffer = engine.mixBuffers[(size_t) inputBufferOf (lane)];
    // Sample positions carry over only between buffers of equal length. If that or the range does
    // not hold, the fade is given up and the voice goes straight on with the new audio.
    if (previous->getNumChannels() <= 0 || previous->getNumSamples() != state.recordedBuffer.getNumSamples() || low < 0
        || low + count > previous->getNumSamples() || steps <= 0 || bufferOffset < 0
        || bufferOffset + steps > buffer.getNumSamples())
    {
        voice.previousSource = nullptr;
        return;
    }

    const auto length = (float) voice.crossfadeLength;
    for (int channel = 0; channel < voiceChannels; ++channel)
    {
        const auto* from = previous->getReadPointer (std::min (channel, previous->getNumChannels() - 1));
        auto* samples = buffer.getWritePointer (channel, bufferOffset);
        for (int k = 0; k < steps; ++k)
        {
            // Counts on from earlier calls: with a length of 256 and 100 done, the first weight
            // here is 101/256.
            const auto g = std::min (1.0f, (float) (voice.crossfadeDone + k + 1) / length);
            const auto old = from[reversed ? sourcePosition - 1 - k : sourcePosition + k];
            samples[k] = (1.0f - g) * old + g * samples[k];
        }
    }

    voice.crossfadeDone += steps;
    if (voice.crossfadeDone >= voice.crossfadeLength)
        voice.previousSource = nullptr;
}

void VoiceRenderer::applyDefaultFades (juce::AudioBuffer<float>& buffer, int offset, int count, int distanceFromStart,
                                       int distanceToEnd, float fadeInSeconds, float fadeOutSeconds) const noexcept
{
    if (count <= 0 || std::int64_t { distanceFromStart } + distanceToEnd <= 0)
        return;
    // A negative time stands for the engine's default, while exactly 0 is kept and means no fade.
    applyFadeInOut (buffer, offset, count, distanceFromStart, distanceToEnd,
                    fadeInSeconds < 0.0f ? engine.chopFadeInSeconds : fadeInSeconds,
                    fadeOutSeconds < 0.0f ? engine.chopFadeOutSeconds : fadeOutSeconds, engine.sampleRate.load());
}

// Ends -------------------------------------------------------------------------------------------

void VoiceRenderer::renderStolenVoiceTail (Voice& voice, int sampleOffset) noexcept
{
    auto* stretcher = voice.stretcher;
    const auto& state = engine.tracks[(size_t) clampTrack (voice.track)];
    // A voice still waiting for its pre-roll has not sounded: it leaves no tail.
    if (stretcher == nullptr || voice.sourceStamp != state.audioGeneration.load() || state.recordedLength.load() <= 0
        || voice.waitsForPreroll())
        return;

    const auto block = std::max (1, engine.blockLength.load());
    const auto flat = std::clamp (sampleOffset, 0, block - 1);
    // The old voice goes on unchanged up to the new start and then fades. At 48000 Hz the fade has
    // 384 samples, so a start at 100 renders 484; a short block cuts the length and makes the fade
    // steeper.
    const auto length = std::min (block, flat + (int) std::lround (engine.sampleRate.load() * stolenTailSeconds));

    auto& output = stretchVoice (voice, length);
    // Puts the pending output back to a full block, as stretchVoice left it at the tail's length.
    stretcher->setPendingOutput (block);

    if (voice.gain != 1.0f)
        output.applyGain (voice.gain);
    // A voice already in its release goes on from the gain it had reached: 120 of 480 samples left
    // give 0.25.
    const auto gain = voice.releaseLength > 0
                        ? std::clamp ((float) voice.releaseRemaining / (float) voice.releaseLength, 0.0f, 1.0f)
                        : 1.0f;
    if (gain != 1.0f)
        rampBufferGain (output, 0, flat, gain, gain);
    rampBufferGain (output, flat, length - flat, gain, 0.0f);

    auto& bus = engine.mixBuffers[RealtimeManager::fadeTailBuffer];
    const auto busChannels = std::max (voiceChannels, bus.getNumChannels());
    // The first tail of a block clears the shared buffer; later ones add to it.
    if (! engine.fadeTailUsed)
    {
        sizeBuffer (bus, busChannels, std::max (bus.getNumSamples(), length));
        bus.clear();
        engine.fadeTailUsed = true;
    }
    else if (bus.getNumSamples() < length || bus.getNumChannels() < voiceChannels)
    {
        // Unlike sizeBuffer this keeps the contents and clears the new space, because earlier
        // tails of this block are already in the buffer.
        bus.setSize (busChannels, std::max (bus.getNumSamples(), length), true, true, true);
    }
    for (int channel = 0; channel < voiceChannels; ++channel)
        bus.addFrom (channel, 0, output, channel, 0, length);
}

// Fades a released voice out over one or more blocks and returns true once it is silent and its
// slot can be freed. At 48000 Hz the default release has 480 samples, so blocks of 256 need two.
bool VoiceRenderer::applyVoiceRelease (Voice& voice, juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const auto n = std::clamp (numSamples, 0, block.getNumSamples());
    // A release without a length starts here at the beginning of the block. For a start inside the
    // block the offset has to be set together with the length.
    if (voice.releaseLength <= 0)
    {
        voice.releaseLength = std::max (1, (int) std::lround (engine.sampleRate.load() * releaseSeconds));
        voice.releaseRemaining = voice.releaseLength;
        voice.releaseOffset = 0;
    }

    const auto from = std::clamp (voice.releaseOffset, 0, n);
    // The offset counts only in the release's first block; kept, it would leave a gap at full
    // level in the next.
    voice.releaseOffset = 0;
    const auto steps = std::clamp (voice.releaseRemaining, 0, n - from);
    const auto length = (float) voice.releaseLength;
    rampBufferGain (block, from, steps, (float) voice.releaseRemaining / length,
                    (float) (voice.releaseRemaining - steps) / length);
    voice.releaseRemaining -= steps;

    if (voice.releaseRemaining > 0)
        return false;
    clearTail (block, from + steps, n);
    return true;
}

// Lets an ended voice sound until its stretcher has run empty, then fades it out and returns true
// when that is done. A voice that has not ended is left alone.
bool VoiceRenderer::applyVoiceTailFade (Voice& voice, juce::AudioBuffer<float>& block, int numSamples,
                                        int declickSamples) noexcept
{
    if (! voice.ended)
        return false;

    const auto n = std::clamp (numSamples, 0, block.getNumSamples());
    const auto fadeLength = std::max (1, declickSamples);
    // With 100 samples of tail left in a block of 512, the fade starts at sample 100; a fade of
    // 240 ends at 340 and the rest is cleared.
    const auto from = std::clamp (voice.tailRemaining, 0, n);
    voice.tailRemaining = std::max (0, voice.tailRemaining - n);
    if (voice.tailRemaining > 0)
        return false;

    const auto done = std::clamp (voice.tailFadeDone, 0, fadeLength);
    const auto steps = std::min (n - from, fadeLength - done);
    rampBufferGain (block, from, steps, 1.0f - (float) done / (float) fadeLength,
                    1.0f - (float) (done + steps) / (float) fadeLength);
    // Kept for the next block, since a tail that ends near the block's end leaves room for only
    // part of the fade.
    voice.tailFadeDone = done + steps;

    if (voice.tailFadeDone < fadeLength)
        return false;
    clearTail (block, from + steps, n);
    return true;
}

// Per-block stretcher bookkeeping ----------------------------------------------------------------

void VoiceRenderer::clearOneRestingStretcher() noexcept
{
    // Clears at most one stretcher per call, so that several voices freed together do not put all
    // of this work into one block.
    for (int v = 0; v < RealtimeManager::numVoices; ++v)
    {
        const auto& slot = engine.voiceSlots[(size_t) v];
        auto* stretcher = engine.voiceStretchers[(size_t) v].get();
        // The rule the step budget uses: the slot is free and its stretcher is not lent out.
        if (stretcher == nullptr || slot.state.load() != VoiceSlot::free || slot.voice.stretcher != stretcher
            || ! stretcher->hasPendingClears())
            continue;
        stretcher->applyPendingClears();
        return;
    }
}

static_assert (RealtimeManager::numTracks == 9 && RealtimeManager::numVoices <= 16, "the spread's claims");

// Visits the tracks' stretchers first and then the voices', numbering them through. earlyClaims
// and the primed-state pool use these numbers, so the order must be the same in every pass. The
// last argument tells whether the stretcher is in use.
template <typename Visit>
void VoiceRenderer::forEachSpreadStretcher (Visit&& visit) noexcept
{
    int claim = 0;
    for (auto& state : engine.tracks)
        visit (claim++, state.stretcher.get(), true);
    for (int v = 0; v < RealtimeManager::numVoices; ++v)
    {
        const auto& slot = engine.voiceSlots[(size_t) v];
        auto* stretcher = engine.voiceStretchers[(size_t) v].get();
        visit (claim++, stretcher, slot.state.load() != VoiceSlot::free || slot.voice.stretcher != stretcher);
    }
}

// Plans the steps of those stretchers that no other running task touches, so that their steps can
// run while the line is still at work. The rest is left for updateStretchStatistics.
void VoiceRenderer::beginStretchSpread (const std::array<bool, 9>& lineTracks, int blockLength,
                                        const TrackStretcher* busy) noexcept
{
    // The stretchers the batch's other tasks run: the busy one, the line's waiting starts' and
    // every voice of its tracks.
    std::array<const TrackStretcher*, RealtimeManager::numVoices + 1> lineStretchers {};
    int lineCount = 0;
    if (busy != nullptr)
        lineStretchers[(size_t) lineCount++] = busy;
    for (const auto& slot : engine.voiceSlots)
        if (slot.state.load() != VoiceSlot::free && slot.voice.stretcher != nullptr
            && (slot.voice.inLine || lineTracks[(size_t) clampTrack (slot.voice.track)]))
            lineStretchers[(size_t) lineCount++] = slot.voice.stretcher;
    const auto rendersInLine = [&] (const TrackStretcher* stretcher)
    {
        return std::find (lineStretchers.begin(), lineStretchers.begin() + lineCount, stretcher)
            != lineStretchers.begin() + lineCount;
    };

    earlySpread.begin (blockLength, engine.voicesStartedThisBlock > 0);
    forEachSpreadStretcher ([&] (int claim, TrackStretcher* stretcher, bool)
    {
        auto& early = earlyClaims[(size_t) claim];
        // Written for every claim, also when not taken, because the array keeps its contents from
        // the last block.
        early.taken = stretcher != nullptr && ! rendersInLine (stretcher);
        if (! early.taken)
            return;
        // Counters may be taken once a block only, so processed is kept for the pool's update at
        // the block's end.
        const auto counters = stretcher->takeStepCounters();
        early.processed = counters.processed;
        earlySpread.add (*stretcher, counters.forcedSteps, counters.blocksStarted, counters.processed);
    });
    earlySpread.plan();
    spreadBegun = true;
}

// Gives false before a plan exists and after it has run out, so it can be called repeatedly to
// fill idle time.
bool VoiceRenderer::runOneSpreadStep() noexcept
{
    return spreadBegun && earlySpread.runOne();
}

// Closes the block's stretcher work: it plans the stretchers not planned early, finishes both
// plans and updates the status counters. It must run after every task of the block is done, since
// it touches all stretchers.
void VoiceRenderer::updateStretchStatistics (int blockLength) noexcept
{
    const auto n = std::max (1, blockLength);
    lateSpread.begin (n, engine.voicesStartedThisBlock > 0);
    forEachSpreadStretcher ([&] (int claim, TrackStretcher* stretcher, bool played)
    {
        if (stretcher == nullptr)
            return;
        // A freed voice's stretcher is seeked or restored again before its next sound; a load
        // of one that is still played goes on at the pace it would have had.
        const auto& early = earlyClaims[(size_t) claim];
        if (spreadBegun && early.taken)
        {
            // Its counters were taken in beginStretchSpread; taking them again here would give the
            // pool and the late plan wrong numbers.
            engine.primedStates.advanceClaim (claim, stretcher, early.processed, played, n);
            return;
        }
        const auto counters = stretcher->takeStepCounters();
        engine.primedStates.advanceClaim (claim, stretcher, counters.processed, played, n);
        lateSpread.add (*stretcher, counters.forcedSteps, counters.blocksStarted, counters.processed);
    });
    lateSpread.plan();
    auto forced = lateSpread.forcedSteps();
    if (spreadBegun)
    {
        // Whatever runOneSpreadStep did not get to is made up here, so the early plan does not
        // carry over into the next block.
        earlySpread.runAll();
        forced += earlySpread.forcedSteps();
    }
    lateSpread.runAll();
    const auto mostSteps = clampToInt (forced + lateSpread.stepsRun() + (spreadBegun ? earlySpread.stepsRun() : 0));
    // Ends the early plan, so the next block uses its claims only if beginStretchSpread runs
    // again.
    spreadBegun = false;

    auto& status = engine.getProcessor().runtimeStatus;
    // Keeps the highest count so far, forced and spread steps together.
    if (mostSteps > status.stretchMostStepsInOneBlock.load())
        status.stretchMostStepsInOneBlock.exchange (mostSteps);
    if (forced > 0)
        status.stretchForcedSteps.fetch_add (clampToInt (forced));
}
