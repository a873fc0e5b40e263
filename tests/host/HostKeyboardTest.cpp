/*
 * Loads the plug-in bundle into a test host, opens its editor window and judges what it draws from
 * pixels of real screen shots. Host MIDI goes in through processBlock, the message loop then runs
 * so the editor can repaint, and a shot is measured at a computed point. Each state is compared
 * with an earlier idle shot, so the steps depend on their order. The same window is then clicked
 * through xdotool to toggle SYNC.
 */
#include "host/Vst3TestHost.h"
#include "support/TestOptions.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

using korvo::test::Vst3TestHost;

namespace
{
// The bundle's editor in a window of the test's display while the host plays notes into it.
class HostKeyboardTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { Vst3TestHost::setBundlePath (korvo::test::testOption ("bundle")); }

    // Where a white key of the chop keyboard is drawn, low on the key, on the 100 % canvas.
    static juce::Point<int> whiteKeyFoot (int note)
    {
        static const int whiteIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
        const auto width = 1484.0 / 75.0;
        // Valid for white keys only: a black key's -1 would land on the B below its octave. Note
        // 40 is 7 * 3 + 2 = 23, so x is (int) (23.5 * 19.787) = 464.
        const auto position = 7 * (note / 12) + whiteIndex[note % 12];
        return { (int) ((position + 0.5) * width), 819 - 10 };
    }

    // Red over blue around a point of the screen.
    static int warmth (const juce::Image& shot, juce::Point<int> p)
    {
        // Averages a 5 by 5 square, hence the 25, so one odd pixel cannot decide the result; grey
        // pixels add nothing.
        int sum = 0;
        for (int y = p.y - 2; y <= p.y + 2; ++y)
            for (int x = p.x - 2; x <= p.x + 2; ++x)
                sum += (int) shot.getPixelAt (x, y).getRed() - (int) shot.getPixelAt (x, y).getBlue();
        return sum / 25;
    }
};
} // namespace

TEST_F (HostKeyboardTest, ANoteFromTheHostLightsItsKeyUntilItEnds)
{
    // Set before the instance exists; whiteKeyFoot's coordinates hold only at this scale.
    Vst3TestHost::setInterfaceScaleSetting (100);
    juce::String error;
    auto plugin = Vst3TestHost::createInstance (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    auto editor = Vst3TestHost::openEditorWindow (*plugin, "Korvo Keyboard Host Window");
    ASSERT_NE (editor, nullptr);
    korvo::test::EditorScreenChecks checks ("vst3-keyboard", editor->getName());
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;

    const auto play = [&plugin] (std::initializer_list<juce::MidiMessage> messages) {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        // One block carries the messages, all at sample 0. A note stays held across calls until a
        // later call sends its note-off.
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    };
    // Shots cover the screen, so the canvas's own position is added to the point on it.
    const auto key = whiteKeyFoot (40) + checks.getCanvas().getPosition();
    const auto shoot = [] (const char* step) {
        auto shot = korvo::test::XScreen::grab();
        korvo::test::XScreen::savePng (shot, korvo::test::EditorScreenChecks::artefactsFolder().getChildFile (juce::String ("vst3-keyboard-") + step + ".png"));
        return shot;
    };

    play ({});
    const auto before = warmth (shoot ("1-idle"), key);
    play ({ juce::MidiMessage::noteOn (1, 40, 0.8f) });
    const auto held = warmth (shoot ("2-note-held"), key);
    play ({ juce::MidiMessage::noteOff (1, 40) });
    const auto after = warmth (shoot ("3-note-ended"), key);
    EXPECT_GT (held, before + 15) << "the held note's key lights (red: no chop of the page lies there)";
    EXPECT_LT (std::abs (after - before), 5) << "and goes dark when the note ends";

    // Inside a host the metronome's SYNC switches the drum machine to the host's transport: the
    // button fills, and a second click empties it.
    const auto sync = checks.metronomeSyncButton();
    const auto clickSync = [&] (const char* step) {
        korvo::test::XScreen::xdotool ({ "mousemove", juce::String (sync.x), juce::String (sync.y) });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        korvo::test::XScreen::xdotool ({ "click", "1" });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        // The pointer leaves the button before the shot, so hover drawing does not affect the
        // brightness read.
        korvo::test::XScreen::xdotool ({ "mousemove", "5", "5" });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        return shoot (step).getPixelAt (sync.x, sync.y).getBrightness();
    };
    const auto syncOff = shoot ("4-sync-off").getPixelAt (sync.x, sync.y).getBrightness();
    const auto syncOn = clickSync ("5-sync-on");
    const auto syncOffAgain = clickSync ("6-sync-off-again");
    EXPECT_GT (syncOn, syncOff + 0.3f) << "SYNC fills while the drums follow the host";
    EXPECT_NEAR (syncOffAgain, syncOff, 0.05f);
    // The editor goes before the plug-in instance it belongs to.
    editor.reset();
    plugin->releaseResources();
}
