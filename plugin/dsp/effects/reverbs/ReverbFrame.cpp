/*
 * Plays one of four reverb engines over a block in place, after a low cut and a high cut, and
 * crossfades when the type changes to one with another engine. prepare sets the rate, the ramps
 * and the spare buffer and must come before process. switchType names the new type and starts the
 * fade; process then runs the old and new engines on the same filtered input until the fade is
 * over, and clears the old one in the next block. An engine may be absent: resets skip it and it
 * plays as silence.
 */
#include "plugin/dsp/effects/reverbs/ReverbFrame.h"

#include <algorithm>
#include <cmath>

void ReverbFrame::prepare (double newSampleRate, int maximumBlockSize, int numChannels, int reverbType, bool withEngines)
{
    sampleRate = newSampleRate;
    const auto engineChannels = (juce::uint32) std::clamp (numChannels, 1, 2);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), engineChannels };

    hallReverb.reshape (sampleRate);
    springReverb.reshape (sampleRate);
    plateTank.reshape (sampleRate);
    shimmerReverb.reshape (sampleRate);
    // The loop hands engine numbers to engineStorage as type numbers, so it reaches every slot
    // only while engineFor maps those numbers to themselves.
    if (withEngines)
        for (int type = hallEngine; type < numEngines; ++type)
            engineStorage (type).make();

    lowCut.prepare (spec);
    lowCut.setType (TptFilter::Type::highpass);
    lowCut.setResonance (1.0f / std::sqrt (2.0f));
    highCut.prepare (spec);
    highCut.setType (TptFilter::Type::lowpass);
    highCut.setResonance (1.0f / std::sqrt (2.0f));

    // The float constants are widened before the floor, which matters: at 44100 Hz, 0.05f gives
    // 2205 samples, but 0.08f lies just under 0.08 and gives 3527, not 3528.
    lowCutHz.reset ((int) std::floor ((double) 0.05f * sampleRate));
    highCutHz.reset ((int) std::floor ((double) 0.05f * sampleRate));
    typeCrossfade.reset ((int) std::floor ((double) 0.08f * sampleRate));
    typeCrossfade.setCurrentAndTargetValue (1.0f);

    // Holds the old engine's input and output during a crossfade, so process must not be given
    // more samples than the prepared block size, nor two channels after preparing for one.
    previousTypeBuffer.setSize ((int) engineChannels, (int) spec.maximumBlockSize);
    previousTypeBuffer.clear();

    currentType = previousType = reverbType;
    crossfadeJustRan = false;
}

StorageSlot& ReverbFrame::engineStorage (int reverbType) noexcept
{
    switch (engineFor (reverbType))
    {
        case springEngine:  return springReverb;
        case plateEngine:   return plateTank;
        case shimmerEngine: return shimmerReverb;
        default:            return hallReverb;
    }
}

bool ReverbFrame::holdsAnyEngine() noexcept
{
    for (int type = hallEngine; type < numEngines; ++type)
        if (holdsEngine (type))
            return true;
    return false;
}

void ReverbFrame::takeOfferedEngines() noexcept
{
    for (int type = hallEngine; type < numEngines; ++type)
        engineStorage (type).take();
}

// The hall's parameter ramps snap too, so that a reset engine's sound depends only on its settings.
void ReverbFrame::resetEngine (int engine) noexcept
{
    switch (engine)
    {
        case springEngine:
            if (auto* held = spring())
                held->reset();
            break;
        case plateEngine:
            if (auto* held = plate())
                held->reset();
            break;
        case shimmerEngine:
            if (auto* held = shimmer())
                held->reset();
            break;
        default:
            if (auto* held = hall())
            {
                held->reset();
                held->snapRampsToTargets();
            }
            break;
    }
}

// Clears just the current type's engine; unlike reset, it leaves the cuts, the crossfade and the
// other engines as they are.
void ReverbFrame::restart() noexcept { resetEngine (engineFor (currentType)); }

void ReverbFrame::reset() noexcept
{
    for (int engine = hallEngine; engine <= shimmerEngine; ++engine)
        resetEngine (engine);
    lowCut.reset();
    highCut.reset();
    typeCrossfade.setCurrentAndTargetValue (1.0f);
    previousType = currentType;
    crossfadeJustRan = false;
}

void ReverbFrame::switchType (int newType, bool audible) noexcept
{
    const auto oldEngine = engineFor (currentType);
    previousType = currentType;
    currentType = newType;

    // Two type numbers that play the same engine need no crossfade (and must not run it twice).
    if (engineFor (newType) == oldEngine)
    {
        previousType = currentType;
        return;
    }

    // The incoming engine differs from the outgoing one here, so this clears its old tail without
    // cutting the one still sounding.
    resetEngine (engineFor (newType));

    if (audible)
    {
        // The value has to drop to 0 first: at rest it is 1, and setting a target equal to the
        // present one starts no ramp.
        typeCrossfade.setCurrentAndTargetValue (0.0f);
        typeCrossfade.setTargetValue (1.0f);
    }
    else
    {
        previousType = currentType;
        typeCrossfade.setCurrentAndTargetValue (1.0f);
    }
}

