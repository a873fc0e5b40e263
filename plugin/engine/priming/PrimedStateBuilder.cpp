/*
 * Works through the possible next starts a little per audio block and stores a stretcher state for
 * those that lack one. step is the entry: it either pushes a running build on through advanceBuild
 * or spends a sample budget on candidates, which nextCandidate picks, keyCandidate turns into keys
 * and handleCandidate checks against the pool. Scan and build share one voice and one stretcher,
 * so no candidate is keyed while a build runs. A build seeds the stretcher's random state, and
 * both ways out of it, abort and the end of advanceBuild, restore that state.
 */
#include "plugin/engine/priming/PrimedStateBuilder.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/priming/PrimedStateKeys.h"

#include <algorithm>
#include <cmath>

namespace
{
int chopRangeCount (const TrackEngineState& state) noexcept
{
    const auto positions = std::clamp (state.numChopPositions, 0, TrackEngineState::maxChopPositions);
    // Leaves before chopPositions[0] is read, which means nothing without a position. Otherwise
    // each position opens one range and a leading chop adds one: 3 positions give 3 or 4 ranges.
    if (positions == 0)
        return 0;
    return positions + (hasLeadingChop (state.chopPositions[0]) ? 1 : 0);
}

bool holdsAudio (const TrackEngineState& state) noexcept
{
    return state.recordedLength.load() > 0 && state.recordedBuffer.getNumSamples() > 0;
}
} // namespace

PrimedStateBuilder::PrimedStateBuilder (RealtimeManager& owner) noexcept : engine (owner) {}

// Defined here because the header only forward-declares TrackStretcher, and the unique_ptr needs
// the complete type to delete it.
PrimedStateBuilder::~PrimedStateBuilder() = default;

void PrimedStateBuilder::configure (float sampleRate)
{
    // A running build belongs to the old configuration, so it is dropped before the stretcher
    // changes. The stretcher object is created once and reconfigured afterwards, and the voice
    // holds a plain pointer to it.
    abort();
    if (stretcher == nullptr)
        stretcher = std::make_unique<TrackStretcher> (TrackStretcher::engineSeed, 2, sampleRate);
    stretcher->configure (2, sampleRate);
    voice.stretcher = stretcher.get();
}

void PrimedStateBuilder::abort() noexcept
{
    // building is only set once a stretcher exists, so the first configure call leaves here
    // without touching the null pointer.
    if (! building)
        return;
    building = false;
    stretcher->reset();
    stretcher->restoreRandomState();
}

// Candidates -------------------------------------------------------------------------------------

void PrimedStateBuilder::restartCursor (int page) noexcept
{
    cursorPage = page;
    // Pages count from 1 and tracks from 0, so page 1 scans track 0. Below page 1 the scan starts
    // at the first track and takes saved chops only.
    cursorTrack = page >= 1 ? std::clamp (page - 1, 0, RealtimeManager::numTracks - 1) : 0;
    cursorSaved = page < 1;
    cursorIndex = 0;
}

// Hands out one candidate per call and keeps its place in the cursor between calls. False means
// the pass is over; the cursor is already back at the start, so the next call begins a new pass. A
// page change restarts the cursor mid-pass.
bool PrimedStateBuilder::nextCandidate (Candidate& candidate) noexcept
{
    const auto page = engine.getActivePage();
    if (page != cursorPage)
        restartCursor (page);

    if (page >= 1)
    {
        const auto& state = engine.getTrackEngineState (cursorTrack);
        if (holdsAudio (state))
        {
            if (! cursorSaved && cursorIndex < chopRangeCount (state))
            {
                candidate = { cursorTrack, false, cursorIndex++ };
                return true;
            }
            if (! cursorSaved)
            {
                cursorSaved = true;
                cursorIndex = 0;
            }
            if (cursorIndex < std::clamp (state.numSavedChops, 0, TrackEngineState::maxSavedChops))
            {
                candidate = { cursorTrack, true, cursorIndex++ };
                return true;
            }
        }
        restartCursor (page);
        return false;
    }

    // Moving on to the next track also resets the index, while a return from inside the loop
    // leaves both in place for the next call.
    for (; cursorTrack < RealtimeManager::numTracks; ++cursorTrack, cursorIndex = 0)
    {
        const auto& state = engine.getTrackEngineState (cursorTrack);
        if (holdsAudio (state) && cursorIndex < std::clamp (state.numSavedChops, 0, TrackEngineState::maxSavedChops))
        {
            candidate = { cursorTrack, true, cursorIndex++ };
            return true;
        }
    }
    restartCursor (page);
    return false;
}

