/*
 * Cuts each block into stretches between analyses. Once per hop, a frame of the mono history
 * yields an old and a new all-pole model and a level-matching gain; in between, each sample is
 * filtered in place with coefficients gliding towards them. The same per-sample step writes the
 * history and the level followers that the next frame reads. Finally the result is crossfaded with
 * a copy of the input. prepare sizes the buffers and must come before process.
 */
#include "plugin/dsp/effects/units/FormantShifterUnit.h"

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Eases 0..1 onto 0..1, flat at both ends. Callers clamp x first, because beyond that range the
// curve turns back: 1.5 gives 0.
float smoothStep (float x) noexcept { return (3.0f - 2.0f * x) * x * x; }

// The share of its old value a follower keeps per sample: 1 ms at 48 kHz gives exp (-1/48), about
// 0.979. Counting at least one sample rules out a division by zero.
float onePole (double milliseconds, double fs) noexcept
{
    return (float) std::exp (-1.0 / std::max (milliseconds * 0.001 * fs, 1.0));
}

// x must not be negative. At or past the last index the last entry is returned, so whole + 1 stays
// inside the table.
float interpolate (const std::vector<float>& values, float x) noexcept
{
    const auto whole = (int) x;
    const auto top = (int) values.size() - 1;
    if (whole >= top)
        return values[(size_t) top];
    const auto f = x - (float) whole;
    return values[(size_t) whole] + (values[(size_t) whole + 1] - values[(size_t) whole]) * f;
}
} // namespace

// At 48 kHz this gives order 32, frame 576, hop 256 and 513 bins; at 44.1 kHz order 30, frame 529
// and hop 232.
FormantShifterUnit::Geometry FormantShifterUnit::Geometry::forSampleRate (double fs) noexcept
{
    Geometry g;
    g.sampleRate = fs > 1000.0 ? fs : 44100.0;
    fs = g.sampleRate;
    g.order = std::clamp ((int) std::lround (fs / 4000.0) * 2 + 8, 12, 40);
    g.frameLength = std::max (std::clamp ((int) std::lround (0.012 * fs), 96, 2048), 4 * g.order);
    // Rounded down to a multiple of the coefficient interval, so a hop holds whole refreshes: at
    // 44.1 kHz 235 becomes 232.
    g.hop = std::max ((std::clamp ((int) std::lround (0.00533 * fs), 32, 1024) / 8) * 8, 8);
    g.fftSize = fs > 96000.0 ? 2048 : 1024;
    g.bins = g.fftSize / 2 + 1;
    return g;
}

