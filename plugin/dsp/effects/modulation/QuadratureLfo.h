#pragma once

#include "plugin/dsp/effects/EffectMath.h"

#include <algorithm>
#include <cmath>

// A phase that runs from 0 to its period, with the cosine and sine of its angle (phase times
// 2 pi / period) at each sample. While the step stays the same the pair turns by one complex
// multiply a sample instead of two library calls; it is set back to the exact std::cos and
// std::sin of the phase every maximumRun samples of the stream and whenever the phase or the
// step is set, so rounding cannot build up (over one run the pair stays within about 1e-13 of
// the exact values) and where blocks begin never changes a value. The phase itself is summed
// exactly as a plain accumulator would sum it.
class QuadratureLfo
{
public:
    static constexpr int maximumRun = 512;

    struct Pair
    {
        double cosine, sine;
    };

    explicit QuadratureLfo (double cycleLength = 1.0) noexcept
        : period (cycleLength), radiansPerUnit (EffectMath::twoPi / cycleLength)
    {
    }

    double getPhase() const noexcept { return phase; }
    void setPhase (double newPhase) noexcept
    {
        phase = newPhase;
        untilAnchor = 0;
    }

    void setIncrement (double perSample) noexcept
    {
        if (perSample != increment)
        {
            increment = perSample;
            stepDirty = true;
            untilAnchor = 0;
        }
    }

    // Cosine and sine at the current phase.
    Pair current() noexcept
    {
        if (untilAnchor <= 0)
            anchor();
        return { re, im };
    }

    // The phase one increment on, with the pair turned along with it.
    void advance() noexcept
    {
        movePhase (increment);
        const auto turned = re * stepRe - im * stepIm;
        im = im * stepRe + re * stepIm;
        re = turned;
        if (untilAnchor > 0)
            --untilAnchor;
    }

    // For each of the next numSamples: perSample (index, pair at the current phase), then the
    // phase moves on; the values of current() and advance() in turn, without their per-sample
    // checks.
    template <typename PerSample>
    void run (int numSamples, PerSample&& perSample) noexcept
    {
        for (int i = 0; i < numSamples;)
        {
            if (untilAnchor <= 0)
                anchor();
            const auto end = std::min (numSamples, i + untilAnchor);
            untilAnchor -= end - i;
            auto c = re, s = im;
            for (; i < end; ++i)
            {
                perSample (i, Pair { c, s });
                movePhase (increment);
                const auto turned = c * stepRe - s * stepIm;
                s = s * stepRe + c * stepIm;
                c = turned;
            }
            re = c;
            im = s;
        }
    }

    // The phase moved by a step of its own (a gliding rate); the next pair is computed exactly.
    void advanceBy (double step) noexcept
    {
        movePhase (step);
        untilAnchor = 0;
    }

private:
    void movePhase (double step) noexcept
    {
        phase += step;
        if (phase >= period)
            phase -= period;
        else if (phase < 0.0)
            phase += period;
    }

    void anchor() noexcept
    {
        const auto angle = phase * radiansPerUnit;
        re = std::cos (angle);
        im = std::sin (angle);
        if (stepDirty)
        {
            const auto stepAngle = increment * radiansPerUnit;
            stepRe = std::cos (stepAngle);
            stepIm = std::sin (stepAngle);
            stepDirty = false;
        }
        untilAnchor = maximumRun;
    }

    double period;
    double radiansPerUnit;
    double phase = 0.0;
    double increment = 0.0;
    double re = 1.0, im = 0.0;
    double stepRe = 1.0, stepIm = 0.0;
    int untilAnchor = 0;
    bool stepDirty = false;
};
