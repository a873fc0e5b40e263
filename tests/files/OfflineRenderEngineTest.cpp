#include "engine/EngineFixture.h"
#include "files/ExportTestSupport.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/export/OfflineRender.h"

namespace korvo::test
{
namespace
{
constexpr int blockSize = 512;

class OfflineRenderEngineTest : public EngineFixture
{
protected:
    // What the engine plays of track 0 from its start, block by block as a host asks for it.
    juce::AudioBuffer<float> playFromStart (int blocks)
    {
        processor->runtimeStatus.playbackStopped.store (false);
        engine->playbackStopped.store (false);
        engine->mainPlayback.clearRunning();
        engine->limiterRan = false;
        engine->activeTrackEngineState().slice.clearChop();
        engine->setPlaybackPosition (0, false);

        juce::AudioBuffer<float> out (2, blocks * blockSize), block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            engine->mainRendered = false;
            block.clear();
            engine->mainRenderer().renderActiveTrack (block);
            engine->limiterRan = engine->mainRendered;
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return out;
    }
};

// The export renders what the track plays: the same transform, rack, gain stage and limiter on
// the same stretcher seed. The engine starts its stretcher on a window centred on the first
// sample and the render from silence before it, so the two agree once both are past the first
// window, within a lag of at most the stretcher's window.
TEST_F (OfflineRenderEngineTest, TheRenderMatchesWhatTheEnginePlays)
{
    const int samples = 96000;
    auto material = makeStereoMaterial (samples, 48000.0, 0.3f);
    auto& state = engine->getTrackEngineState (0);
    state.recordedBuffer.makeCopyOf (material);
    state.recordedLength.store (samples);

    struct Case
    {
        float speed, pitch;
        bool filter;
    };
    for (const auto& c : { Case { 0.0f, 3.0f, true }, Case { 5.0f, -2.0f, false }, Case { -7.0f, 0.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.speed) + " speed, " + juce::String (c.pitch) + " pitch");
        Model::EffectsRack rack;
        rack.FilterEnabled = c.filter;
        rack.FilterCutoffHz = 2500.0f;
        processor->setEffectsRack (0, rack);
        processor->trackSpeed (0).store (c.speed);
        processor->trackPitch (0).store (c.pitch);
        processor->processingEffects.disableLimiter = false;
        processor->samplerEngineConfig.declickFadeSeconds = 0.0f;
        engine->syncFromProcessor();

        const auto played = playFromStart (120);
        const int window = engine->activeTrackEngineState().stretcher->getWindowSize();

        OfflineRenderSettings settings;
        settings.speedSemitones = c.speed;
        settings.pitchSemitones = c.pitch;
        settings.rack = rack;
        settings.sampleRate = 48000.0f;
        juce::AudioBuffer<float> rendered (2, 0);
        juce::String error;
        ASSERT_TRUE (renderTrackOfflineInto (material, settings, 0, 0, nullptr, nullptr,
                                             [&] (const juce::AudioBuffer<float>& b) {
                                                 const int at = rendered.getNumSamples();
                                                 rendered.setSize (2, at + b.getNumSamples(), true);
                                                 for (int ch = 0; ch < 2; ++ch)
                                                     rendered.copyFrom (ch, at, b, ch, 0, b.getNumSamples());
                                                 return true;
                                             },
                                             error))
            << error;

        const int from = 2 * window, length = 6000;
        ASSERT_GT (std::min (played.getNumSamples(), rendered.getNumSamples()), from + length + window);
        juce::AudioBuffer<float> playedPart (2, length);
        for (int ch = 0; ch < 2; ++ch)
            playedPart.copyFrom (ch, 0, played, ch, from, length);
        juce::AudioBuffer<float> renderedPart (2, length + 2 * window);
        for (int ch = 0; ch < 2; ++ch)
            renderedPart.copyFrom (ch, 0, rendered, ch, from - window, length + 2 * window);
        const auto match = bestMatch (playedPart, renderedPart, window);
        EXPECT_GT (match.snrDb, 20.0) << "lag " << match.lag - window;
        EXPECT_LE (std::abs (match.lag - window), window);
        if (c.speed == 0.0f)
        {
            EXPECT_EQ (match.lag, window) << "at the original speed the two agree sample for sample";
            EXPECT_GE (match.snrDb, 1000.0);
        }
    }
}
} // namespace
} // namespace korvo::test
