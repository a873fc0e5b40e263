#include "plugin/files/export/OfflineRender.h"

#include "plugin/dsp/effects/EffectsChain.h"
#include "plugin/dsp/effects/dynamics/PeakLimiter.h"
#include "plugin/dsp/stretch/OfflineStretcher.h"
#include "plugin/engine/shaping/AutomationLaneEvaluation.h"
#include "plugin/engine/EngineFactories.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "shared/platform/DesktopReveal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float headroomGain = 0.84139514f; // 10^(-0.075), the 1.5 dB gain stage
// The longest stretched block a render hands on: the input block shrinks as the stretch grows,
// so no buffer depends on the track's length or on the rate.
constexpr int renderBlockFrames = 16384;
constexpr int automationBlockFrames = 32;

bool asked (juce::Thread* owner)
{
    return owner != nullptr && owner->threadShouldExit();
}

float blockPeak (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, numSamples));
    return peak;
}

// The processing a render owns for its whole run: stretcher, rack and limiter, with work buffers
// sized once for the largest block.
class RenderChain
{
public:
    bool prepare (const OfflineRenderSettings& s, int sourceChannels, int outputChannels, float stretchRate,
                  int extraOutputFrames, juce::String& error)
    {
        settings = &s;
        rate = stretchRate;
        inputChannels = sourceChannels;
        renderChannels = outputChannels;

        stretcher = createOfflineStretcher();
        const auto pitch = s.speedSemitones + s.pitchSemitones;
        if (stretcher->configure (sourceChannels, s.sampleRate, pitch, stretchRate) != StretchSetting::accepted)
        {
            error = "The render cannot stretch by " + juce::String (stretchRate, 4) + " or shift by "
                    + juce::String (pitch, 2) + " semitones at " + juce::String (s.sampleRate, 0) + " Hz";
            return false;
        }

        inputBlock = std::clamp ((int) std::floor ((double) renderBlockFrames / std::max (1.0f, stretchRate)), 1,
                                 renderBlockFrames);
        maxOutput = std::max (renderBlockFrames, stretcher->outputSamplesFor (inputBlock) + 2) + extraOutputFrames;

        chain = makeEffectsChain();
        chain->setRack (s.rack);
        chain->prepare ((double) s.sampleRate, maxOutput, renderChannels);
        limiter = makeOutputLimiter();
        limiter->prepare ((double) s.sampleRate, renderChannels);

        input.setSize (sourceChannels, inputBlock);
        stretched.setSize (sourceChannels, maxOutput);
        rendered.setSize (renderChannels, maxOutput + limiter->getLatencySamples());
        return true;
    }

    int getInputBlock() const noexcept { return inputBlock; }

    int limiterLatency() const noexcept { return settings->disableLimiter ? 0 : limiter->getLatencySamples(); }

    int stretcherLatency() const noexcept
    {
        const int w = stretcher->getWindowSize();
        return (w - w / 2) + (int) ((float) (w / 2) * rate);
    }

    int flushInputSamples() const noexcept
    {
        const int w = stretcher->getWindowSize();
        return stretchedLatencySamples (w / 2, w - w / 2, rate);
    }

    void setRate (float newRate, float pitch)
    {
        if (stretcher->configure (inputChannels, settings->sampleRate, pitch, newRate) == StretchSetting::accepted)
            rate = newRate;
    }

    // Stretches n frames of input (read from the source, or silence when source is null) into
    // `rendered`; the effects follow unless the caller shapes the stretched audio first.
    juce::AudioBuffer<float>& stretch (const juce::AudioBuffer<float>* source, int start, int n,
                                             float gainFrom = 1.0f, float gainTo = 1.0f)
    {
        input.setSize (inputChannels, n, false, false, true);
        for (int c = 0; c < inputChannels; ++c)
        {
            if (source != nullptr)
                input.copyFrom (c, 0, *source, c, start, n);
            else
                input.clear (c, 0, n);
        }
        if (gainFrom != 1.0f || gainTo != 1.0f)
            input.applyGainRamp (0, n, gainFrom, gainTo);
        if (! settings->disableGainReduction)
            input.applyGain (headroomGain);

        stretcher->processBlock (input, stretched);
        const int m = stretched.getNumSamples();
        rendered.setSize (renderChannels, m, false, false, true);
        for (int c = 0; c < renderChannels; ++c)
            rendered.copyFrom (c, 0, stretched, std::min (c, inputChannels - 1), 0, m);
        return rendered;
    }

