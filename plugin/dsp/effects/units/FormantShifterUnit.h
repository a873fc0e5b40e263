#pragma once

#include "plugin/dsp/effects/filters/TptFilter.h"

#include "plugin/dsp/stretch/ComplexFft.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>

#include <memory>
#include <vector>

// Moves the spectral envelope up or down without moving pitch, by linear prediction: every hop an
// all-pole envelope is fitted to a low-passed, pre-emphasised mono frame, resampled along the
// frequency axis and turned back into an all-pole model; each channel is whitened by the old
// model and re-coloured by the new one, both as lattices whose reflection coefficients glide
// from frame to frame. The shift is reduced for noisy, very quiet and transient material.
class FormantShifterUnit
{
public:
    struct Geometry
    {
        double sampleRate = 44100.0;
        int order = 30;
        int frameLength = 529;
        int hop = 232;
        int fftSize = 1024;
        int bins = 513;

        static Geometry forSampleRate (double sampleRate) noexcept;
    };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void snapSmoothersToTargets() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setSemitones (float semitones) noexcept;

    const Geometry& getGeometry() const noexcept { return geometry; }
    float lastEffectiveSemitones() const noexcept { return effectiveSemitones; }
    bool isActive() const noexcept { return active; }

private:
    void analyseFrame() noexcept;
    void filterSample (int index, const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;
    // Levinson-Durbin on r[0..p]; fills the predictor and the reflection coefficients, returns the error.
    float levinson (const std::vector<float>& r, std::vector<float>& predictor, std::vector<float>& reflection) noexcept;
    static void follow (float& envelope, float input, float attack, float release) noexcept;

    Geometry geometry;
    int channels = 1;
    static constexpr int coefficientInterval = 8;
    int analysisCountdown = 0;
    int coefficientCountdown = 0;
    int historyIndex = 0;
    float glidePosition = 1.0f;
    float glideStep = 1.0f;
    float semitones = 0.0f;
    float effectiveSemitones = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> semitoneGlide, activeGlide;
    bool active = false;

    TptFilter analysisLowPass, analysisHighPass;
    float preEmphasis = 0.9886f;
    float preEmphasisState = 0.0f;
    float fastEnvelope = 0.0f, slowEnvelope = 0.0f, highBandEnvelope = 0.0f, lowBandEnvelope = 0.0f;
    float transientFactor = 1.0f;
    float peakRatio = 0.0f;
    float coef1ms = 0.0f, coef10ms = 0.0f, coef120ms = 0.0f, coef3ms = 0.0f, coef40ms = 0.0f, coef05ms = 0.0f,
          coef70ms = 0.0f, frameSmoothing = 0.0f;

    std::vector<float> history, window, frame;
    std::vector<float> lagWindow, lagExponent;
    std::vector<float> autocorrelation, smoothedAutocorrelation, normalisedAutocorrelation, targetAutocorrelation;
    std::vector<float> analysisPredictor, targetPredictor;
    std::vector<float> analysisPrevious, analysisNew, targetPrevious, targetNew, analysisCurrent, targetCurrent;
    std::vector<float> envelope, smoothedEnvelope, targetEnvelope, preEmphasisResponse, warpWeight;
    std::vector<float> cosineTable;
    std::vector<std::complex<float>> fftInput, fftOutput;
    std::vector<float> whiteningState, colouringState;
    float gainPrevious = 1.0f, gainNew = 1.0f, gainCurrent = 1.0f;
    float analysisError = 1.0f;
    juce::AudioBuffer<float> dry;
    // The project's own transform: the framework's FFTW path allocates scratch memory on some
    // executions, which the audio thread must not do.
    ComplexFft fft;
};
