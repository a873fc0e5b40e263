/*
 * Stretches one track's audio in time and pitch, using the core's rings and bands. On the split
 * path process opens a frame, sets its deadline one interval ahead and lets later calls run its
 * steps, forcing what is left when the output needs it. Positions such as validUntil and deadline
 * count from the start of the current block, so processing a block shifts them back. Snapshots
 * carry the running state out and back, at once or in shares, and a pending restore is completed
 * before a new frame starts.
 */
#include "plugin/dsp/stretch/TrackStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TrackStretcher::TrackStretcher (std::uint32_t seed)
    : StretchCore (seed)
{
    makeFresh();
}

// A refused layout, or one equal to the field defaults of 2 channels at 44100 Hz, skips both the
// assignment and the reset and so matches the other constructor.
TrackStretcher::TrackStretcher (std::uint32_t seed, int layoutChannels, float layoutSampleRate)
    : StretchCore (seed)
{
    const bool otherLayout = checkLayout (layoutChannels, layoutSampleRate) == StretchSetting::accepted
                          && (layoutChannels != channels || layoutSampleRate != sampleRate);
    if (otherLayout)
    {
        channels = layoutChannels;
        sampleRate = layoutSampleRate;
    }
    makeFresh();
    if (otherLayout)
        reset();
}

// The preset goes first because the split buffers are sized from channelCount and fftSize. The
// tonality limit is passed as a fraction of the sample rate: 8000 Hz at 44100 Hz is about 0.18.
void TrackStretcher::makeFresh()
{
    presetDefault (channels, sampleRate);
    sizeSplitBuffers();
    verticalStepsSetting = 4;
    setTransposeSemitones (0.0f, tonalityLimitHz / sampleRate);
}

void TrackStretcher::reserveChannels (int newChannels)
{
    StretchCore::reserveChannels (newChannels);
    reserveSplitRoom();
}

void TrackStretcher::reserveSplitRoom()
{
    const auto room = (size_t) reservedChannels() * (size_t) fftSize;
    currentFrames.reserve (room);
    previousFrames.reserve (room);
}

// synthesisFrame holds a single channel, since each synthesis step adds its result to the ring
// before the next one overwrites it.
void TrackStretcher::sizeSplitBuffers()
{
    reserveSplitRoom();
    currentFrames.assign ((size_t) channelCount * (size_t) fftSize, 0.0f);
    previousFrames.assign ((size_t) channelCount * (size_t) fftSize, 0.0f);
    synthesisFrame.assign ((size_t) fftSize, 0.0f);
    dropFrameAndRestore();
    drainCount = 0;
}

void TrackStretcher::dropFrameAndRestore() noexcept
{
    blockActive = false;
    blockLeadIn = false;
    clearBandsAfterBlock = false;
    stepIndex = 0;
    stepCount = 0;
    deadline = 0;
    restoreSource = nullptr;
}

StretchSetting TrackStretcher::configure (int newChannels, float newSampleRate)
{
    if (const auto check = checkLayout (newChannels, newSampleRate); check != StretchSetting::accepted)
        return check;

    if (newChannels == channels && newSampleRate == sampleRate)
        return StretchSetting::accepted;

    const bool rateChanged = newSampleRate != sampleRate;
    channels = newChannels;
    sampleRate = newSampleRate;
    presetDefault (channels, sampleRate);
    sizeSplitBuffers();
    reset();
    if (rateChanged)
        setTransposeSemitones (pitchSemitones, tonalityLimitHz / sampleRate);
    return StretchSetting::accepted;
}

// Both values are checked before either is stored, so a refused rate cannot leave a new pitch
// behind. A split frame under way keeps the pitch factor that startFrame copied.
StretchSetting TrackStretcher::setPitchAndRate (float semitones, float newRate) noexcept
{
    if (const auto check = checkPitch (semitones); check != StretchSetting::accepted)
        return check;
    if (const auto check = checkRate (newRate); check != StretchSetting::accepted)
        return check;

    const bool pitchChanged = semitones != pitchSemitones;
    pitchSemitones = semitones;
    rate = newRate;
    if (pitchChanged)
        setTransposeSemitones (pitchSemitones, tonalityLimitHz / sampleRate);
    return StretchSetting::accepted;
}

