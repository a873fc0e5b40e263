#pragma once

#include "plugin/dsp/stretch/MultiChannelRing.h"
#include "plugin/dsp/stretch/Stft.h"
#include "plugin/dsp/stretch/StretchBands.h"
#include "plugin/dsp/stretch/StretchSetting.h"
#include "plugin/dsp/stretch/StretchSnapshot.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// Phase-vocoder time-stretch and pitch-shift on a short-time Fourier transform. Each frame
// predicts every band's output phase from the previous output frame and from its neighbouring
// bands; pitch is shifted by re-mapping bands through a frequency map anchored on spectral peaks.
//
// This class holds the configuration, the signal state and the direct path, on which every frame
// is computed inside the call that needs it. TrackStretcher adds the split path, which computes
// the same frames in steps spread over later calls; both run the frame pieces below in the same
// order so that their outputs agree bit for bit.
class StretchCore
{
public:
    static constexpr int maxChannels = 16;
    static constexpr float minSampleRate = 8000.0f;
    static constexpr float maxSampleRate = 768000.0f;
    static constexpr float minRate = 1.0f / 64.0f;
    static constexpr float maxRate = 64.0f;
    static constexpr float maxSemitones = 48.0f;

    static StretchSetting checkLayout (int channels, float sampleRate) noexcept;
    static StretchSetting checkRate (float rate) noexcept;
    static StretchSetting checkPitch (float semitones) noexcept;

    explicit StretchCore (std::uint32_t seed);

    // Sizes everything for a layout; refused layouts change nothing. Callers reset afterwards.
    StretchSetting presetDefault (int channels, float sampleRate);
    // Keeps room for up to channels channels at this and every later rate, so that a layout that
    // changes only the channel count within it allocates nothing (and, at the same rate, locks
    // nothing): safe on the audio thread.
    void reserveChannels (int channels);
    // tonalityLimit is a fraction of the sample rate; 0 or less means no limit.
    StretchSetting setTransposeSemitones (float semitones, float tonalityLimit) noexcept;
    // Drops the signal state. The buffers it empties are zeroed when something next reads or
    // writes them (a seek overwrites the input history in place instead), so that a start's reset
    // costs nothing in the block it seeks in; every result is the one a clear at once gives.
    void reset() noexcept;
    // Zeroes what a reset left to zero; every path that touches the buffers runs it first. A
    // resting stretcher may run it early, so that its next start does not pay for it.
    void applyPendingClears() noexcept;
    bool hasPendingClears() const noexcept { return historyClearDue || buffersClearDue; }

    // inputs and outputs hold at least the configured channel count of pointers. Returns
    // outputSamples.
    int processDirect (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples) noexcept;

    int inputLatency() const noexcept { return windowSize / 2; }
    int outputLatency() const noexcept { return windowSize - windowSize / 2; }

    int getChannelCount() const noexcept { return channelCount; }
    int getWindowSize() const noexcept { return windowSize; }
    int getInterval() const noexcept { return interval; }
    int getFftSize() const noexcept { return fftSize; }
    int getBandCount() const noexcept { return bandCount; }
    float getPitchFactor() const noexcept { return pitchFactor; }
    float getTonalityLimit() const noexcept { return tonalityLimit; }

    bool snapshotLayoutMatches (const StretchSnapshot& snapshot) const noexcept;
    // Copies the share num / den of a pending spread restore; num >= den completes it.
    void copySnapshotIncrementally (int num, int den) noexcept;
    bool isRestorePending() const noexcept { return restoreSource != nullptr; }

protected:
    static constexpr float noiseFloor = 1e-15f;
    static constexpr float minimumTimeFactor = 0.5f;
    static constexpr float cleanStretchLimit = 2.0f;
    // Offline frames are placed through absolute counts, up to 1 / rate input samples (rounded)
    // before the block starts; the history keeps that much beyond a window and an interval.
    static constexpr int historyMargin = (int) (1.0f / minRate) + 2;

    // Maps output positions to input positions through absolute counts instead of the call's own
    // input and output lengths, so the frames land on the same input whatever the block sizes.
    struct AbsoluteTimeMap
    {
        std::int64_t outputBeforeCall = 0;
        std::int64_t inputBeforeCall = 0;
        std::int64_t anchorInput = 0;
        std::int64_t anchorOutput = 0;
        double anchorCarry = 0.0;
        double rate = 1.0;
    };

    int processDirectMapped (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples,
                             const AbsoluteTimeMap* map) noexcept;

