#include "stem-separation/StemInferenceEngine.h"
#include "stem-separation/StandInTools.h"

#include <gtest/gtest.h>

using StemSeparation::StemInferenceEngine;

namespace
{
// The engine comes from the caller, so a test can call this again on the same object and see what
// a repeated load does. The reason for a refusal comes back through error.
bool load (StandInTools& tools, juce::String& error, StemInferenceEngine& engine)
{
    return engine.loadEngine (tools.programFolder, tools.modelXml, tools.modelBin, 3, error);
}
} // namespace

TEST (StemInferenceEngine, RefusesRuntimesAndModelsItCannotUseWithTheirReason)
{
    const juce::String spec4 = "inputs [spec spec 4x2048x4, wave wave ";
    struct Case
    {
        const char* name;
        juce::String attributes;
        StandInTools::Runtime runtime;
        juce::String expectedStart;
        juce::String expectedPart;
    };
    // The geometry rows follow from stereo audio and 4 sources. Each audio channel takes two
    // spectral planes, so the input has 4 planes for stereo and 2 in the "one channel" row. The
    // outputs stack the sources in one dimension: 4 x 4 = 16 spectral planes and 4 x 2 = 8
    // waveform channels. The short output rows change one length, 4096 to 4000 samples or 4 to 3
    // frames, and keep the rest consistent, so the length alone causes the refusal.
    const Case cases[] = {
        { "no library", "segment=\"4096\"", StandInTools::Runtime::none, "OpenVINO runtime library not found at ", "libopenvino_c.so" },
        { "other version", "segment=\"4096\"", StandInTools::Runtime::version2025, "unexpected OpenVINO runtime version: 2025.0.0", "" },
        { "symbol missing", "segment=\"4096\"", StandInTools::Runtime::withoutFree, "OpenVINO symbol ov_free missing from ", "libopenvino_c.so" },
        { "port count", "segment=\"4096\" inputs=\"3\"", StandInTools::Runtime::standard, "unexpected model port counts: 3 inputs, 2 outputs", "" },
        { "ranks", "segment=\"4096\" input-ranks=\"4,4\"", StandInTools::Runtime::standard, "could not identify the spectral and waveform inputs by rank", "" },
        { "output ranks", "segment=\"4096\" output-ranks=\"3,3\"", StandInTools::Runtime::standard, "could not identify the spectral and waveform outputs by rank", "" },
        { "half precision ports", "segment=\"4096\" port-type=\"f16\"", StandInTools::Runtime::standard, "failed to read input port 0 or it is not f32", "" },
        { "one channel", "segment=\"4096\" wave-channels=\"1\"", StandInTools::Runtime::standard,
          "model geometry mismatch: inputs [spec spec 2x2048x4, wave wave 1x4096] outputs [spec_out, wave_out] sources 4", "" },
        { "short waveform output", "segment=\"4096\" wave-output-length=\"4000\"", StandInTools::Runtime::standard,
          "model geometry mismatch: " + spec4 + "2x4096] outputs [spec_out, wave_out] sources 4 (output shapes [1, 16, 2048, 4] and [1, 8, 4000]", "" },
        { "short spectral output", "segment=\"4096\" spec-output-frames=\"3\"", StandInTools::Runtime::standard,
          "model geometry mismatch: ", "output shapes [1, 16, 2048, 3]" },
        { "compiled at half precision", "segment=\"4096\" precision=\"f16\"", StandInTools::Runtime::standard,
          "OpenVINO compiled the model at f16, expected f32", "" },
    };

    for (const auto& c : cases)
    {
        // Tools, engine and error are new for each row, so neither a loaded library nor an old
        // message can carry over from the row before.
        StandInTools tools (c.attributes, c.runtime);
        StemInferenceEngine engine;
        juce::String error;
        EXPECT_FALSE (load (tools, error, engine)) << c.name;
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << c.name << ": " << error;
        EXPECT_TRUE (error.contains (c.expectedPart)) << c.name << ": " << error;
        EXPECT_FALSE (engine.isLoaded());
    }
}

TEST (StemInferenceEngine, LoadsWhateverTheOrderOfThePortsRetriesWithoutTheThreadCountAndLoadsOnce)
{
    // 5000 is not a multiple of 1024, so the frame count has to round up: 5000 / 1024 = 4.88 gives
    // the 5 frames expected below. With the waveform port first, the two indices swap, while the
    // description still names the spectral input first.
    StandInTools tools ("segment=\"5000\" input-order=\"wave-first\" fail-first-compile=\"1\"");
    StemInferenceEngine engine;
    juce::String error;
    ASSERT_TRUE (load (tools, error, engine)) << error;
    EXPECT_TRUE (engine.getRuntimeVersion().startsWith ("2024.6.0"));

    const auto& g = engine.getGeometry();
    EXPECT_EQ (g.segmentLength, 5000);
    EXPECT_EQ (g.spectralFrames, 5);
    EXPECT_EQ (g.waveInputIndex, 0);
    EXPECT_EQ (g.specInputIndex, 1);
    EXPECT_EQ (engine.describeModelGeometry(),
               "inputs [spec spec 4x2048x5, wave wave 2x5000] outputs [spec_out, wave_out] sources 4");

    // Loaded once: a second load does not look at the files again.
    tools.modelXml.deleteFile();
    // With the model file gone from the disk, this load can succeed only by keeping what the first
    // one set up.
    EXPECT_TRUE (load (tools, error, engine));

    int reads = 0;
    EXPECT_TRUE (engine.runInference ([] (float*, float* wave) { wave[0] = 1.0f; },
                                      [&reads] (const float*, const float*) { ++reads; }, error))
        << error;
    EXPECT_EQ (reads, 1);

    engine.unloadEngine();
    // Unloading has to bring back the refusal for an engine without a model, and the call must
    // overwrite error with that reason.
    EXPECT_FALSE (engine.runInference ([] (float*, float*) {}, [] (const float*, const float*) {}, error));
    EXPECT_EQ (error, "inference engine not loaded");
}

TEST (StemInferenceEngine, AFailedInferenceIsReported)
{
    StandInTools tools ("segment=\"4096\" mode=\"fail-infer\"");
    StemInferenceEngine engine;
    juce::String error;
    ASSERT_TRUE (load (tools, error, engine)) << error;
    // Stays false unless the output callback runs. After a failed inference there are no valid
    // outputs to hand over, so the callback must be skipped.
    bool read = false;
    EXPECT_FALSE (engine.runInference ([] (float*, float*) {}, [&read] (const float*, const float*) { read = true; }, error));
    EXPECT_EQ (error, "ov_infer_request_infer failed");
    EXPECT_FALSE (read);
}
