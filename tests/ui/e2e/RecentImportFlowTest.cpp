#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneAppFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

using korvo::test::EditorScreenChecks;
using korvo::test::XScreen;

namespace
{
// The settings menu of the real Standalone application, driven by the real pointer and keys. The
// test process finds its settings under the first home it sees, so this flow has a binary of its own.
class RecentImportFlowTest : public korvo::test::StandaloneAppFixture
{
protected:
    RecentImportFlowTest() : StandaloneAppFixture ("korvo-recent-home") {}

    // One second of a quiet stereo tone, or of half a second of it and half of silence.
    static bool writeTone (const juce::File& file, bool silentSecondHalf = false)
    {
        juce::AudioBuffer<float> tone (2, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, silentSecondHalf && i >= 22050 ? 0.0f : 0.25f * std::sin (static_cast<float> (i) * 0.05f));
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    static void key (const juce::String& name, int pauseMs)
    {
        XScreen::xdotool ({ "key", name });
        juce::Thread::sleep (pauseMs);
    }

    // The waveform's area on a screenshot.
    static juce::Image waveformOn (const EditorScreenChecks& checks, const juce::Image& shot)
    {
        return shot.getClippedImage (juce::Rectangle<int> (15, 127, 1484 - 76, 137) + checks.getCanvas().getPosition()).createCopy();
    }

    static int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        auto n = 0;
        for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }
};
} // namespace

// A user who chooses a file from "Recent Imports" sees the menus close and the file import, whether
// the keys or the pointer chose it.
TEST_F (RecentImportFlowTest, ChoosingARecentImportClosesTheSettingsMenu)
{
    // The second file is silent in its second half, so the waveform shows which one came in.
    const auto song = home.getChildFile ("one.wav"), halfSong = home.getChildFile ("half.wav");
    ASSERT_TRUE (writeTone (song));
    ASSERT_TRUE (writeTone (halfSong, true));
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));

    EditorScreenChecks checks ("recent-import", "Korvo Sampler");
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    for (const auto withPointer : { false, true })
    {
        const juce::String run (withPointer ? "pointer" : "keys");
        const auto& file = withPointer ? halfSong : song;
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::recentImportsKey, file.getFullPathName()));
        if (! checks.openSettingsMenu())
        {
            checks.save (run + "-no-menu");
            FAIL() << run << ": no settings menu showed";
        }
        const auto rootMenu = checks.menuBox();
        const auto waveformBefore = waveformOn (checks, checks.getLastShot());
        checks.save (run + "-menu");

        // The pointer leaves the menus so that it selects nothing; the keys walk to "Recent
        // Imports" (below the licence, the manual and a rule) and open it on its one file, each
        // key once the one before shows its result.
        ASSERT_TRUE (rootMenu.has_value());
        ASSERT_TRUE (checks.pointerOffMenus (checks.getCanvas().getPosition() + juce::Point<int> (10, 10))) << run << ": a row stayed lit";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (checks.menuKey ("Down")) << run << ": Down lights the menu's rows one by one";
        XScreen::xdotool ({ "key", "Right" });
        // The submenu opens beside the menu, on whichever side the window has room for it.
        const auto submenu = checks.waitForSubmenu (*rootMenu);
        checks.save (run + "-recent-imports");
        ASSERT_TRUE (submenu.has_value()) << "no submenu opened";
        const auto row = submenu->getY() + 12;
        if (withPointer)
        {
            // The file's row lines up with its submenu's item in the menu; the pointer enters the
            // item there, moves across into the submenu and clicks the file. On the left the
            // submenu is lifted to fit the window and its rows do not line up with the menu's; the
            // pointer goes straight to the file there.
            const auto onTheRight = submenu->getX() > rootMenu->getX();
            const auto path = onTheRight ? std::vector<int> { rootMenu->getRight() - 20, rootMenu->getRight() - 4, submenu->getX() + 20 }
                                         : std::vector<int> { submenu->getX() + 20 };
            for (const auto x : path)
            {
                XScreen::xdotool ({ "mousemove", juce::String (x), juce::String (row) });
                juce::Thread::sleep (150);
            }
            // The click goes to the file once the submenu shows its row lit under the pointer.
            EXPECT_TRUE (checks.pointAtRow ({ submenu->getCentreX(), row }, *submenu)) << "the file's row is not lit under the pointer";
            checks.save (run + "-pointer-on-file");
            // Held as a hand holds it: the menu reads the button on a timer as well as from its
            // events, and a press and release in the same instant can pass it by on a loaded machine.
            XScreen::xdotool ({ "mousedown", "1" });
            juce::Thread::sleep (120);
            XScreen::xdotool ({ "mouseup", "1" });
        }
        else
        {
            // A submenu that opened late shows its file unlit; Down lights it, as for a user.
            if (! checks.litRows (*submenu))
            {
                ASSERT_TRUE (checks.menuKey ("Down")) << "Down lights the file";
            }
            key ("Return", 0);
        }

        const auto closed = checks.waitForScreen ([] (const juce::Image& shot) { return ! EditorScreenChecks::menuShows (shot); });
        checks.save (run + "-chosen");
        EXPECT_TRUE (closed) << run << ": the settings menu stayed open after the file was chosen";
        // It stays closed while the file imports, until the waveform has changed to show the file
        // and holds still.
        auto menuBackWhileImporting = false;
        juce::Image previous;
        const auto imported = checks.waitForScreen ([&] (const juce::Image& shot) {
            menuBackWhileImporting = menuBackWhileImporting || EditorScreenChecks::menuShows (shot);
            const auto now = waveformOn (checks, shot);
            const auto settled = previous.isValid() && differingPixels (previous, now) == 0;
            previous = now;
            return settled && differingPixels (waveformBefore, now) > 1000;
        });
        EXPECT_TRUE (imported) << run << ": the waveform never showed the chosen file";
        EXPECT_FALSE (menuBackWhileImporting) << run;
        EXPECT_FALSE (checks.menuShows()) << run;
        checks.save (run + "-imported");
        if (! closed)
            for (int i = 0; i < 3; ++i)
                key ("Escape", 150);
    }
}