void TrackStretcher::reset() noexcept
{
    StretchCore::reset();
    dropFrameAndRestore();
    halfLoaded = false;
    drainCount = 0;
    inputDrift = 0.0;
}

void TrackStretcher::setSplitComputation (bool shouldSplit) noexcept
{
    if (shouldSplit == splitComputation)
        return;
    splitComputation = shouldSplit;
    reset();
}

void TrackStretcher::process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) noexcept
{
    const int n = in.getNumSamples();
    const int m = out.getNumSamples();

    // With too few channels the loop below would ask for ones that do not exist, so the block
    // comes out silent and neither rings nor drift move.
    if (in.getNumChannels() < channels || out.getNumChannels() < channels)
    {
        out.clear();
        processedSinceStats = true;
        return;
    }

    std::array<float*, maxChannels> outputs {};
    for (int c = 0; c < channels; ++c)
    {
        channelPointers[(size_t) c] = in.getReadPointer (c);
        outputs[(size_t) c] = out.getWritePointer (c);
    }
    for (int c = channels; c < out.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (out.getWritePointer (c), m);
    // A reset can leave buffers merely marked as due for clearing, so it comes before the pending
    // clears, and both come before anything reads the rings or bands.
    if (halfLoaded)
        reset();
    applyPendingClears();

    if (splitComputation)
    {
        processSplit (channelPointers.data(), n, outputs.data(), m);
    }
    else
    {
        completeSpreadRestore();
        processDirect (channelPointers.data(), n, outputs.data(), m);
    }

    processedSinceStats = true;
    // Carries the fraction of an input sample a block could not take. At rate 2 with 5 output
    // samples per block, 2.5 are wanted: 2 arrive and 0.5 is carried, then 3 arrive and the carry
    // is 0 again. The clamp keeps other input lengths from piling up a debt.
    if (rate > 0.0f)
        inputDrift = std::clamp ((double) m / (double) rate + inputDrift - (double) n, 0.0, 1.0);
}

// Frames are added into the ring on top of one another, so samples left in place after reading
// would sound again in later frames.
void TrackStretcher::readAndClearRing (float* const* out, int from, int to) noexcept
{
    if (to <= from)
        return;
    auto& ring = stft.outputRing;
    for (int c = 0; c < channelCount; ++c)
    {
        ring.read (c, from, out[c] + from, to - from);
        ring.zero (c, from, to - from);
    }
}

// Walks through the output in stretches bounded by the valid samples and the deadline. With
// validUntil at -1, an interval of 1024 and blocks of 512, the first block opens a frame due at
// 1024, the second plays up to it, and the third forces the steps still missing and opens the next
// frame.
void TrackStretcher::processSplit (const float* const* in, int n, float* const* out, int m) noexcept
{
    const float energy = blockEnergy (in, n);
    if (silentPassThroughDue (energy))
    {
        processSilentSplit (in, n, out, m);
        return;
    }
    countSilence (energy, n, m);

    if (restoreSource != nullptr)
    {
        // Starting a frame needs the complete state, so the restore is finished at once if this
        // block runs past the valid output; otherwise a share is copied in step with the output
        // played.
        if (stft.validUntil + 1 < m || restoreOutputDone + m >= restoreSpan)
            completeSpreadRestore();
        else
            copySnapshotIncrementally (restoreOutputDone + m, restoreSpan);
    }

    for (int j = 0; j < m;)
    {
        if (j >= stft.validUntil + 1)
        {
            startFrame (in, n, m, false);
            continue;
        }
        if (blockActive && deadline <= j)
        {
            forceFinishFrame();
            continue;
        }
        const int end = std::min ({ m, stft.validUntil + 1, blockActive ? deadline : m });
        readAndClearRing (out, j, end);
        j = end;
    }

    // The block's input joins the history only now, since frames started above address it by
    // offsets from the block's start.
    storeHistory (in, n);
    stft.outputRing.advance (m);
    stft.validUntil -= m;
    moveInputOffsetBack (n);
    deadline -= m;
    drainCount = interval;
    if (restoreSource != nullptr)
    {
        restoreOutputDone += m;
        restoreInputDone += n;
    }
}

// Plays what the ring still owes, then copies the input through for the rest of the block. With an
// interval of 1024 and blocks of 512, two silent blocks drain 512 samples each and the third is
// copied from its first sample.
void TrackStretcher::processSilentSplit (const float* const* in, int n, float* const* out, int m) noexcept
{
    completeSpreadRestore();
    // A frame in progress still reads the bands, so in that case its last step clears them
    // instead.
    if (silenceStartPending)
    {
        silenceStartPending = false;
        if (blockActive)
            clearBandsAfterBlock = true;
        else
            zeroBands();
    }

    // The output ring still owes the tail of the last frames; drain it before copying through.
    const int drained = std::min (drainCount, m);
    for (int j = 0; j < drained;)
    {
        if (blockActive && deadline <= j)
        {
            forceFinishFrame();
            continue;
        }
        const int end = blockActive ? std::min (drained, deadline) : drained;
        readAndClearRing (out, j, end);
        j = end;
    }
    passThroughSilence (in, n, out, drained, m);
    storeHistory (in, n);

    if (drained > 0)
    {
        stft.outputRing.advance (drained);
        deadline -= drained;
        drainCount -= drained;
    }
}

// Fixes everything the frame depends on and leaves the computing to runStep. Input is copied into
// the frame buffers here because the steps may run after process has returned and its buffers have
// changed.
void TrackStretcher::startFrame (const float* const* in, int n, int m, bool fromHistoryOnly) noexcept
{
    if (blockActive)
        forceFinishFrame();

    const int frameIndex = stft.validUntil + 1;
    const int inputOffset = fromHistoryOnly ? -windowSize : frameInputOffset (frameIndex, n, m, nullptr);
    const int inputStep = inputOffset - lastInputOffset;
    lastInputOffset = inputOffset;

    blockLeadIn = seekLeadInDue();
    // Without forward movement of the input the last spectrum is used again and its transforms are
    // saved.
    blockNewSpectrum = seekPending || inputStep > 0;
    blockReanalyse = false;
    if (blockNewSpectrum)
    {
        for (int c = 0; c < channelCount; ++c)
            fillFrame (currentFrame (c), fromHistoryOnly ? nullptr : in[c], c, fromHistoryOnly ? 0 : n, inputOffset);
        freshSinceReset = false;

        // The lead-in frame is the one the re-analysis would read; the first frame then follows it.
        blockReanalyse = ! blockLeadIn && (seekPending || inputStep != interval);
        // The frame one interval earlier is needed when the last analysed one is not it: with an
        // interval of 1024, an input step of 1024 takes no extra transform, a step of 2048 does.
        if (blockReanalyse || blockLeadIn)
            for (int c = 0; c < channelCount; ++c)
                fillFrame (previousFrame (c), fromHistoryOnly ? nullptr : in[c], c, fromHistoryOnly ? 0 : n,
                           inputOffset - interval);
    }

    // An interval of 1024 over an input step of 512 gives a factor of 2. The lower bound covers
    // steps of zero or less. seekPending is cleared only after this line has read it.
    blockTimeFactor = seekPending ? seekStretchFactor : (float) interval / (float) std::max (1, inputStep);
    blockPitchFactor = pitchFactor;
    blockTonalityLimit = tonalityLimit;
    seekPending = false;
    // Step indices are decoded from mapSteps and verticalSteps, so both are held for the whole
    // frame; a setting changed halfway would turn an index into a different step.
    mapSteps = pitchFactor == 1.0f ? 1 : 2;
    verticalSteps = verticalStepsSetting;
    stepIndex = 0;
    ++blocksStarted;
    blockActive = true;
    stepCount = (blockLeadIn ? frameSteps (true, false) : 0) + frameSteps (blockNewSpectrum, blockReanalyse);
    weightLeft = 0;
    for (int i = 0; i < stepCount; ++i)
        weightLeft += stepWeight (i);

    // Earlier frames cover the coming interval and this one is added from the deadline on. With
    // frameIndex at 300 and an interval of 1024, validUntil becomes 1323 and the deadline 1324.
    stft.validUntil += interval;
    deadline = stft.validUntil + 1;
}

int TrackStretcher::frameSteps (bool newSpectrum, bool reanalyse) const noexcept
{
    return (newSpectrum ? channelCount : 0) + (reanalyse ? channelCount : 0) + 1 + mapSteps + channelCount + verticalSteps
         + channelCount;
}

void TrackStretcher::runStep() noexcept
{
    int index = stepIndex;
    weightLeft = std::max (0, weightLeft - stepWeight (index));
    // A lead-in block runs two frames back to back: with 12 steps each, index 11 ends the lead-in
    // and index 12 is step 0 of the frame proper.
    if (blockLeadIn)
    {
        const int leadInSteps = frameSteps (true, false);
        if (index < leadInSteps)
            runFrameStep (index, true);
        else
            runFrameStep (index - leadInSteps, false);
    }
    else
    {
        runFrameStep (index, false);
    }

    if (++stepIndex >= stepCount)
    {
        blockActive = false;
        if (clearBandsAfterBlock)
        {
            clearBandsAfterBlock = false;
            zeroBands();
        }
    }
}

// Takes the size of each group off the index until it falls inside one, so the groups must agree
// with frameSteps. With two channels, a new spectrum, no re-analysis and an identity map, index 4
// loses 2, 1 and 1 and becomes the prediction of channel 0.
TrackStretcher::FrameStep TrackStretcher::frameStepAt (int index, bool leadIn) const noexcept
{
    const int count = channelCount;
    const bool newSpectrum = leadIn || blockNewSpectrum;
    const bool reanalyse = ! leadIn && blockReanalyse;

    if (newSpectrum)
    {
        if (index < count)
            return { FrameStep::analysis, index };
        index -= count;
    }
    if (reanalyse)
    {
        if (index < count)
            return { FrameStep::reanalysis, index };
        index -= count;
    }
    if (index == 0)
        return { FrameStep::preparation, 0 };
    index -= 1;
    if (index < mapSteps)
        return { mapSteps == 1 ? FrameStep::identityMap : index == 0 ? FrameStep::smoothing : FrameStep::peakMap, 0 };
    index -= mapSteps;
    if (index < count)
        return { FrameStep::prediction, index };
    index -= count;
    if (index < verticalSteps)
        return { FrameStep::propagation, index };
    index -= verticalSteps;
    return { FrameStep::synthesis, index };
}

int TrackStretcher::weightOf (FrameStep step, bool newSpectrum) const noexcept
{
    // Relative costs at any size (every piece scales with the band count): a transform of one
    // channel, a prediction or a rotation of every band is 4; the phase propagation is about 15
    // in all, shared by its steps.
    switch (step.kind)
    {
        case FrameStep::analysis:
        case FrameStep::reanalysis:
        case FrameStep::prediction:
        case FrameStep::synthesis: return 4;
        case FrameStep::preparation: return newSpectrum ? 4 : 1;
        case FrameStep::identityMap: return 1;
        case FrameStep::smoothing:
        case FrameStep::peakMap: return 2;
        // Rounded up so that small steps still count: 4 steps weigh 4 each, a single one weighs 15
        // and 256 weigh 1 each.
        case FrameStep::propagation: return std::max (1, (15 + verticalSteps - 1) / verticalSteps);
    }
    return 1;
}

int TrackStretcher::stepWeight (int index) const noexcept
{
    if (blockLeadIn)
    {
        const int leadInSteps = frameSteps (true, false);
        if (index < leadInSteps)
            return weightOf (frameStepAt (index, true), true);
        return weightOf (frameStepAt (index - leadInSteps, false), blockNewSpectrum);
    }
    return weightOf (frameStepAt (index, false), blockNewSpectrum);
}

void TrackStretcher::runFrameStep (int index, bool leadIn) noexcept
{
    const bool newSpectrum = leadIn || blockNewSpectrum;
    const auto step = frameStepAt (index, leadIn);
    const int part = step.part;

    switch (step.kind)
    {
        case FrameStep::analysis:
            // The lead-in samples sit in the previous-frame buffer but are analysed as a new
            // spectrum, so that the first frame can follow on from them.
            analyseInto (part, leadIn ? previousFrame (part) : currentFrame (part), false);
            return;
        case FrameStep::reanalysis:
            analyseInto (part, previousFrame (part), true);
            return;
        case FrameStep::preparation:
            prepareAdvance (newSpectrum, blockTimeFactor);
            return;
        case FrameStep::identityMap:
            identityBandMap();
            return;
        case FrameStep::smoothing:
            smoothBandEnergy (smoothingBins());
            return;
        case FrameStep::peakMap:
            findSpectralPeaks (blockPitchFactor, blockTonalityLimit);
            buildBandMap();
            return;
        case FrameStep::prediction:
            predictChannel (part);
            return;
        case FrameStep::propagation:
        {
            // Neighbouring parts share their limits, so no band is skipped or done twice: 1025
            // bands in 4 parts split at 256, 512 and 768.
            const auto first = (int) ((std::int64_t) part * bandCount / verticalSteps);
            const auto end = (int) ((std::int64_t) (part + 1) * bandCount / verticalSteps);
            propagatePhases (first, end);
            if (part == verticalSteps - 1)
                finishAdvance (newSpectrum);
            return;
        }
        case FrameStep::synthesis:
            if (part >= channelCount)
                return;
            synthesise (part, synthesisFrame.data());
            // The deadline moves back with the ring, so the result lands at the same output sample
            // whether this step runs now or some blocks later.
            if (leadIn)
                addLeadInTail (part, deadline, synthesisFrame.data());
            else
                stft.outputRing.add (part, deadline, synthesisFrame.data(), windowSize);
            return;
    }
}

void TrackStretcher::finishFrame() noexcept
{
    while (blockActive)
        runStep();
}

void TrackStretcher::forceFinishFrame() noexcept
{
    forcedSteps += stepCount - stepIndex;
    finishFrame();
}

bool TrackStretcher::runPendingStep() noexcept
{
    if (! blockActive)
        return false;
    runStep();
    return true;
}

void TrackStretcher::seek (const juce::AudioBuffer<float>& preroll) noexcept
{
    const int n = preroll.getNumSamples();
    if (rate <= 0.0f || n <= 0 || preroll.getNumChannels() <= 0)
        return;

    // A restore still copying would later write over the pre-roll in the history, so it is
    // finished first.
    completeSpreadRestore();
    if (halfLoaded)
        reset();
    for (int c = 0; c < channels; ++c)
        channelPointers[(size_t) c] = preroll.getReadPointer (c < preroll.getNumChannels() ? c : 0);

    // The window writes the newest keep samples of every channel's span and every other sample is
    // zeroed: what clearing the whole history and writing them leaves, touching each sample once.
    const int keep = std::min (n, historyKeep());
    const int stride = inputHistory.getStride();
    float energy = 0.0f;
    for (int c = 0; c < channelCount; ++c)
    {
        const float* source = channelPointers[(size_t) c] + (n - keep);
        // Both calls together cover one stride ending at n. With a stride of 8192, n of 6000 and
        // keep of 5000, positions -2192 to 999 are zeroed and 1000 to 5999 written.
        inputHistory.zero (c, n - stride, stride - keep);
        inputHistory.write (c, n - keep, source, keep);
        for (int i = 0; i < keep; ++i)
            energy += source[i] * source[i];
    }
    inputHistory.zero (channelCount - 1, n, inputHistory.getLength() - channelCount * stride);
    // The whole history has just been set; a clear still due would wipe the pre-roll at the next
    // run.
    historyClearDue = false;
    inputHistory.advance (n);

    if (energy >= noiseFloor)
    {
        silenceRunSamples = 0;
        silenceStartPending = true;
    }

    seekPending = true;
    const double p = 1.0 / (double) rate;
    // At rate 2 and an interval of 1024 the input step is 512 and the factor 2. For steps of one
    // sample or less the factor stops at the interval.
    seekStretchFactor = (float) (p * interval > 1.0 ? 1.0 / p : (double) interval);
}

bool TrackStretcher::primeOutput() noexcept
{
    const bool primed = beginPrimeOutput();
    if (primed && splitComputation)
        forceFinishFrame();
    return primed;
}

bool TrackStretcher::beginPrimeOutput() noexcept
{
    if (halfLoaded)
        reset();
    // Refused unless the valid output is exactly used up, and also after two windows of silence.
    if (stft.validUntil != -1 || silenceRunSamples >= 2 * windowSize)
        return false;
    applyPendingClears();

    if (splitComputation)
    {
        completeSpreadRestore();
        if (blockActive)
            forceFinishFrame();
        startFrame (nullptr, 0, 1, true);
        return true;
    }

    std::array<float, maxChannels> scratch {};
    std::array<float*, maxChannels> outputs {};
    for (int c = 0; c < channelCount; ++c)
        outputs[(size_t) c] = scratch.data() + c;
    // Asking for one output sample from no input makes the direct path compute the first frame.
    // Moving the ring and validUntil back by that sample lets the next process call start at the
    // same output position.
    processDirect (channelPointers.data(), 0, outputs.data(), 1);
    stft.outputRing.advance (-1);
    stft.validUntil += 1;
    return true;
}

// Answers how many input samples the pending output takes, using the drift kept by process. At
// rate 2, 5 pending samples give 2 without drift and 3 with a drift of 0.5. The minimum caps the
// result: 6 pending with a drift of 1 give 3, not 4.
int TrackStretcher::outputSamplesForPending() const noexcept
{
    if (rate <= 0.0f)
        return pendingOutput;
    const double x = (double) pendingOutput / (double) rate;
    const auto a = (std::int64_t) std::floor (x + inputDrift);
    const auto b = (std::int64_t) std::ceil (x);
    if (a < 0)
        return 0;
    return (int) std::min (a, b);
}

int TrackStretcher::outputLatency() const noexcept
{
    return StretchCore::outputLatency() + (splitComputation ? interval : 0);
}

int TrackStretcher::getTotalLatency() const noexcept
{
    return outputLatency() + (int) ((float) (windowSize / 2) * rate);
}

// Dividing by the rate turns an output distance into an input distance. With a window of 4096, an
// output latency of 2048 and rate 2, 512 output samples give 768 + 2048 = 2816.
int TrackStretcher::inputOffsetBefore (int outputSamples) const noexcept
{
    const double steps = (double) (outputLatency() - outputSamples) / std::max ((double) rate, 1e-6);
    return windowSize / 2 + (int) std::nearbyint (steps);
}

int TrackStretcher::inputOffsetAfter (int outputSamples) const noexcept
{
    const double steps = (double) (outputLatency() + outputSamples) / std::max ((double) rate, 1e-6);
    return windowSize / 2 + (int) std::nearbyint (steps);
}

void TrackStretcher::seedRandomDeterministically() noexcept
{
    // Saved by the first call only; a second call before the restore would otherwise store the
    // seeded state over the live one.
    if (! randomSaved)
    {
        savedRandom = random;
        randomSaved = true;
    }
    random.seed (prerollSeed);
}

void TrackStretcher::restoreRandomState() noexcept
{
    if (randomSaved)
    {
        random = savedRandom;
        randomSaved = false;
    }
}

TrackStretcher::StepCounters TrackStretcher::takeStepCounters() noexcept
{
    const StepCounters counters { forcedSteps, blocksStarted, processedSinceStats };
    forcedSteps = 0;
    blocksStarted = 0;
    processedSinceStats = false;
    return counters;
}

void TrackStretcher::reserveSnapshot (StretchSnapshot& s) const
{
    s.snapOutputRing.reserve ((size_t) stft.outputRing.getLength());
    s.snapInputRing.reserve ((size_t) inputHistory.getLength());
    s.snapBands.reserve (bands.size());
    s.snapPredictions.reserve (predictions.size());
    s.snapBandMap.reserve (bandMap.size());
}

namespace
{
// Compares from each ring's own position, so equal samples stored at different offsets count as
// equal. By value 0.0 also equals -0.0, unlike in the byte tests.
bool ringsHoldSameSamples (const float* saved, std::uint32_t savedPosition, const MultiChannelRing& live) noexcept
{
    const auto mask = live.getMask();
    const auto position = live.getPosition();
    const float* samples = live.data();
    for (std::uint32_t k = 0; k <= mask; ++k)
        if (saved[(savedPosition + k) & mask] != samples[(position + k) & mask])
            return false;
    return true;
}

template <typename Record>
bool sameBytes (const std::vector<Record>& a, const std::vector<Record>& b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (Record)) == 0);
}