void FormantShifterUnit::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    geometry = Geometry::forSampleRate (sampleRate);
    channels = std::max (1, numChannels);
    const auto fs = geometry.sampleRate;
    const auto p = (size_t) geometry.order;
    const auto n = (size_t) geometry.frameLength;
    const auto bins = (size_t) geometry.bins;
    const auto fftSize = (size_t) geometry.fftSize;

    glideStep = 1.0f / (float) geometry.hop;

    // Two frames long because filterSample writes each sample twice, n apart, which lets a whole
    // frame be read without wrapping.
    history.assign (2 * n, 0.0f);
    window.assign (n, 0.0f);
    frame.assign (n, 0.0f);
    lagWindow.assign (p + 1, 1.0f);
    lagExponent.assign (p + 1, 0.0f);
    for (auto* v : { &autocorrelation, &smoothedAutocorrelation, &normalisedAutocorrelation, &targetAutocorrelation,
                     &analysisPredictor, &targetPredictor })
        v->assign (p + 1, 0.0f);
    for (auto* v : { &analysisPrevious, &analysisNew, &targetPrevious, &targetNew, &analysisCurrent, &targetCurrent })
        v->assign (p, 0.0f);
    for (auto* v : { &envelope, &smoothedEnvelope, &targetEnvelope, &preEmphasisResponse, &warpWeight })
        v->assign (bins, 0.0f);
    cosineTable.assign (fftSize, 0.0f);
    fftInput.assign (fftSize, {});
    fftOutput.assign (fftSize, {});
    whiteningState.assign ((size_t) channels * p, 0.0f);
    colouringState.assign ((size_t) channels * p, 0.0f);
    dry.setSize (channels, std::max (1, maximumBlockSize));

    for (size_t i = 0; i < n; ++i)
        window[i] = (float) (0.54 - 0.46 * std::cos (EffectMath::twoPi * (double) i / (double) std::max<size_t> (n - 1, 1)));

    // A Gaussian over the lag widens the resonances of the fitted model. The exponent is stored
    // for 1 Hz and multiplied by the bandwidth squared: 100 Hz here, a varying one in
    // analyseFrame. At 48 kHz lag 32 is scaled by about 0.916.
    for (size_t k = 0; k <= p; ++k)
    {
        const auto w = EffectMath::twoPi * (double) k / fs;
        lagExponent[k] = (float) (-0.5 * w * w);
        lagWindow[k] = std::exp (lagExponent[k] * 100.0f * 100.0f);
    }

    preEmphasis = (float) std::clamp (1.0 - 502.6548245743669 / fs, 0.5, 0.9995);
    const auto c = preEmphasis;
    for (size_t m = 0; m < bins; ++m)
        preEmphasisResponse[m] = std::max (1.0f - 2.0f * c * (float) std::cos (EffectMath::pi * (double) m / (double) (bins - 1)) + c * c,
                                           1.0e-20f);

    const auto lo = std::min (0.3 * fs, 6000.0);
    const auto hi = std::min (0.45 * fs, 9000.0);
    // The share of the envelope shift each bin receives. At 48 kHz it rises from 0 at 60 Hz to 1
    // at 120 Hz, holds until 6 kHz and reaches 0 again at 9 kHz.
    for (size_t m = 0; m < bins; ++m)
    {
        const auto f = (double) m * (fs / 2.0) / (double) (bins - 1);
        const auto rise = 0.5 - 0.5 * std::cos (EffectMath::pi * std::clamp ((f - 60.0) / 60.0, 0.0, 1.0));
        double weight = 0.0;
        if (lo > 120.0)
        {
            const auto fall = hi > lo ? 0.5 - 0.5 * std::cos (EffectMath::pi * std::clamp ((f - lo) / (hi - lo), 0.0, 1.0))
                                      : (f >= hi ? 1.0 : 0.0);
            weight = std::clamp ((1.0 - fall) * rise, 0.0, 1.0);
        }
        warpWeight[m] = (float) weight;
    }

    for (size_t i = 0; i < fftSize; ++i)
        cosineTable[i] = (float) std::cos (EffectMath::twoPi * (double) i / (double) fftSize);

    fft.setSize (geometry.fftSize);

    const juce::dsp::ProcessSpec monoSpec { fs, (juce::uint32) std::max (1, maximumBlockSize), 1 };
    analysisLowPass.prepare (monoSpec);
    analysisLowPass.setType (TptFilter::Type::lowpass);
    analysisLowPass.setResonance (0.70710677f);
    analysisLowPass.setCutoffFrequency ((float) std::min (0.4 * fs, 10000.0));
    analysisHighPass.prepare (monoSpec);
    analysisHighPass.setType (TptFilter::Type::highpass);
    analysisHighPass.setResonance (0.70710677f);
    analysisHighPass.setCutoffFrequency ((float) std::min (0.35 * fs, 4500.0));

    coef1ms = onePole (1.0, fs);
    coef10ms = onePole (10.0, fs);
    coef120ms = onePole (120.0, fs);
    coef3ms = onePole (3.0, fs);
    coef40ms = onePole (40.0, fs);
    coef05ms = onePole (0.5, fs);
    coef70ms = onePole (70.0, fs);
    frameSmoothing = (float) std::exp (-(double) geometry.hop / std::max (0.045 * fs, 1.0));

    const auto ramp = (int) std::floor (0.03 * fs);
    semitoneGlide.reset (ramp);
    activeGlide.reset (ramp);
    semitoneGlide.setCurrentAndTargetValue (semitones);
    activeGlide.setCurrentAndTargetValue (semitones != 0.0f ? 1.0f : 0.0f);
    reset();
}

