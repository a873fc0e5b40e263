#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

namespace korvo::test
{
// What a user sees of the editor on the X screen: the splash, the canvas at a scale with each
// child where the layout puts it, and the settings menu driven by the real pointer and keys.
// Screenshots of each step are kept under the build folder.
class EditorScreenChecks
{
public:
    // windowName: the top-level window that holds the editor.
    EditorScreenChecks (const juce::String& runName, const juce::String& windowName);

    // Waits for the canvas; percent 0 accepts any scale. The instance shows its splash until its
    // one-second start-up timer has fired, and that timer can only fire while this thread runs
    // messages: a canvas on a screenshot taken before this thread ran any message a second after
    // instanceMadeMs (the millisecond counter before the instance was made) came too early
    // and fails. A window first painted later shows no splash, which is right on any machine.
    bool waitForSplashThenCanvas (int percent, double instanceMadeMs);
    bool sawSplash() const noexcept { return splashSeen; }
    bool waitForCanvas (int percent, int attempts = 150);
    // Checks the children's bounds on the last screenshot and saves it.
    void expectLayoutAt (int percent);
    // Clicks the product label, walks the menu to "Plugin Scale" and picks the percent; when the
    // canvas has not taken that scale, closes what is open and walks the menu again.
    void chooseScaleFromSettingsMenu (int percent);
    // Clicks the product label until the settings menu shows; false when it never did.
    bool openSettingsMenu();
    // Whether a menu shows on a fresh screenshot, kept as the last one.
    bool menuShows();
    // Where the menus show on the last screenshot, inside an area (by default all of it).
    std::optional<juce::Rectangle<int>> menuBox (std::optional<juce::Rectangle<int>> within = std::nullopt) const;
    // Where rows of the menus show lit on the last screenshot, inside an area (by default the
    // menus and their edges).
    std::optional<juce::Rectangle<int>> litRows (std::optional<juce::Rectangle<int>> within = std::nullopt) const;

    // The submenu that shows beside a menu on the last screenshot, lit rows at its edge included;
    // none while only that menu shows.
    std::optional<juce::Rectangle<int>> submenuBeside (juce::Rectangle<int> menu) const;

    // Grabs the screen until the test holds on it, or in a hung run for half a minute; the last
    // grab is kept as the last screenshot. Whether it held.
    bool waitForScreen (const std::function<bool (const juce::Image&)>& holds, int limitMs = 30000);
    // Waits until a menu shows.
    bool waitForMenu();
    // Waits until a submenu shows beside the menu, alike on two grabs in a row: one that opens late
    // on a busy machine shows with no row lit, and stays so. The submenu, or none in a hung run.
    std::optional<juce::Rectangle<int>> waitForSubmenu (juce::Rectangle<int> menu);
    // Moves the pointer to a point of the screen away from the menus and waits until no row shows
    // lit: a pointer that left a row clears it, and would clear it after the keys when it is taken late.
    bool pointerOffMenus (juce::Point<int> away);
    // Moves the pointer onto a point of a row and waits until that row shows lit, inside an area
    // (by default the menus).
    bool pointAtRow (juce::Point<int> row, std::optional<juce::Rectangle<int>> within = std::nullopt);
    // Sends a key to the open menus and waits until they show its result: a row lit elsewhere, a
    // submenu opened or closed, the menus gone. False when they never changed: the key was lost.
    bool menuKey (const juce::String& key);
    void save (const juce::String& step);

    juce::String failure;
    // The canvas found by the last wait, and its screenshot.
    juce::Rectangle<int> getCanvas() const noexcept { return canvas; }
    // The middle of the metronome's SYNC button on the screen, on a canvas found at 100 %.
    juce::Point<int> metronomeSyncButton() const noexcept { return canvas.getPosition() + juce::Point<int> (20 + 384 - 61 + 6, 3 + 23 + 7); }
    const juce::Image& getLastShot() const noexcept { return lastShot; }

    static juce::File artefactsFolder();
    // True when a settings menu shows on the screenshot.
    static bool menuShows (const juce::Image& shot);
    // What a row of a menu is filled with while the keys or the pointer choose it.
    static juce::Colour litRowColour() { return juce::Colour (0xFF4B4C4F); }

private:
    std::optional<juce::Rectangle<int>> findCanvas (const juce::Image&, int percent) const;
    // A logical rectangle of the canvas on the screen at a scale.
    juce::Rectangle<int> onCanvas (juce::Rectangle<int> logical, int percent) const;
    // The found canvas's scale, to the nearest 10 %.
    int canvasPercent() const;
    // Whether a screenshot shows the pointer over the product label (its gold lettering).
    bool productLabelHovered (const juce::Image&) const;
    // The lit rows in and at the edges of the menus' box on the last screenshot.
    std::optional<juce::Rectangle<int>> litRowsAround (std::optional<juce::Rectangle<int>> menus) const;
    bool walkSettingsMenuToScale (int percent);

    juce::String runName, windowName;
    juce::Image lastShot;
    juce::Rectangle<int> canvas;
    bool splashSeen = false;
};
} // namespace korvo::test
