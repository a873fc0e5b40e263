/*
 * Draws the editor's current info text between a version label and a product button. The text is
 * pulled, not pushed: hover and click handlers set it on the editor, and timerCallback copies it
 * into shownText and repaints when it differs. The product button opens the settings menu, or
 * copies a diagnostics report or takes a screenshot when a modifier key is held. The buttons use
 * drawings owned by this bar, so the drawings must outlive them.
 */
#include "plugin/ui/editor/Infobar.h"

#include "KorvoAssets.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/core/diagnostics/DiagnosticsText.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/ui/editor/EditorTexts.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/SettingsMenu.h"
#include "plugin/ui/editor/TextLineDrawable.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"

namespace
{
const juce::Colour barColour = juce::Colour::fromString ("FF1F1F1F");
const juce::Colour messageColour = juce::Colour::fromString ("FFE6E6E8");
const juce::Colour versionColour = juce::Colour::fromString ("FF878787");
constexpr float buttonExtraSize = 3.0f;

// The result is null when the data cannot be read as an image; resized allows for that in the
// product drawing.
std::unique_ptr<juce::Drawable> drawingFrom (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}

// Asks the system for the keys held now, not those recorded with the last event.
bool ctrlHeld() { return juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown(); }
} // namespace

// numJokes must match the number of lines: a larger value leaves null pointers at the end, a
// smaller one does not compile.
const std::array<const char*, Infobar::numJokes>& Infobar::jokes()
{
    static const std::array<const char*, numJokes> lines {
        "Why was the audio engineer a good detective? He could always track the signal.",
        "How many singers does it take to change a light bulb? None, we'll fix it in the mix.",
        "Why did the audio engineer join a dating app? To find someone on the same frequency.",
        "Why couldn't the audio engineer laugh? Her humour was limited.",
        "An audio engineer dropped a subwoofer on his foot today. Said it megahertz.",
        "Why did the singer bring a ladder to the studio? To reach the high notes.",
        "What did the audio engineer say to the lazy musician? 'You need to amp up your game.'",
        "Why did the sound tech die at the zoo? He tried to mic the lion for 'better roar fidelity.'",
        "Why was the audio engineer banned from the bakery? He wouldn't stop compressing the dough.",
        "Why did the audio engineer bring a telescope to the studio? She needed more space in the mix.",
        "Why did the audio engineer break up with the microphone? Too much feedback in the relationship.",
        "meow meow meow meow, meow meow meow meow, meow meow meow meow meow meow meow meow",
    };
    return lines;
}

Infobar::Infobar (PluginProcessorEditor& owner)
    : editor (owner),
      settingsMenu (std::make_unique<SettingsMenu> (owner)),
      productDrawing (drawingFrom (KorvoAssets::ProductLettering_svg, KorvoAssets::ProductLettering_svgSize)),
      productHoverDrawing (drawingFrom (KorvoAssets::ProductLetteringHover_svg, KorvoAssets::ProductLetteringHover_svgSize)),
      messageFont (EmbeddedFonts::font (EmbeddedFonts::fredokaLight(), 14.0f)),
      versionFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 11.0f))
{
    setOpaque (true);
    // Comes before the version button is made, because the button takes a raw pointer to
    // versionDrawing.
    refreshVersionText();

    versionButton = std::make_unique<SvgButton> ("VersionText", juce::String(), versionDrawing.get(), messageFont, 14.0f,
                                                 juce::Colours::white, 0, 0, false, [] {}, buttonExtraSize);
    versionButton->setOnMouseEnter ([this] {
        editor.setInfoText (jokes()[static_cast<size_t> (jokeIndex)]);
        // Each hover shows the next line, and after the last the index returns to 0, so it stays a
        // valid position.
        jokeIndex = (jokeIndex + 1) % numJokes;
    });
    versionButton->setOnMouseExit ([this] { editor.clearInfoText(); });

    productButton = std::make_unique<SvgButton> ("KorvoText", juce::String(), productDrawing.get(), messageFont, 14.0f,
                                                 juce::Colours::white, 0, 0, false, [this] { productClicked(); },
                                                 buttonExtraSize);
    productButton->setComponentID ("korvoText");
    productButton->setOverDrawable (productHoverDrawing.get());
    // Reading the flag also clears it, so only one entry is skipped.
    productButton->setOnMouseEnter ([this] {
        // The click that took a screenshot runs this again; its confirmation stays.
        if (std::exchange (keepScreenshotText, false))
            return;
        if (! ctrlHeld())
            editor.setInfoText (EditorTexts::viewSettingsHint);
    });
    productButton->setOnMouseExit ([this] {
        keepScreenshotText = false;
        editor.clearInfoText();
    });

    addAndMakeVisible (*versionButton);
    addAndMakeVisible (*productButton);
    setInterceptsMouseClicks (true, true);
    startTimer (intervalMs);
}

Infobar::~Infobar()
{
    // The timer stops first because its callback uses productButton. The buttons go next, while
    // the drawings they point to still exist.
    stopTimer();
    productButton.reset();
    versionButton.reset();
    settingsMenu.reset();
}