    void runEffects (bool tailGate)
    {
        chain->tailGate = tailGate;
        chain->fedSinceReset = true;
        chain->process (rendered);
        if (! settings->disableLimiter)
            limiter->process (rendered);
    }

    // Silence through rack and limiter, for the ring-out.
    juce::AudioBuffer<float>& effectsOnSilence (int n, bool tailGate)
    {
        rendered.setSize (renderChannels, n, false, false, true);
        rendered.clear();
        runEffects (tailGate);
        return rendered;
    }

    void appendLimiterTail (juce::AudioBuffer<float>& buffer)
    {
        if (! settings->disableLimiter)
            limiter->flushTail (buffer);
    }

    bool ringOutWanted (bool tailsAsked) const noexcept
    {
        const auto& rack = settings->rack;
        return tailsAsked && ((rack.DelayEnabled && rack.DelayMix > 0.0f) || (rack.ReverbEnabled && rack.ReverbMix > 0.0f));
    }

    juce::AudioBuffer<float>& getRendered() noexcept { return rendered; }

private:
    const OfflineRenderSettings* settings = nullptr;
    float rate = 1.0f;
    int inputChannels = 2;
    int renderChannels = 2;
    int inputBlock = renderBlockFrames;
    int maxOutput = renderBlockFrames;
    std::unique_ptr<OfflineStretcher> stretcher;
    std::unique_ptr<EffectsChain> chain;
    std::unique_ptr<PeakLimiter> limiter;
    juce::AudioBuffer<float> input, stretched, rendered;
};

// Drops the first samples of a stream, however the blocks fall.
struct LatencyDrop
{
    int remaining = 0;

    // The first sample of buffer to keep.
    int take (int available) noexcept
    {
        const int dropped = std::min (remaining, available);
        remaining -= dropped;
        return dropped;
    }
};

bool sendFrom (const RenderSink& sink, juce::AudioBuffer<float>& buffer, int from)
{
    const int n = buffer.getNumSamples() - from;
    if (n <= 0)
        return true;
    if (from == 0)
        return sink (buffer);
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), from, n);
    return sink (view);
}

// Runs silence through the rack until delay and reverb have died away (-60 dB for two seconds)
// or thirty seconds have passed; then the limiter's delayed end.
bool ringOut (RenderChain& chain, float sampleRate, int extraSilence, bool tailGate, juce::Thread* owner,
              const std::function<void (int)>& progress, const std::function<bool (juce::AudioBuffer<float>&)>& out)
{
    const int block = std::max (1, (int) std::lround (sampleRate * 0.25f));
    const int quietNeeded = (int) std::lround (2.0f * sampleRate) + extraSilence;
    const int maximum = (int) std::lround (30.0f * sampleRate);
    int quiet = 0, done = 0, lastReport = -1;
    while (quiet < quietNeeded && done < maximum)
    {
        if (asked (owner))
            return false;
        auto& rendered = chain.effectsOnSilence (block, tailGate);
        quiet = blockPeak (rendered, block) < 1.0e-3f ? quiet + block : 0;
        done += block;
        if (! out (rendered))
            return false;
        const int percent = std::min (99, 70 + (int) (29.0 * done / maximum));
        if (percent != lastReport && progress)
            progress (lastReport = percent);
    }
    juce::AudioBuffer<float> tail (chain.getRendered().getNumChannels(), 0);
    chain.appendLimiterTail (tail);
    return out (tail);
}

int renderChannelsFor (const juce::AudioBuffer<float>& source, const Model::EffectsRack& rack)
{
    if (source.getNumChannels() != 1)
        return source.getNumChannels();
    for (int t = 0; t < numEffectTypes; ++t)
        if (rack.isEnabled ((EffectType) t))
            return 2;
    return 1;
}
} // namespace

