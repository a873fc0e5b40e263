#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneWithOutputFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>

using korvo::test::EditorScreenChecks;
using korvo::test::XScreen;

namespace
{
const juce::Colour infobarColour { 0xFF1F1F1F };

// The main screen of the real Standalone application, driven by the X pointer and keyboard; a
// screenshot of each step stays in the artefacts folder.
class MainScreenFlowTest : public korvo::test::StandaloneWithOutputFixture
{
protected:
    MainScreenFlowTest() : StandaloneWithOutputFixture ("korvo-screen-home") {}

    // A rectangle of the canvas's logical layout on the X screen.
    juce::Rectangle<int> onScreen (juce::Rectangle<int> r) const
    {
        return juce::Rectangle<int> (r.getX() * percent / 100, r.getY() * percent / 100, r.getWidth() * percent / 100,
                                     r.getHeight() * percent / 100)
               + checks.getCanvas().getPosition();
    }

    // The screen once the test holds on it (grabbed again and again until it does, or in a hung
    // run for half a minute), kept as the step's screenshot.
    juce::Image shoot (const juce::String& step, const std::function<bool (const juce::Image&)>& holds = {})
    {
        juce::Thread::sleep (250);
        auto shot = XScreen::grab();
        for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
             holds && ! holds (shot) && juce::Time::getMillisecondCounter() < giveUpAt;)
        {
            juce::Thread::sleep (100);
            shot = XScreen::grab();
        }
        XScreen::savePng (shot, EditorScreenChecks::artefactsFolder().getChildFile ("screen-flow-" + step + "-" + juce::String (percent) + ".png"));
        return shot;
    }

    void click (juce::Point<int> logical)
    {
        const auto at = onScreen ({ logical.x, logical.y, 1, 1 }).getPosition();
        XScreen::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        juce::Thread::sleep (150);
        XScreen::xdotool ({ "click", "1" });
    }

    void key (const juce::String& name)
    {
        const auto at = onScreen ({ 700, 200, 1, 1 }).getPosition();
        XScreen::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        juce::Thread::sleep (100);
        XScreen::xdotool ({ "key", name });
    }

    // The chop column beside the waveform: whatever covers it, all it draws lies inside the places
    // of its five controls.
    bool chopColumnShows (const juce::Image& shot) const
    {
        const auto column = onScreen ({ 1484 - 42, 127, 22, 310 - 127 });
        const auto drawn = XScreen::boxNotOfBackdrop (shot, onScreen ({ 1484 - 90, 122, 90, 228 }));
        return drawn.has_value() && column.contains (*drawn) && drawn->getHeight() >= 150 * percent / 100;
    }

    void expectChopColumn (const juce::Image& shot)
    {
        const auto column = onScreen ({ 1484 - 42, 127, 22, 310 - 127 });
        const auto drawn = XScreen::boxNotOfBackdrop (shot, onScreen ({ 1484 - 90, 122, 90, 228 }));
        ASSERT_TRUE (drawn.has_value()) << "no chop controls";
        EXPECT_TRUE (column.contains (*drawn)) << drawn->toString() << " outside " << column.toString();
        EXPECT_GE (drawn->getHeight(), 150 * percent / 100);
    }

    // The import prompt of an empty track page, centred in the area below the track header, over the
    // dimmed pool whose save tile shows through, the chop editor's panel with no chop, the effects
    // rack and the chop keyboard along the bottom.
    void expectImportPrompt (const juce::Image& shot)
    {
        const auto overlay = onScreen ({ 0, 122, 1484 - 60, 819 - 122 });
        const auto drawn = XScreen::boxNotOfBackdrop (shot, overlay);
        ASSERT_TRUE (drawn.has_value()) << "no prompt";
        const auto card = promptArea();
        EXPECT_TRUE (card.contains (*drawn)) << drawn->toString() << " outside " << card.toString();
        EXPECT_GE (drawn->getWidth(), 640 * percent / 100);
    }

    bool importPromptShows (const juce::Image& shot) const
    {
        const auto drawn = XScreen::boxNotOfBackdrop (shot, onScreen ({ 0, 122, 1484 - 60, 819 - 122 }));
        return drawn.has_value() && promptArea().contains (*drawn) && drawn->getWidth() >= 640 * percent / 100;
    }

    // Where the prompt, and what shows through its dimming, may draw.
    juce::Rectangle<int> promptArea() const
    {
        const auto saveTile = onScreen ({ 20 + (1444 - 92) / 2, 336, 92, 113 });
        const auto chopEditor = onScreen ({ 20, 819 - 346, 400, 238 });
        const auto effectsRack = onScreen ({ 432, 819 - 346, 1484 - 452, 238 });
        const auto card = onScreen ({ (1484 - 649) / 2, 68 + (819 - 68 - 99) / 2, 649, 99 })
                              .getUnion (saveTile)
                              .getUnion (chopEditor)
                              .getUnion (onScreen ({ 0, 819 - 96, 1484, 96 }))
                              .getUnion (effectsRack)
                              .expanded (2 * percent / 100 + 1);
        return card;
    }

    juce::Image infobarText (const juce::Image& shot) const
    {
        return shot.getClippedImage (onScreen ({ 100, 819, 1200, 28 })).createCopy();
    }

    static bool same (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    EditorScreenChecks checks { "screen-flow", "Korvo Sampler" };
    int percent = 100;
};
} // namespace

// Open with the projects card, check the chop column at 100 % and 200 %, close the card, see the
// import prompt of the empty track, shift the keyboard's octave with X and Z and read the info bar.
TEST_F (MainScreenFlowTest, OpensClosesTheProjectsCardAndAnswersTheKeyboard)
{
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    const auto columnShows = [this] (const juce::Image& s) { return chopColumnShows (s); };
    const auto promptShows = [this] (const juce::Image& s) { return importPromptShows (s); };
    expectChopColumn (shoot ("open", columnShows));

    checks.chooseScaleFromSettingsMenu (200);
    ASSERT_TRUE (checks.waitForCanvas (200)) << checks.failure;
    percent = 200;
    expectChopColumn (shoot ("open", columnShows));

    // CLOSE on the card, in the middle of the screen.
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 });
    auto shot = shoot ("card-closed", promptShows);
    expectImportPrompt (shot);

    const auto before = infobarText (shot);
    key ("x");
    const auto raised = infobarText (shoot ("octave-up", [&] (const juce::Image& s) { return ! same (before, infobarText (s)); }));
    EXPECT_FALSE (same (before, raised)) << "X shows the keyboard's octave";
    key ("z");
    const auto back = infobarText (shoot ("octave-back", [&] (const juce::Image& s) { return ! same (raised, infobarText (s)); }));
    EXPECT_FALSE (same (raised, back)) << "Z shows the octave below";

    checks.chooseScaleFromSettingsMenu (100);
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    percent = 100;
    expectImportPrompt (shoot ("prompt", promptShows));
}
