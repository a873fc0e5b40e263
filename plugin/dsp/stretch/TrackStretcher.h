#pragma once

#include "plugin/dsp/stretch/StretchCore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

// The real-time stretcher the engine owns for each track and voice slot (audio thread).
//
// With split computation on, a frame is started when playback reaches it but only has to be
// complete one interval later: its work is cut into steps that the engine runs between audio
// blocks (runPendingStep), nearest deadline first, and whatever is still missing when the output
// needs it runs inside process and is counted in forcedSteps. The split output equals the direct
// output delayed by exactly one interval.
//
// Nothing here allocates or locks after configure: process, seek, primeOutput, runPendingStep,
// captureState (into reserved storage) and the restores are safe on the audio thread.
class TrackStretcher : public StretchCore
{
public:
    // The seed of the engine's stretchers (plus the stretcher's index), and the one every pre-roll
    // draws from so that live and primed pre-rolls leave identical states.
    static constexpr std::uint32_t engineSeed = 1592612839u;
    static constexpr std::uint32_t prerollSeed = 723345133u;
    // More steps than this only add call overhead; the bound keeps the step count far from overflow.
    static constexpr int maxVerticalSteps = 256;

    struct StepCounters
    {
        int forcedSteps = 0;
        int blocksStarted = 0;
        bool processed = false;
    };

    explicit TrackStretcher (std::uint32_t seed);
    // Made at a layout: as configure leaves one made at the default, without working out the
    // default's buffers and tables first. A refused layout leaves the default.
    TrackStretcher (std::uint32_t seed, int layoutChannels, float layoutSampleRate);

    // Refused settings leave the stretcher unchanged. Within the room reserveChannels keeps, a
    // new channel count at the same rate allocates and locks nothing (audio thread); anything
    // else sizes buffers and tables anew (message thread).
    StretchSetting configure (int newChannels, float newSampleRate);
    // Message thread: room for up to channels channels, kept across later rates.
    void reserveChannels (int channels);
    StretchSetting setPitchAndRate (float semitones, float newRate) noexcept;
    void reset() noexcept;

