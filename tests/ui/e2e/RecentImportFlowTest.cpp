#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneAppFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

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

    // One second of a quiet stereo tone.
    static bool writeTone (const juce::File& file)
    {
        juce::AudioBuffer<float> tone (2, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, 0.25f * std::sin (static_cast<float> (i) * 0.05f));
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
};
} // namespace

// A user who chooses a file from "Recent Imports" sees the menus close and the file import, whether
// the keys or the pointer chose it.
TEST_F (RecentImportFlowTest, ChoosingARecentImportClosesTheSettingsMenu)
{
    const auto song = home.getChildFile ("one.wav");
    ASSERT_TRUE (writeTone (song));
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));

    EditorScreenChecks checks ("recent-import", "Korvo Sampler");
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    for (const auto withPointer : { false, true })
    {
        const juce::String run (withPointer ? "pointer" : "keys");
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::recentImportsKey, song.getFullPathName()));
        if (! checks.openSettingsMenu())
        {
            checks.save (run + "-no-menu");
            FAIL() << run << ": no settings menu showed";
        }
        const auto rootMenu = checks.menuBox();
        checks.save (run + "-menu");

        // The pointer leaves the menus so that it selects nothing; the keys walk to "Recent
        // Imports" (below the licence, the manual and a rule) and open it on its one file.
        const auto away = checks.getCanvas().getPosition() + juce::Point<int> (10, 10);
        XScreen::xdotool ({ "mousemove", juce::String (away.x), juce::String (away.y) });
        juce::Thread::sleep (150);
        for (int i = 0; i < 3; ++i)
            key ("Down", 100);
        key ("Right", 400);
        ASSERT_TRUE (checks.menuShows());
        checks.save (run + "-recent-imports");
        const auto both = checks.menuBox();
        ASSERT_TRUE (rootMenu.has_value() && both.has_value());
        ASSERT_GT (both->getRight(), rootMenu->getRight()) << "no submenu opened";
        if (withPointer)
        {
            // The file's row lines up with its submenu's item in the menu; the pointer enters the
            // item there, moves across into the submenu and clicks the file.
            const auto submenu = checks.menuBox (juce::Rectangle<int>::leftTopRightBottom (rootMenu->getRight() + 2, both->getY(),
                                                                                         both->getRight(), both->getBottom()));
            ASSERT_TRUE (submenu.has_value());
            const auto row = submenu->getY() + 12;
            for (const auto x : { rootMenu->getRight() - 20, rootMenu->getRight() - 4, submenu->getX() + 20, submenu->getCentreX() })
            {
                XScreen::xdotool ({ "mousemove", juce::String (x), juce::String (row) });
                juce::Thread::sleep (150);
            }
            checks.save (run + "-pointer-on-file");
            // Held as a hand holds it: the menu reads the button on a timer as well as from its
            // events, and a press and release in the same instant can pass it by on a loaded machine.
            XScreen::xdotool ({ "mousedown", "1" });
            juce::Thread::sleep (120);
            XScreen::xdotool ({ "mouseup", "1" });
        }
        else
        {
            key ("Return", 0);
        }

        auto closed = false;
        for (int wait = 0; wait < 30 && ! closed; ++wait)
        {
            juce::Thread::sleep (100);
            closed = ! checks.menuShows();
        }
        checks.save (run + "-chosen");
        EXPECT_TRUE (closed) << run << ": the settings menu stayed open after the file was chosen";
        // It stays closed while the file imports.
        juce::Thread::sleep (1500);
        EXPECT_FALSE (checks.menuShows()) << run;
        checks.save (run + "-imported");
        if (! closed)
            for (int i = 0; i < 3; ++i)
                key ("Escape", 150);
    }
}