// Shift is tested before Alt, so holding both copies the report. With neither, the menu opens,
// even if Ctrl is down.
void Infobar::productClicked()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (mods.isShiftDown())
    {
        auto& processor = editor.getProcessor();
        // The report is copied whether or not the project could be read; project.valid is passed
        // along with the name and time.
        const auto project = ProjectFile::readProjectInfo (ProjectFile::projectFileIn (processor.getCurrentSessionFolder()));
        juce::SystemClipboard::copyTextToClipboard (
            processor.createDiagnosticsReport ({ project.valid, project.projectName, project.projectSavedAt }));
        return;
    }
    if (mods.isAltDown())
    {
        editor.clearInfoText();
        if (editor.saveInterfaceScreenshot())
        {
            // Only a successful save is confirmed and sets the flag; after a failure the text
            // stays cleared.
            editor.setInfoText (EditorTexts::screenshotTaken);
            keepScreenshotText = true;
        }
        return;
    }
    settingsMenu->showMenu (*this);
}

void Infobar::refreshVersionText()
{
    const auto text = juce::String ("v") + JucePlugin_VersionString;
    if (text == versionText && versionDrawing != nullptr)
        return;

    versionText = text;
    // This destroys the drawing the button still points to, so setDrawables has to follow before
    // the button is painted again.
    versionDrawing = std::make_unique<TextLineDrawable> (versionText, versionFont, versionColour, juce::Justification::centredLeft,
                                                         juce::Rectangle<float> (0.0f, 0.0f, 30.0f, versionFont.getHeight()));
    if (versionButton != nullptr)
    {
        // Taken before the swap and restored after it, so the button stays where it was whatever
        // setDrawables does to its bounds.
        const auto position = versionButton->getPosition();
        versionButton->setDrawables (versionDrawing.get(), nullptr);
        versionButton->setTopLeft (position.x, position.y);
    }
}

void Infobar::resized()
{
    const auto drawing = productDrawing != nullptr ? productDrawing->getDrawableBounds() : juce::Rectangle<float>();
    // The product lettering is anchored to the bottom right: in a bar 600 wide, a drawing 80 wide
    // puts the button at x = 500.
    productButton->setTopLeft (getWidth() - juce::roundToInt (drawing.getWidth()) - 20,
                               getHeight() - juce::roundToInt (drawing.getHeight()) - 8);
    versionButton->setTopLeft (17, 5);
}

// Reserves the wider side's space on both sides, so the message stays centred in the bar and clear
// of both buttons. With a width of 600, the version button ending at 50 and the product button at
// 500, left is 74 and right is 124, which leaves 352 starting at x = 124. A bar too narrow for
// both gives width 0.
juce::Rectangle<int> Infobar::messageArea() const
{
    const auto left = versionButton->getRight() + 24;
    const auto right = getWidth() - productButton->getX() + 24;
    const auto width = juce::jmax (0, getWidth() - 2 * juce::jmax (left, right));
    // The area is 50 high and starts 39 above the bottom, so the text's centre line lies 14 above
    // the bottom edge.
    return { juce::roundToInt ((getWidth() - width) / 2.0), getHeight() - 39, width, 50 };
}

// Estimates the strip a text covers, for repainting only: its width plus 20, centred and at most
// the bar's width. A text 180 wide in a bar of 600 gives x from 200 to 400.
juce::Rectangle<int> Infobar::textBounds (const juce::String& text) const
{
    const auto width = juce::jmin (messageFont.getStringWidthFloat (text) + 20.0f, static_cast<float> (getWidth()));
    return { juce::roundToInt ((getWidth() - width) / 2.0f), 0, juce::roundToInt (width), getHeight() };
}

void Infobar::timerCallback()
{
    const auto over = productButton->isMouseOver (true);
    // Asking the system for the keys costs a round trip, so only while the pointer is there.
    const auto mods = over ? juce::ModifierKeys::getCurrentModifiersRealtime() : juce::ModifierKeys();
    const auto overWithShift = over && mods.isShiftDown();
    // Acts only when the state changes, so the text is not set again on every tick. Releasing
    // Shift over the button brings the hint back; if the pointer has left, the exit handler has
    // done the clearing.
    if (overWithShift != hoverShift)
    {
        hoverShift = overWithShift;
        if (hoverShift)
            editor.setInfoText (EditorTexts::buildDatePrefix + DiagnosticsText::buildTimeText());
        else if (over && ! mods.isCtrlDown())
            editor.setInfoText (EditorTexts::viewSettingsHint);
    }

    // A settings file kept aside is told once, by the first bar that looks.
    if (const auto notice = SettingsManager::takeNotice(); notice.isNotEmpty())
        editor.setInfoText (notice);

    // Read last, so a text set earlier in this callback is shown in the same tick.
    infoText = editor.getInfoText();
    defaultText = editor.getDefaultInfoText();
    const auto& next = infoText.isNotEmpty() ? infoText : defaultText;
    if (next != shownText)
    {
        // Measured before shownText is replaced: the repaint must cover the old text too, or the
        // ends of a longer one would remain.
        const auto oldBounds = textBounds (shownText);
        shownText = next;
        repaint (oldBounds.getUnion (textBounds (shownText)));
    }
}

void Infobar::paint (juce::Graphics& g)
{
    // The bar is declared opaque, so it has to fill its whole area itself.
    g.fillAll (barColour);
    g.setColour (messageColour);
    g.setFont (messageFont);
    g.drawText (shownText, messageArea(), juce::Justification::centred, true);
}