void ReverbFrame::setCutTargets (float lowCutTarget, float highCutTarget) noexcept
{
    lowCutHz.setTargetValue (lowCutTarget);
    highCutHz.setTargetValue (highCutTarget);
}

void ReverbFrame::snapCutsToTargets() noexcept
{
    lowCutHz.setCurrentAndTargetValue (lowCutHz.getTargetValue());
    highCutHz.setCurrentAndTargetValue (highCutHz.getTargetValue());
    lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
    highCut.setCutoffFrequency (highCutHz.getCurrentValue());
}

void ReverbFrame::applyCut (TptFilter& filter,
                            juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, bool active,
                            const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! active)
    {
        // Clearing the idle filter keeps it from bringing back old state when it is next switched
        // in.
        filter.reset();
        return;
    }

    filter.setCutoffFrequency (smoother.getCurrentValue());
    filter.process (block);
}

void ReverbFrame::runEngine (int engine, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const bool held = engine == springEngine  ? spring() != nullptr
                      : engine == plateEngine   ? plate() != nullptr
                      : engine == shimmerEngine ? shimmer() != nullptr
                                                : hall() != nullptr;
    // Without this, the filtered input would pass through as if it were the reverb's output.
    if (! held)
    {
        block.clear();
        return;
    }

    switch (engine)
    {
        case springEngine:
            spring()->process (block);
            break;
        case plateEngine:
            plate()->process (block);
            break;
        case shimmerEngine:
        {
            auto& engineNow = *shimmer();
            auto* left = block.getChannelPointer (0);
            auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
            const auto numSamples = (int) block.getNumSamples();
            const auto chunk = engineNow.getChunkLength();
            // This engine gets the full pointers and a start offset, not advanced pointers. The
            // chunk length must be above zero or the loop would not end.
            for (int start = 0; start < numSamples; start += chunk)
                engineNow.process (left, right, (int) block.getNumChannels(), start, std::min (chunk, numSamples - start));
            break;
        }
        default:
            hall()->process (block);
            break;
    }
}

void ReverbFrame::process (const juce::dsp::AudioBlock<float>& subBlock) noexcept
{
    const auto c = std::min ((int) subBlock.getNumChannels(), 2);
    const auto numSamples = (int) subBlock.getNumSamples();
    if (c == 0 || numSamples == 0)
        return;

    const auto block = subBlock.getSubsetChannelBlock (0, (size_t) c);

    // The cutoffs move once per block: each ramp skips ahead by the block's length and its filter
    // gets the value reached there.
    lowCutHz.skip (numSamples);
    highCutHz.skip (numSamples);
    // A high cut at or above this counts as off: 19845 * 0.999, about 19825 Hz, at 44100 Hz, and
    // 19980 Hz at 48 kHz, where the 20000 cap applies. A moving ramp keeps its filter on, so a
    // glide towards off is not cut short.
    const auto highLimit = (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;
    const bool lowActive = lowCutHz.isSmoothing() || lowCutHz.getCurrentValue() > 20.01f;
    const bool highActive = highCutHz.isSmoothing() || highCutHz.getCurrentValue() < highLimit;
    if (lowActive && highActive)
    {
        lowCut.setCutoffFrequency (lowCutHz.getCurrentValue());
        highCut.setCutoffFrequency (highCutHz.getCurrentValue());
        TptFilter::processPair (lowCut, highCut, block);
    }
    else
    {
        applyCut (lowCut, lowCutHz, lowActive, block);
        applyCut (highCut, highCutHz, highActive, block);
    }

    const auto current = engineFor (currentType);

    if (! typeCrossfade.isSmoothing())
    {
        // Runs once, in the first block after a fade. With 512-sample blocks at 44100 Hz, the 3527
        // steps span seven blocks and the eighth clears the old engine.
        if (crossfadeJustRan)
        {
            if (engineFor (previousType) != current)
                resetEngine (engineFor (previousType));
            previousType = currentType;
            crossfadeJustRan = false;
        }
        runEngine (current, block);
        return;
    }

    juce::dsp::AudioBlock<float> previousBlock (previousTypeBuffer);
    previousBlock = previousBlock.getSubsetChannelBlock (0, (size_t) c).getSubBlock (0, (size_t) numSamples);
    // The engines overwrite their block, so the input is copied before either of them runs.
    previousBlock.copyFrom (block);

    runEngine (engineFor (previousType), previousBlock);
    runEngine (current, block);

    for (int i = 0; i < numSamples; ++i)
    {
        // Over a quarter turn the squares of cosine and sine add up to 1, which holds the power of
        // two unlike tails steady; halfway, both gains are about 0.707. If the ramp ends inside
        // the block, the value stays at 1 and the rest is in effect the new engine alone.
        const auto t = typeCrossfade.getNextValue() * 1.5707964f;
        const auto fadeOut = std::cos (t), fadeIn = std::sin (t);
        for (int ch = 0; ch < c; ++ch)
            block.setSample (ch, i, fadeOut * previousBlock.getSample (ch, i) + fadeIn * block.getSample (ch, i));
    }
    crossfadeJustRan = true;
}
