/*
 * Draws a modal-looking settings panel over the editor, with a fade slider, a window scale slider,
 * three engine switches and a close button. User input goes out through the editor and the command
 * objects, while refresh() brings state back in by comparing the processor's and editor's current
 * values with the last shown ones and updating only what differs. Painting works from those last
 * shown values, so refresh() has to run before the text is right. Showing the panel refreshes it
 * and starts the timer, and hiding it stops the timer. Widget callbacks hold a SafePointer to the
 * panel and do nothing once it is gone.
 */
#include "plugin/ui/pages/settings/SamplerSettingsOverlay.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/SamplerSettingsCommands.h"
#include "plugin/ui/pages/settings/ScaleSlider.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"

#include <cmath>

namespace
{
const juce::Colour gold { 0xFFFEC67D }, dark { 0xFF48423A };

// Rounds instead of truncating because the values pass through float: 0.005f is slightly below
// 0.005, so times 1000 it is about 4.9999999, which a plain cast would print as "4 ms" and lround
// prints as "5 ms".
juce::String msText (double seconds) { return juce::String ((int) std::lround (seconds * 1000.0)) + " ms"; }

void styleSlider (juce::Slider& slider)
{
    // The uint8 cast selects the overload that takes alpha as 0 to 255, here 153 or 60%. A plain
    // int would be ambiguous between it and the float overload.
    slider.setColour (juce::Slider::trackColourId, gold.withAlpha ((juce::uint8) 0x99));
    slider.setColour (juce::Slider::thumbColourId, gold);
    slider.setColour (juce::Slider::backgroundColourId, dark);
}
} // namespace

