#include "plugin/engine/BlockRenderer.h"

#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/reverbs/FilteredTrackReverb.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/effects/reverbs/TrackReverb.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/engine/ScopedAudioThreadId.h"
#include "plugin/state/effects/EffectTypeTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float outputCeiling = 0.99f;
constexpr int maxBusChannels = 2;

bool isNonFinite (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

bool holdsNonFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (isNonFinite (data[i]))
                return true;
    }
    return false;
}

// The synchronisation sizes the work buffers for the largest block; a block beyond it grows them
// once (keeping the allocation when it is large enough).
void growToFit (juce::AudioBuffer<float>& buffer, int samples) noexcept
{
    if (buffer.getNumChannels() < maxBusChannels || buffer.getNumSamples() < samples)
        buffer.setSize (std::max (maxBusChannels, buffer.getNumChannels()), std::max (samples, buffer.getNumSamples()),
                        false, false, true);
}

// A view of the first channels and samples of a work buffer; allocates nothing.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
{
    return { buffer.getArrayOfWritePointers(), channels, samples };
}

// The noise effect sounds: switched on with some amount. A voice chain of the sounding track skips
// its own noise then, so that the track does not carry the noise twice.
bool addsNoise (const EffectsChain& chain) noexcept
{
    const auto& rack = chain.getRack();
    return rack.isEnabled (EffectTypes::noise) && (rack.NoiseWhite > 0.0f || rack.NoiseDust > 0.0f || rack.NoiseStatic > 0.0f);
}
} // namespace

// One block ------------------------------------------------------------------------------------

void BlockRenderer::renderBlock (juce::AudioBuffer<float>& output) noexcept
{
    auto& e = engine;
    const ScopedAudioThreadId stamp (e.messageThreadCallbacks.audioThreadIdStamp());
    e.mainRendered = false;
    e.activeChainRan = false;
    e.chainPassCount = 0;

    const auto numSamples = output.getNumSamples();
    for (auto& meter : e.compressorMeters)
        meter.beginBlock (numSamples);

    // The main playback's own start may leave its whole pre-roll to the batch, beside the voices.
    mainPathDone = mainTaskOffered = false;
    e.mainRenderer().renderActiveTrack (output, true);
    if (! e.mainPlayback.prerollDeferred)
        finishMainPath (output);

    renderAllTracks (output);
    e.voices().updateStretchStatistics (numSamples);
    e.voices().clearOneRestingStretcher();
    renderDrumMachine (output);

    if (e.captureMonitorOn)
        if (auto* monitor = e.getProcessor().getCaptureMonitor())
            monitor->renderInto (output, (double) e.sampleRate.load(), e.captureMonitorVolume);

    clampOutput (output);

    auto& status = e.getProcessor().runtimeStatus;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        e.compressorMeters[(size_t) t].publish (status, t);
    status.effectsRacksRendered.exchange ((e.activeChainRan ? 1 : 0) + e.chainPassCount);
}

