#include "plugin/ui/effects/displays/CompressorActivityGraph.h"

#include "plugin/core/RuntimeStatus.h"
#include "plugin/ui/effects/displays/CurveGeometry.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"

#include <cmath>

namespace
{
float gainFactor (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
} // namespace

CompressorActivityGraph::CompressorActivityGraph (EffectsRackSection& owner, RuntimeStatus& runtimeStatus)
    : section (owner), status (runtimeStatus)
{
    setComponentID ("rackCompressorGraph");
}

CompressorActivityGraph::~CompressorActivityGraph() { stopTimer(); }

void CompressorActivityGraph::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void CompressorActivityGraph::restartHistory() noexcept
{
    lastSeenWriteIndex = -1;
    pointCount = 0;
}

void CompressorActivityGraph::setState (int newTrack, float newThreshold, float newMakeup, float newMix, bool newEnabled)
{
    if (newTrack != track)
    {
        restartHistory();
        track = newTrack;
    }
    else if (newThreshold == thresholdDb && newMakeup == makeupDb && newMix == mix && newEnabled == enabled)
    {
        return;
    }
    thresholdDb = newThreshold;
    makeupDb = newMakeup;
    mix = newMix;
    enabled = newEnabled;
    requestRepaint();
}

void CompressorActivityGraph::visibilityChanged()
{
    if (isVisible())
    {
        startTimer (intervalMs);
        return;
    }
    stopTimer();
    restartHistory();
}

void CompressorActivityGraph::timerCallback()
{
    if (isShowing())
        poll();
}

void CompressorActivityGraph::poll()
{
    const auto t = (size_t) juce::jlimit (0, RuntimeStatus::numTracks - 1, track);
    // The index is read first; the engine writes it after the values it covers.
    const auto writeIndex = status.meterWriteIndex[t].load();
    if (writeIndex == lastSeenWriteIndex)
        return;
    lastSeenWriteIndex = writeIndex;

    const auto n = juce::jlimit (1, historySize - 1, getWidth());
    const auto& inputs = status.meterInputDb[t];
    const auto& gains = status.meterGainReductionDb[t];
    for (int i = 0; i < n; ++i)
    {
        const auto slot = (size_t) (((writeIndex + i - n) % historySize + historySize) % historySize);
        inputHistory[(size_t) i] = inputs[slot].load();
        gainHistory[(size_t) i] = gains[slot].load();
    }
    pointCount = n;

    auto newest = 0.0f;
    for (int i = juce::jmax (0, n - 4); i < n; ++i)
        newest = juce::jmin (newest, gainHistory[(size_t) i]);
    heldReduction = newest < heldReduction ? newest : juce::jmin (heldReduction + releasePerRead, 0.0f);
    requestRepaint();
}

float CompressorActivityGraph::outputAt (int i) const
{
    const auto input = inputHistory[(size_t) i];
    if (input <= -60.0f)
        return -60.0f;
    const auto v = gainFactor (gainHistory[(size_t) i]) * mix * gainFactor (makeupDb) + (1.0f - mix);
    return input + (v > 0.0f ? juce::jmax (20.0f * std::log10 (v), -60.0f) : -60.0f);
}

float CompressorActivityGraph::yForDb (float db) const
{
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const auto p = juce::jmax (h - 6.0f, 0.0f);
    return 4.0f + p - juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 66.0f) * p;
}

void CompressorActivityGraph::paint (juce::Graphics& g)
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0), h = (float) juce::jmax (getHeight() - 2, 0);
    const auto p = juce::jmax (h - 6.0f, 0.0f);
    const auto q = juce::jmax (juce::jmax (w - 6.0f, 0.0f) - 13.0f, 0.0f);

    CurveGeometry::paintBackground (g, w, h);

    const auto n = pointCount;
    if (n > 1)
    {
        const auto step = q / (float) (n - 1);
        juce::Path input, output;
        for (int i = 0; i < n; ++i)
        {
            const auto x = 4.0f + (float) i * step;
            const juce::Point<float> in (x, yForDb (inputHistory[(size_t) i])), out (x, yForDb (outputAt (i)));
            i == 0 ? input.startNewSubPath (in) : input.lineTo (in);
            i == 0 ? output.startNewSubPath (out) : output.lineTo (out);
        }
        input.lineTo (4.0f + q, 4.0f + p);
        input.lineTo (4.0f, 4.0f + p);
        input.closeSubPath();
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x21));
        g.fillPath (input);
        if (enabled)
        {
            g.setColour (juce::Colour (0xFFEADFD2));
            g.strokePath (output, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const auto ty = yForDb (thresholdDb);
    const float dashes[] = { 3.0f, 3.0f };
    g.setColour (juce::Colour (0xFFFEC67D).withAlpha ((juce::uint8) juce::roundToInt ((enabled ? 0.55f : 0.25f) * 255.0f)));
    g.drawDashedLine (juce::Line<float> (4.0f, ty, 4.0f + q, ty), dashes, 2, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.fillRoundedRectangle (w - 10.0f, 4.0f, 8.0f, h - 6.0f, 2.0f);
    const auto fill = juce::jlimit (0.0f, 1.0f, -heldReduction / 24.0f);
    if (enabled && fill > 0.0f)
    {
        g.setColour (juce::Colour (0xFFEADFD2));
        g.fillRoundedRectangle (w - 10.0f, 4.0f, 8.0f, juce::jmax ((h - 6.0f) * fill, 2.0f), 2.0f);
    }

    if (enabled)
    {
        g.setFont (section.getBodyFont().withHeight (12.0f));
        g.setColour (juce::Colour (0xFFEADFD2));
        g.drawText (juce::String (heldReduction, 1) + " dB", juce::Rectangle<float> (10.0f, 8.0f, juce::jmax (q - 12.0f, 0.0f), juce::jmax (p - 8.0f, 0.0f)),
                    juce::Justification::bottomRight, false);
    }
}

void CompressorActivityGraph::mouseEnter (const juce::MouseEvent&)
{
    section.showInfo ("Compressor activity: the gap between the input shape and the gold output line is the gain reduction");
}

void CompressorActivityGraph::mouseExit (const juce::MouseEvent&) { section.clearInfo(); }
