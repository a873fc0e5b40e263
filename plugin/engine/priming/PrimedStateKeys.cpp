/*
 * Describes the start of a voice or of the main playback as a PrimedStateKey, and settles a
 * stretcher into a state that such a key can stand for. Both key makers first refuse starts the
 * key cannot describe, then reset the key, fill it from engine, stretcher and chop, and hash the
 * source last, because the range to hash is computed from the fields filled before. The settling
 * functions finish a start's pre-roll in one go or in portions. The last two functions carry a
 * voice's own playback fields to and from a PrimedStartState.
 */
#include "plugin/engine/priming/PrimedStateKeys.h"

#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/voices/VoiceCrossfades.h"

#include <algorithm>

namespace
{
// The recorded length limited to what the buffer holds: 5000 recorded over a 4096-sample buffer
// gives 4096, a negative length gives 0.
int trackLength (const TrackEngineState& state) noexcept
{
    return std::clamp (state.recordedLength.load(), 0, state.recordedBuffer.getNumSamples());
}

// Fills what both kinds of start share. Target, channels, startSample and limiterLatency differ
// between them and are left to the makers.
void fillCommon (const RealtimeManager& engine, const TrackEngineState& state, const TrackStretcher& stretcher,
                 PrimedStateKey& key) noexcept
{
    key.sourceChannels = state.recordedBuffer.getNumChannels();
    key.sampleRate = engine.sampleRate.load();
    key.maxBlock = std::max (1, engine.maxBlockLength.load());
    key.sourceLength = trackLength (state);
    key.timeRatio = stretcher.getRate();
    key.pitch = stretcher.getPitchSemitones();
    key.chopFadeIn = engine.chopFadeInSeconds;
    key.chopFadeOut = engine.chopFadeOutSeconds;
    key.loopCrossfade = engine.loopCrossfadeSeconds;
    key.headroomOn = ! engine.disableGainReduction;
    key.split = stretcher.getSplitComputation();
}

// The chop as the start plays it.
struct Segment
{
    int start, end;
    bool reversed, loop;
    // A reference, so a Segment must not outlive the voice or slice it was made from; both makers
    // pass a temporary.
    const ChopEnvelopeGroup& envelope;
    int envelopePosition;
    float gain;
};

void fillSegment (const Segment& segment, PrimedStateKey& key) noexcept
{
    key.segmentStart = segment.start;
    key.segmentEnd = segment.end;
    key.reversed = segment.reversed;
    key.loop = segment.loop;
    const auto& group = segment.envelope;
    key.envelope = { group.attackSeconds, group.decaySeconds, group.sustainLevel,
                     group.releaseSeconds, group.fadeInSeconds, group.fadeOutSeconds };
    key.envelopePosition = segment.envelopePosition;
    key.gain = segment.gain;
}

// Reads sourceLength and sampleRate from the key, so fillCommon must have run on it first.
int voiceLoopExtra (const RealtimeManager& engine, const Voice& voice, const PrimedStateKey& key) noexcept
{
    return voice.loop ? VoiceLoopRegion::make (voice.start, voice.end, key.sourceLength, voice.reversed,
                                               engine.loopCrossfadeSeconds, key.sampleRate)
                            .crossfadeLength
                      : 0;
}

// The hash of what the start reads; false when it reads nothing.
bool hashContent (const TrackEngineState& state, const TrackStretcher& stretcher, int loopExtra,
                  PrimedStateKey& key) noexcept
{
    const auto range = key.sourceRange (stretcher.inputLatency(), stretcher.outputLatency(), loopExtra);
    if (range.isEmpty() || key.channels < 1 || key.sourceChannels < 1)
        return false;
    key.contentHash = hashSourceRange (state.recordedBuffer, key.channels, range.first, range.last);
    return true;
}
} // namespace

bool makeVoicePrimedStateKey (const RealtimeManager& engine, const Voice& voice, PrimedStateKey& key, bool withHash) noexcept
{
    const auto* stretcher = voice.stretcher;
    // The key has one gain field, so a ramp from 0.5 to 1.0 would look like a steady 0.5; the
    // other conditions likewise have no field of their own.
    if (stretcher == nullptr || voice.previousSource != nullptr || voice.ended || voice.wrapped
        || voice.inLoopCrossfade || voice.currentGain != voice.targetGain
        || ! PrimedStateKey::ratioHasKey (stretcher->getRate()))
        return false;
    // A chop from 1000 to 5000 must stand at 1000, or at 5000 when reversed.
    if (voice.position != (voice.reversed ? voice.end : voice.start))
        return false;

    const auto& state = engine.getTrackEngineState (voice.track);
    // Reset only after the checks, so a start refused above leaves the caller's key untouched. A
    // false returned further down leaves it filled.
    key = PrimedStateKey {};
    key.target = PrimedStateKey::voice;
    key.channels = 2;
    fillCommon (engine, state, *stretcher, key);
    key.startSample = voice.position;
    fillSegment ({ voice.start, voice.end, voice.reversed, voice.loop, voice.envelope, voice.envelopePosition, voice.currentGain }, key);
    key.limiterLatency = 0;

    // contentHash stays 0 here. Such a key suits confirmStored, while lookUp and adoptForTrack
    // compare the hash and need the full key.
    if (! withHash)
        return ! voicePrimedStateRange (engine, voice, key).isEmpty();
    return hashContent (state, *stretcher, voiceLoopExtra (engine, voice, key), key);
}