// A buffer that a reset left to zero compares and captures as the zeros it stands for: samples as
// ringsHoldSameSamples compares them, records byte for byte.
bool holdsOnlyZeroSamples (const std::vector<float>& saved) noexcept
{
    return std::all_of (saved.begin(), saved.end(), [] (float x) { return x == 0.0f; });
}

template <typename Record>
bool holdsOnlyZeroBytes (const std::vector<Record>& records) noexcept
{
    return std::all_of (records.begin(), records.end(), [] (const Record& r) {
        const Record zero {};
        return std::memcmp (&r, &zero, sizeof (Record)) == 0;
    });
}

template <typename Record>
void captureRecords (std::vector<Record>& target, const Record* source, size_t count, bool zeroed) noexcept
{
    target.resize (count);
    // While a clear is due the source still holds old values, so zeros are captured in their
    // place.
    if (zeroed)
        std::fill (target.begin(), target.end(), Record {});
    else
        std::copy (source, source + count, target.begin());
}
} // namespace

bool TrackStretcher::captureState (StretchSnapshot& s) const noexcept
{
    const auto& ring = stft.outputRing;
    if (s.snapOutputRing.capacity() < (size_t) ring.getLength() || s.snapInputRing.capacity() < (size_t) inputHistory.getLength()
        || s.snapBands.capacity() < bands.size() || s.snapPredictions.capacity() < predictions.size()
        || s.snapBandMap.capacity() < bandMap.size())
        return false;
    // A frame or restore under way, or a reset still owed, has no place in the snapshot's fields,
    // so capturing is refused.
    if (blockActive || restoreSource != nullptr || halfLoaded)
        return false;

    s.snapChannels = channelCount;
    s.snapBandCount = bandCount;
    s.snapWindowSize = windowSize;
    s.snapInterval = interval;
    s.snapOutputRingLength = ring.getLength();
    s.snapInputRingLength = inputHistory.getLength();
    s.snapOutputRingPosition = (std::int32_t) ring.getPosition();
    s.snapInputRingPosition = (std::int32_t) inputHistory.getPosition();
    s.snapValidUntilPlusOne = stft.validUntil + 1;
    s.snapLastInputOffset = lastInputOffset;
    s.snapSilenceRunSamples = silenceRunSamples;
    s.snapSilenceStartPending = silenceStartPending;
    s.snapSeekPending = seekPending;
    s.snapFreshSinceReset = freshSinceReset;
    s.snapSeekStretchFactor = seekStretchFactor;
    s.snapDrainCount = drainCount;

    captureRecords (s.snapOutputRing, ring.data(), (size_t) ring.getLength(), buffersClearDue);
    captureRecords (s.snapInputRing, inputHistory.data(), (size_t) inputHistory.getLength(), historyClearDue);
    captureRecords (s.snapBands, bands.data(), bands.size(), buffersClearDue);
    s.snapPredictions.resize (predictions.size());
    std::copy (predictions.begin(), predictions.end(), s.snapPredictions.begin());
    s.snapBandMap.resize (bandMap.size());
    std::copy (bandMap.begin(), bandMap.end(), s.snapBandMap.begin());

    s.snapInputDrift = inputDrift;
    s.snapSplitComputation = splitComputation;
    return true;
}

