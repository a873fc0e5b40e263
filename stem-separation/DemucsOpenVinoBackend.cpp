/*
 * Turns one source buffer into four stems in a fixed chain. The public calls differ only in the
 * release flag they pass to run, which has prepareSource check the input and load the shared
 * engine, makes a stereo mix, and gives it to separateModelMix to work through segment by segment.
 * Failures travel up as a string that run stores in lastError; an empty string with a false return
 * means the call was cancelled. The result is written only after the last segment, so a failed
 * call leaves it as it was.
 */
#include "stem-separation/DemucsOpenVinoBackend.h"

#include "shared/stem-protocol/StemProtocol.h"
#include "stem-separation/SpectrogramTransform.h"

#include <cmath>

namespace StemSeparation
{
namespace
{
// Buffer offsets below are worked out from these constants and not from the model, so they must
// agree with the geometry the engine accepts when it loads.
constexpr int sourceCount = 4;
constexpr int mixChannels = 2;
// The network gives drums, bass, other, vocals.
constexpr int drumsSource = 0, bassSource = 1, otherSource = 2, vocalsSource = 3;

void releaseBuffer (juce::AudioBuffer<float>& buffer)
{
    // Assigning an empty buffer frees the old memory and leaves 0 channels and 0 samples, as
    // separateAndRelease promises.
    buffer = juce::AudioBuffer<float>();
}
} // namespace

// Only takes a share in the common engine; nothing is loaded until the first separation reaches
// prepareSource. The shared pointer keeps the loaded model alive between calls on this backend.
DemucsOpenVinoBackend::DemucsOpenVinoBackend (const StemBackendSettings& s)
    : engine (StemInferenceEngine::getSharedEngine()), settings (s)
{
}

// Looks at files only. The runtime's version and the model's shapes are checked later by
// loadEngine, so true here does not yet mean that a load succeeds.
bool DemucsOpenVinoBackend::checkInstalled (juce::String& error)
{
    if (! settings.runtimeDir.getChildFile ("libopenvino_c.so").existsAsFile())
    {
        error = "OpenVINO runtime not installed at " + settings.runtimeDir.getFullPathName();
        return false;
    }
    // A model file of 0 bytes counts as missing. Whichever of the two fails, the message names the
    // XML file's folder.
    const auto present = [] (const juce::File& f) { return f.existsAsFile() && f.getSize() > 0; };
    if (! present (settings.modelXml) || ! present (settings.modelBin))
    {
        error = "Demucs model files not installed at " + settings.modelXml.getParentDirectory().getFullPathName();
        return false;
    }
    return true;
}

// Answers from constants and settings alone, so it can be asked before the engine is loaded.
StemModelInfo DemucsOpenVinoBackend::modelInfo() const
{
    return { "demucs_htdemucs_v4_openvino", settings.identityA, settings.identityB, 2, 44100 };
}

// Sets stemFrames only on success, to a value from 2 to maxFrames. It calls progress without
// testing it, so the function must not be empty; run passes a wrapper that takes care of that.
bool DemucsOpenVinoBackend::prepareSource (const juce::AudioBuffer<float>& source, double sourceRate,
                                           const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                                           juce::String& error, int& stemFrames)
{
    // The negated comparison refuses a NaN rate along with zero and negative ones.
    if (source.getNumChannels() < 1 || source.getNumSamples() < 2 || ! (sourceRate > 0.0))
    {
        error = "empty separation source";
        return false;
    }
    // Asked before loading, because loadEngine takes no cancel function and runs to its end once
    // started.
    if (cancel && cancel())
    {
        error = {};
        return false;
    }
    progress (1);
    if (! engine->loadEngine (settings.runtimeDir, settings.modelXml, settings.modelBin, settings.threads, error))
        return false;
    progress (4);

    // The limits apply to the length at the stem rate, not the source's own, and are tested before
    // the cast to int. Two frames are the least separateModelMix can take, since it divides by the
    // frame count less one.
    const auto m = StemProtocol::stemFrameCount (source.getNumSamples(), sourceRate);
    if (m < 2)
    {
        error = "separation source too short";
        return false;
    }
    if (m > StemProtocol::maxFrames)
    {
        error = "separation source too long";
        return false;
    }
    stemFrames = static_cast<int> (m);
    return true;
}

void DemucsOpenVinoBackend::resampleTo44k (const float* input, int n, double rate, float* output, int m)
{
    if (juce::approximatelyEqual (rate, StemProtocol::stemRate))
    {
        // Exactly m samples are written: 5 samples into 7 leave two zeros at the end, 7 into 5
        // drop the last two.
        const int copied = std::min (n, m);
        std::copy (input, input + copied, output);
        std::fill (output + copied, output + m, 0.0f);
        return;
    }

    // The interpolator reads ahead of the point it computes, so zeros after the last sample give
    // it something to read at the end.
    std::vector<float> padded (input, input + n);
    padded.resize (static_cast<size_t> (n) + 16, 0.0f);
    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    // The ratio is input samples used per output sample: 88200 Hz gives 2.0, so 500 outputs use
    // about 1000 inputs. The final 0 means the input is not a loop.
    interpolator.process (rate / StemProtocol::stemRate, padded.data(), output, m, static_cast<int> (padded.size()), 0);
}

void DemucsOpenVinoBackend::convertToEngineFormat (const juce::AudioBuffer<float>& source, double sourceRate,
                                                   int stemFrames, juce::AudioBuffer<float>& mix)
{
    // A mono source fills both sides, as the channel index is held at 0; channels past the second
    // are not read.
    mix.setSize (mixChannels, stemFrames);
    for (int c = 0; c < mixChannels; ++c)
        resampleTo44k (source.getReadPointer (std::min (c, source.getNumChannels() - 1)), source.getNumSamples(),
                       sourceRate, mix.getWritePointer (c), stemFrames);
}

std::vector<int> DemucsOpenVinoBackend::segmentOffsets (int totalSamples, int segmentLength)
{
    // Every offset below the mix's length starts a segment, so a mix of exactly one segment's
    // length gets a second, short one at three quarters, as in the network's own procedure.
    const int stride = static_cast<int> ((1.0 - 0.25) * segmentLength);
    std::vector<int> offsets;
    // For segments of 1000 the stride is 750, so 2000 samples give offsets 0, 750 and 1500. The
    // 64-bit counter cannot overflow on the last addition, and the step of at least 1 ends the
    // loop even when the stride rounds down to 0.
    for (std::int64_t o = 0; o < totalSamples; o += std::max (stride, 1))
        offsets.push_back (static_cast<int> (o));
    return offsets;
}

// Normalises mix in place, so its old content is lost. Needs a loaded engine and a stereo mix of
// at least 2 samples.
bool DemucsOpenVinoBackend::separateModelMix (juce::AudioBuffer<float>& mix, std::vector<juce::AudioBuffer<float>>& stems,
                                              const std::function<void (int)>& progress,
                                              const std::function<bool()>& cancel, juce::String& error)
{
    const auto& geometry = engine->getGeometry();
    const int L = geometry.segmentLength;
    const int T = mix.getNumSamples();
    const int frames = geometry.spectralFrames;
    const size_t plane = static_cast<size_t> (SpectrogramTransform::bins) * static_cast<size_t> (frames);

    // Mean and deviation come from the average of the two channels but are applied to both alike,
    // which keeps the stereo balance. Summing in double keeps long mixes accurate.
    double sum = 0.0;
    const float* left = mix.getReadPointer (0);
    const float* right = mix.getReadPointer (1);
    for (int t = 0; t < T; ++t)
        sum += 0.5 * (static_cast<double> (left[t]) + static_cast<double> (right[t]));
    const double meanD = sum / T;
    double squares = 0.0;
    for (int t = 0; t < T; ++t)
    {
        const double d = 0.5 * (static_cast<double> (left[t]) + static_cast<double> (right[t])) - meanD;
        squares += d * d;
    }
    const float mean = static_cast<float> (meanD);
    const float std = static_cast<float> (std::sqrt (squares / (T - 1)));
    // A silent or constant mix has a deviation near 0; dividing by 1 instead avoids blowing up
    // rounding noise.
    const float scale = std > 1e-8f ? std : 1.0f;
    const float inverseScale = 1.0f / scale;
    for (int c = 0; c < mixChannels; ++c)
    {
        float* x = mix.getWritePointer (c);
        for (int t = 0; t < T; ++t)
            x[t] = (x[t] - mean) * inverseScale;
    }

    const auto offsets = segmentOffsets (T, L);
    const int h = L / 2;
    std::vector<float> weights (static_cast<size_t> (L));
    // The weights rise to the middle and fall again without reaching 0: for L = 8 they are 0.25,
    // 0.5, 0.75, 1, 1, 0.75, 0.5, 0.25.
    for (int j = 0; j < L; ++j)
        weights[static_cast<size_t> (j)] = j < h ? static_cast<float> (j + 1) / static_cast<float> (h)
                                                 : static_cast<float> (L - j) / static_cast<float> (h);

    std::vector<juce::AudioBuffer<float>> accumulators (sourceCount);
    for (auto& a : accumulators)
    {
        a.setSize (mixChannels, T);
        a.clear();
    }
    std::vector<float> weightSum (static_cast<size_t> (T), 0.0f);
    juce::AudioBuffer<float> segment (mixChannels, L);
    juce::AudioBuffer<float> decoded (mixChannels, L);
    // One transform serves all segments, because its constructor does the FFT planning.
    SpectrogramTransform transform;

    const int S = static_cast<int> (offsets.size());
    for (int k = 0; k < S; ++k)
    {
        if (cancel && cancel())
        {
            error = {};
            return false;
        }

        const int o = offsets[static_cast<size_t> (k)];
        // A short last segment is centred, and the space before it is filled with real audio where
        // there is some. With T = 2000, L = 1000 and o = 1500: len is 500, pad 250 and start 1250,
        // so samples 1250 to 1999 are copied to the front and the last 250 stay zero. Sample o + j
        // is then always at pad + j.
        const int len = std::min (T - o, L);
        const int pad = (L - len) / 2;
        const int start = o - pad;
        segment.clear();
        const int from = std::max (start, 0);
        const int to = std::min (start + L, T);
        for (int c = 0; c < mixChannels; ++c)
            segment.copyFrom (c, from - start, mix, c, from, to - from);

        juce::String inferenceError;
        // Both callbacks run inside the call while the engine holds its mutex, so they must not
        // call back into the engine.
        const bool ran = engine->runInference (
            [&] (float* spectral, float* waveform)
            {
                // Each channel has a real and then an imaginary plane, so the right channel's
                // planes are 2 and 3.
                for (int c = 0; c < mixChannels; ++c)
                {
                    std::copy (segment.getReadPointer (c), segment.getReadPointer (c) + L, waveform + static_cast<size_t> (c) * static_cast<size_t> (L));
                    transform.forward (segment.getReadPointer (c), L, spectral + static_cast<size_t> (2 * c) * plane,
                                       spectral + static_cast<size_t> (2 * c + 1) * plane);
                }
            },
            [&] (const float* spectral, const float* waveform)
            {
                for (int s = 0; s < sourceCount; ++s)
                {
                    // Each source owns four planes in the same order as the input: source 2,
                    // channel 1 has its imaginary part in plane 2 * 4 + 3 = 11.
                    const float* block = spectral + static_cast<size_t> (s * 2 * mixChannels) * plane;
                    for (int c = 0; c < mixChannels; ++c)
                    {
                        float* out = decoded.getWritePointer (c);
                        transform.inverse (block + static_cast<size_t> (2 * c) * plane, block + static_cast<size_t> (2 * c + 1) * plane,
                                           frames, L, out);
                        const float* wave = waveform + static_cast<size_t> (s * mixChannels + c) * static_cast<size_t> (L);
                        // The network answers in two parts, spectral and waveform; the stem is
                        // their sum.
                        for (int j = 0; j < L; ++j)
                            out[j] += wave[j];

                        float* acc = accumulators[static_cast<size_t> (s)].getWritePointer (c) + o;
                        // Only the len samples that belong to this offset are kept; the
                        // surrounding context was there for the network alone.
                        for (int j = 0; j < len; ++j)
                            acc[j] += weights[static_cast<size_t> (j)] * out[pad + j];
                    }
                }
            },
            inferenceError);
        if (! ran)
        {
            error = inferenceError;
            return false;
        }

        // Added once per segment, as the weights are the same for all sources and channels.
        for (int j = 0; j < len; ++j)
            weightSum[static_cast<size_t> (o + j)] += weights[static_cast<size_t> (j)];
        // Three segments report 38, 66 and 95.
        progress (10 + (k + 1) * 85 / S);
    }

    stems.clear();
    stems.resize (sourceCount);
    for (int s = 0; s < sourceCount; ++s)
    {
        auto& a = accumulators[static_cast<size_t> (s)];
        for (int c = 0; c < mixChannels; ++c)
        {
            float* x = a.getWritePointer (c);
            for (int t = 0; t < T; ++t)
            {
                // Dividing by the summed weights makes overlaps come out level: with L = 8 and
                // offsets 0 and 6, sample 6 gets weights 0.5 and 0.25 and is divided by 0.75. The
                // same step undoes the normalisation.
                const float w = weightSum[static_cast<size_t> (t)];
                x[t] = (w > 1e-8f ? x[t] / w : 0.0f) * scale + mean;
            }
        }
        stems[static_cast<size_t> (s)] = std::move (a);
    }
    progress (98);
    return true;
}

// With release set, the source is emptied on each path out, including a failed prepareSource.
bool DemucsOpenVinoBackend::run (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                                 const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                                 bool release)
{
    const auto report = [&progress] (int value)
    {
        if (progress)
            progress (value);
    };

    int stemFrames = 0;
    juce::String error;
    if (! prepareSource (source, sourceRate, report, cancel, error, stemFrames))
    {
        lastError = error;
        if (release)
            releaseBuffer (source);
        return false;
    }

    juce::AudioBuffer<float> mix;
    // A source already in the engine's format is taken over without a copy. This needs release,
    // because the mix is overwritten during normalisation.
    if (release && source.getNumChannels() == 2 && source.getNumSamples() == stemFrames
        && juce::approximatelyEqual (sourceRate, StemProtocol::stemRate))
        mix = std::move (source);
    else
        convertToEngineFormat (source, sourceRate, stemFrames, mix);
    // Freed before the network runs, so that source and accumulators do not take up memory
    // together.
    if (release)
        releaseBuffer (source);

    report (8);
    if (cancel && cancel())
    {
        lastError = {};
        return false;
    }

    std::vector<juce::AudioBuffer<float>> stems;
    if (! separateModelMix (mix, stems, report, cancel, error))
    {
        lastError = error;
        return false;
    }

    // The stems are in the network's order here; the named indices put each one in its own field.
    result.vocals = std::move (stems[vocalsSource]);
    result.drums = std::move (stems[drumsSource]);
    result.bass = std::move (stems[bassSource]);
    result.other = std::move (stems[otherSource]);
    result.sampleRate = StemProtocol::stemRate;
    report (100);
    return true;
}

bool DemucsOpenVinoBackend::separate (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                                      const std::function<void (int)>& progress, const std::function<bool()>& cancel)
{
    return run (source, sourceRate, result, progress, cancel, false);
}

bool DemucsOpenVinoBackend::separateAndRelease (juce::AudioBuffer<float>& source, double sourceRate,
                                                StemSeparationResult& result, const std::function<void (int)>& progress,
                                                const std::function<bool()>& cancel)
{
    return run (source, sourceRate, result, progress, cancel, true);
}
} // namespace StemSeparation