    // in and out have at least the configured channel count; every sample of in is read and
    // every sample of out written.
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) noexcept;
    // Loads pre-roll input (a mono pre-roll feeds every channel); callers reset first.
    void seek (const juce::AudioBuffer<float>& preroll) noexcept;
    bool primeOutput() noexcept;
    // primeOutput with split computation on leaves the first frame's steps to runPendingStep, so
    // that a caller can spread them; the state once they have run is the same.
    bool beginPrimeOutput() noexcept;
    bool runPendingStep() noexcept;

    void setPendingOutput (int samples) noexcept { pendingOutput = samples; }
    int outputSamplesForPending() const noexcept;

    int getLatencySamples() const noexcept { return windowSize + interval; }
    int outputLatency() const noexcept;
    int getTotalLatency() const noexcept;
    int inputOffsetBefore (int outputSamples) const noexcept;
    int inputOffsetAfter (int outputSamples) const noexcept;

    void seedRandomDeterministically() noexcept;
    void restoreRandomState() noexcept;

    // Switching resets the stretcher, as the two paths keep different output alignments.
    void setSplitComputation (bool shouldSplit) noexcept;
    bool getSplitComputation() const noexcept { return splitComputation; }
    void setVerticalSteps (int steps) noexcept { verticalStepsSetting = std::clamp (steps, 1, maxVerticalSteps); }

    // Scheduling state read by the engine after every block.
    bool hasActiveFrame() const noexcept { return blockActive; }
    int remainingSteps() const noexcept { return blockActive ? stepCount - stepIndex : 0; }
    // The remaining steps' and the next step's cost, in units of about a quarter of a transform.
    int remainingWeight() const noexcept { return blockActive ? weightLeft : 0; }
    int nextStepWeight() const noexcept { return blockActive ? stepWeight (stepIndex) : 0; }
    int frameDeadline() const noexcept { return deadline; }
    // Reads and zeroes forcedSteps, blocksStarted and processedSinceStats.
    StepCounters takeStepCounters() noexcept;

    float getRate() const noexcept { return rate; }
    float getPitchSemitones() const noexcept { return pitchSemitones; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getChannels() const noexcept { return channels; }
    double getInputDrift() const noexcept { return inputDrift; }

    // Snapshots. reserveSnapshot allocates (message thread); the rest never does.
    void reserveSnapshot (StretchSnapshot& snapshot) const;
    bool captureState (StretchSnapshot& snapshot) const noexcept;
    bool stateEquals (const StretchSnapshot& snapshot) const noexcept;
    bool restoreState (const StretchSnapshot& snapshot) noexcept;
    // The snapshot must stay alive and unchanged until the restore completes.
    bool beginSpreadRestore (const StretchSnapshot& snapshot) noexcept;
    void completeSpreadRestore() noexcept { copySnapshotIncrementally (1, 1); }
    // For a stretcher that did not run this block: copies the share of a pending restore that
    // samples more of output would have taken, or all of it once the span is used up.
    void continueSpreadRestore (int samples) noexcept;
    // For a stretcher nothing plays any more: drops a pending restore instead of finishing it.
    // Whatever it left half loaded is cleared by a reset before the stretcher runs or is
    // captured again, unless a seek's reset or a restore comes first.
    void abandonSpreadRestore() noexcept;
    bool isHalfLoaded() const noexcept { return halfLoaded; }

private:
    void sizeSplitBuffers();
    void reserveSplitRoom();
    // The buffers, tables and settings of a new stretcher at its layout.
    void makeFresh();
    void processSplit (const float* const* in, int n, float* const* out, int m) noexcept;
    void processSilentSplit (const float* const* in, int n, float* const* out, int m) noexcept;
    void startFrame (const float* const* in, int n, int m, bool fromHistoryOnly) noexcept;
    void runStep() noexcept;
    struct FrameStep
    {
        enum Kind
        {
            analysis,
            reanalysis,
            preparation,
            identityMap,
            smoothing,
            peakMap,
            prediction,
            propagation,
            synthesis
        };
        Kind kind;
        int part;
    };
    FrameStep frameStepAt (int index, bool leadIn) const noexcept;
    int weightOf (FrameStep step, bool newSpectrum) const noexcept;
    int stepWeight (int index) const noexcept;
    void runFrameStep (int index, bool leadIn) noexcept;
    int frameSteps (bool newSpectrum, bool reanalyse) const noexcept;
    void finishFrame() noexcept;
    void forceFinishFrame() noexcept;
    void readAndClearRing (float* const* out, int from, int to) noexcept;
    void applySnapshotScalars (const StretchSnapshot& snapshot) noexcept;
    // Ends any frame without finishing it and drops a pending restore.
    void dropFrameAndRestore() noexcept;
    float* currentFrame (int channel) noexcept { return currentFrames.data() + (size_t) channel * (size_t) fftSize; }
    float* previousFrame (int channel) noexcept { return previousFrames.data() + (size_t) channel * (size_t) fftSize; }

    std::array<const float*, maxChannels> channelPointers {};
    int channels = 2;
    float pitchSemitones = 0.0f;
    float sampleRate = 44100.0f;
    float rate = 1.0f;
    float tonalityLimitHz = 8000.0f;
    int pendingOutput = 0;
    double inputDrift = 0.0;
    bool splitComputation = false;
    bool processedSinceStats = false;
    bool halfLoaded = false;

    bool blockActive = false;
    int stepIndex = 0;
    int stepCount = 0;
    int weightLeft = 0;
    int deadline = 0;
    bool blockLeadIn = false;
    bool blockNewSpectrum = false;
    bool blockReanalyse = false;
    float blockTimeFactor = 1.0f;
    float blockPitchFactor = 1.0f;
    float blockTonalityLimit = 0.5f;
    int verticalStepsSetting = 4;
    int verticalSteps = 4;
    int mapSteps = 1;
    bool clearBandsAfterBlock = false;
    int drainCount = 0;
    int forcedSteps = 0;
    int blocksStarted = 0;
    std::vector<float> currentFrames;
    std::vector<float> previousFrames;
    std::vector<float> synthesisFrame;

    std::mt19937 savedRandom;
    bool randomSaved = false;
};