bool TrackStretcher::stateEquals (const StretchSnapshot& s) const noexcept
{
    // The layout must match before the rings are compared, because the saved samples are indexed
    // with the live ring's mask.
    if (s.snapInputDrift != inputDrift || s.snapSplitComputation != splitComputation || ! snapshotLayoutMatches (s))
        return false;
    if (s.snapValidUntilPlusOne != stft.validUntil + 1 || s.snapLastInputOffset != lastInputOffset
        || s.snapSilenceRunSamples != silenceRunSamples || s.snapSilenceStartPending != silenceStartPending
        || s.snapSeekPending != seekPending || s.snapFreshSinceReset != freshSinceReset || s.snapDrainCount != drainCount)
        return false;
    if (blockActive || restoreSource != nullptr || halfLoaded)
        return false;
    if (std::memcmp (&s.snapSeekStretchFactor, &seekStretchFactor, sizeof (float)) != 0)
        return false;

    const auto outputSame = buffersClearDue ? holdsOnlyZeroSamples (s.snapOutputRing)
                                            : ringsHoldSameSamples (s.snapOutputRing.data(), (std::uint32_t) s.snapOutputRingPosition,
                                                                    stft.outputRing);
    const auto inputSame = historyClearDue ? holdsOnlyZeroSamples (s.snapInputRing)
                                           : ringsHoldSameSamples (s.snapInputRing.data(), (std::uint32_t) s.snapInputRingPosition,
                                                                   inputHistory);
    const auto bandsSame = buffersClearDue ? holdsOnlyZeroBytes (s.snapBands) : sameBytes (s.snapBands, bands);
    return outputSame && inputSame && bandsSame && sameBytes (s.snapPredictions, predictions)
        && sameBytes (s.snapBandMap, bandMap);
}