bool PrimedStateBuilder::keyCandidate (const Candidate& candidate, PrimedStateKey& candidateKey, bool& mainTarget) noexcept
{
    const auto t = candidate.track;
    const auto& state = engine.getTrackEngineState (t);
    if (! holdsAudio (state) || state.resamplePending || engine.outputLimiter == nullptr
        || engine.getProcessor().runtimeStatus.exploreOverride.active.load())
        return false;

    // A start goes to the main playback when its track is not polyphonic and performance polyphony
    // is either off or overruled, because this is the active track with a chop already sounding.
    mainTarget = ! engine.trackPolyphonic[(size_t) t]
              && ! (engine.performancePolyphonyOn && ! (t == engine.getActiveTrack() && state.slice.monoSliceActive));
    if (mainTarget && (state.channels != 2 || state.recordedBuffer.getNumChannels() != 2))
        return false;

    auto isSaved = candidate.saved;
    auto index = candidate.index;
    std::int32_t start = 0, end = 0;
    bool loop = false;
    if (! engine.triggers().predictVoiceStart (t, isSaved, index, start, end, loop))
        return false;

    voice.stretcher = stretcher.get();
    voice.gain = 1.0f;
    voice.wrapped = false;
    engine.voices().configureVoiceStretcher (voice, t, start, end, isSaved, index, -1, false);
    voice.loop = loop;
    voice.envelopePosition = 0;
    voice.wrapped = false;
    // The main playback reads a loop's seed window through the wrap, which a voice does not.
    if (mainTarget && (loop || start < 0 || end > state.recordedLength.load()))
        return false;
    if (! makeVoicePrimedStateKey (engine, voice, candidateKey, false))
        return false;
    if (mainTarget)
        keyForMainPlayback (candidateKey);
    return true;
}

void PrimedStateBuilder::keyForMainPlayback (PrimedStateKey& candidateKey) const noexcept
{
    candidateKey.target = PrimedStateKey::mainPlayback;
    candidateKey.channels = 2;
    candidateKey.limiterLatency = engine.disableLimiter || engine.outputLimiter == nullptr
                                    ? 0
                                    : engine.outputLimiter->getLatencySamples();
}

// The scan ---------------------------------------------------------------------------------------

void PrimedStateBuilder::step (int blockLength) noexcept
{
    auto& status = engine.getProcessor().runtimeStatus;
    auto& pool = engine.primedStates;
    if (stretcher == nullptr || pool.bypassed() || engine.importActive.load() || engine.resampleActive.load()
        || engine.reverseActive.load())
    {
        abort();
        status.primedStatesSettled.exchange (false);
        return;
    }

    if (building)
    {
        advanceBuild (blockLength);
        return;
    }

    // At 48000 Hz this is 7200 samples. The count of stable samples stops at four times that, so
    // it cannot grow without bound while nothing changes.
    const auto stableNeeded = (std::int64_t) std::nearbyint (engine.sampleRate.load() * stableSeconds);
    stableSamples = std::min (4 * stableNeeded, stableSamples + std::max (0, blockLength));
    // A block of 100 samples pays for one candidate and carries 36 samples over. The cap of 4096
    // samples limits a single call to 64 candidates.
    budget = std::min (budget + std::max (0, blockLength), 64 * samplesPerCandidate);

    // The loop must stop as soon as a build starts: keying another candidate would overwrite the
    // voice that the build reads with.
    while (budget >= samplesPerCandidate && ! building)
    {
        budget -= samplesPerCandidate;
        Candidate candidate;
        if (nextCandidate (candidate))
            handleCandidate (candidate, stableNeeded);
        else
            endPass (stableNeeded);
    }
    if (building)
        budget = 0;
}

void PrimedStateBuilder::endPass (std::int64_t stableNeeded) noexcept
{
    auto& status = engine.getProcessor().runtimeStatus;
    // Settled needs a whole pass in which no candidate was put off and no build began, besides
    // settings that have held long enough.
    status.primedStatesSettled.exchange (passComplete && stableSamples >= stableNeeded && ! building);
    // Slots past this pass's last candidate are zeroed, so a candidate that turns up there later
    // counts as a change.
    std::fill (signatures.begin() + std::min (candidateNumber, maxSignatures), signatures.end(), 0);
    engine.primedStates.endPass();
    candidateNumber = 0;
    passComplete = true;
}

