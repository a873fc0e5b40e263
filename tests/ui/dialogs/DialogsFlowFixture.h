#pragma once

#include "ui/screen/WaveformFlowFixture.h"

#include <utility>

namespace korvo::test
{
// The dialogs of the real Standalone application, driven by the X pointer and keyboard.
class DialogsFlowFixture : public WaveformFlowFixture
{
protected:
    explicit DialogsFlowFixture (const char* flow, const char* homePrefix = "korvo-dialogs-home") : WaveformFlowFixture (homePrefix, flow) {}

    // The window's place on the X screen once it is shown; empty when it has not shown in half a
    // minute, which only a hung run takes.
    std::optional<juce::Rectangle<int>> waitForWindow (const juce::String& name)
    {
        for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < giveUpAt;)
        {
            if (const auto id = XScreen::findWindow (name); id.isNotEmpty())
            {
                juce::StringPairArray values;
                for (const auto& line : juce::StringArray::fromLines (XScreen::run ({ "xdotool", "getwindowgeometry", "--shell", id })))
                    values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
                const juce::Rectangle<int> box (values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
                                                values["HEIGHT"].getIntValue());
                if (! box.isEmpty())
                    return box;
            }
            juce::Thread::sleep (200);
        }
        return std::nullopt;
    }

    // Once the window has gone the keys go back to the main window, as a window manager would
    // hand them: a bare X server leaves the focus nowhere.
    bool windowGone (const juce::String& name)
    {
        for (const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < giveUpAt;)
        {
            if (XScreen::findWindow (name).isEmpty())
            {
                if (const auto main = XScreen::findWindow ("Korvo Sampler"); main.isNotEmpty())
                    XScreen::xdotool ({ "windowfocus", "--sync", main });
                return true;
            }
            juce::Thread::sleep (150);
        }
        return false;
    }

    // A confirmation's two buttons, Cancel on the left and the action on the right, on the X screen.
    static juce::Point<int> cancelButtonOf (juce::Rectangle<int> dialog) { return { dialog.getX() + 34 + 105, dialog.getBottom() - 28 }; }
    static juce::Point<int> confirmButtonOf (juce::Rectangle<int> dialog) { return { dialog.getX() + 34 + 221 + 105, dialog.getBottom() - 28 }; }

    void clickScreen (juce::Point<int> at)
    {
        XScreen::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        juce::Thread::sleep (150);
        XScreen::xdotool ({ "click", "1" });
        juce::Thread::sleep (200);
    }

    void typeText (const juce::String& text)
    {
        XScreen::xdotool ({ "type", "--delay", "30", text });
        juce::Thread::sleep (200);
    }

    // Types into a dialog's text field, whose top lies fieldFromBottom above the window's foot,
    // and answers with Return.
    void typeIntoField (juce::Rectangle<int> dialog, int fieldFromBottom, const juce::String& text)
    {
        clickScreen ({ dialog.getX() + 35 + 100, dialog.getBottom() - fieldFromBottom + 15 + 15 });
        key ("ctrl+a");
        typeText (text);
        key ("Return");
    }

    // How long the page's first saved chop sounds when its key is played, in seconds.
    double playedSeconds (const juce::String& name) { return loudSeconds (recordWhile (name, [] { XScreen::xdotool ({ "key", "1" }); }), rate); }

    // The logical columns of the waveform where two screenshots differ.
    std::pair<int, int> changedColumns (const juce::Image& before, const juce::Image& after) const
    {
        auto first = -1, last = -1;
        for (int x = waveform.getX(); x < waveform.getRight(); ++x)
        {
            auto changed = 0;
            for (int y = waveform.getY() + 10; y < waveform.getBottom() - 10; y += 3)
            {
                const auto at = onScreen (juce::Point<int> (x, y));
                const auto p = before.getPixelAt (at.x, at.y), q = after.getPixelAt (at.x, at.y);
                changed += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 40;
            }
            if (changed > 3)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return { first, last };
    }

    // Places a one-bar frame at the track's tempo through the frame button's dialog; the width of
    // the frame on screen, in logical pixels.
    int placeOneBarFrame (const juce::String& step)
    {
        moveTo ({ 700, 700 });
        const auto before = shoot (step + "-before");
        click ({ 1484 - 42 + 11, 182 + 11 });
        const auto dialog = waitForWindow ("Fixed Length Frame");
        EXPECT_TRUE (dialog.has_value()) << "the frame button opens its dialog";
        if (! dialog)
            return -1;
        shoot (step + "-dialog");
        key ("Return");
        EXPECT_TRUE (windowGone ("Fixed Length Frame"));
        moveTo ({ 700, 700 });
        // The frame has shown once two grabs in a row show the same change.
        std::pair<int, int> seen { -1, -1 }, previous { -2, -2 };
        waitForShot (step + "-placed", [&] (const juce::Image& shot) {
            previous = std::exchange (seen, changedColumns (before, shot));
            return seen.first >= 0 && seen == previous;
        });
        frameBefore = before;
        return seen.first < 0 ? 0 : seen.second - seen.first + 1;
    }

    // Whether the waveform looks as it did on another screenshot, within a few pixels.
    bool waveformAsOn (const juce::Image& other, const juce::Image& shot) const
    {
        return differingPixels (other.getClippedImage (onScreen (waveform)), shot.getClippedImage (onScreen (waveform)), 40) < 20;
    }

    // The screen just before the last frame was placed.
    juce::Image frameBefore;
};
} // namespace korvo::test
