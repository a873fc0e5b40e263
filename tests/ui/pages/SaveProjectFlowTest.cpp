#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// The top bar's save button and the info bar of the real Standalone; a flow of its own, as the
// application's settings are found once per test process.
class SaveProjectFlowTest : public WaveformFlowFixture
{
protected:
    SaveProjectFlowTest() : WaveformFlowFixture ("korvo-save-home", "save-flow") {}

    void SetUp() override
    {
        WaveformFlowFixture::SetUp();
        TopBarLayout::Inputs in;
        in.stopLabelWidth = TopBarSection::stopLabelWidth (0);
        in.groupButtons = { 2, 2, 2 };
        bar = TopBarLayout::compute (in);
    }

    // The info bar's message, between the version text and the product label.
    juce::Image inBar (const juce::Image& shot) const
    {
        const auto infobar = PluginInterface::infobarBounds();
        return shot.getClippedImage (onScreen (juce::Rectangle<int> (120, infobar.getY(), 1484 - 240, infobar.getHeight()))).createCopy();
    }
    static bool differs (const juce::Image& a, const juce::Image& b, int atLeast = 40) { return differingPixels (a, b, 24) >= atLeast; }

    TopBarLayout bar;
};
} // namespace

// The save button in the top bar: the info bar says where the project went, and keeps saying it
// while the pointer rests on the button and after it leaves; back on the button its hint returns.
TEST_F (SaveProjectFlowTest, ASaveSaysWhereTheProjectWent)
{
    startAndImport();
    ASSERT_FALSE (HasFatalFailure());
    const auto save = bar.groupButtons[0][1];
    const auto projects = [this] { return home.findChildFiles (juce::File::findFiles, true, "*.korvoproject"); };
    ASSERT_TRUE (projects().isEmpty());

    // The pointer on the button writes its hint into the bar.
    const auto idleBar = inBar (XScreen::grab());
    moveTo (save.getCentre());
    auto shot = waitForShot ("save-hint", [&] (const juce::Image& s) { return differs (idleBar, inBar (s)); });
    const auto firstHint = inBar (shot);
    ASSERT_TRUE (differs (idleBar, firstHint)) << "the button's hint shows";
    XScreen::xdotool ({ "click", "1" });
    // Only a hung save takes a minute.
    for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
         projects().isEmpty() && juce::Time::getMillisecondCounter() < giveUpAt;)
        juce::Thread::sleep (100);
    ASSERT_EQ (projects().size(), 1) << "the click saves the project";
    shot = waitForShot ("saved", [&] (const juce::Image& s) { return differs (firstHint, inBar (s)); });
    const auto saved = inBar (shot);
    EXPECT_TRUE (differs (firstHint, saved, 40)) << "the bar shows the save's outcome";

    moveTo ({ 700, 700 });
    shot = shoot ("saved-pointer-away");
    EXPECT_FALSE (differs (saved, inBar (shot), 10)) << "the outcome stays when the pointer leaves";
    moveTo (save.getCentre());
    shot = waitForShot ("save-hint-again", [&] (const juce::Image& s) { return differs (saved, inBar (s), 40); });
    EXPECT_TRUE (differs (saved, inBar (shot), 40)) << "back on the button its hint shows, not the outcome";
}
