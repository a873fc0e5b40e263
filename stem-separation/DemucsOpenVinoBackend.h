#pragma once

#include "shared/stem-protocol/StemBackendSettings.h"
#include "shared/stem-protocol/StemSeparationBackend.h"
#include "stem-separation/StemInferenceEngine.h"

#include <memory>

namespace StemSeparation
{
// The stem program's backend: everything around the network. It brings the source to stereo at
// 44100 Hz, normalises it, cuts it into segments overlapping by a quarter, runs each segment's
// waveform and spectrogram through the network, turns the spectral outputs back into audio,
// blends the segments with triangular weights and restores the level.
class DemucsOpenVinoBackend final : public StemSeparationBackend
{
public:
    explicit DemucsOpenVinoBackend (const StemBackendSettings& settings);
    ~DemucsOpenVinoBackend() override = default;

    bool checkInstalled (juce::String& error) override;
    StemModelInfo modelInfo() const override;
    bool separate (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                   const std::function<void (int)>& progress, const std::function<bool()>& cancel) override;
    bool separateAndRelease (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                             const std::function<void (int)>& progress, const std::function<bool()>& cancel) override;

    // The source's channel brought to m samples at 44100 Hz.
    static void resampleTo44k (const float* input, int n, double rate, float* output, int m);

    // Offsets of the segments of a mix of T samples for segments of L samples.
    static std::vector<int> segmentOffsets (int totalSamples, int segmentLength);

private:
    bool prepareSource (const juce::AudioBuffer<float>& source, double sourceRate, const std::function<void (int)>& progress,
                        const std::function<bool()>& cancel, juce::String& error, int& stemFrames);
    static void convertToEngineFormat (const juce::AudioBuffer<float>& source, double sourceRate, int stemFrames,
                                       juce::AudioBuffer<float>& mix);
    bool separateModelMix (juce::AudioBuffer<float>& mix, std::vector<juce::AudioBuffer<float>>& stems,
                           const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                           juce::String& error);
    bool run (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
              const std::function<void (int)>& progress, const std::function<bool()>& cancel, bool release);

    std::shared_ptr<StemInferenceEngine> engine;
    StemBackendSettings settings;
};
} // namespace StemSeparation