SamplerSettingsOverlay::SamplerSettingsOverlay (PluginProcessorEditor& e) : editor (e), commands (e.getCommands())
{
    setComponentID ("samplerSettingsOverlay");
    largestFittingScale = [this] { return PluginProcessorEditor::computeAutoScalePercent (editor); };
    panelFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
    createSliders();
    createToggleButtons();
    createScaleSlider();
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

// Stops the timer while the panel is still whole, before its sliders and buttons are destroyed.
SamplerSettingsOverlay::~SamplerSettingsOverlay() { stopTimer(); }

// Builds a slider in seconds with 1 ms steps that separates trying a value from setting it. During
// a drag each change goes to onLiveChange; on release the starting value is put back live and then
// onCommit gets the final one. Dragging from 5 ms to 20 ms therefore ends with a live 5 ms
// followed by a commit of 20 ms. The drag flag and start value belong to the panel, so sliders
// made here share them.
std::unique_ptr<KorvoSlider> SamplerSettingsOverlay::makeFadeSlider (float minimum, float maximum, float defaultValue, const juce::String& name,
                                                                     const juce::String& description, std::function<void (float)> onLiveChange,
                                                                     std::function<void (float)> onCommit)
{
    auto slider = std::make_unique<KorvoSlider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setRange (minimum, maximum, 0.001);
    slider->setSnapToInteger (false);
    slider->setDoubleClickReturnValue (true, defaultValue);
    styleSlider (*slider);
    // The slider owns these callbacks, so the raw pointer stays valid for as long as they can run,
    // even after the unique_ptr moves to the caller. The panel needs the separate null check.
    auto* raw = slider.get();
    juce::Component::SafePointer<SamplerSettingsOverlay> self (this);
    slider->onDragStart = [self, raw] {
        if (self == nullptr)
            return;
        self->fadeDragging = true;
        self->fadeDragStartValue = (float) raw->getValue();
    };
    // A change outside a drag has no release to wait for, so it is committed at once. refresh()
    // sets the slider without notification and so never lands here.
    slider->onValueChange = [self, raw, onLiveChange, onCommit] {
        if (self == nullptr)
            return;
        if (self->fadeDragging)
            onLiveChange ((float) raw->getValue());
        else
            onCommit ((float) raw->getValue());
    };
    // A drag end with no recorded start is ignored, since there would be no start value to put
    // back.
    slider->onDragEnd = [self, raw, onLiveChange, onCommit] {
        if (self == nullptr || ! self->fadeDragging)
            return;
        // The live value returns to where the drag began before the commit, so the commit runs on
        // top of the old setting and not on the last preview. Swapping the two calls would leave
        // the old value live.
        self->fadeDragging = false;
        onLiveChange (self->fadeDragStartValue);
        onCommit ((float) raw->getValue());
    };
    slider->onMouseDrag = [self, raw, name] {
        if (self != nullptr)
            self->commands.setInfoText (name + ": " + msText (raw->getValue()));
    };
    slider->onMouseEnter = [self, raw, description] {
        if (self != nullptr)
            self->commands.setInfoText (description + " (" + msText (raw->getValue()) + ")");
    };
    slider->onMouseExit = [self] {
        if (self != nullptr)
            self->commands.setInfoText ({});
    };
    addAndMakeVisible (*slider);
    return slider;
}

void SamplerSettingsOverlay::createSliders()
{
    juce::Component::SafePointer<SamplerSettingsOverlay> self (this);
    fadeSlider = makeFadeSlider (
        0.0f, SamplerSettingsCommands::maxFadeOutSeconds, 0.005f, "Default fade out",
        "Default fade out for chops that have not set their own, all tracks (0 ms = off)",
        [self] (float value) {
            if (self != nullptr)
                SamplerSettingsCommands (self->commands).previewDefaultFadeOut (value);
        },
        [self] (float value) {
            if (self != nullptr)
                SamplerSettingsCommands (self->commands).commitDefaultFadeOut (value);
        });
    fadeSlider->setComponentID ("defaultFadeOutSlider");
}

// Wraps onClick in a check that the panel still exists, which is why callers may pass lambdas that
// capture a plain this. hoverText is a function so that its text is made at the moment the mouse
// enters; leaving clears the info text.
std::unique_ptr<KorvoControlButton> SamplerSettingsOverlay::makeSwitch (const juce::String& text, const juce::String& componentId,
                                                                        std::function<void()> onClick, std::function<juce::String()> hoverText)
{
    auto button = std::make_unique<KorvoControlButton> (text, gold);
    button->setCustomColours (dark, gold, gold, dark);
    button->setComponentID (componentId);
    juce::Component::SafePointer<SamplerSettingsOverlay> self (this);
    button->onClick = [self, onClick] {
        if (self != nullptr)
            onClick();
    };
    button->onHoverChanged = [self, hoverText] (bool over) {
        if (self != nullptr)
            self->commands.setInfoText (over ? hoverText() : juce::String());
    };
    addAndMakeVisible (*button);
    return button;
}

void SamplerSettingsOverlay::createToggleButtons()
{
    // Turns a constant text into the function that makeSwitch() expects.
    const auto fixed = [] (juce::String text) { return [text] { return text; }; };
    // Each engine switch changes the state elsewhere and then calls refresh(), which lights the
    // button from the state read back. The click itself never sets the button's look, so the two
    // cannot drift apart.
    hdResampleButton = makeSwitch ("HD Resample", "hdResampleButton", [this] {
                                       editor.toggleHdResample();
                                       refresh();
                                   },
                                   fixed ("HD resample on import: slower but higher quality sample rate conversion"));
    gainStageButton = makeSwitch ("Gain Stage", "gainStageButton", [this] {
                                      SamplerSettingsCommands (commands).toggleGainStage();
                                      refresh();
                                  },
                                  fixed ("Gain stage: " + juce::String (-1.5, 1) + " dB pre-stretch gain reduction"));
    limiterButton = makeSwitch ("Limiter", "limiterButton", [this] {
                                    SamplerSettingsCommands (commands).toggleLimiter();
                                    refresh();
                                },
                                fixed ("Limiter: post-stretch hard limiter preventing clipped output"));
    for (auto* button : { hdResampleButton.get(), gainStageButton.get(), limiterButton.get() })
        button->disablePressedHighlight();
    // Closing only lowers the request flag and does not hide the panel here. The info text is
    // cleared first so that the button's hover text does not stay behind.
    closeButton = makeSwitch ("Close", "samplerSettingsClose", [this] {
                                  commands.setInfoText ({});
                                  commands.getProcessor().runtimeStatus.uiRequests.showSamplerSettings.exchange (false);
                              },
                              fixed ("Close the sampler settings"));
}

// A stored scale of 0 stands for Auto, while the current scale is the percentage in effect. At
// 120% under Auto the text has "(120% Auto)", and with a chosen scale "(120%)".
juce::String SamplerSettingsOverlay::scaleHoverText() const
{
    return "Plugin window scale for this computer (" + juce::String (editor.getCurrentScalePercent()) + "%"
           + (editor.getStoredScalePercent() == 0 ? " Auto" : "") + "). Double-click to return to Auto";
}

void SamplerSettingsOverlay::createScaleSlider()
{
    // Dragging only updates the info text here; the window scale changes when the slider reports a
    // chosen value through onScaleChosen.
    scaleSlider = std::make_unique<ScaleSlider>();
    scaleSlider->setComponentID ("scaleSlider");
    scaleSlider->setRange (ScaleSlider::minPercent, ScaleSlider::maxPercentAllowed, 10.0);
    scaleSlider->setSnapToInteger (false);
    scaleSlider->setScrollWheelEnabled (false);
    styleSlider (*scaleSlider);
    scaleSlider->setValue (editor.getCurrentScalePercent(), juce::dontSendNotification);

    juce::Component::SafePointer<SamplerSettingsOverlay> self (this);
    // The limit is worked out anew on each call, and falls back to the smallest scale if the panel
    // is gone.
    scaleSlider->getMaxScale = [self] { return self != nullptr ? self->largestFittingScale() : ScaleSlider::minPercent; };
    scaleSlider->onScaleChosen = [self] (int percent) {
        if (self != nullptr)
            self->editor.setPluginScale (percent);
    };
    scaleSlider->onDoubleClick = [self] {
        if (self == nullptr)
            return;
        // Auto is set first so that the text below reads the percentage it led to, not the one
        // before.
        self->editor.setPluginScaleAuto();
        self->commands.setInfoText ("Scale: Auto " + juce::String (self->editor.getCurrentScalePercent()) + "%");
    };
    scaleSlider->onMouseDrag = [self] {
        if (self != nullptr)
            self->commands.setInfoText ("Scale: " + juce::String (juce::roundToInt (self->scaleSlider->getValue())) + "%"
                                        + (self->scaleSlider->isOverLimit() ? " (largest that fits this screen)" : ""));
    };
    scaleSlider->onMouseEnter = [self] {
        if (self != nullptr)
            self->commands.setInfoText (self->scaleHoverText());
    };
    scaleSlider->onMouseExit = [self] {
        if (self != nullptr)
            self->commands.setInfoText ({});
    };
    addAndMakeVisible (*scaleSlider);
}

// The refresh comes first because nothing is polled while the panel is hidden, so the values shown
// last may be out of date.
void SamplerSettingsOverlay::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimer (intervalMs);
    }
    else
        stopTimer();
}

