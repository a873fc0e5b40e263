#include "ui/e2e/EditorScreenChecks.h"

#include "ui/support/XScreen.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace korvo::test
{
namespace
{
const juce::Colour screenColour { 0xFF17181A };
const juce::Colour infobarColour { 0xFF1F1F1F };
const juce::Colour menuColour { 0xFF292A2D };
constexpr int canvasWidth = 1484, canvasHeight = 848;

// Waits with the message loop running, so that an editor in this process keeps painting.
void pause (int ms)
{
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
        messages->runDispatchLoopUntil (ms);
    else
        juce::Thread::sleep (ms);
}

// A box of the canvas's size at the percent, or of any size from half scale up for 0.
bool hasCanvasSize (juce::Rectangle<int> box, int percent)
{
    if (percent <= 0)
        return box.getWidth() >= canvasWidth / 2 && std::abs (box.getWidth() * canvasHeight - box.getHeight() * canvasWidth) <= 2 * canvasWidth;
    return box.getWidth() == canvasWidth * percent / 100 && box.getHeight() == canvasHeight * percent / 100;
}

// The scale list of the menu, in order, below "Auto" and its rule.
int scaleItemIndex (int percent)
{
    const int choices[] = { 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 200, 250, 300, 350, 400 };
    for (int i = 0; i < 16; ++i)
        if (choices[i] == percent)
            return i + 1;
    return -1;
}
} // namespace

EditorScreenChecks::EditorScreenChecks (const juce::String& name, const juce::String& window)
    : runName (name), windowName (window)
{
}

juce::File EditorScreenChecks::artefactsFolder()
{
    return juce::File (KORVO_UI_ARTEFACTS);
}

void EditorScreenChecks::save (const juce::String& step)
{
    XScreen::savePng (lastShot, artefactsFolder().getChildFile (runName + "-" + step + ".png"));
}

std::optional<juce::Rectangle<int>> EditorScreenChecks::findCanvas (const juce::Image& shot, int percent) const
{
    // The interface's own background shows only in the canvas's last row, below the info bar; the
    // main screen covers the rest.
    const auto box = XScreen::boxOfColour (shot, screenColour, shot.getBounds());
    if (! box)
        return std::nullopt;
    const auto scale = percent > 0 ? percent : juce::roundToInt (box->getWidth() * 100.0 / canvasWidth);
    const auto height = canvasHeight * scale / 100;
    const juce::Rectangle<int> found (box->getX(), box->getBottom() - height, box->getWidth(), height);
    if (! hasCanvasSize (found, percent))
        return std::nullopt;
    return found;
}

bool EditorScreenChecks::waitForSplashThenCanvas (int percent, double instanceMadeMs)
{
    // A timer fires no earlier than it is due; the margin covers the counter's rounding.
    const auto startupEndsNoEarlierThan = instanceMadeMs + 950.0;
    // Messages run here only inside pause(); whatever the caller ran ended before this call.
    auto lastMessagesRunEnded = juce::Time::getMillisecondCounterHiRes();
    splashSeen = false;
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        lastShot = XScreen::grab();
        // The splash is white at its edges and covers the whole canvas.
        const auto white = XScreen::boxOfColour (lastShot, juce::Colours::white, lastShot.getBounds());
        if (! splashSeen && white && hasCanvasSize (*white, percent))
        {
            splashSeen = true;
            save ("splash");
        }
        else if (auto found = findCanvas (lastShot, percent))
        {
            if (! splashSeen && lastMessagesRunEnded < startupEndsNoEarlierThan)
            {
                failure = "the canvas showed while the instance was still starting up, without the splash";
                save ("no-splash");
                return false;
            }
            canvas = *found;
            return true;
        }
        pause (20);
        lastMessagesRunEnded = juce::Time::getMillisecondCounterHiRes();
    }
    failure = splashSeen ? "the splash never went" : "neither the splash nor the canvas appeared";
    save ("timeout");
    return false;
}

bool EditorScreenChecks::waitForCanvas (int percent, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        lastShot = XScreen::grab();
        if (auto found = findCanvas (lastShot, percent))
        {
            canvas = *found;
            return true;
        }
        pause (40);
    }
    failure = "no canvas at " + juce::String (percent) + " %";
    save ("no-canvas-" + juce::String (percent));
    return false;
}

