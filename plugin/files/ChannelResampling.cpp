/*
 * Brings one channel from one rate to another: equal rates are copied and padded with silence,
 * others go through a freshly reset interpolator that reads from a padded copy of the input.
 */
#include "plugin/files/ChannelResampling.h"

#include "plugin/core/ApproxEqual.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

void resampleChannelLagrange (const float* input, int inputCount, double inputRate,
                              float* output, int outputCount, double outputRate)
{
    // A negative count would turn into a huge size in the cast below.
    inputCount = std::max (0, inputCount);
    outputCount = std::max (0, outputCount);

    if (approxEqual (inputRate, outputRate))
    {
        // With 100 samples in and 120 out, 100 are copied and the last 20 are zeroed; with 120 in
        // and 100 out, the last 20 are dropped.
        const auto copied = std::min (inputCount, outputCount);
        std::copy (input, input + copied, output);
        std::fill (output + copied, output + outputCount, 0.0f);
        return;
    }

    constexpr int padding = 16;
    std::vector<float> padded ((size_t) inputCount + padding, 0.0f);
    std::copy (input, input + inputCount, padded.begin());

    juce::LagrangeInterpolator interpolator;
    interpolator.reset();
    // The ratio is input samples per output sample: 48000 to 96000 gives 0.5. The call is not told
    // the input's length, so the output's duration must keep it within the padded copy.
    interpolator.process (inputRate / outputRate, padded.data(), output, outputCount);
}