// The main playback's first block when the batch ran its pre-roll, then its ring-out and hand-over;
// once a block, before the voice bus reaches the output.
void BlockRenderer::finishMainPath (juce::AudioBuffer<float>& output) noexcept
{
    if (std::exchange (mainPathDone, true))
        return;
    auto& e = engine;
    const auto numSamples = output.getNumSamples();
    if (e.mainPlayback.prerollDeferred)
    {
        heldBackMainPrerolls.fetch_add (1, std::memory_order_relaxed);
        if (! mainTaskOffered)
            e.mainRenderer().runDeferredPreroll();
        e.mainRenderer().soundDeferredStart (output);
    }

    // A stopped main playback still lets its chain and limiter ring out.
    auto* activeChain = e.activeTrackEngineState().effectsChain.get();
    auto* limiter = e.outputLimiter.get();
    bool tailPassRan = false;
    if (e.mainRendered)
        e.chainRingOut.forget (ChainRingOut::activeChain);
    if (! e.mainRendered && activeChain != nullptr && activeChain->isActive())
    {
        // A chain that rang out leaves only the limiter's own delay to drain, below.
        if (activeChain->fedSinceReset || activeChain->getRackChangeCountdown() > 0)
        {
            processActiveTrackEffects (output, false);
            e.chainRingOut.afterPass (ChainRingOut::activeChain, *activeChain, output, false, e.sampleRate.load());
            if (! e.disableLimiter && limiter != nullptr)
                limiter->process (output);
            tailPassRan = true;
        }
    }

    if (e.mainRendered || tailPassRan)
    {
        e.limiterTail = limiter != nullptr ? limiter->getLatencySamples() : 0;
        e.limiterRan = true;
    }
    else if (! e.mainPlayback.running.load() && e.limiterTail >= 1)
    {
        if (! e.disableLimiter && limiter != nullptr)
            limiter->process (output);
        e.limiterTail -= numSamples;
        e.limiterRan = true;
    }
    else
    {
        e.limiterRan = false;
    }

    // The track a start took over from, faded out just after that start.
    if (e.handOverLength > e.handOverPosition)
    {
        const auto& handOver = e.handOverBuffer;
        const auto count = std::min (e.handOverLength - e.handOverPosition, numSamples);
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, handOver, std::min (ch, handOver.getNumChannels() - 1), e.handOverPosition, count);
        e.handOverPosition += count;
        if (e.handOverPosition >= e.handOverLength)
            e.handOverLength = e.handOverPosition = 0;
    }
}

void BlockRenderer::clampOutput (juce::AudioBuffer<float>& output) const noexcept
{
    // A value that is not a number would pass any clamp and reach the host; it becomes silence
    // even when the limiter is switched off and the output is otherwise unbounded.
    const auto bounded = ! engine.disableLimiter;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        auto* data = output.getWritePointer (ch);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            if (isNonFinite (data[i]))
                data[i] = 0.0f;
            else if (bounded)
                data[i] = std::clamp (data[i], -outputCeiling, outputCeiling);
        }
    }
}

void BlockRenderer::processActiveTrackEffects (juce::AudioBuffer<float>& buffer, bool fed) noexcept
{
    auto& e = engine;
    auto& state = e.activeTrackEngineState();

    if (holdsNonFinite (buffer))
    {
        buffer.clear();
        if (state.effectsChain != nullptr)
            state.effectsChain->reset();
        if (state.reverb != nullptr)
            state.reverb->reset();
        if (state.filteredReverb != nullptr)
            state.filteredReverb->reset();
        if (e.outputLimiter != nullptr)
            e.outputLimiter->reset();
    }

    auto* chain = state.effectsChain.get();
    if (chain == nullptr)
        return;

    const auto& slice = state.slice;
    const auto tailCounting = e.mainPlayback.ending.load() && e.mainPlayback.tailRemaining.load() > 0;
    chain->tailGate = slice.currentSavedChop >= 0 && slice.useTailFx && (slice.monoSliceActive || tailCounting);
    if (fed)
        chain->fedSinceReset = true;
    chain->ringingOut = ! fed;
    e.activeChainRan = true;
    chain->process (buffer);
}

void BlockRenderer::renderDrumMachine (juce::AudioBuffer<float>& output) noexcept
{
    auto& e = engine;
    e.drumMachinePlayer.render (output, (double) e.sampleRate.load(), e.clickTempo, e.clickVolume, e.hostTransport,
                                e.getProcessor().runtimeStatus.drumCurrentStep);
}

// The voices ---------------------------------------------------------------------------------

int BlockRenderer::declickSamples() const noexcept
{
    return std::max (0, (int) std::lround (engine.declickFadeSeconds * engine.sampleRate.load()));
}

bool BlockRenderer::jobOwnsAudio() const noexcept
{
    const auto& e = engine;
    return e.exportActive.load() || e.exportCancelRequested.load() || e.importActive.load()
        || e.importCancelRequested.load() || e.resampleActive.load() || e.resamplePending.load();
}