void RenderAppender::append (const juce::AudioBuffer<float>& source, int startSample) const
{
    const int n = source.getNumSamples() - startSample;
    if (target == nullptr || writePosition == nullptr || n <= 0)
        return;
    if (target->getNumSamples() < *writePosition + n)
        target->setSize (channels, *writePosition + n + n, true, true, false);
    for (int c = 0; c < channels; ++c)
    {
        if (source.hasBeenCleared())
            target->clear (c, *writePosition, n);
        else
            target->copyFrom (c, *writePosition, source, std::min (c, source.getNumChannels() - 1), startSample, n);
    }
    *writePosition += n;
}

float offlineStretchRate (float speedSemitones, float tempoOffset, float originalTempo) noexcept
{
    const float f = semitoneRatio (speedSemitones);
    const float targetTempo = atLeastHundredth (originalTempo / f + tempoOffset);
    return originalTempo / targetTempo;
}

float automationLaneMinimum (const AutomationLane& lane, float fallback) noexcept
{
    const int count = std::min<int> (lane.count, AutomationLane::maxPoints);
    if (count <= 0)
        return fallback;
    float lowest = lane.points[0].value;
    for (int i = 1; i < count; ++i)
        lowest = std::min (lowest, lane.points[(size_t) i].value);
    return lowest;
}

bool renderTrackOfflineInto (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                             int startSample, int endSample, juce::Thread* owner,
                             const std::function<void (int)>& progress, const RenderSink& sink, juce::String& error)
{
    if (asked (owner))
        return false;
    if (source.getNumChannels() < 1 || source.getNumSamples() < 1)
    {
        error = "The track holds no audio to render";
        return false;
    }

    const int end = std::min (endSample, source.getNumSamples());
    int start = std::clamp (startSample, 0, std::max (0, end));
    int last = end;
    if (last - start < 1)
    {
        start = 0;
        last = source.getNumSamples();
    }

    const float rate = offlineStretchRate (settings.speedSemitones, settings.tempoOffset, settings.originalTempo);
    RenderChain chain;
    if (! chain.prepare (settings, source.getNumChannels(), renderChannelsFor (source, settings.rack), rate, 0, error))
        return false;

    if (progress)
        progress (10);
    LatencyDrop drop { chain.limiterLatency() + chain.stretcherLatency() };
    const int total = last - start;
    int lastReport = 10;
    for (int position = start; position < last; position += chain.getInputBlock())
    {
        if (asked (owner))
            return false;
        const int n = std::min (chain.getInputBlock(), last - position);
        chain.stretch (&source, position, n);
        chain.runEffects (false);
        auto& rendered = chain.getRendered();
        if (! sendFrom (sink, rendered, drop.take (rendered.getNumSamples())))
        {
            error = "The rendered audio could not be written";
            return false;
        }
        const int percent = 10 + (int) (60.0 * (position + n - start) / total);
        if (percent > lastReport && progress)
            progress (lastReport = percent);
    }

    if (progress)
        progress (70);
    const bool withRingOut = chain.ringOutWanted (settings.includeEffectTails);
    // The stretcher's end: silence pushes the last windows out.
    const int flushIn = chain.flushInputSamples();
    int keep = (int) std::lround (flushIn * rate);
    juce::AudioBuffer<float> flushed (chain.getRendered().getNumChannels(), 0);
    for (int fed = 0; fed < flushIn && keep > 0; fed += chain.getInputBlock())
    {
        if (asked (owner))
            return false;
        chain.stretch (nullptr, 0, std::min (chain.getInputBlock(), flushIn - fed));
        chain.runEffects (false);
        auto& rendered = chain.getRendered();
        const int from = drop.take (rendered.getNumSamples());
        const int n = std::min (keep, rendered.getNumSamples() - from);
        keep -= std::max (0, n);
        juce::AudioBuffer<float> view (rendered.getArrayOfWritePointers(), rendered.getNumChannels(), from, std::max (0, n));
        const bool lastFlush = keep <= 0 || fed + chain.getInputBlock() >= flushIn;
        if (lastFlush && ! withRingOut)
        {
            flushed.makeCopyOf (view);
            chain.appendLimiterTail (flushed);
            if (! sendFrom (sink, flushed, 0))
                return false;
        }
        else if (! sendFrom (sink, view, 0))
        {
            return false;
        }
    }

    if (withRingOut
        && ! ringOut (chain, settings.sampleRate, 0, false, owner, progress,
                      [&] (juce::AudioBuffer<float>& b) { return sendFrom (sink, b, drop.take (b.getNumSamples())); }))
        return false;
    return ! asked (owner);
}

