#include "ui/e2e/EditorScreenChecks.h"

#include "ui/support/XScreen.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <utility>

namespace korvo::test
{
namespace
{
const juce::Colour screenColour { 0xFF17181A };
const juce::Colour infobarColour { 0xFF1F1F1F };
const juce::Colour menuColour { 0xFF292A2D };
constexpr int canvasWidth = 1484, canvasHeight = 848;
// The product label's button on the info bar, in logical pixels.
const juce::Rectangle<int> productButtonArea { 1484 - 56 - 20, 819 + 28 - 13 - 8, 59, 16 };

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

juce::Rectangle<int> EditorScreenChecks::onCanvas (juce::Rectangle<int> logical, int percent) const
{
    return juce::Rectangle<int> (logical.getX() * percent / 100, logical.getY() * percent / 100, logical.getWidth() * percent / 100,
                                 logical.getHeight() * percent / 100)
           + canvas.getPosition();
}

int EditorScreenChecks::canvasPercent() const
{
    return juce::roundToInt (canvas.getWidth() * 10.0 / canvasWidth) * 10;
}

void EditorScreenChecks::expectLayoutAt (int percent)
{
    save (juce::String (percent) + "-percent");
    const auto onScreen = [this, percent] (juce::Rectangle<int> r) { return onCanvas (r, percent); };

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
    const auto button = onScreen (productButtonArea);
    const auto product = XScreen::boxNotOfColour (lastShot, infobarColour, button.expanded (40, 0).getIntersection (*bar));
    ASSERT_TRUE (product.has_value());
    EXPECT_TRUE (button.contains (*product)) << product->toString() << " outside " << button.toString();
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
        if (waitForScreen ([this, percent] (const juce::Image& shot) { return findCanvas (shot, percent).has_value(); }))
            return;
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

bool EditorScreenChecks::productLabelHovered (const juce::Image& shot) const
{
    // Gold lettering under the pointer, white without it, on the grey bar: only the gold is warm.
    const auto button = onCanvas (productButtonArea, canvasPercent()).getIntersection (shot.getBounds());
    int warm = 0;
    for (int y = button.getY(); y < button.getBottom(); ++y)
        for (int x = button.getX(); x < button.getRight(); ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            warm += c.getRed() > 100 && c.getRed() - c.getBlue() > 40 ? 1 : 0;
        }
    return warm >= 3;
}

bool EditorScreenChecks::openSettingsMenu()
{
    const auto percentNow = canvasPercent();
    const auto label = canvas.getPosition()
                       + juce::Point<int> ((1484 - 20 - 28) * percentNow / 100, (819 + 14) * percentNow / 100);
    // The menu opens where the pointer is when the application takes the click, which on a loaded
    // machine can be seconds later, so the pointer stays on the label until the menu shows. A window
    // that has just been shown or resized may miss a click, and a user clicks again; but a second
    // click that follows one still on its way closes the menu that one opens. So a click goes in
    // once the label shows the pointer over it (the application has caught up with the pointer),
    // and another only when the menu has not shown for far longer than any lag.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000;
    for (int attempt = 0; juce::Time::getMillisecondCounter() < giveUpAt; ++attempt)
    {
        // Two moves: one that ends where the pointer already is tells the label nothing.
        XScreen::xdotool ({ "mousemove", juce::String (label.x - 4), juce::String (label.y) });
        XScreen::xdotool ({ "mousemove", juce::String (label.x - 1 + attempt % 3), juce::String (label.y) });
        waitForScreen ([this] (const juce::Image& shot) { return menuShows (shot) || productLabelHovered (shot); });
        if (menuShows (lastShot))
            return true;
        XScreen::xdotool ({ "click", "1" });
        if (waitForScreen ([] (const juce::Image& shot) { return menuShows (shot); }, 20000))
            return true;
    }
    return false;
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

std::optional<juce::Rectangle<int>> EditorScreenChecks::litRows (std::optional<juce::Rectangle<int>> within) const
{
    if (within)
        return XScreen::boxOfColour (lastShot, litRowColour(), *within);
    return litRowsAround (menuBox());
}

std::optional<juce::Rectangle<int>> EditorScreenChecks::litRowsAround (std::optional<juce::Rectangle<int>> menus) const
{
    // A lit first or last row can reach past the menu's own colour.
    if (! menus)
        return std::nullopt;
    return XScreen::boxOfColour (lastShot, litRowColour(), menus->expanded (8));
}

std::optional<juce::Rectangle<int>> EditorScreenChecks::submenuBeside (juce::Rectangle<int> menu) const
{
    const auto menus = menuBox();
    if (! menus || menus->getWidth() <= menu.getWidth() + 20)
        return std::nullopt;
    // It opens on whichever side the window has room for it.
    const auto side = menus->getRight() > menu.getRight() ? menus->withLeft (menu.getRight() + 1) : menus->withRight (menu.getX() - 1);
    auto submenu = menuBox (side);
    if (! submenu)
        return std::nullopt;
    // A row lit at its edge is part of it too.
    if (const auto lit = litRows (side))
        submenu = submenu->getUnion (*lit);
    return submenu;
}

bool EditorScreenChecks::waitForScreen (const std::function<bool (const juce::Image&)>& holds, int limitMs)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    for (;;)
    {
        lastShot = XScreen::grab();
        if (holds (lastShot))
            return true;
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;
        pause (50);
    }
}

bool EditorScreenChecks::waitForMenu()
{
    return waitForScreen ([] (const juce::Image& shot) { return menuShows (shot); });
}

std::optional<juce::Rectangle<int>> EditorScreenChecks::waitForSubmenu (juce::Rectangle<int> menu)
{
    std::optional<juce::Rectangle<int>> submenu, previous;
    std::optional<juce::Rectangle<int>> lit, previousLit;
    const auto settled = waitForScreen ([&] (const juce::Image&) {
        previous = std::exchange (submenu, submenuBeside (menu));
        previousLit = std::exchange (lit, submenu ? litRows (*submenu) : std::nullopt);
        return submenu.has_value() && submenu == previous && lit == previousLit;
    });
    return settled ? submenu : std::nullopt;
}

bool EditorScreenChecks::pointerOffMenus (juce::Point<int> away)
{
    XScreen::xdotool ({ "mousemove", juce::String (away.x), juce::String (away.y) });
    return waitForScreen ([this] (const juce::Image& shot) { return menuShows (shot) && ! litRows().has_value(); });
}

bool EditorScreenChecks::pointAtRow (juce::Point<int> row, std::optional<juce::Rectangle<int>> within)
{
    // A menu that has been driven by the keys follows the pointer again only once it has seen it
    // move a few pixels over the menu; a user who sees the row unlit moves the pointer a little.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
    for (int nudge = 0;; ++nudge)
    {
        const auto at = row + juce::Point<int> (nudge % 2 == 0 ? 0 : 5, 0);
        XScreen::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        const auto lit = waitForScreen ([this, row, within] (const juce::Image&) {
            const auto box = litRows (within);
            return box.has_value() && box->contains (row);
        }, 3000);
        if (lit || juce::Time::getMillisecondCounter() > giveUpAt)
            return lit;
    }
}

bool EditorScreenChecks::menuKey (const juce::String& key)
{
    lastShot = XScreen::grab();
    const auto menusBefore = menuBox();
    const auto litBefore = litRowsAround (menusBefore);
    XScreen::xdotool ({ "key", key });
    return waitForScreen ([&] (const juce::Image&) {
        const auto menus = menuBox();
        return menus != menusBefore || litRowsAround (menus) != litBefore;
    });
}

bool EditorScreenChecks::walkSettingsMenuToScale (int percent)
{
    const auto menuShown = openSettingsMenu();
    save ("menu-" + juce::String (percent));
    if (! menuShown)
        return false;

    // The keys choose from here on; the pointer leaves the menus so that it selects nothing.
    const auto walked = [&] {
        if (! pointerOffMenus (canvas.getPosition() + juce::Point<int> (10, 10)))
            return false;
        // From nothing selected, Up reaches the last item, "Plugin Scale"; Right opens it.
        if (! menuKey ("Up"))
            return false;
        const auto menu = menuBox();
        if (! menu)
            return false;
        XScreen::xdotool ({ "key", "Right" });
        // The submenu shows on "Auto", or with no row lit when it opened late, and then the first
        // Down lights "Auto".
        const auto submenu = waitForSubmenu (*menu);
        if (! submenu)
            return false;
        const auto downs = scaleItemIndex (percent) + (litRows (*submenu) ? 0 : 1);
        for (int i = 0; i < downs; ++i)
            if (! menuKey ("Down"))
                return false;
        return true;
    }();
    save ("menu-scale-" + juce::String (percent));
    if (! walked)
        return true;
    XScreen::xdotool ({ "key", "Return" });
    waitForScreen ([] (const juce::Image& shot) { return ! menuShows (shot); });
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
