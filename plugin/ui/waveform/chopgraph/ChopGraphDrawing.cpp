/*
 * Computes what the chop graphs draw: the gain curve, the waveform bars shaped by it, the playhead
 * positions and the number texts. The waveform and the envelope line both take their gain from
 * chopEnvelopeGainAt, which keeps bars and curve in agreement. The functions hold no state;
 * chopPlayheads reads the processor's atomics one by one, so its result is a display snapshot, not
 * a consistent view.
 */
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/shaping/ChopEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ChopGraphDrawing
{
// A negative fade means the chop has none of its own and follows the global one; zero is a real
// setting that turns the fade off.
float fadeOutOf (const SavedChopEnvelope& envelope, float globalFadeOutSeconds) noexcept
{
    return envelope.fadeOutSeconds >= 0.0f ? envelope.fadeOutSeconds : globalFadeOutSeconds;
}

float chopEnvelopeGainAt (const SavedChopEnvelope& envelope, float chopLengthSeconds, float globalFadeOutSeconds,
                          float timeSeconds)
{
    if (! (chopLengthSeconds > 0.0f))
        return 1.0f;

    // Evaluates the stages at 1000 samples per second, so one sample is 1 ms. The length is at
    // least 1, even for a chop shorter than half a millisecond.
    const auto length = std::max (1, (int) std::nearbyint (chopLengthSeconds * 1000.0f));
    const auto n = juce::jlimit (0, length, (int) std::nearbyint (timeSeconds * 1000.0f));
    const ChopEnvelopeGroup group { envelope.attackSeconds, envelope.decaySeconds, envelope.sustainLevel,
                                    envelope.releaseSeconds, envelope.fadeInSeconds, envelope.fadeOutSeconds };
    const auto stages = ChopEnvelope::fromSeconds (group, 1000.0f, length);

    auto gain = 1.0f;
    // With no stages and full sustain the gain simply stays 1.
    if (! (stages.attackSamples <= 0 && stages.decaySamples <= 0 && stages.releaseSamples <= 0 && envelope.sustainLevel >= 1.0f))
        gain = stages.gainAt (envelope.sustainLevel, n, length);

    const auto fade = fadeOutOf (envelope, globalFadeOutSeconds);
    if (fade >= 0.0f)
    {
        // The fade multiplies the stage gain and uses the unrounded time: in a 2 s chop with a 0.4
        // s fade, 1.9 s gives (2 - 1.9) / 0.4 = 0.25.
        const auto m = std::min (std::max (chopLengthSeconds / 2.0f, 0.0f), fade);
        if (m > 0.0f && timeSeconds > chopLengthSeconds - m)
            gain *= juce::jlimit (0.0f, 1.0f, (chopLengthSeconds - timeSeconds) / m);
    }
    return juce::jlimit (0.0f, 1.0f, gain);
}

// The negated test also sends NaN to 0. Rounds to the nearest byte: 0.75 becomes 191.
juce::uint8 alphaByte (float alpha) noexcept
{
    if (! (alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) std::nearbyint (alpha * 255.0f);
}

void drawEnvelopedChopWaveform (juce::Graphics& g, juce::Rectangle<float> plotArea, const std::vector<WaveformPeak>& peaks,
                                float chopLengthSeconds, const SavedChopEnvelope& envelope, float globalFadeOutSeconds,
                                juce::uint32 rgb, float faintAlpha, float shapedAlpha)
{
    if (peaks.empty())
        return;

    const auto n = (float) peaks.size();
    const auto step = plotArea.getWidth() / n;
    // Bars are at least 1 px wide, so they overlap when there are more peaks than pixels.
    const auto barWidth = std::max (step, 1.0f);
    const auto centre = plotArea.getY() + plotArea.getHeight() / 2.0f;
    const auto halfHeight = plotArea.getHeight() / 2.0f;
    const auto yOf = [centre, halfHeight] (float v) { return centre - juce::jlimit (-1.0f, 1.0f, v) * halfHeight; };
    const auto faint = juce::Colours::white.withAlpha (alphaByte (faintAlpha));
    const auto shaped = juce::Colour ((rgb & 0x00FFFFFFu) | ((juce::uint32) alphaByte (shapedAlpha) << 24));

    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto x = plotArea.getX() + (float) i * step;
        const auto top = yOf (peaks[i].max);
        const auto bottom = yOf (peaks[i].min);
        g.setColour (faint);
        g.fillRect (x, top, barWidth, std::max (1.0f, bottom - top));

        // Takes the gain at the bar's middle: with 100 peaks over 2 s, the first is read at 0.01
        // s.
        const auto r = chopEnvelopeGainAt (envelope, chopLengthSeconds, globalFadeOutSeconds,
                                           ((float) i + 0.5f) * chopLengthSeconds / n);
        // Shrinks the bar's two ends towards the centre line separately, which preserves an
        // asymmetric peak.
        const auto shapedTop = centre - (centre - top) * r;
        const auto shapedBottom = centre + (bottom - centre) * r;
        g.setColour (shaped);
        g.fillRect (x, shapedTop, barWidth, std::max (1.0f, shapedBottom - shapedTop));
    }
}

ChopGraphPlayheadLayer::Positions chopPlayheads (const PluginProcessor& processor, int track, int savedChop,
                                                 float startPercent, float endPercent, bool reversed)
{
    ChopGraphPlayheadLayer::Positions positions;
    positions.fill (-1.0f);
    const auto span = endPercent - startPercent;
    if (savedChop < 0 || ! (span > 0.0f))
        return positions;

    // Maps the chop's span to 0..1: in a 25 to 75 span, 40 becomes 0.3, or 0.7 when the chop is
    // reversed.
    const auto normalised = [&] (float percent)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, (percent - startPercent) / span);
        return reversed ? 1.0f - p : p;
    };

    const auto& status = processor.runtimeStatus;
    auto matched = false;
    for (size_t v = 0; v < (size_t) RuntimeStatus::numVoices; ++v)
    {
        if (status.voiceTrack[v].load() != track || status.voiceSaved[v].load() != 1
            || status.voiceSavedIndex[v].load() != savedChop)
            continue;
        const auto position = status.voicePosition[v].load();
        if (! (position >= 0.0f))
            continue;
        // Slot 0 is kept for the fallback below, so voice v uses slot v + 1.
        positions[v + 1] = normalised (position);
        matched = true;
    }

    // The general playback position stands in only when no voice matched, which avoids two
    // playheads for one sound.
    if (! matched && status.nowPlaying.load() && status.nowPlayingTrack.load() == track
        && status.nowPlayingSaved.load() == 1 && status.nowPlayingSavedIndex.load() == savedChop)
    {
        const auto progress = processor.playbackProgressPercent();
        if (progress >= startPercent && progress <= endPercent)
            positions[0] = normalised (progress);
    }
    return positions;
}

juce::String generalNumber (double value)
{
    if (! std::isfinite (value) || value == 0.0)
        return "0";
    char text[64];
    std::snprintf (text, sizeof (text), "%.6g", value);
    juce::String result (text);
    // The %g format switches to an exponent below 0.0001. For 0.00001234 the logarithm's floor is
    // -5, so 10 decimals are written and trimmed to "0.00001234". Large values such as 1234567
    // keep their exponent form.
    if (std::abs (value) < 1.0 && result.containsAnyOf ("eE"))
    {
        // Small values keep six significant digits in fixed notation.
        const auto decimals = 5 - (int) std::floor (std::log10 (std::abs (value)));
        result = juce::String (value, decimals, false).trimCharactersAtEnd ("0");
        if (result.endsWithChar ('.'))
            result = result.dropLastCharacters (1);
    }
    return result;
}
} // namespace ChopGraphDrawing