bool BlockRenderer::chainRings (int track) const noexcept
{
    const auto& e = engine;
    const auto* chain = e.voiceEffectsChains[(size_t) track].get();
    if (chain == nullptr || ! chain->isActive() || ! (chain->fedSinceReset || chain->getRackChangeCountdown() > 0))
        return false;
    const auto page = e.activePage.load();
    return page == 0 || page == track + 1 || e.trackGains[(size_t) track] > 0.0f;
}

void BlockRenderer::idleVoiceBus() noexcept
{
    auto& e = engine;
    if (e.voiceBusLimiterInUse && e.voiceBusLimiter != nullptr)
        e.voiceBusLimiter->reset();
    e.voiceBusLimiterInUse = false;
}

void BlockRenderer::clearPublishedVoices() noexcept
{
    auto& e = engine;
    if (! e.voicesPublished)
        return;
    e.voicesPublished = false;

    auto& status = e.getProcessor().runtimeStatus;
    for (auto& track : status.voiceTrack)
        track.exchange (-1);
    if (! e.activeTrackEngineState().slice.monoSliceActive)
        status.clearNowPlaying();
}

void BlockRenderer::renderAllTracks (juce::AudioBuffer<float>& output) noexcept
{
    static_assert (maxTracks == RealtimeManager::numTracks, "one offered chain per track at most");
    static_assert (maxSubLines == VoiceRenderer::maxSubLines, "one task per sub-line of the waiting line");
    auto& e = engine;
    const auto numSamples = output.getNumSamples();
    const auto outputChannels = output.getNumChannels();
    if (numSamples <= 0 || outputChannels <= 0)
    {
        finishMainPath (output);
        return;
    }

    // One chain reset per block at most: a reset clears every unit's state, which is not cheap.
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        if (e.chainResetRequested[(size_t) t])
        {
            if (auto* chain = e.voiceEffectsChains[(size_t) t].get())
                chain->reset();
            e.trackGains[(size_t) t] = 1.0f;
            e.chainResetRequested[(size_t) t] = false;
            break;
        }

    int busyVoices = 0;
    for (auto& slot : e.voiceSlots)
    {
        if (slot.state.load() == VoiceSlot::free)
            continue;
        if (slot.voice.track < 0 || slot.voice.track >= RealtimeManager::numTracks)
            slot.state.store (VoiceSlot::free);
        else
            ++busyVoices;
    }

    std::array<bool, RealtimeManager::numTracks> rings {};
    bool anyRings = false;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        rings[(size_t) t] = chainRings (t);
        anyRings = anyRings || rings[(size_t) t];
    }

    if (busyVoices == 0 && ! anyRings && ! e.fadeTailUsed)
    {
        finishMainPath (output);
        idleVoiceBus();
        clearPublishedVoices();
        return;
    }

    if (jobOwnsAudio())
    {
        finishMainPath (output);
        e.releases().resetAllVoicesAndStretchers();
        e.fadeTailUsed = false;
        idleVoiceBus();
        clearPublishedVoices();
        return;
    }

    auto& voices = e.voices();
    voices.prepareWaitingLine();

    auto& busStorage = e.mixBuffers[(size_t) RealtimeManager::voiceBusBuffer];
    growToFit (busStorage, numSamples);
    const auto busChannels = std::min (outputChannels, maxBusChannels);
    auto voiceBus = viewOf (busStorage, busChannels, numSamples);
    voiceBus.clear();
    chainChannels = busChannels;
    chainSamples = numSamples;

    blockDeclick = declickSamples();
    const auto declick = blockDeclick;
    bool anythingAdded = false;
    bool anyVoiceRendered = false;

    // The sounding tracks and their buffers, before any voice renders; a track where a start may
    // leave the line of waiting starts in this block renders after its sub-line, with it.
    for (auto& subLine : lineTracks)
    {
        subLine.count = 0;
        subLine.renderedVoice = false;
        subLine.rendered.store (0, std::memory_order_relaxed);
    }
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        trackSounding[(size_t) t] = trackWithLine[(size_t) t] = false;
        bool hasVoices = false, leavesLine = false;
        for (const auto& slot : e.voiceSlots)
            if (slot.state.load() != VoiceSlot::free && slot.voice.track == t)
            {
                hasVoices = true;
                leavesLine = leavesLine || slot.voice.mayLeaveLine;
            }

        auto& gain = e.trackGains[(size_t) t];
        if (! hasVoices && ! rings[(size_t) t])
        {
            if (gain < 1.0f)
                e.chainResetRequested[(size_t) t] = true;
            continue;
        }

        if (e.chainResetRequested[(size_t) t])
        {
            if (hasVoices)
            {
                if (auto* chain = e.voiceEffectsChains[(size_t) t].get())
                    chain->reset();
                gain = 1.0f;
            }
            e.chainResetRequested[(size_t) t] = false;
        }
        growToFit (e.trackChainBuffers[(size_t) t], numSamples);
        trackView (t).clear();

        trackSounding[(size_t) t] = true;
        trackFed[(size_t) t] = hasVoices;
        const auto subLine = voices.subLineOfTrack (t);
        if (leavesLine && subLine >= 0)
        {
            auto& with = lineTracks[(size_t) subLine];
            with.tracks[(size_t) with.count++] = t;
            trackWithLine[(size_t) t] = true;
        }
    }

    // The main playback's held-back pre-roll and the sub-lines run as the block's first tasks, each
    // sub-line then rendering the voices of the tracks that wait for it; every other track's voices
    // render here meanwhile. Each track's chain is offered to the workers as soon as its buffer is
    // ready. Each task's work is its own, so the output does not depend on which thread runs what.
    // A block with too little to run side by side keeps its tasks here, as the single-thread path
    // does.
    auto& chainWorkers = e.chainWorkers;
    mainTaskOffered = e.mainPlayback.prerollDeferred;
    // A held-back start sounds in this block (only a stretcher that cannot be fed leaves it
    // silent), so the output limiter runs after the batch.
    limiterRunsThisBlock = mainTaskOffered || e.limiterRan;
    const auto lines = voices.waitingSubLines() + (mainTaskOffered ? 1 : 0);
    const auto handOff = workSideBySide (lines);
    chainWorkers.beginBatch (handOff);
    int tasks = 0;
    if (voices.waitingSubLines() > 1)
        splitLines.fetch_add (1, std::memory_order_relaxed);
    if (mainTaskOffered)
    {
        mainPrerollDone.store (false, std::memory_order_relaxed);
        taskTracks[(size_t) tasks++] = mainPrerollTask;
        chainWorkers.offer();
    }
    for (int k = 0; k < voices.waitingSubLines(); ++k)
    {
        taskTracks[(size_t) tasks++] = firstLineTask - k;
        chainWorkers.offer();
    }
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        if (! trackSounding[(size_t) t] || trackWithLine[(size_t) t])
            continue;
        bool tailGate = false;
        anyVoiceRendered = renderTrackVoices (t, VoiceRenderer::audioLane, tailGate) || anyVoiceRendered;
        if (e.voiceEffectsChains[(size_t) t] != nullptr)
        {
            prepareVoiceChain (t, trackFed[(size_t) t], tailGate);
            ++e.chainPassCount;
            taskTracks[(size_t) tasks++] = t;
            chainWorkers.offer();
        }
    }
    // What the stretchers this thread is done with owe runs while it waits for the sub-lines, or,
    // with the batch handed off, while the workers take the chains offered: after the block it
    // would run alone.
    if (lines > 0 || handOff)
        voices.beginStretchSpread (trackWithLine, numSamples,
                                   mainTaskOffered ? e.activeTrackEngineState().stretcher.get() : nullptr);
    offerLineTrackChains (tasks);
    if (lines == 0 && handOff)
        while (voices.runOneSpreadStep())
        {
        }
    chainWorkers.finishBatch();
    voices.endWaitingLine();
    for (const auto& subLine : lineTracks)
        anyVoiceRendered = anyVoiceRendered || subLine.renderedVoice;
    finishMainPath (output);

    for (int t = 0; t < RealtimeManager::numTracks; ++t)
    {
        if (! trackSounding[(size_t) t])
            continue;
        auto trackBuffer = trackView (t);
        auto* chain = e.voiceEffectsChains[(size_t) t].get();
        if (chain != nullptr)
            e.chainRingOut.afterPass (t, *chain, trackBuffer, trackFed[(size_t) t], e.sampleRate.load());
        else if (trackLeftClear[(size_t) t])
            trackBuffer.clear();
        // A value that is not a number would stick in the voice bus limiter for good.
        if (holdsNonFinite (trackBuffer))
        {
            trackBuffer.clear();
            if (chain != nullptr)
                chain->reset();
        }

        anythingAdded = addTrackToBus (t, trackFed[(size_t) t], trackBuffer, voiceBus, declick) || anythingAdded;
    }

    if (e.fadeTailUsed)
    {
        auto& fadeTail = e.mixBuffers[(size_t) RealtimeManager::fadeTailBuffer];
        const auto count = std::min (numSamples, fadeTail.getNumSamples());
        if (busChannels == 1 && fadeTail.getNumChannels() > 1)
        {
            voiceBus.addFrom (0, 0, fadeTail, 0, 0, count, 0.5f);
            voiceBus.addFrom (0, 0, fadeTail, 1, 0, count, 0.5f);
        }
        else
        {
            for (int ch = 0; ch < std::min (busChannels, fadeTail.getNumChannels()); ++ch)
                voiceBus.addFrom (ch, 0, fadeTail, ch, 0, count);
        }
        e.fadeTailUsed = false;
        anythingAdded = true;
    }

    if (! anythingAdded)
    {
        idleVoiceBus();
        clearPublishedVoices();
        return;
    }

    if (! e.disableLimiter && e.voiceBusLimiter != nullptr)
    {
        e.voiceBusLimiter->process (voiceBus);
        e.voiceBusLimiterInUse = true;
    }
    else
    {
        idleVoiceBus();
    }

    for (int ch = 0; ch < busChannels; ++ch)
        output.addFrom (ch, 0, voiceBus, ch, 0, numSamples);

    if (anyVoiceRendered)
    {
        e.triggers().publishVoiceStatus();
        e.voicesPublished = true;
    }
    else
    {
        clearPublishedVoices();
    }
}