bool renderTrackOffline (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                         int bitsPerSample, const juce::File& target, const juce::String& formatKey,
                         const juce::String& comment, int startSample, int endSample, juce::Thread* owner,
                         const std::function<void (int)>& progress, bool revealWhenDone, juce::String& error,
                         juce::int64 maxPartBytes)
{
    if (asked (owner))
        return false;
    ChunkedAudioWriter writer;
    if (maxPartBytes > 0)
        writer.setMaxPartBytes (maxPartBytes);
    writer.begin (true, target, formatKey, comment, renderChannelsFor (source, settings.rack), settings.sampleRate,
                  bitsPerSample, owner);

    const bool rendered = renderTrackOfflineInto (source, settings, startSample, endSample, owner, progress,
                                                  [&] (const juce::AudioBuffer<float>& block) {
                                                      return writer.writeBufferChunked (block, 0);
                                                  },
                                                  error);
    if (! rendered)
    {
        if (writer.getLastError().isNotEmpty())
            error = writer.getLastError();
        else if (error.isEmpty())
            error = "The render was stopped";
        return false;
    }
    if (! writer.finish())
    {
        error = writer.getLastError();
        return false;
    }
    // A stop that came while the file was closed still means no file: a false result never
    // leaves one behind.
    if (asked (owner))
    {
        writer.deleteParts();
        error = "The render was stopped";
        return false;
    }
    if (revealWhenDone)
    {
        const auto parts = writer.getPartFiles();
        if (! parts.isEmpty())
            DesktopReveal::revealInFileBrowser (parts.getLast());
    }
    return true;
}

bool renderTrackOfflineWithProgress (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                                     int bitsPerSample, const juce::File& target, const juce::String& formatKey,
                                     const juce::String& comment, int startSample, int endSample,
                                     juce::Thread* owner, std::function<void (int)> progress, bool revealWhenDone,
                                     juce::String& error, juce::int64 maxPartBytes)
{
    if (! renderTrackOffline (source, settings, bitsPerSample, target, formatKey, comment, startSample, endSample,
                              owner, progress, revealWhenDone, error, maxPartBytes))
        return false;
    if (progress)
        progress (100);
    return true;
}