// Clears the signal memory but leaves the shift setting and both glides alone. Zero coefficients
// with unity gain let the input pass through, and the zero countdown forces an analysis before the
// next filtered sample.
void FormantShifterUnit::reset() noexcept
{
    analysisLowPass.reset();
    analysisHighPass.reset();
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (frame.begin(), frame.end(), 0.0f);
    for (auto* v : { &autocorrelation, &smoothedAutocorrelation, &normalisedAutocorrelation, &targetAutocorrelation,
                     &analysisPrevious, &analysisNew, &targetPrevious, &targetNew, &analysisCurrent, &targetCurrent,
                     &whiteningState, &colouringState })
        std::fill (v->begin(), v->end(), 0.0f);
    analysisCountdown = 0;
    coefficientCountdown = 0;
    historyIndex = 0;
    glidePosition = 1.0f;
    preEmphasisState = 0.0f;
    fastEnvelope = slowEnvelope = highBandEnvelope = lowBandEnvelope = 0.0f;
    transientFactor = 1.0f;
    peakRatio = 0.0f;
    gainPrevious = gainNew = gainCurrent = 1.0f;
    analysisError = 1.0f;
}

void FormantShifterUnit::snapSmoothersToTargets() noexcept
{
    semitoneGlide.setCurrentAndTargetValue (semitoneGlide.getTargetValue());
    activeGlide.setCurrentAndTargetValue (activeGlide.getTargetValue());
}

void FormantShifterUnit::setSemitones (float value) noexcept
{
    semitones = value;
    semitoneGlide.setTargetValue (value);
    activeGlide.setTargetValue (value != 0.0f ? 1.0f : 0.0f);
}

void FormantShifterUnit::follow (float& env, float input, float attack, float release) noexcept
{
    const auto k = input > env ? attack : release;
    env = (1.0f - k) * input + k * env;
}

// Both callers pass r[0] = 1, so the returned error is the share of the power that cannot be
// predicted. For order 1 and r = {1, 0.5} the reflection is -0.5 and the error 0.75.
float FormantShifterUnit::levinson (const std::vector<float>& r, std::vector<float>& a, std::vector<float>& reflection) noexcept
{
    const auto p = geometry.order;
    std::fill (a.begin(), a.end(), 0.0f);
    a[0] = 1.0f;
    auto error = std::max (r[0], 1.0e-12f);

    for (int i = 1; i <= p; ++i)
    {
        auto acc = r[(size_t) i];
        for (int j = 1; j < i; ++j)
            acc += r[(size_t) (i - j)] * a[(size_t) j];

        // Holding the magnitude below one keeps the lattice built from these values stable.
        const auto k = EffectMath::clampValue (-acc / error, -0.995f, 0.995f);
        // Works in place from both ends, so both values are read before either is written. For
        // even i the middle entry pairs with itself.
        for (int j = 1; j <= i / 2; ++j)
        {
            const auto aj = a[(size_t) j];
            const auto aij = a[(size_t) (i - j)];
            a[(size_t) j] = EffectMath::clampValue (aj + k * aij, -1.0e6f, 1.0e6f);
            a[(size_t) (i - j)] = EffectMath::clampValue (aij + k * aj, -1.0e6f, 1.0e6f);
        }
        a[(size_t) i] = k;
        reflection[(size_t) (i - 1)] = k;
        error = std::max ((1.0f - k * k) * error, 1.0e-12f);
    }
    return error;
}

