#include "ui/pages/StemFlowFixture.h"

using namespace korvo::test;

namespace
{
// A separation is started from a stem button, its pill moves and a click on it cancels; started
// again it finishes, and the stem is what plays.
class StemSeparationFlowTest : public StemFlowFixture
{
protected:
    StemSeparationFlowTest() : StemFlowFixture ("korvo-stems-home", "stem-flow") {}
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

    // Ctrl+click in the burst at 10.5 s saves the chop around it: its tile joins the pool, and key 1
    // plays it.
    const auto poolBefore = poolArea (XScreen::grab());
    ctrlClick ({ waveform.getX() + (int) (waveform.getWidth() * 10.6 / mixSeconds), waveform.getY() + 90 });
    moveTo ({ 700, 700 });
    bool saved = false;
    waitForShot ("chop-saved", [&] (const juce::Image& s) { return differingPixels (poolBefore, poolArea (s)) > 500; }, &saved);
    ASSERT_TRUE (saved) << "the ctrl+click saves a chop";
    const auto fullMix = playedLoudSeconds ("full-mix");
    ASSERT_GT (fullMix, 0.5) << "the chop of hum and bursts sounds";

    // DRUMS starts a separation: the pill takes the buttons' place and fills as it runs.
    const auto drums = 1, bass = 2;
    click (header.stems[(size_t) drums].getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    auto fills = watchPill ("separating", 30.0, [this] (const juce::Image& s) { return pillFill (s) > 0.15f; }, shot);
    // The program is held from here until the cancel, so the click lands while it separates
    // however fast the machine would have finished; the cancel ends it, held or not.
    const auto held = signalDescendants ("KorvoStemSeparation", SIGSTOP);
    shot = keepShot ("separation-held", XScreen::grab());
    fills.push_back (pillFill (shot));
    ASSERT_GE (fills.size(), 2u);
    EXPECT_GT (fills.back(), 0.15f) << "the pill fills while the separation runs";
    EXPECT_LT (fills.back(), 0.9f) << "caught before the end";
    EXPECT_GT (*std::max_element (fills.begin(), fills.end()), *std::min_element (fills.begin(), fills.end())) << "the pill moves";
    EXPECT_EQ (held, 1) << "the separation program runs";

    // A click on the pill cancels: the buttons come back on the full mix, the program ends.
    click (header.pill.getCentre().translated (0, 79));
    moveTo ({ 700, 700 });
    shot = waitForShot ("cancelled", [this] (const juce::Image& s) { return buttonsShow (s, 0); });
    EXPECT_TRUE (buttonsShow (shot, 0)) << "the pill goes and the full mix is selected again";
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
         separationPrograms() > 0 && juce::Time::getMillisecondCounter() < giveUpAt;)
        juce::Thread::sleep (250);
    EXPECT_EQ (separationPrograms(), 0) << "the cancel ends the separation program";
    signalDescendants ("KorvoStemSeparation", SIGCONT);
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
