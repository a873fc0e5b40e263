#include "plugin/ui/editor/PluginInterface.h"
#include "ui/screen/WaveformFlowFixture.h"

#include <cstdlib>

using namespace korvo::test;

namespace
{
// The Standalone application on a machine where no sound server runs and no device exists, as a
// new user may first meet it.
class NoAudioOutputFlowTest : public WaveformFlowFixture
{
protected:
    NoAudioOutputFlowTest() : WaveformFlowFixture ("korvo-no-output-home", "no-output") { withSoundServer = false; }

    void SetUp() override
    {
        // Points every sound client of the application at a server that is not there.
        setenv ("PULSE_SERVER", "unix:/nonexistent/korvo-no-sound-server", 1);
        WaveformFlowFixture::SetUp();
    }

    void TearDown() override
    {
        WaveformFlowFixture::TearDown();
        unsetenv ("PULSE_SERVER");
    }

    // The share of the notice strip's top rows (above its text) in the notice's colour.
    double noticeShare (const juce::Image& shot) const
    {
        const juce::Colour noticeColour (0xFFB3261E);
        const auto strip = PluginInterface::outputNoticeBounds();
        auto matching = 0, total = 0;
        for (int y = strip.getY() + 2; y < strip.getY() + 6; ++y)
            for (int x = strip.getX(); x < strip.getRight(); x += 4, ++total)
            {
                const auto at = onScreen (juce::Point<int> (x, y));
                const auto c = shot.getPixelAt (at.x, at.y);
                matching += std::abs (c.getRed() - noticeColour.getRed()) + std::abs (c.getGreen() - noticeColour.getGreen())
                                    + std::abs (c.getBlue() - noticeColour.getBlue())
                                < 30
                              ? 1
                              : 0;
            }
        return total > 0 ? (double) matching / total : 0.0;
    }
};

TEST_F (NoAudioOutputFlowTest, anImportBeforeAnyOutputIsChosenShowsAtOnceUnderANoticeOfWhereToChooseOne)
{
    startAndImport();
    EXPECT_TRUE (fractionHasBars (importedBars, 0.13, 0.15)) << "the first burst's bars";
    EXPECT_GE (importedMarkers.size(), 3u) << "the analysis ran and its chop points show";

    const auto shot = shoot ("notice", 500);
    EXPECT_GT (noticeShare (shot), 0.95) << "the strip over the info bar says no output is open";
}
} // namespace