void FormantShifterUnit::analyseFrame() noexcept
{
    const auto p = geometry.order;
    const auto n = geometry.frameLength;
    const auto bins = geometry.bins;
    const auto top = bins - 1;
    const auto fftSize = geometry.fftSize;

    // The old goals start the next glide; there is no jump, because a glide spans exactly one hop.
    analysisPrevious = analysisNew;
    targetPrevious = targetNew;
    gainPrevious = gainNew;

    // historyIndex is the next slot to be written and so the oldest sample; the second copy lets
    // the read run past n.
    for (int i = 0; i < n; ++i)
        frame[(size_t) i] = window[(size_t) i] * history[(size_t) (historyIndex + i)];

    for (int k = 0; k <= p; ++k)
    {
        float sum = 0.0f;
        for (int i = 0; i + k < n; ++i)
            sum += frame[(size_t) i] * frame[(size_t) (i + k)];
        autocorrelation[(size_t) k] = sum;
    }
    // Lifting lag zero slightly steadies the recursion, and the floor lets a silent frame be
    // normalised.
    autocorrelation[0] = std::max (1.0001f * autocorrelation[0], 1.0e-20f);
    for (int k = 1; k <= p; ++k)
        autocorrelation[(size_t) k] *= lagWindow[(size_t) k];

    // If the fast follower exceeded three times the slow one since the last frame, the averaged
    // past is dropped so that it does not blur the onset.
    const auto b = peakRatio > 3.0f ? 0.0f : frameSmoothing;
    for (int k = 0; k <= p; ++k)
        smoothedAutocorrelation[(size_t) k] = b * smoothedAutocorrelation[(size_t) k] + (1.0f - b) * autocorrelation[(size_t) k];
    smoothedAutocorrelation[0] = std::max (smoothedAutocorrelation[0], 1.0e-20f);
    for (int k = 0; k <= p; ++k)
        normalisedAutocorrelation[(size_t) k] = smoothedAutocorrelation[(size_t) k] / smoothedAutocorrelation[0];
    normalisedAutocorrelation[0] = 1.0f;

    analysisError = EffectMath::clampValue (levinson (normalisedAutocorrelation, analysisPredictor, analysisNew), 1.0e-12f, 1.0f);

    // The reciprocal of the zero-padded predictor's power response is the fitted envelope, scaled
    // below to a mean of one.
    std::fill (fftInput.begin(), fftInput.end(), std::complex<float>());
    for (size_t i = 0; i < analysisPredictor.size() && i < fftInput.size(); ++i)
        fftInput[i] = analysisPredictor[i];
    fft.forward (fftInput.data(), fftOutput.data());

    double envelopeSum = 0.0;
    for (int m = 0; m < bins; ++m)
    {
        const auto power = std::norm (fftOutput[(size_t) m]);
        envelope[(size_t) m] = 1.0f / std::max (power, 1.0e-20f);
        envelopeSum += envelope[(size_t) m];
    }
    const auto envelopeScale = 1.0f / std::max ((float) (envelopeSum / bins), 1.0e-20f);
    for (auto& e : envelope)
        e *= envelopeScale;

    // The glide is read only here, so it has to advance by a whole hop.
    const auto s = semitoneGlide.skip (geometry.hop);
    const auto v = EffectMath::clampValue ((analysisError - 0.6f) / -0.48f, 0.0f, 1.0f);
    const auto noisiness = EffectMath::clampValue ((highBandEnvelope / (lowBandEnvelope + 1.0e-7f) - 0.35f) / 0.35f, 0.0f, 1.0f);
    const auto level = EffectMath::clampValue ((lowBandEnvelope - 0.00031623f) / 0.00284607f, 0.0f, 1.0f);
    // Full noisiness keeps 0.15 of the shift, an unpredictable frame 0.45 and a very quiet one
    // nothing. The first two together turn 12 semitones into 12 * 0.15 * 0.45 = 0.81.
    const auto confidence = EffectMath::clampValue ((1.0f - 0.85f * smoothStep (noisiness)) * (0.45f + 0.55f * smoothStep (v))
                                                        * smoothStep (level),
                                                    0.0f, 1.0f);
    effectiveSemitones = confidence * s;

    const auto ratio = std::pow (2.0f, EffectMath::clampValue (effectiveSemitones, -12.0f, 12.0f) / 12.0f);
    // y is the reading step: 12 semitones up gives 0.5, so bin 200 takes the envelope of bin 100
    // and peaks move up.
    const auto y = 1.0f / std::max (ratio, 0.03125f);
    const auto z = y - 1.0f;

    // A step above one skips bins, so the envelope is averaged first: an effective shift of -12
    // gives y = 2, z = 1 and h = 1, a mean over three bins. Upward shifts make z negative and take
    // the plain copy.
    const auto h = (int) std::lround (z / 2.0f);
    if (h < 1)
    {
        smoothedEnvelope = envelope;
    }
    else
    {
        const auto radius = std::min (h, 8);
        for (int m = 0; m < bins; ++m)
        {
            const auto from = std::max (0, m - radius);
            const auto to = std::min (top, m + radius);
            float sum = 0.0f;
            for (int j = from; j <= to; ++j)
                sum += envelope[(size_t) j];
            smoothedEnvelope[(size_t) m] = sum / (float) (to - from + 1);
        }
    }

    for (int m = 0; m < bins; ++m)
    {
        const auto x = EffectMath::clampValue ((float) m * y, 0.0f, (float) top);
        // The fitted envelope contains the pre-emphasis, which must stay in place while the rest
        // moves. It is divided out at the bin read and multiplied in at the bin written.
        const auto num = interpolate (smoothedEnvelope, x) * preEmphasisResponse[(size_t) m];
        const auto den = std::max (interpolate (preEmphasisResponse, x) * envelope[(size_t) m], 1.0e-20f);
        const auto r = EffectMath::clampValue (num / den, 0.0158f, 63.1f);
        targetEnvelope[(size_t) m] = envelope[(size_t) m] * (1.0f + (r - 1.0f) * warpWeight[(size_t) m]);
    }

    // Inverse transform of a real, symmetric power spectrum. The first and last bins occur once
    // and the others twice; at the last bin the cosine is +1 or -1.
    for (int k = 0; k <= p; ++k)
    {
        auto sum = targetEnvelope[0] + ((k & 1) != 0 ? -targetEnvelope[(size_t) top] : targetEnvelope[(size_t) top]);
        float inner = 0.0f;
        for (int j = 1; j < top; ++j)
            inner += targetEnvelope[(size_t) j] * cosineTable[(size_t) ((k * j) % fftSize)];
        targetAutocorrelation[(size_t) k] = (sum + 2.0f * inner) / (float) fftSize;
    }

    const auto bandwidth = EffectMath::clampValue (100.0f * z, 0.0f, 300.0f);
    if (bandwidth > 0.0f)
        for (int k = 1; k <= p; ++k)
            targetAutocorrelation[(size_t) k] *= std::exp (bandwidth * bandwidth * lagExponent[(size_t) k]);

    const auto norm = 1.0f / std::max (targetAutocorrelation[0], 1.0e-20f);
    for (auto& value : targetAutocorrelation)
        value *= norm;
    targetAutocorrelation[0] = 1.0f;

    const auto targetError = levinson (targetAutocorrelation, targetPredictor, targetNew);
    // Whitening leaves the analysis error as power and colouring divides by the target error, so
    // the root of their ratio restores the level: 0.09 against 0.36 gives 0.5.
    gainNew = EffectMath::clampValue (std::sqrt (EffectMath::clampValue (targetError, 1.0e-12f, 1.0f) / analysisError), 0.125f, 8.0f);

    // Starts the glide at the previous coefficients, makes the next sample refresh them, and
    // restarts the onset search.
    glidePosition = 0.0f;
    coefficientCountdown = 0;
    peakRatio = 0.0f;
}

