#include "plugin/ui/pages/header/TrackHeaderLayout.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "ui/pages/PagesFlowSupport.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
constexpr double mixSeconds = 60.0;

// A minute of a low hum under a burst of decaying noise every second: the separator hears the
// hum as bass and the bursts as drums.
juce::AudioBuffer<float> makeHumAndBursts()
{
    juce::AudioBuffer<float> audio (2, (int) (rate * mixSeconds));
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
// runtime and model from the tools folder: a separation is started from a stem button, its pill
// moves and a click on it cancels; started again it finishes, and the stem is what plays.
class StemSeparationFlowTest : public WaveformFlowFixture
{
protected:
    StemSeparationFlowTest() : WaveformFlowFixture ("korvo-stems-home", "stem-flow") {}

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
        });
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
} // namespace

TEST_F (StemSeparationFlowTest, ASeparationShowsItsProgressCancelsFromThePillAndPlaysTheStemOnceDone)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    moveTo ({ 700, 700 });
    auto shot = shoot ("imported");
    idleStems = shot.getClippedImage (inHeader (header.pill)).createCopy();
    ASSERT_TRUE (buttonsShow (shot, 0)) << "the full mix plays before a stem is picked";

    // Ctrl+click in the burst at 10.5 s saves the chop around it; key 1 plays it.
    ctrlClick ({ waveform.getX() + (int) (waveform.getWidth() * 10.6 / mixSeconds), waveform.getY() + 90 });
    moveTo ({ 700, 700 });
    shoot ("chop-saved", 500);
    const auto fullMix = playedLoudSeconds ("full-mix");
    ASSERT_GT (fullMix, 0.5) << "the chop of hum and bursts sounds";

    // DRUMS starts a separation: the pill takes the buttons' place and fills as it runs.
    const auto drums = 1, bass = 2;
    click (header.stems[(size_t) drums].getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    auto fills = watchPill ("separating", 30.0, [this] (const juce::Image& s) { return pillFill (s) > 0.15f; }, shot);
    fills.push_back (pillFill (shot));
    ASSERT_GE (fills.size(), 2u);
    EXPECT_GT (fills.back(), 0.15f) << "the pill fills while the separation runs";
    EXPECT_LT (fills.back(), 0.9f) << "caught before the end";
    EXPECT_GT (*std::max_element (fills.begin(), fills.end()), *std::min_element (fills.begin(), fills.end())) << "the pill moves";
    EXPECT_EQ (separationPrograms(), 1) << "the separation program runs";

    // A click on the pill cancels: the buttons come back on the full mix, the program ends.
    click (header.pill.getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    shot = waitForShot ("cancelled", [this] (const juce::Image& s) { return buttonsShow (s, 0); });
    EXPECT_TRUE (buttonsShow (shot, 0)) << "the pill goes and the full mix is selected again";
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
         separationPrograms() > 0 && juce::Time::getMillisecondCounter() < giveUpAt;)
        juce::Thread::sleep (250);
    EXPECT_EQ (separationPrograms(), 0) << "the cancel ends the separation program";
    const auto afterCancel = playedLoudSeconds ("after-cancel");
    EXPECT_NEAR (afterCancel, fullMix, 0.25) << "the full mix plays after the cancel";

    // DRUMS again, left to finish: the button lights and the chop plays only the bursts.
    click (header.stems[(size_t) drums].getCentre().translated (0, 79));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    moveTo ({ 700, 700 });
    // Only a hung separation takes five minutes; how long it took is reported, not judged.
    fills = watchPill ("separating-again", 300.0, [this] (const juce::Image& s) { return buttonsShow (s, 1 << drums); }, shot);
    const auto took = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << "A separation of " << mixSeconds << " s of audio took " << took << " s from the click to the lit button\n";
    EXPECT_TRUE (! fills.empty() && *std::max_element (fills.begin(), fills.end()) > 0.0f) << "the pill filled while it ran";
    ASSERT_TRUE (buttonsShow (shot, 1 << drums)) << "the separation ends with DRUMS lit";
    shoot ("separated");
    const auto drumsOnly = playedLoudSeconds ("drums");
    EXPECT_GT (drumsOnly, 0.05) << "the bursts sound";
    EXPECT_LT (drumsOnly, fullMix * 0.7) << "without the hum only the bursts are loud: " << drumsOnly << " s against " << fullMix << " s";

    // Ctrl+click on BASS layers the hum back in under the bursts, with no second separation.
    ctrlClick (header.stems[(size_t) bass].getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    shot = waitForShot ("drums-and-bass", [this] (const juce::Image& s) { return buttonsShow (s, (1 << 1) | (1 << 2)); });
    EXPECT_TRUE (buttonsShow (shot, (1 << drums) | (1 << bass))) << "both stems lit";
    EXPECT_EQ (separationPrograms(), 0);
    const auto layered = playedLoudSeconds ("drums-and-bass");
    EXPECT_GT (layered, drumsOnly + 0.2) << "the hum is back: " << layered << " s against " << drumsOnly << " s";
}
