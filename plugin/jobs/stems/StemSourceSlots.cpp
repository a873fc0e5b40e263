/*
 * Exchanges the audio a track plays with the audio parked in its stemSources slots, and gives up
 * slots that are no longer wanted. A switch checks the mode, swaps buffers, raises the revisions,
 * points the voices and the main path at the parked audio for their fade, then publishes the new
 * buffer and asks for new peaks. comboMask names the combination parked in the shared slot, so it
 * changes along with that slot. Fades hold a buffer's address, which ties the release of a slot to
 * whoever still fades from it.
 */
#include "plugin/jobs/stems/StemSourceSlots.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/jobs/BackgroundJobs.h"
#include "plugin/jobs/TrackAudioAccess.h"
#include "plugin/jobs/TrackAudioCommit.h"
#include "plugin/jobs/stems/StemJobState.h"
#include "plugin/jobs/stems/StemTrackResult.h"
#include "plugin/state/StemMode.h"

#include <cmath>
#include <utility>

namespace
{
// An index out of range falls to the nearest track, so -1 becomes 0 and the array accesses that
// follow stay in bounds.
int clampTrackIndex (int track) noexcept
{
    return juce::jlimit (0, RealtimeManager::numTracks - 1, track);
}
} // namespace

StemSourceSlots::StemSourceSlots (RealtimeManager& owner) : engine (owner)
{
}

int StemSourceSlots::stemSourceSlotForMode (const TrackEngineState& state, int mode) noexcept
{
    if (mode >= StemModes::fullMix && mode <= StemModes::bass)
        return mode;
    // One slot serves every combination, so a valid combination mode whose mask is not the parked
    // one gets -1.
    if (isStemComboMode (mode) && mode == state.comboMask)
        return StemSlot::combination;
    return -1;
}

void StemSourceSlots::dispose (juce::AudioBuffer<float>& buffer) noexcept
{
    TrackAudioAccess::retire (engine.getFreeBin(), buffer);
}

// Every caller made room in the free bin first, so nothing is freed on the audio thread.
void StemSourceSlots::dispose (std::vector<float>& vector) noexcept
{
    const auto retired = engine.getFreeBin().retireVector (vector);
    jassert (retired);
    juce::ignoreUnused (retired);
}

void StemSourceSlots::retireStemResultBuffers (StemTrackResult& result) noexcept
{
    // These five buffers and the five mixes below make up the ten of stemResultRetires; a
    // container added here has to raise that constant.
    for (auto* buffer : { &result.vocals, &result.drums, &result.bass, &result.other, &result.comboAudio })
        dispose (*buffer);
    for (auto* mix : { &result.vocalsMono, &result.drumsMono, &result.bassMono, &result.otherMono, &result.comboMono })
        dispose (*mix);
}

// Resetting the mask to -1 along with the combination slot keeps switchStemSource from accepting a
// combination that is gone. The revision rises even when the slot was already empty. Fade pointers
// to the slot are left as they are.
void StemSourceSlots::releaseStemSource (TrackEngineState& state, int slot) noexcept
{
    slot = juce::jlimit (0, TrackEngineState::numStemSources - 1, slot);
    dispose (state.stemSources[(size_t) slot]);
    state.stemSourceReversed[(size_t) slot] = false;
    if (slot == StemSlot::combination)
        state.comboMask = -1;
    state.stemRevision.fetch_add (1);
}

void StemSourceSlots::resetTrackStems (int track) noexcept
{
    const auto t = clampTrackIndex (track);
    auto& state = engine.getTrackEngineState (t);
    // The generation rises before the slots are emptied, so a result stamped with the earlier
    // number can be told apart as stale.
    state.stemGeneration.fetch_add (1);
    for (int slot = 0; slot < TrackEngineState::numStemSources; ++slot)
        releaseStemSource (state, slot);
    // recordedBuffer is not touched: whatever it holds counts as mode 0 from here on.
    state.playingStemMode = 0;
    state.shownStemMode.store (0);
    state.slice.clearSourceSwitch();
    auto& status = engine.getProcessor().runtimeStatus;
    status.stemJobState[(size_t) t].store (StemJobState::idle);
    status.stemProgress[(size_t) t].store (0);
}

bool StemSourceSlots::isFadingFrom (int track, const juce::AudioBuffer<float>& slot) const noexcept
{
    const auto& state = engine.getTrackEngineState (track);
    if (state.slice.previousSource == &slot)
        return true;
    // A voice's pointer can outlive its fade, so it counts only while crossfadeDone is below
    // crossfadeLength; for the main path above, the pointer alone decides. track is used unclamped
    // and must be in range.
    for (const auto& voiceSlot : engine.voiceSlots)
        if (voiceSlot.state.load() != VoiceSlot::free && voiceSlot.voice.previousSource == &slot
            && voiceSlot.voice.crossfadeDone < voiceSlot.voice.crossfadeLength)
            return true;
    return false;
}