bool BlockRenderer::workSideBySide (int lines) const noexcept
{
    const auto& e = engine;
    if (lines > 1)
        return true;
    // The tracks the audio thread renders itself, and how many of them offer a chain.
    int ownTracks = 0, ownChains = 0;
    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        if (trackSounding[(size_t) t] && ! trackWithLine[(size_t) t])
        {
            ++ownTracks;
            ownChains += e.voiceEffectsChains[(size_t) t] != nullptr ? 1 : 0;
        }
    // A lone sub-line (or held-back pre-roll) pays for its hand-off only with two tracks to render
    // beside or after it: beside one track's voices and chain the wake and the worker's cold
    // caches cost more than they save (measured with one key retriggered, every start seeking).
    // Without one, a chain runs beside the next track's voices and chain.
    if (lines == 1)
        return ownTracks + lineTracks[0].count > 1;
    return ownChains > 1;
}

juce::AudioBuffer<float> BlockRenderer::trackView (int track) noexcept
{
    return viewOf (engine.trackChainBuffers[(size_t) track], chainChannels, chainSamples);
}

void BlockRenderer::offerLineTrackChains (int& tasks) noexcept
{
    auto& e = engine;
    auto& chainWorkers = e.chainWorkers;
    // Chains offered earlier run here while the sub-lines render their tracks; each track's chain
    // is offered once its own sub-line has rendered it.
    std::array<int, maxSubLines> offered {};
    for (;;)
    {
        bool waiting = false, progressed = false;
        for (int k = 0; k < maxSubLines; ++k)
        {
            auto& subLine = lineTracks[(size_t) k];
            const auto rendered = subLine.rendered.load (std::memory_order_acquire);
            for (; offered[(size_t) k] < rendered; ++offered[(size_t) k])
            {
                const auto t = subLine.tracks[(size_t) offered[(size_t) k]];
                progressed = true;
                if (e.voiceEffectsChains[(size_t) t] != nullptr)
                {
                    ++e.chainPassCount;
                    taskTracks[(size_t) tasks++] = t;
                    chainWorkers.offer();
                }
            }
            waiting = waiting || offered[(size_t) k] < subLine.count;
        }
        waiting = waiting || (mainTaskOffered && ! mainPrerollDone.load (std::memory_order_acquire));
        if (! waiting)
            return;
        // The spread steps first: a worker waking meanwhile takes the sub-line still offered.
        if (! progressed && ! e.voices().runOneSpreadStep() && ! chainWorkers.runOneOffered())
            ChainWorkerPool::relax();
    }
}