// splitComputation is assigned directly, since setSplitComputation would reset the state being
// loaded. Pitch and rate are not in the snapshot and stay as they are.
void TrackStretcher::applySnapshotScalars (const StretchSnapshot& s) noexcept
{
    stft.outputRing.setPosition ((std::uint32_t) s.snapOutputRingPosition);
    stft.validUntil = s.snapValidUntilPlusOne - 1;
    inputHistory.setPosition ((std::uint32_t) s.snapInputRingPosition);
    lastInputOffset = s.snapLastInputOffset;
    silenceRunSamples = s.snapSilenceRunSamples;
    silenceStartPending = s.snapSilenceStartPending;
    seekPending = s.snapSeekPending;
    freshSinceReset = s.snapFreshSinceReset;
    seekStretchFactor = s.snapSeekStretchFactor;
    dropFrameAndRestore();
    drainCount = s.snapDrainCount;
    inputDrift = s.snapInputDrift;
    splitComputation = s.snapSplitComputation;
    halfLoaded = false;
}

// With a span of 768 and 512 done, 128 more samples bring the copy to 640 of 768 and the next 128
// complete it.
void TrackStretcher::continueSpreadRestore (int samples) noexcept
{
    if (restoreSource == nullptr)
        return;
    if (samples <= 0 || restoreOutputDone + samples >= restoreSpan)
    {
        completeSpreadRestore();
        return;
    }
    restoreOutputDone += samples;
    copySnapshotIncrementally (restoreOutputDone, restoreSpan);
}