// The same range that hashContent hashes, provided the key was filled from this voice.
PrimedStateKey::Range voicePrimedStateRange (const RealtimeManager& engine, const Voice& voice,
                                             const PrimedStateKey& key) noexcept
{
    if (voice.stretcher == nullptr)
        return {};
    return key.sourceRange (voice.stretcher->inputLatency(), voice.stretcher->outputLatency(),
                            voiceLoopExtra (engine, voice, key));
}

bool makeMainPlaybackPrimedStateKey (const RealtimeManager& engine, int startSample, PrimedStateKey& key) noexcept
{
    const auto& state = engine.getTrackEngineState (engine.getActiveTrack());
    const auto& slice = state.slice;
    const auto& playback = engine.mainPlayback;
    const auto* stretcher = state.stretcher.get();
    // The playback must be at rest: not running, not ending and with no tail left. The limiter
    // must exist because its latency may go into the key.
    if (! slice.monoSliceActive || stretcher == nullptr || engine.outputLimiter == nullptr || slice.positionExact
        || playback.ending.load() || playback.tailRemaining.load() > 0 || engine.mainPlaybackRunning.load()
        || slice.wrapped || slice.currentGain != slice.targetGain || ! PrimedStateKey::ratioHasKey (stretcher->getRate()))
        return false;

    const auto length = trackLength (state);
    // The edge is clamped to the recording: with 48000 samples, a reversed slice whose chopEnd is
    // 50000 must start at 48000.
    if (startSample != std::clamp (slice.reversed ? slice.chopEnd : slice.chopStart, 0, length))
        return false;

    key = PrimedStateKey {};
    key.target = PrimedStateKey::mainPlayback;
    key.channels = stretcher->getChannels();
    fillCommon (engine, state, *stretcher, key);
    key.startSample = startSample;
    fillSegment ({ slice.chopStart, slice.chopEnd, slice.reversed, slice.loop, slice.envelope, slice.envelopePosition, slice.currentGain }, key);
    key.limiterLatency = engine.disableLimiter ? 0 : engine.outputLimiter->getLatencySamples();

    const auto start = std::clamp (slice.chopStart, 0, length);
    // The lower bound keeps the length from turning negative when chopEnd lies before chopStart. A
    // chop from 1000 to 50000 in 48000 samples gives 47000.
    const auto loopExtra = slice.loop ? engine.mainPlaybackRenderer.loopCrossfadeSamples (std::clamp (slice.chopEnd, start, length) - start) : 0;
    return hashContent (state, *stretcher, loopExtra, key);
}

void settlePrimedStart (TrackStretcher& stretcher) noexcept
{
    stretcher.primeOutput();
    while (stretcher.runPendingStep())
    {
    }
}

// The caller keeps primed between calls and must begin a new start with false. The weight is
// lowered by each step run and may end below zero.
bool settlePrimedStartInSteps (TrackStretcher& stretcher, bool& primed, int& weight) noexcept
{
    // Neither the frame the pre-roll left unfinished nor its steps change whether the first output
    // is due, so asking for it after them leaves what asking before them does.
    auto ranOne = false;
    for (;;)
    {
        // No active frame is met twice: first when the pre-roll's frame is done and the output is
        // still to be asked for, then when that output's own steps are done too.
        if (! stretcher.hasActiveFrame())
        {
            if (primed)
                return true;
            primed = true;
            if (! stretcher.beginPrimeOutput() || ! stretcher.getSplitComputation())
                continue;
        }
        const auto next = stretcher.nextStepWeight();
        // The first step runs whatever it weighs, so each call gets on. With weight 10 and steps
        // of 4, two steps run and the third waits because only 2 is left.
        if (ranOne && next > weight)
            return false;
        stretcher.runPendingStep();
        weight -= next;
        ranOne = true;
    }
}

PrimedStartState primedStartOf (const Voice& voice) noexcept
{
    PrimedStartState start;
    start.readPosition = voice.position;
    start.ended = voice.ended;
    start.tailRemaining = voice.tailRemaining;
    start.envelopePosition = voice.envelopePosition;
    start.wrapped = voice.wrapped;
    start.inLoopCrossfade = voice.inLoopCrossfade;
    start.currentGain = voice.currentGain;
    return start;
}

// Must cover the same fields as primedStartOf, or a restored voice would differ from one that
// pre-rolled. targetGain is left as the voice has it.
void takePrimedStart (Voice& voice, const PrimedStartState& start) noexcept
{
    voice.position = start.readPosition;
    voice.ended = start.ended;
    voice.tailRemaining = start.tailRemaining;
    voice.envelopePosition = start.envelopePosition;
    voice.wrapped = start.wrapped;
    voice.inLoopCrossfade = start.inLoopCrossfade;
    voice.currentGain = start.currentGain;
}