void BlockRenderer::runChainTask (void* renderer, int index) noexcept
{
    auto& self = *static_cast<BlockRenderer*> (renderer);
    const auto track = self.taskTracks[(size_t) index];
    if (track == mainPrerollTask)
    {
        if (ScopedAudioThreadId::currentThreadId() != self.engine.messageThreadCallbacks.audioThreadIdStamp().load())
            self.mainPrerollsOffAudioThread.fetch_add (1, std::memory_order_relaxed);
        self.engine.mainRenderer().runDeferredPreroll();
        self.mainPrerollDone.store (true, std::memory_order_release);
        return;
    }
    if (track <= firstLineTask)
    {
        self.runWaitingLine (firstLineTask - track);
        return;
    }
    auto buffer = self.trackView (track);
    self.engine.voiceEffectsChains[(size_t) track]->process (buffer);
}

void BlockRenderer::runWaitingLine (int subLine) noexcept
{
    auto& e = engine;
    if (ScopedAudioThreadId::currentThreadId() != e.messageThreadCallbacks.audioThreadIdStamp().load())
        linePassesOffAudioThread.fetch_add (1, std::memory_order_relaxed);
    e.voices().advanceWaitingPrerolls (subLine);
    auto& with = lineTracks[(size_t) subLine];
    const auto lane = VoiceRenderer::lineLane + subLine;
    for (int i = 0; i < with.count; ++i)
    {
        const auto t = with.tracks[(size_t) i];
        bool tailGate = false;
        with.renderedVoice = renderTrackVoices (t, lane, tailGate) || with.renderedVoice;
        if (e.voiceEffectsChains[(size_t) t] != nullptr)
            prepareVoiceChain (t, trackFed[(size_t) t], tailGate);
        with.rendered.store (i + 1, std::memory_order_release);
    }
}