    int frameInputOffset (int frameIndex, int inputSamples, int outputSamples, const AbsoluteTimeMap* map) const noexcept;
    float blockEnergy (const float* const* inputs, int inputSamples) const noexcept;
    void countSilence (float energy, int inputSamples, int outputSamples) noexcept;
    bool silentPassThroughDue (float energy) const noexcept;
    void storeHistory (const float* const* inputs, int inputSamples) noexcept;
    void passThroughSilence (const float* const* inputs, int inputSamples, float* const* outputs, int outputStart,
                             int outputEnd) noexcept;
    void zeroBands() noexcept;
    // The last frame's input offset, made relative to the next call after inputSamples of input.
    void moveInputOffsetBack (int inputSamples) noexcept;

    // Frame pieces shared by the direct and split paths.
    void fillFrame (float* frame, const float* input, int channel, int inputSamples, int offset) const noexcept;
    void analyseInto (int channel, const float* frame, bool previous) noexcept;
    void prepareAdvance (bool newSpectrum, float timeFactor) noexcept;
    void identityBandMap() noexcept;
    void smoothBandEnergy (float smoothingBins) noexcept;
    void findSpectralPeaks (float pitch, float limit) noexcept;
    void buildBandMap() noexcept;
    void predictChannel (int channel) noexcept;
    void propagatePhases (int firstBand, int endBand) noexcept;
    void finishAdvance (bool newSpectrum) noexcept;
    void synthesise (int channel, float* frame) noexcept;
    void advanceSpectrum (bool newSpectrum, float timeFactor) noexcept;
    // A seek after a reset starts the stream one frame early: the first frame then follows a
    // frame like any other, and that frame's tail completes the overlap-add under the first
    // output after the pre-roll, which one frame alone would leave up to a fifth too quiet.
    bool seekLeadInDue() const noexcept { return seekPending && freshSinceReset; }
    void addLeadInTail (int channel, int firstFrameStart, const float* frame) noexcept;
    float drawTimeFactor (float timeFactor) noexcept;
    void reserveChannelRoom();
    float smoothingBins() const noexcept { return (float) fftSize / (float) interval; }

    BandState* bandRow (int channel) noexcept { return bands.data() + (size_t) channel * (size_t) bandCount; }
    BandPrediction* predictionRow (int channel) noexcept
    {
        return predictions.data() + (size_t) channel * (size_t) bandCount;
    }
    int historyKeep() const noexcept { return inputHistory.getStride() - 1; }
    int historyStride() const noexcept { return windowSize + interval + 1 + historyMargin; }
    // The channel count the per-channel buffers keep room for.
    int reservedChannels() const noexcept { return std::max (channelRoom, channelCount); }

    std::int32_t silenceRunSamples = 0;
    bool silenceStartPending = true;
    float pitchFactor = 1.0f;
    float tonalityLimit = 0.5f;
    Stft stft;
    MultiChannelRing inputHistory;
    std::int32_t channelCount = 0;
    std::int32_t channelRoom = 0;
    std::int32_t bandCount = 0;
    std::int32_t lastInputOffset = -1;
    std::vector<float> frameBuffer;
    bool seekPending = false;
    bool freshSinceReset = true;
    // Left to zero since the last reset: the input history; the output ring, spectra and bands.
    bool historyClearDue = false;
    bool buffersClearDue = false;
    float seekStretchFactor = 1.0f;
    std::vector<BandState> bands;
    std::vector<SpectralPeak> peaks;
    std::vector<float> bandEnergy;
    std::vector<float> smoothedEnergy;
    std::vector<BandMapEntry> bandMap;
    std::vector<BandPrediction> predictions;
    std::mt19937 random;

    std::int32_t windowSize = 0;
    std::int32_t interval = 0;
    std::int32_t fftSize = 0;
    float configuredSampleRate = 0.0f;
    // e^{i 2 pi (b + 1/2) interval / fftSize}, shared by every stretcher of the layout.
    std::shared_ptr<const std::vector<std::complex<float>>> phaseRotation;

    // Chosen by the prepare piece of a frame.
    float clampedTimeFactor = 1.0f;
    bool randomTimeFactor = false;
    std::int32_t longStep = 1;

    // Pending spread restore.
    const StretchSnapshot* restoreSource = nullptr;
    std::int32_t restoreSpan = 1;
    std::int32_t restoreOutputDone = 0;
    std::int32_t restoreInputDone = 0;
    std::int32_t restoredOutputSpan = 0;
    std::int32_t restoredOutputRest = 0;
    std::int32_t restoredInput = 0;
    std::int32_t restoredBands = 0;
    std::int32_t restoredPredictions = 0;
    std::int32_t restoredBandMap = 0;
};
