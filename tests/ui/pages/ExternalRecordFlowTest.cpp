#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// External Record of the real Standalone, opened from the top bar, against the tools folder's
// capture companion and an application playing a tone on the flow's own sound server.
class ExternalRecordFlowTest : public WaveformFlowFixture
{
protected:
    ExternalRecordFlowTest() : WaveformFlowFixture ("korvo-external-record-home", "external-record-flow") {}

    void SetUp() override
    {
        WaveformFlowFixture::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        TopBarLayout::Inputs in;
        in.stopLabelWidth = TopBarSection::stopLabelWidth (0);
        in.groupButtons = { 2, 2, 2 };
        externalRecord = TopBarLayout::compute (in).groupButtons[1][1];

        juce::AudioBuffer<float> tone (2, (int) (rate * 60.0));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                tone.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        toneFile = home.getChildFile ("tone.wav");
        ASSERT_TRUE (writeFloatWav (toneFile, tone));
    }

    void TearDown() override
    {
        player.stop();
        WaveformFlowFixture::TearDown();
    }

    // The card in the middle of the 1484 x 819 screen and its parts.
    static constexpr int cardX = (1484 - 520) / 2, cardY = (819 - 524) / 2;
    // Where the pointer rests: beside the card, over nothing that answers a hover.
    const juce::Point<int> aside { 1200, 318 };
    const juce::Rectangle<int> firstRow { cardX + 16, cardY + 110, 488, 34 };
    const juce::Rectangle<int> primary { cardX + 16, cardY + 292, 488, 34 };
    const juce::Rectangle<int> trace { cardX + 16, cardY + 356, 488, 88 };
    const juce::Rectangle<int> closeButton { cardX + 16, cardY + 474, 150, 34 };
    const juce::Rectangle<int> finishImport { cardX + 16 + 488 - 150, cardY + 474, 150, 34 };

    // Pixels of the warm accent (the PLAYING label, the trace, Finish Import) in a part of the screen.
    int accentPixels (const juce::Image& shot, juce::Rectangle<int> logical) const
    {
        const auto area = onScreen (logical);
        auto n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                n += c.getRed() > 180 && c.getRed() - c.getBlue() > 70 && c.getGreen() > 120 ? 1 : 0;
            }
        return n;
    }

    // The primary button is red once an application is chosen.
    int redPixels (const juce::Image& shot, juce::Rectangle<int> logical) const
    {
        const auto area = onScreen (logical);
        auto n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const auto c = shot.getPixelAt (x, y);
                n += c.getRed() > 180 && c.getGreen() < 110 && c.getBlue() < 100 ? 1 : 0;
            }
        return n;
    }

    // The card's face is one flat colour along its top edge, which the screen behind it never is.
    bool panelShows (const juce::Image& shot) const
    {
        const auto strip = onScreen (juce::Rectangle<int> (cardX + 10, cardY + 4, 500, 8));
        auto face = 0;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                face += shot.getPixelAt (x, y) == juce::Colour (0xff141414) ? 1 : 0;
        return face > strip.getWidth() * strip.getHeight() * 9 / 10;
    }

    // Screenshots until the condition holds or the tries run out; the last one.
    juce::Image shootUntil (const juce::String& step, const std::function<bool (const juce::Image&)>& done, int tries = 40)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < tries; ++attempt)
            if (done (shot = shoot (step, 250)))
                break;
        return shot;
    }

    juce::Rectangle<int> externalRecord;
    juce::File toneFile;
    TonePlayer player;
};
} // namespace

TEST_F (ExternalRecordFlowTest, ATakeOfAPlayingApplicationIsRecordedAndImportedAndCloseKeepsTheTrack)
{
    ASSERT_TRUE (player.start (toneFile, "Korvo Test Tone"));
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 }); // CLOSE on the projects card
    moveTo (aside);
    auto shot = shoot ("empty-track");
    ASSERT_FALSE (panelShows (shot));
    const auto emptyBars = barColumns (shot);
    EXPECT_FALSE (fractionHasBars (emptyBars, 0.2, 0.8)) << "the track starts empty";

    // The top bar's button opens the panel; the companion lists the player as playing and, nobody
    // having chosen, picks it: the primary button turns red.
    click (externalRecord.getCentre());
    moveTo (aside);
    shot = shootUntil ("listed", [this] (const juce::Image& s) { return accentPixels (s, firstRow) > 20 && redPixels (s, primary) > 500; });
    ASSERT_TRUE (panelShows (shot)) << "External Record opens";
    EXPECT_GT (accentPixels (shot, firstRow), 20) << "the player is listed as PLAYING";
    ASSERT_GT (redPixels (shot, primary), 500) << "the player is picked and recording can start";

    // Start: the level trace moves while the tone is captured. Stop: the take is ready.
    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("recording", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    EXPECT_GT (accentPixels (shot, trace), 2000) << "the trace shows the tone's level";
    juce::Thread::sleep (1500);
    click (primary.getCentre());
    moveTo (aside);
    shot = shootUntil ("take-ready", [this] (const juce::Image& s) { return accentPixels (s, finishImport) > 1500; });
    ASSERT_GT (accentPixels (shot, finishImport), 1500) << "Finish Import shows once the take is held";

    // Finish Import closes the panel and the take fills the track.
    click (finishImport.getCentre());
    moveTo (aside);
    shot = shootUntil ("imported", [this] (const juce::Image& s) { return ! panelShows (s) && fractionHasBars (barColumns (s), 0.2, 0.8); });
    EXPECT_FALSE (panelShows (shot)) << "Finish Import closes the panel";
    EXPECT_TRUE (fractionHasBars (barColumns (shot), 0.2, 0.8)) << "the take is on the track";
    const auto importedTrack = shot.getClippedImage (onScreen (waveform)).createCopy();

    // Opened again, a take started and then closed: nothing reaches the track.
    click (externalRecord.getCentre());
    moveTo (aside);
    shot = shootUntil ("reopened", [this] (const juce::Image& s) { return redPixels (s, primary) > 500; });
    ASSERT_GT (redPixels (shot, primary), 500);
    click (primary.getCentre());
    moveTo (aside);
    shootUntil ("recording-again", [this] (const juce::Image& s) { return accentPixels (s, trace) > 2000; });
    click (closeButton.getCentre());
    moveTo (aside);
    shot = shootUntil ("closed", [this] (const juce::Image& s) { return ! panelShows (s); });
    EXPECT_FALSE (panelShows (shot)) << "CLOSE hides the panel";
    juce::Thread::sleep (1000);
    shot = shoot ("kept");
    EXPECT_LT (differingPixels (importedTrack, shot.getClippedImage (onScreen (waveform)).createCopy(), 30), 200)
        << "the closed take did not replace the imported one";
}