bool BlockRenderer::renderTrackVoices (int track, int lane, bool& tailGate) noexcept
{
    auto& e = engine;
    auto trackBuffer = trackView (track);
    const auto& state = e.tracks[(size_t) track];
    bool rendered = false;
    for (auto& slot : e.voiceSlots)
    {
        if (slot.state.load() == VoiceSlot::free || slot.voice.track != track)
            continue;
        if (slot.voice.sourceStamp != state.audioGeneration.load() || state.recordedLength.load() == 0
            || slot.voice.stretcher == nullptr)
        {
            slot.state.store (VoiceSlot::free);
            continue;
        }
        tailGate = tailGate || slot.voice.useTailFx;
        if (renderVoice (slot, trackBuffer, blockDeclick, lane))
            slot.state.store (VoiceSlot::free);
        rendered = true;
    }
    trackLeftClear[(size_t) track] = trackBuffer.hasBeenCleared();
    return rendered;
}

bool BlockRenderer::renderVoice (VoiceSlot& slot, juce::AudioBuffer<float>& trackBuffer, int declick, int lane) noexcept
{
    auto& e = engine;
    auto& voice = slot.voice;
    auto& stretcher = *voice.stretcher;
    const auto numSamples = trackBuffer.getNumSamples();
    // A start in the line that cannot leave it in this block is the line's alone until it ends.
    if ((voice.inLine && ! voice.mayLeaveLine) || voice.waitsForPreroll())
        return false;

    const auto offset = std::clamp (voice.startOffset, 0, numSamples - 1);
    voice.startOffset = 0;
    const auto count = numSamples - offset;

    const auto exact = (double) count / std::max (1.0e-6, (double) stretcher.getRate());
    const auto inputCount = (int) std::clamp (std::floor (exact + stretcher.getInputDrift()), 0.0, std::ceil (exact));

    e.voices().readVoiceSource (voice, inputCount, count, lane);
    auto& input = e.mixBuffers[(size_t) VoiceRenderer::inputBufferOf (lane)];
    e.applyStretchHeadroom (input);

    auto& voiceOutput = e.mixBuffers[(size_t) VoiceRenderer::outputBufferOf (lane)];
    voiceOutput.setSize (maxBusChannels, count, false, false, true);
    stretcher.process (input, voiceOutput);
    if (voice.gain != 1.0f)
        voiceOutput.applyGain (voice.gain);

    if (voice.declickPending)
    {
        voice.declickPending = false;
        const auto length = std::min (count, declick);
        if (length > 0)
            for (int ch = 0; ch < maxBusChannels; ++ch)
                voiceOutput.applyGainRamp (ch, 0, length, 0.0f, (float) length / (float) declick);
    }

    bool finished = false;
    if (slot.state.load() == VoiceSlot::releasing)
        finished = e.voices().applyVoiceRelease (voice, voiceOutput, count);
    else if (voice.ended)
        finished = e.voices().applyVoiceTailFade (voice, voiceOutput, count, declick);

    if (trackBuffer.getNumChannels() == 1)
    {
        trackBuffer.addFrom (0, offset, voiceOutput, 0, 0, count, 0.5f);
        trackBuffer.addFrom (0, offset, voiceOutput, 1, 0, count, 0.5f);
    }
    else
    {
        for (int ch = 0; ch < std::min (trackBuffer.getNumChannels(), maxBusChannels); ++ch)
            trackBuffer.addFrom (ch, offset, voiceOutput, ch, 0, count);
    }
    return finished;
}