void TrackStretcher::abandonSpreadRestore() noexcept
{
    if (restoreSource == nullptr)
        return;
    // What callers read before the next run already reads as after a reset; the rings and bands
    // wait for it.
    dropFrameAndRestore();
    drainCount = 0;
    inputDrift = 0.0;
    // Makes process, seek and priming reset first; a restore drops the flag, as it loads
    // everything anew.
    halfLoaded = true;
}

bool TrackStretcher::restoreState (const StretchSnapshot& s) noexcept
{
    if (! snapshotLayoutMatches (s))
        return false;

    // Clears still due have to happen before the copy, or the next run would wipe the restored
    // samples.
    applyPendingClears();
    applySnapshotScalars (s);
    std::copy (s.snapOutputRing.begin(), s.snapOutputRing.end(), stft.outputRing.data());
    std::copy (s.snapInputRing.begin(), s.snapInputRing.end(), inputHistory.data());
    std::copy (s.snapBands.begin(), s.snapBands.end(), bands.begin());
    std::copy (s.snapPredictions.begin(), s.snapPredictions.end(), predictions.begin());
    std::copy (s.snapBandMap.begin(), s.snapBandMap.end(), bandMap.begin());
    return true;
}

// Positions and flags change at once, rings and bands follow in shares. 1024 valid samples with an
// interval of 1024 give a span of 768; with hardly any valid output the span is 1 and the first
// block completes the copy.
bool TrackStretcher::beginSpreadRestore (const StretchSnapshot& s) noexcept
{
    if (! snapshotLayoutMatches (s))
        return false;

    applyPendingClears();
    applySnapshotScalars (s);
    // Set after applySnapshotScalars, which drops any pending restore and would null the pointer
    // again.
    restoreSource = &s;
    restoreOutputDone = 0;
    restoreInputDone = 0;
    restoredOutputSpan = 0;
    restoredOutputRest = 0;
    restoredInput = 0;
    restoredBands = 0;
    restoredPredictions = 0;
    restoredBandMap = 0;
    // Complete a quarter interval before the next frame is due.
    restoreSpan = std::max (1, s.snapValidUntilPlusOne - interval / 4);
    return true;
}