void PrimedStateBuilder::handleCandidate (const Candidate& candidate, std::int64_t stableNeeded) noexcept
{
    auto& pool = engine.primedStates;
    PrimedStateKey candidateKey;
    bool mainTarget = false;
    const auto keyed = keyCandidate (candidate, candidateKey, mainTarget);
    const auto generation = engine.getTrackEngineState (candidate.track).audioGeneration.load();

    // The audio generation and track are mixed in, so new audio or another track with the same
    // settings also restarts the stability count. Candidates that cannot be keyed share the value
    // 1.
    const auto signature = keyed ? candidateKey.signature() ^ ((std::uint64_t) (std::uint32_t) generation << 20)
                                       ^ (std::uint64_t) (candidate.track + 1)
                                 : 1u;
    auto& stored = signatures[(size_t) std::min (candidateNumber, maxSignatures - 1)];
    if (stored != signature)
    {
        stored = signature;
        stableSamples = 0;
    }
    ++candidateNumber;
    if (! keyed || pool.confirmStored (candidateKey, candidate.track, generation) >= 0)
        return;

    // Putting a candidate off marks the pass as incomplete, which keeps endPass from reporting
    // settled.
    if (stableSamples < stableNeeded)
    {
        passComplete = false;
        return;
    }
    // The key is made again, this time with the content hash. Reading the samples is left until
    // here, so candidates already stored or still changing do not cost it. The main-playback
    // fields then have to be applied again.
    if (! makeVoicePrimedStateKey (engine, voice, candidateKey, true))
        return;
    if (mainTarget)
        keyForMainPlayback (candidateKey);
    if (pool.adoptForTrack (candidateKey, candidate.track, generation) >= 0
        || ! pool.hasRoomForBuild (engine.sampleRate.load()))
        return;

    // The same seek and seed as a live start; the pre-roll follows over the next blocks.
    key = candidateKey;
    buildRange = voicePrimedStateRange (engine, voice, candidateKey);
    buildForMain = mainTarget;
    buildTrack = candidate.track;
    buildGeneration = generation;
    engine.voices().seekVoiceStretcher (voice, voice.position, voice.loop);
    // Seeding follows the seek and comes before any pre-roll, and remaining then counts down the
    // output latency over the coming blocks.
    stretcher->seedRandomDeterministically();
    remaining = stretcher->outputLatency();
    building = true;
    passComplete = false;
}

void PrimedStateBuilder::advanceBuild (int blockLength) noexcept
{
    const auto& state = engine.getTrackEngineState (buildTrack);
    // The build holds only for the audio and sample rate it started with, so a new generation,
    // lost audio, a pending resample or another rate ends it unsaved.
    if (state.audioGeneration.load() != buildGeneration || ! holdsAudio (state) || state.resamplePending
        || stretcher->getSampleRate() != key.sampleRate)
    {
        abort();
        return;
    }

    // A live start waiting for its pre-roll goes first.
    if (engine.voices().anyVoiceWaitsForPreroll() || engine.mainPlayback.waitsForPreroll())
        return;
    // Blocks of 64 samples run at the floor of 512, blocks of 256 at 1024. The last chunk may
    // overshoot the pace, since each chunk is bounded by remaining only.
    for (auto pace = std::max (buildBlocksPerBlock * std::max (0, blockLength), buildSamplesPerBlock); remaining > 0 && pace > 0;)
    {
        const auto ran = engine.voices().prerollVoiceChunk (voice, remaining);
        remaining -= ran;
        pace -= ran;
    }
    for (int s = 0; s < stepsPerBlock && stretcher->runPendingStep(); ++s)
    {
    }
    if (remaining > 0)
        return;

    stretcher->primeOutput();
    // With a frame still active the build stays open. The next block finds remaining at 0 and goes
    // straight on to further pending steps.
    if (stretcher->hasActiveFrame())
        return;

    // A main playback whose pre-roll reached the chop's end counts its tail its own way.
    auto start = primedStartOf (voice);
    if (buildForMain)
        start.positionExact = true;
    // Audio that changed while the pre-roll read it would leave a state of neither version.
    const auto unchanged = hashSourceRange (state.recordedBuffer, key.channels, buildRange.first, buildRange.last) == key.contentHash;
    if (unchanged && ! (buildForMain && voice.ended))
        engine.primedStates.save (*stretcher, key, start, -1, buildTrack, buildGeneration, engine.sampleRate.load(), true);
    // Runs whether or not the state was saved. An unsaved candidate simply comes up again in a
    // later pass.
    stretcher->restoreRandomState();
    building = false;
}