void BlockRenderer::prepareVoiceChain (int track, bool hasVoices, bool tailGate) noexcept
{
    auto& e = engine;
    auto& chain = *e.voiceEffectsChains[(size_t) track];
    chain.tailGate = tailGate;

    const auto* activeChain = e.activeTrackEngineState().effectsChain.get();
    chain.noiseSuppressed = limiterRunsThisBlock && track == e.activeTrack.load() && activeChain != nullptr
                         && ! activeChain->noiseSuppressed && addsNoise (*activeChain);
    if (hasVoices)
        chain.fedSinceReset = true;
    chain.ringingOut = ! hasVoices;
}

bool BlockRenderer::addTrackToBus (int track, bool hasVoices, const juce::AudioBuffer<float>& trackBuffer,
                                   juce::AudioBuffer<float>& voiceBus, int declick) noexcept
{
    auto& e = engine;
    auto& gain = e.trackGains[(size_t) track];
    const auto numSamples = trackBuffer.getNumSamples();
    const auto page = e.activePage.load();
    const auto target = hasVoices || page == 0 || page == track + 1 ? 1.0f : 0.0f;

    const auto start = gain;
    if (gain < target)
        gain = std::min (1.0f, gain + (float) numSamples / (float) std::max (1, declick));
    else if (gain > target)
        gain = std::max (0.0f, gain - (float) numSamples / std::max (1.0f, e.sampleRate.load() * 0.25f));
    if (gain <= 0.0f)
        e.chainResetRequested[(size_t) track] = true;

    if (start <= 0.0f && gain <= 0.0f)
        return false;

    for (int ch = 0; ch < trackBuffer.getNumChannels(); ++ch)
    {
        if (start == 1.0f && gain == 1.0f)
            voiceBus.addFrom (ch, 0, trackBuffer, ch, 0, numSamples);
        else
            voiceBus.addFromWithRamp (ch, 0, trackBuffer.getReadPointer (ch), numSamples, start, gain);
    }
    return true;
}