bool renderChopOffline (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings, bool chopTail,
                        const ChopRenderAutomation& automation, float declickSeconds, juce::AudioBuffer<float>& output,
                        juce::Thread* owner, const std::function<void (int)>& progress, juce::String& error)
{
    if (asked (owner) || source.getNumChannels() < 1 || source.getNumSamples() < 1)
    {
        if (! asked (owner))
            error = "The chop holds no audio to render";
        return false;
    }

    const float baseRate = offlineStretchRate (settings.speedSemitones, settings.tempoOffset, settings.originalTempo);
    float largestRate = baseRate;
    if (automation.active)
    {
        const auto slowest = resolvePlaybackTransform (automation.speedBase + automationLaneMinimum (automation.speed, 0.0f),
                                                       automation.pitchBase, automation.tempoBase
                                                           + automationLaneMinimum (automation.tempo, 0.0f),
                                                       settings.originalTempo, 0.0f, 0.0f, 0.0f);
        largestRate = std::max (baseRate, stretcherTimeRate (offlineStretchRate (slowest.speedSemitones, slowest.tempoOffset,
                                                                                 settings.originalTempo)));
    }

    RenderChain chain;
    const int ringBlock = std::max (1, (int) std::lround (settings.sampleRate * 0.25f));
    if (! chain.prepare (settings, source.getNumChannels(), 2, baseRate, ringBlock, error))
        return false;

    const int blockLength = automation.active ? automationBlockFrames : chain.getInputBlock();
    const auto predicted = std::min<double> ((double) source.getNumSamples() * largestRate + blockLength, 1 << 28);
    output.setSize (2, (int) predicted, false, true, false);
    int writePosition = 0;
    const RenderAppender appender { &output, &writePosition, 2 };

    const int fadeLength = std::max (0, (int) std::lround (declickSeconds * settings.sampleRate));
    int faded = 0;
    LatencyDrop fadeSkip { chain.stretcherLatency() };
    LatencyDrop drop { chain.limiterLatency() + chain.stretcherLatency() };

    const auto volumeGain = [&] (float percent) {
        return gainFromDecibels (evaluateAutomationLane (automation.volume, percent, 0.0f));
    };
    float gain = automation.active ? volumeGain (0.0f) : 1.0f;

    if (progress)
        progress (10);
    const int total = source.getNumSamples();
    int lastReport = 10;
    for (int position = 0; position < total; position += blockLength)
    {
        if (asked (owner))
            return false;
        const int n = std::min (blockLength, total - position);
        float nextGain = gain;
        if (automation.active)
        {
            const float p = (float) position * 100.0f / (float) std::max (total, 1);
            const float s = std::clamp (automation.speedBase + evaluateAutomationLane (automation.speed, p, 0.0f), -48.0f, 48.0f);
            const float pitch = std::clamp (automation.pitchBase + s + evaluateAutomationLane (automation.pitch, p, 0.0f),
                                            -48.0f, 48.0f);
            const float tempo = automation.tempoBase + evaluateAutomationLane (automation.tempo, p, 0.0f);
            chain.setRate (stretcherTimeRate (offlineStretchRate (s, tempo, settings.originalTempo)), pitch);
            nextGain = volumeGain (p);
        }
        auto& rendered = chain.stretch (&source, position, n, gain, nextGain);
        gain = nextGain;

        if (faded < fadeLength)
        {
            const int skip = fadeSkip.take (rendered.getNumSamples());
            const int m = std::min (fadeLength - faded, rendered.getNumSamples() - skip);
            if (m > 0)
            {
                rendered.applyGainRamp (skip, m, (float) faded / (float) fadeLength, (float) (faded + m) / (float) fadeLength);
                faded += m;
            }
        }
        chain.runEffects (chopTail);
        appender.append (rendered, drop.take (rendered.getNumSamples()));

        const int percent = 10 + (int) (60.0 * (position + n) / total);
        if (percent > lastReport && progress)
            progress (lastReport = percent);
    }

    if (progress)
        progress (70);
    const int flushIn = chain.flushInputSamples();
    const bool withRingOut = chain.ringOutWanted (settings.includeEffectTails || chopTail);
    int keep = (int) std::lround (flushIn * baseRate);
    for (int fed = 0; fed < flushIn; fed += chain.getInputBlock())
    {
        if (asked (owner))
            return false;
        auto& rendered = chain.stretch (nullptr, 0, std::min (chain.getInputBlock(), flushIn - fed));
        chain.runEffects (chopTail);
        const int from = drop.take (rendered.getNumSamples());
        const int m = std::max (0, std::min (keep, rendered.getNumSamples() - from));
        keep -= m;
        juce::AudioBuffer<float> view (rendered.getArrayOfWritePointers(), 2, from, m);
        if (! withRingOut && fed + chain.getInputBlock() >= flushIn)
        {
            juce::AudioBuffer<float> last;
            last.makeCopyOf (view);
            chain.appendLimiterTail (last);
            appender.append (last, 0);
        }
        else
        {
            appender.append (view, 0);
        }
    }

    if (withRingOut)
    {
        int extra = 0;
        if (chopTail)
        {
            const auto& tail = settings.rack.tail;
            const float ms = tail.TailMode == 1 ? tail.TailReleaseMs * 5.0f : tail.TailHoldMs + tail.TailReleaseMs;
            extra = (int) std::lround (ms * 0.001f * settings.sampleRate);
        }
        if (! ringOut (chain, settings.sampleRate, extra, false, owner, progress, [&] (juce::AudioBuffer<float>& b) {
                appender.append (b, drop.take (b.getNumSamples()));
                return true;
            }))
            return false;
    }

    output.setSize (2, writePosition, true, false, false);
    if (progress)
        progress (100);
    return ! asked (owner);
}