int StemSourceSlots::releaseInactiveStemSources (int track) noexcept
{
    const auto t = clampTrackIndex (track);
    auto& state = engine.getTrackEngineState (t);
    // Starts at 1 because slot 0 holds the parked full mix while a stem or a combination plays.
    for (int slot = 1; slot < TrackEngineState::numStemSources; ++slot)
    {
        auto& buffer = state.stemSources[(size_t) slot];
        // The main path still refers to this buffer, so the slot survives this call; voices have
        // their fade ended instead, before the slot is emptied.
        if (state.slice.previousSource == &buffer)
            continue;
        for (auto& voiceSlot : engine.voiceSlots)
            if (voiceSlot.voice.previousSource == &buffer)
            {
                voiceSlot.voice.previousSource = nullptr;
                voiceSlot.voice.crossfadeLength = 0;
                voiceSlot.voice.crossfadeDone = 0;
            }
        releaseStemSource (state, slot);
    }

    auto& status = engine.getProcessor().runtimeStatus;
    // Read before the store below, so the caller still learns of complete when the status has
    // moved on to completeOnDisk.
    const auto before = status.stemJobState[(size_t) t].load();
    if (before == StemJobState::complete)
    {
        status.stemJobState[(size_t) t].store (StemJobState::completeOnDisk);
        status.stemProgress[(size_t) t].store (100);
    }
    return before;
}

bool StemSourceSlots::switchStemSource (int track, int mode) noexcept
{
    const auto t = clampTrackIndex (track);
    auto& state = engine.getTrackEngineState (t);
    const auto current = state.playingStemMode;
    if (current == mode)
        return false;

    const auto currentSlot = isStemComboMode (current) ? StemSlot::combination : current;
    int targetSlot = -1;
    if (mode < StemModes::comboBase)
    {
        if (mode < StemModes::fullMix || mode > StemModes::bass)
            return false;
        targetSlot = mode;
    }
    else
    {
        if (! isStemComboMode (mode) || mode != state.comboMask)
            return false;
        targetSlot = StemSlot::combination;
    }
    if (currentSlot < 0 || currentSlot >= TrackEngineState::numStemSources)
        return false;

    // The direction is recorded with the parked audio, because the track may be reversed while
    // that audio lies in its slot.
    const auto reversed = state.isReversed.load();
    auto& playing = state.recordedBuffer;
    auto& oldSlot = state.stemSources[(size_t) currentSlot];
    // Both combinations share one slot, so a single swap exchanges them. If A plays and B is
    // parked, B plays afterwards and the mask names A.
    if (currentSlot == StemSlot::combination && targetSlot == StemSlot::combination)
    {
        std::swap (playing, oldSlot);
        state.comboMask = current;
        state.stemSourceReversed[(size_t) StemSlot::combination] = reversed;
    }
    else
    {
        // The slot is about to receive the combination now playing. Another one parked there has
        // to go first, after the voices have been detached from it.
        if (currentSlot == StemSlot::combination && oldSlot.getNumSamples() > 0)
        {
            engine.releases().detachVoicesFromSource (&oldSlot);
            releaseStemSource (state, StemSlot::combination);
        }
        // Two swaps rotate three buffers. Going from mode 0 to 2, the full mix lands in slot 0,
        // slot 2 starts playing, and what slot 0 held before ends up in slot 2.
        std::swap (oldSlot, playing);
        state.stemSourceReversed[(size_t) currentSlot] = reversed;
        if (currentSlot == StemSlot::combination)
            state.comboMask = current;
        std::swap (playing, state.stemSources[(size_t) targetSlot]);
        if (targetSlot == StemSlot::combination)
            state.comboMask = -1;
    }

    state.stemRevision.fetch_add (1);
    const auto revision = state.playbackRevision.fetch_add (1) + 1;
    juce::ignoreUnused (revision);

    // At 48000 Hz the fade lasts 1440 samples.
    const auto fadeLength = (int) std::lround (engine.sampleRate.load() * switchFadeSeconds);
    for (auto& voiceSlot : engine.voiceSlots)
    {
        if (voiceSlot.state.load() == VoiceSlot::free || voiceSlot.voice.track != t)
            continue;
        // After the swaps oldSlot holds the audio the voice was playing until now, so the fade
        // starts from the same material.
        voiceSlot.voice.previousSource = &oldSlot;
        voiceSlot.voice.crossfadeLength = fadeLength;
        voiceSlot.voice.crossfadeDone = 0;
    }

    state.playingStemMode = mode;
    state.shownStemMode.store (mode);

    if (t == engine.getActiveTrack() && engine.mainPlayback.running.load())
        startMainPathCrossfade (state, oldSlot);

    auto& jobs = engine.jobs();
    TrackAudioAccess::publish (state, jobs.publishedAudio[(size_t) t]);
    jobs.commits().requestFullPeaksRebuildForTrackAsync (t);
    return true;
}

void StemSourceSlots::startMainPathCrossfade (TrackEngineState& state, const juce::AudioBuffer<float>& previous) noexcept
{
    // Old and new audio start from the same playhead position. The old side keeps the direction
    // and gain it had, chopGain during a mono slice and 1.0 otherwise. Unlike the voices, this
    // fade is given in seconds, with its length and progress at 0.
    auto& slice = state.slice;
    const auto position = state.playhead.load();
    slice.sourceSwitchPending = true;
    slice.sourceSwitchTarget = position;
    slice.previousSource = &previous;
    slice.previousSourcePosition = position;
    slice.previousSourceReversed = slice.monoSliceActive ? slice.reversed : slice.reverseInProgress;
    slice.sourceSwitchFadeSeconds = switchFadeSeconds;
    slice.sourceSwitchLinear = true;
    slice.sourceSwitchOldGain = slice.monoSliceActive ? slice.chopGain : 1.0f;
    slice.sourceSwitchLength = 0;
    slice.sourceSwitchDone = 0;
}
