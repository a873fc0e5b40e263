#include "engine/EngineFixture.h"
#include "files/ExportTestSupport.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/files/export/OfflineRender.h"

#include <array>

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
// window. Stretched tones also match at lags a whole number of periods off (at speed -7 the best
// match lies about 3,300 samples away), so only the sound is checked here; where the two put the
// source's onsets is the next test's.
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

// Tones match at many lags once stretched, so the test above cannot tell how far apart the two
// are; short bursts in silence can. The playback from a position and the render of the range from
// there put each of the source's onsets where the stretch rate puts it, at every speed and pitch.
TEST_F (OfflineRenderEngineTest, PlaybackAndRenderPutTheSourcesOnsetsWhereTheStretchPutsThem)
{
    constexpr int samples = 192000, from = 20000, blocks = 560;
    const std::array<int, 3> onsets { 30000, 60000, 90000 };
    juce::AudioBuffer<float> material (2, samples);
    material.clear();
    for (auto onset : onsets)
        for (int k = 0; k < 64; ++k)
            for (int ch = 0; ch < 2; ++ch)
                material.setSample (ch, onset + k, 0.6f * (float) std::sin (k * 0.7 + ch) * (1.0f - (float) k / 64.0f));
    auto& state = engine->getTrackEngineState (0);
    state.recordedBuffer.makeCopyOf (material);
    state.recordedLength.store (samples);

    // Where the energy of 64-sample stretches peaks near the expected place.
    const auto onsetNear = [] (const juce::AudioBuffer<float>& b, int expected) {
        int at = -1;
        double best = 0.0;
        for (int i = std::max (0, expected - 4000); i < std::min (b.getNumSamples() - 64, expected + 4000); ++i)
        {
            double energy = 0.0;
            for (int k = 0; k < 64; ++k)
                energy += (double) b.getSample (0, i + k) * b.getSample (0, i + k);
            if (energy > best)
            {
                best = energy;
                at = i;
            }
        }
        return at;
    };

    for (float speed : { 0.0f, -7.0f, 5.0f, 12.0f, -12.0f })
        for (float pitch : { 0.0f, 4.0f, -5.0f })
        {
            SCOPED_TRACE (juce::String (speed) + " speed, " + juce::String (pitch) + " pitch");
            processor->setEffectsRack (0, Model::EffectsRack {});
            processor->trackSpeed (0).store (speed);
            processor->trackPitch (0).store (pitch);
            processor->processingEffects.disableLimiter = false;
            processor->samplerEngineConfig.declickFadeSeconds = 0.0f;
            engine->syncFromProcessor();

            processor->runtimeStatus.playbackStopped.store (false);
            engine->playbackStopped.store (false);
            engine->mainPlayback.clearRunning();
            engine->limiterRan = false;
            engine->activeTrackEngineState().slice.clearChop();
            engine->setPlaybackPosition (from, false);
            juce::AudioBuffer<float> played (2, blocks * blockSize), block (2, blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                engine->mainRendered = false;
                block.clear();
                engine->mainRenderer().renderActiveTrack (block);
                engine->limiterRan = engine->mainRendered;
                for (int c = 0; c < 2; ++c)
                    played.copyFrom (c, b * blockSize, block, c, 0, blockSize);
            }

            OfflineRenderSettings settings;
            settings.speedSemitones = speed;
            settings.pitchSemitones = pitch;
            settings.sampleRate = 48000.0f;
            juce::AudioBuffer<float> rendered (2, 0);
            juce::String error;
            ASSERT_TRUE (renderTrackOfflineInto (material, settings, from, samples, nullptr, nullptr,
                                                 [&] (const juce::AudioBuffer<float>& b) {
                                                     const int at = rendered.getNumSamples();
                                                     rendered.setSize (2, at + b.getNumSamples(), true);
                                                     for (int ch = 0; ch < 2; ++ch)
                                                         rendered.copyFrom (ch, at, b, ch, 0, b.getNumSamples());
                                                     return true;
                                                 },
                                                 error))
                << error;

            const auto rate = (double) engine->activeTrackEngineState().stretcher->getRate();
            for (auto onset : onsets)
            {
                const auto expected = (int) std::lround ((onset - from) * rate);
                const auto inPlayback = onsetNear (played, expected);
                const auto inRender = onsetNear (rendered, expected);
                EXPECT_LE (std::abs (inPlayback - expected), 48) << "onset " << onset;
                EXPECT_LE (std::abs (inRender - expected), 48) << "onset " << onset;
                EXPECT_LE (std::abs (inPlayback - inRender), 24) << "onset " << onset;
            }
        }
}
} // namespace
} // namespace korvo::test