void EditorScreenChecks::expectLayoutAt (int percent)
{
    save (juce::String (percent) + "-percent");
    const auto scaled = [percent] (juce::Rectangle<int> r) {
        return juce::Rectangle<int> (r.getX() * percent / 100, r.getY() * percent / 100, r.getWidth() * percent / 100,
                                     r.getHeight() * percent / 100);
    };
    const auto onScreen = [this, &scaled] (juce::Rectangle<int> r) { return scaled (r) + canvas.getPosition(); };

    // The main screen's area, with the canvas's last row below the info bar.
    EXPECT_EQ (canvas, onScreen ({ 0, 0, canvasWidth, canvasHeight }));
    // Below the main screen's lowest section, the chop keyboard, whose shades include the bar's
    // colour here and there; the row above the bar is the keyboard's, not the bar's.
    const auto bar = XScreen::boxOfColour (lastShot, infobarColour, onScreen ({ 0, 819, canvasWidth, canvasHeight - 819 }));
    ASSERT_TRUE (bar.has_value());
    EXPECT_EQ (*bar, onScreen ({ 0, 819, 1484, 28 }));
    const auto above = onScreen ({ 0, 818, canvasWidth, 1 });
    int barColoured = 0;
    for (int x = above.getX(); x < above.getRight(); ++x)
        barColoured += lastShot.getPixelAt (x, above.getBottom() - 1) == infobarColour ? 1 : 0;
    EXPECT_LT (barColoured, above.getWidth() / 2);

    // The two labels sit inside their buttons; nothing else is drawn on the empty bar.
    const auto productButton = onScreen ({ 1484 - 56 - 20, 819 + 28 - 13 - 8, 59, 16 });
    const auto product = XScreen::boxNotOfColour (lastShot, infobarColour, productButton.expanded (40, 0).getIntersection (*bar));
    ASSERT_TRUE (product.has_value());
    EXPECT_TRUE (productButton.contains (*product)) << product->toString() << " outside " << productButton.toString();
    EXPECT_GT (product->getWidth(), 50 * percent / 100);

    const auto versionArea = onScreen ({ 17, 819 + 5, 40, 18 });
    const auto version = XScreen::boxNotOfColour (lastShot, infobarColour, onScreen ({ 0, 819, 120, 28 }));
    ASSERT_TRUE (version.has_value());
    EXPECT_TRUE (versionArea.contains (*version)) << version->toString() << " outside " << versionArea.toString();
}

void EditorScreenChecks::chooseScaleFromSettingsMenu (int percent)
{
    // On a loaded machine a menu can show after the keys meant for it, which then land elsewhere;
    // a user who sees the scale unchanged closes the menus and chooses again.
    auto menuShown = false;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        menuShown = walkSettingsMenuToScale (percent);
        for (int wait = 0; wait < 30; ++wait)
        {
            if (findCanvas (XScreen::grab(), percent).has_value())
                return;
            pause (100);
        }
        save ("scale-missed-" + juce::String (percent) + "-" + juce::String (attempt));
        for (int i = 0; i < 3; ++i)
        {
            XScreen::xdotool ({ "key", "Escape" });
            pause (150);
        }
        pause (500);
    }
    EXPECT_TRUE (menuShown) << "no settings menu showed";
}

bool EditorScreenChecks::menuShows (const juce::Image& shot)
{
    return XScreen::boxOfColour (shot, menuColour, shot.getBounds()).has_value();
}

bool EditorScreenChecks::openSettingsMenu()
{
    const auto percentNow = juce::roundToInt (canvas.getWidth() * 10.0 / canvasWidth) * 10;
    const auto label = canvas.getPosition()
                       + juce::Point<int> ((1484 - 20 - 28) * percentNow / 100, (819 + 14) * percentNow / 100);
    // A window that has just been shown or resized may miss the first click; a user clicks again.
    // The menu opens where the pointer is when the application takes the click, which on a loaded
    // machine can be seconds later, so the pointer stays on the label until the menu shows.
    auto menuShown = false;
    for (int attempt = 0; attempt < 3 && ! menuShown; ++attempt)
    {
        XScreen::xdotool ({ "mousemove", juce::String (label.x - 1 + attempt), juce::String (label.y) });
        pause (300);
        XScreen::xdotool ({ "click", "1" });
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 8000;
        while (! menuShown && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            pause (100);
            menuShown = menuShows();
        }
    }
    return menuShown;
}

bool EditorScreenChecks::menuShows()
{
    lastShot = XScreen::grab();
    return menuShows (lastShot);
}

std::optional<juce::Rectangle<int>> EditorScreenChecks::menuBox (std::optional<juce::Rectangle<int>> within) const
{
    return XScreen::boxOfColour (lastShot, menuColour, within.value_or (lastShot.getBounds()));
}

bool EditorScreenChecks::walkSettingsMenuToScale (int percent)
{
    const auto menuShown = openSettingsMenu();
    save ("menu-" + juce::String (percent));

    // The keys choose from here on; the pointer leaves the menus so that it selects nothing.
    XScreen::xdotool ({ "mousemove", juce::String (canvas.getX() + 10), juce::String (canvas.getY() + 10) });
    pause (150);

    // From nothing selected, Up reaches the last item, "Plugin Scale"; Right opens it on "Auto".
    XScreen::xdotool ({ "key", "Up" });
    pause (100);
    XScreen::xdotool ({ "key", "Right" });
    pause (250);
    for (int i = 0; i < scaleItemIndex (percent); ++i)
    {
        XScreen::xdotool ({ "key", "Down" });
        pause (40);
    }
    lastShot = XScreen::grab();
    save ("menu-scale-" + juce::String (percent));
    XScreen::xdotool ({ "key", "Return" });
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        pause (100);
        if (! XScreen::boxOfColour (XScreen::grab(), menuColour, lastShot.getBounds()).has_value())
            break;
    }
    // What the menu covered is painted again.
    pause (300);

    // The window keeps its place as it grows; the user moves it back onto the screen.
    const auto window = XScreen::findWindow (windowName);
    if (window.isNotEmpty())
        XScreen::xdotool ({ "windowmove", window, "0", "0" });
    pause (300);
    return menuShown;
}
} // namespace korvo::test
