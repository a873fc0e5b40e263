#pragma once

#include "plugin/ui/pages/header/TrackHeaderLayout.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "ui/pages/PagesFlowSupport.h"
#include "ui/screen/WaveformFlowFixture.h"

namespace korvo::test
{
inline constexpr double mixSeconds = 60.0;

// A low hum under a burst of decaying noise every second (a minute of it unless asked): the
// separator hears the hum as bass and the bursts as drums.
inline juce::AudioBuffer<float> makeHumAndBursts (double length = mixSeconds)
{
    juce::AudioBuffer<float> audio (2, (int) (rate * length));
    juce::Random random (11);
    const auto burst = (int) (burstLength * rate);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto intoSecond = (i + (int) (0.5 * rate)) % (int) rate;
        auto v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / rate);
        if (intoSecond < burst)
            v += 0.6f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) intoSecond / (float) burst);
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, v);
    }
    return audio;
}

// The track header's stem selector in the real Standalone, with the separation program, its
// runtime and model from the tools folder: where its buttons and pill lie and what they show.
class StemFlowFixture : public WaveformFlowFixture
{
protected:
    StemFlowFixture (const char* homePrefix, const char* flow) : WaveformFlowFixture (homePrefix, flow) {}

    void SetUp() override
    {
        WaveformFlowFixture::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        // The recent import is the fixture's file name with this flow's audio in it.
        ASSERT_TRUE (writeFloatWav (wav, makeHumAndBursts()));
        header = TrackHeaderLayout::layOut (1484, TrackHeaderSection::height, juce::roundToInt (TrackHeaderSection::measureSourceBlock()));
    }

    juce::Rectangle<int> inHeader (juce::Rectangle<int> r) const { return onScreen (r.translated (0, 79)); }

    // How much of the pill is filled: the share of a row above its text that the fill covers from
    // the left. 0 with no fill, as when the stem buttons show.
    float pillFill (const juce::Image& shot) const
    {
        const auto pill = inHeader (header.pill);
        auto run = 0;
        for (int x = pill.getX() + 4; x < pill.getRight() - 4 && shot.getPixelAt (x, pill.getY() + 5) == accent; ++x)
            ++run;
        return (float) run / (float) (pill.getWidth() - 8);
    }

    // A stem button is lit when most of its face has the accent colour.
    bool stemLit (const juce::Image& shot, int index) const
    {
        const auto face = inHeader (header.stems[(size_t) index]).reduced (6, 4);
        auto lit = 0;
        for (int y = face.getY(); y < face.getBottom(); ++y)
            for (int x = face.getX(); x < face.getRight(); ++x)
                lit += shot.getPixelAt (x, y) == accent ? 1 : 0;
        return lit * 2 > face.getWidth() * face.getHeight();
    }

    // The stem buttons show in place of the pill, lit as the mask says (bit i for button i); with
    // none lit they look as they did on the full mix before any separation.
    bool buttonsShow (const juce::Image& shot, int litMask) const
    {
        for (int i = 0; i < 4; ++i)
            if (stemLit (shot, i) != ((litMask >> i) & 1))
                return false;
        return litMask != 0 || differingPixels (shot.getClippedImage (inHeader (header.pill)), idleStems, 30) < 20;
    }

    static int separationPrograms() { return descendantsRunning ("KorvoStemSeparation"); }

    // How long the saved chop sounds loud when key 1 plays it, from silence.
    double playedLoudSeconds (const juce::String& name)
    {
        key ("space");
        const auto take = recordWhile (name, [] {
            XScreen::xdotool ({ "key", "1" });
            juce::Thread::sleep (1500);
        }, Listen::fixedTime);
        return take.getNumSamples() == 0 ? -1.0 : loudSeconds (take, rate);
    }

    // Screenshots while the separation runs, until done says so or the time runs out; the pill's
    // fills on the way and the last screenshot.
    std::vector<float> watchPill (const juce::String& step, double maximumSeconds, const std::function<bool (const juce::Image&)>& done,
                                  juce::Image& last)
    {
        std::vector<float> fills;
        const auto until = juce::Time::getMillisecondCounterHiRes() + maximumSeconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            last = shoot (step, 200);
            if (done (last))
                break;
            fills.push_back (pillFill (last));
        }
        return fills;
    }

    const juce::Colour accent { 0xFFF8CA96 };
    TrackHeaderLayout header;
    juce::Image idleStems;
};
} // namespace korvo::test