// Centres the panel and places everything by offsets from its top left corner. The rectangles
// stored here are used by paint() and by the partial repaints in refresh(), so a row that moves
// must move in both its rectangle and its widget. Sections start 63 px apart (48, 111, 174).
void SamplerSettingsOverlay::resized()
{
    const auto px = (getWidth() - panelWidth) / 2, py = (getHeight() - panelHeight) / 2;
    // Sliders end 364 px into the panel whatever the label width is, which leaves the right end of
    // the row to the value text.
    const auto sliderWidth = 364 - labelColumnWidth;
    panel = { px, py, panelWidth, panelHeight };
    title = { px, py, panelWidth, 30 };
    fadesHeader = { px, py + 48, panelWidth, 15 };
    fadeRow = { px, py + 63, panelWidth, 30 };
    fadeSlider->setBounds (px + labelColumnWidth, py + 63, sliderWidth, 30);
    // One pixel taller than the row at the top and bottom, and starting 2 px before the slider's
    // end, so a repaint covers the whole number.
    fadeValueBox = { px + 362, py + 62, 60, 32 };
    displayHeader = { px, py + 111, panelWidth, 15 };
    scaleRow = { px, py + 126, panelWidth, 30 };
    scaleSlider->setBounds (px + labelColumnWidth, py + 126, sliderWidth, 30);
    engineHeader = { px, py + 174, panelWidth, 15 };
    hdResampleButton->setBounds (px, py + 198, 133, 24);
    gainStageButton->setBounds (px + 143, py + 198, 133, 24);
    limiterButton->setBounds (px + 286, py + 198, 133, 24);
    closeButton->setBounds (px + 150, py + 246, 120, 24);
}

void SamplerSettingsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.85f));
    g.setColour (juce::Colours::white);
    g.setFont (panelFont.withHeight (20.0f).withExtraKerningFactor (0.04f));
    g.drawText ("Sampler Settings", title, juce::Justification::centredLeft, true);

    g.setColour (gold);
    g.setFont (panelFont.withHeight (13.0f).withExtraKerningFactor (0.1f));
    g.drawText ("FADES", fadesHeader, juce::Justification::centredLeft, true);
    g.drawText ("ENGINE", engineHeader, juce::Justification::centredLeft, true);
    g.drawText ("DISPLAY", displayHeader, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xD9));
    g.setFont (panelFont.withHeight (14.0f));
    g.drawText ("Default Fade Out", fadeRow.withWidth (labelColumnWidth), juce::Justification::centredLeft, true);
    g.drawText (shownScaleIsAuto ? "Scale (Auto)" : "Scale", scaleRow.withWidth (labelColumnWidth), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.setFont (panelFont.withHeight (12.0f));
    // A negative shown value prints as "0 ms".
    g.drawText (msText (juce::jmax (0.0f, shownFadeOut)), fadeRow, juce::Justification::centredRight, true);
    if (shownScalePercent > 0)
        g.drawText (juce::String (shownScalePercent) + "%", scaleRow, juce::Justification::centredRight, true);
}

// Darkens the part of the scale slider past the largest scale that fits. It has to happen here
// because children are drawn after paint() and would cover the shade.
void SamplerSettingsOverlay::paintOverChildren (juce::Graphics& g)
{
    // No shade is drawn without a usable limit, or when the limit reaches the slider's maximum and
    // nothing lies beyond it.
    if (shownAutoLimit < 1 || shownAutoLimit > ScaleSlider::maxPercentAllowed - 1)
        return;
    const auto& slider = *scaleSlider;
    // getPositionOfValue() is relative to the slider, so its x is added. The further half thumb
    // radius can pass the right edge, hence the clamp of the width to 0 below.
    const auto x = (float) slider.getX() + (float) slider.getPositionOfValue (shownAutoLimit)
                   + 0.5f * (float) slider.getLookAndFeel().getSliderThumbRadius (*scaleSlider);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillRect (juce::Rectangle<float> (x, (float) slider.getY(), juce::jmax (0.0f, (float) slider.getRight() - x), (float) slider.getHeight()));
}

void SamplerSettingsOverlay::refresh()
{
    auto& processor = commands.getProcessor();
    // Loaded once so that the value compared is also the one stored. The tolerance below absorbs
    // the gap between float and the slider's double: 0.005f differs from 0.005 by about 1e-10,
    // which an exact compare would take for a change on every call.
    const auto fade = processor.samplerEngineConfig.chopFadeOutSeconds.load();
    // The slider is compared too: a drag moves it without this refresh seeing the values between.
    if (fade != shownFadeOut || (! fadeDragging && std::abs (fadeSlider->getValue() - (double) fade) > 1.0e-6))
    {
        shownFadeOut = fade;
        // During a drag the number still follows the live value, but the slider is left to the
        // mouse.
        if (! fadeDragging)
            fadeSlider->setValue (fade, juce::dontSendNotification);
        repaint (fadeValueBox);
    }

    // Touches a button only when its state differs, so repeated refreshes cause no needless
    // repaints.
    const auto follow = [] (KorvoControlButton& button, bool active) {
        if (button.isActive() == active)
            return;
        button.setActive (active);
        button.repaint();
    };
    // The stored flags mean the opposite of the switches, so each is inverted: disableLimiter
    // false lights the Limiter button.
    follow (*hdResampleButton, ! processor.runtimeStatus.fastResampleOnImport.load());
    follow (*gainStageButton, ! processor.processingEffects.disableGainReduction.load());
    follow (*limiterButton, ! processor.processingEffects.disableLimiter.load());

    const auto percent = editor.getCurrentScalePercent();
    const auto isAuto = editor.getStoredScalePercent() == 0;
    const auto limit = largestFittingScale();
    if (percent != shownScalePercent || isAuto != shownScaleIsAuto || limit != shownAutoLimit)
    {
        shownScalePercent = percent;
        shownScaleIsAuto = isAuto;
        shownAutoLimit = limit;
        // Setting the value in mid-drag would pull the thumb from under the mouse.
        if (! scaleSlider->isDraggingScale())
            scaleSlider->setValue (percent, juce::dontSendNotification);
        // Repaints the whole row, as the label, the number and the shade over the slider can all
        // depend on these three values.
        repaint (scaleRow.expanded (2, 1));
    }
}