void FormantShifterUnit::filterSample (int index, const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const auto p = geometry.order;
    const auto n = geometry.frameLength;

    float mono = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        mono += block.getSample (ch, index);
    mono /= (float) numChannels;

    const auto lp = analysisLowPass.processLowPass (0, mono);
    const auto magnitude = std::abs (lp);
    follow (fastEnvelope, magnitude, coef1ms, coef10ms);
    follow (slowEnvelope, magnitude, coef120ms, coef120ms);
    const auto hb = analysisHighPass.processHighPass (0, lp);
    follow (highBandEnvelope, std::abs (hb), coef3ms, coef40ms);
    follow (lowBandEnvelope, magnitude, coef3ms, coef40ms);

    // The highest ratio since the last frame is kept for analyseFrame. For the transient factor a
    // ratio up to 2 aims at 1, 3.5 at 0.625, and 5 or more at 0.25.
    const auto ratio = fastEnvelope / (slowEnvelope + 1.0e-7f);
    peakRatio = std::max (peakRatio, ratio);
    const auto t = 1.0f - (EffectMath::clampValue (ratio, 2.0f, 5.0f) - 2.0f) * 0.75f / 3.0f;
    const auto k = t < transientFactor ? coef05ms : coef70ms;
    transientFactor = k * transientFactor + (1.0f - k) * t;

    const auto emphasised = lp - preEmphasis * preEmphasisState;
    preEmphasisState = lp;
    history[(size_t) historyIndex] = history[(size_t) (historyIndex + n)] = emphasised;
    historyIndex = (historyIndex + 1) % n;

    if (coefficientCountdown < 1)
    {
        const auto w = EffectMath::clampValue (glidePosition, 0.0f, 1.0f);
        const auto e = EffectMath::clampValue (transientFactor, 0.0f, 1.0f);
        // As e falls, each target coefficient is pulled towards its analysis partner; were they
        // equal, colouring would undo whitening. Blends of values within 0.995 of zero stay there,
        // so the filter remains stable while gliding.
        for (int l = 0; l < p; ++l)
        {
            const auto ka = analysisPrevious[(size_t) l] + (analysisNew[(size_t) l] - analysisPrevious[(size_t) l]) * w;
            const auto kt = targetPrevious[(size_t) l] + (targetNew[(size_t) l] - targetPrevious[(size_t) l]) * w;
            analysisCurrent[(size_t) l] = ka;
            targetCurrent[(size_t) l] = ka + (kt - ka) * e;
        }
        gainCurrent = ((gainNew - gainPrevious) * w + gainPrevious - 1.0f) * e + 1.0f;
        coefficientCountdown = coefficientInterval;
    }
    --coefficientCountdown;
    glidePosition = std::min (glidePosition + glideStep, 1.0f);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* b = whiteningState.data() + (size_t) ch * (size_t) p;
        auto* s = colouringState.data() + (size_t) ch * (size_t) p;
        const auto x = block.getSample (ch, index);

        // f runs forwards and g backwards. b[l] holds the previous sample's value and is read
        // before being replaced; g is computed before f changes, as both need the old f.
        auto f = x, g = x;
        for (int l = 0; l < p; ++l)
        {
            const auto oldB = b[l];
            const auto kl = analysisCurrent[(size_t) l];
            b[l] = g;
            g = kl * f + oldB;
            f = f + kl * oldB;
        }

        // The inverse lattice, last stage first: going down, s[l + 1] is overwritten only after
        // its own stage has used it.
        for (int l = p - 1; l >= 0; --l)
        {
            const auto ql = targetCurrent[(size_t) l];
            f = f - ql * s[l];
            if (l + 1 < p)
                s[l + 1] = ql * f + s[l];
        }

        // A non-finite value would keep circulating in the recursion, so this channel's colouring
        // memory is emptied and the sample muted.
        if (! std::isfinite (f))
        {
            std::fill (s, s + p, 0.0f);
            f = 0.0f;
        }
        else
        {
            f = EffectMath::clampValue (f, -10000.0f, 10000.0f);
        }
        s[0] = f;
        block.setSample (ch, index, f * gainCurrent);
    }
}

void FormantShifterUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // When the fade has settled at zero the block stays as it is. The memory is cleared once, so a
    // later start replays nothing old.
    if (! activeGlide.isSmoothing() && activeGlide.getCurrentValue() == 0.0f)
    {
        if (active)
            reset();
        active = false;
        return;
    }
    active = true;

    const auto numChannels = std::min ((int) block.getNumChannels(), channels);
    const auto numSamples = std::min ((int) block.getNumSamples(), dry.getNumSamples());
    if (numChannels == 0)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        dry.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);

    // Runs end where an analysis is due, and the countdown carries over between blocks, so the hop
    // does not depend on the block size. After a reset, with hop 256 and blocks of 100, the third
    // block splits into 56 and 44.
    int position = 0;
    while (position < numSamples)
    {
        if (analysisCountdown <= 0)
        {
            analyseFrame();
            analysisCountdown = geometry.hop;
        }
        const auto run = std::min (analysisCountdown, numSamples - position);
        for (int i = 0; i < run; ++i)
            filterSample (position + i, block, numChannels);
        position += run;
        analysisCountdown -= run;
    }

    // Flushes states that have decayed to almost nothing, since denormals can slow the arithmetic.
    analysisLowPass.snapToZero();
    analysisHighPass.snapToZero();
    for (auto* v : { &whiteningState, &colouringState })
        for (auto& value : *v)
            EffectMath::snapToZero (value, 1.0e-15f);
    EffectMath::snapToZero (preEmphasisState, 1.0e-15f);
    for (auto* e : { &fastEnvelope, &slowEnvelope, &highBandEnvelope, &lowBandEnvelope })
        EffectMath::snapToZero (*e, 1.0e-15f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = activeGlide.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, (1.0f - a) * dry.getSample (ch, i) + a * block.getSample (ch, i));
    }
}
