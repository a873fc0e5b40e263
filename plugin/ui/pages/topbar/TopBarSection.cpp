/*
 * Builds the top bar and keeps it in step with the processor by polling. Clicks mostly write to
 * the processor's state or run a command; timerCallback then reads that state back, compares it
 * with the values seen last and updates what changed, so a change made elsewhere shows up the same
 * way. Geometry comes from TopBarLayout in resized, which runs again whenever an input of it
 * changes. Callbacks hold a SafePointer to the bar, since menus, dialogs and buttons may call back
 * after it has gone.
 */
#include "plugin/ui/pages/topbar/TopBarSection.h"

#include "plugin/capture/CaptureManager.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/editor/SettingsMenuLookAndFeel.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/SessionCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/editor/commands/tracks/TrackTabCommands.h"
#include "plugin/ui/pages/topbar/PageTabComponent.h"
#include "plugin/ui/pages/topbar/TabPeaks.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"

#include <cmath>
#include <utility>

namespace
{
const juce::Colour gold { TopBarIcons::gold };

juce::String trackLetter (int track) { return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, track))); }

// A tab's tempo: the whole number when it lies within 0.05 of it (inclusive), else one decimal.
juce::String tabTempoText (float tempo)
{
    // The floor keeps a zero or negative tempo from printing a minus sign: 0 becomes 0.01 and
    // shows as 0.
    tempo = juce::jmax (0.01f, tempo);
    const auto whole = std::round (tempo);
    // The small extra lets a tempo exactly 0.05 away pass in spite of float rounding. So 120.04
    // shows as 120 and 120.3 as 120.3.
    if (std::abs (tempo - whole) <= 0.05f + 1.0e-5f)
        return juce::String ((int) whole);
    return juce::String (tempo, 1);
}

// Changes whenever the overview's peaks do: their count and a few of them.
float peakFingerprint (const WaveformPeakSource* source)
{
    if (source == nullptr)
        return 0.0f;
    // Held for the whole reading, since the peaks are used by reference.
    const juce::ScopedLock lock (source->getLock());
    const auto& peaks = source->getPeaks();
    const auto n = peaks.size();
    if (n == 0)
        return 0.0f;
    auto sum = (float) n;
    // Five samples keep the cost the same for any length: with 300 pairs they are 0, 100, 150, 200
    // and 299. Maximum and minimum weigh differently so that a flipped pair counts as a change:
    // 0.5 and -0.2 add 4.1, while 0.2 and -0.5 add 2.9.
    for (const auto i : { (size_t) 0, n / 3, n / 2, (2 * n) / 3, n - 1 })
        sum += peaks[i].max * 7.0f - peaks[i].min * 3.0f + (float) i * 1.0e-3f;
    return sum;
}
} // namespace

void drawTopBarGroupBackground (juce::Graphics& g, juce::Rectangle<float> a, float outlineAlpha)
{
    // The stroke is centred on its path, so insetting by half a pixel puts a one pixel outline
    // exactly inside the area. A 90 x 32 area gives an 89 x 31 path.
    const juce::Rectangle<float> r (a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (a.getWidth() - 1.0f, 0.0f), juce::jmax (a.getHeight() - 1.0f, 0.0f));
    g.setColour (juce::Colour (0x0AF2E9D8));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (0xFFF2E9D8).withAlpha (outlineAlpha));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

TopBarSection::TopBarSection (EditorCommands& c) : commands (c)
{
    setComponentID ("topBar");
    setOpaque (false);
    // The order matters from here on: the buttons take their drawables and font from the members
    // loaded next, and the layout run at the end of createIconButtons places the page tabs, which
    // must exist by then.
    stopKey = commands.getProcessor().stopKey.key.load();
    icons = TopBarIcons::load();
    loadFonts();
    createPageTabs();
    createIconButtons();

    juce::Component::SafePointer<TopBarSection> self (this);
    // Kept as a replaceable function so that the question can be answered without a dialog. It
    // returns at once; the answer arrives later through onConfirmed.
    askToDiscardTake = [self] (std::function<void()> onConfirmed) {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Discard the recording?")
                                          .withMessage ("Closing External Record now throws away the take being recorded. Nothing is loaded onto the track.")
                                          .withButton ("Discard")
                                          .withButton ("Keep Recording")
                                          .withAssociatedComponent (self.getComponent()),
                                      [self, onConfirmed] (int result) {
                                          // Result 1 alone goes ahead. Any other result, or a bar
                                          // that has gone in the meantime, leaves the take
                                          // running.
                                          if (self != nullptr && result == 1)
                                              onConfirmed();
                                      });
    };

    // Without a bar or a capture manager the state counts as 0, meaning no take. States 1 and 2
    // both count as a running take.
    isTakeRunning = [self] {
        const auto* manager = self != nullptr ? self->commands.getProcessor().getCaptureManager() : nullptr;
        const auto state = manager != nullptr ? manager->getState() : 0;
        return state == 1 || state == 2;
    };

    // One full pass before the timer starts, so the bar is right when first shown instead of after
    // the first interval.
    updateTabsAndArrows();
    timerCallback();
    startTimer (intervalMs);
}

// Stops the poll before the members that timerCallback reads are destroyed.
TopBarSection::~TopBarSection() { stopTimer(); }

// Key 1 is the Shift variant; other values read as the plain space bar.
juce::String TopBarSection::stopLabel (int key) { return key == 1 ? "SHIFT+SPACE" : "SPACEBAR"; }

// Must use the same height and kerning as paintStopPill, because the pill's width is derived from
// this measurement and the text is drawn without an ellipsis.
float TopBarSection::stopLabelWidth (int key)
{
    return EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), 11.0f).withExtraKerningFactor (0.08f).getStringWidthFloat (stopLabel (key));
}

void TopBarSection::requestRepaint()
{
    // Counted here and in the partial repaints of the pill, so the total covers the bar's own
    // repaint requests.
    ++repaints;
    repaint();
}

void TopBarSection::loadFonts()
{
    bodyFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
    lightFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 12.5f);
    boldFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), 16.0f);
}

void TopBarSection::createPageTabs()
{
    // All nine track tabs exist at once and later share the same bounds; updateTabsAndArrows
    // leaves the current one visible. Tab i stands for page i + 1, because page 0 is REC.
    for (int i = 0; i < numTracks; ++i)
    {
        trackTabs[(size_t) i] = std::make_unique<PageTabComponent> (*this, i + 1);
        trackTabs[(size_t) i]->setComponentID ("trackPageTab" + juce::String (i));
        addAndMakeVisible (*trackTabs[(size_t) i]);
    }
    recTab = std::make_unique<PageTabComponent> (*this, 0);
    recTab->setComponentID ("recPageTab");
    addAndMakeVisible (*recTab);
}

// Shared recipe for the icon buttons. The hover text is a function and not a string, so it is
// worked out at each entry from the state of that moment. An empty function means no hint from
// here, as for the arrows, which set their own entry handler afterwards.
std::unique_ptr<SvgButton> TopBarSection::makeIconButton (const juce::String& name, const juce::String& componentId,
                                                          const TopBarIcons::Pair& icon, std::function<void()> onClick,
                                                          std::function<juce::String()> hoverText)
{
    // A click whose command says how it went (a save's "Saved ... to ...") keeps that on the bar:
    // the hint the button shows again after its click, and its leaving, give way to it.
    juce::Component::SafePointer<TopBarSection> self (this);
    // State shared by the click, enter and exit callbacks: the hint last shown, and the info text
    // count right after a click that wrote a message, or -1 when there is none to protect.
    struct Hint
    {
        juce::String shown;
        int reportedAt = -1;
    };
    // A shared pointer, since three separately stored callbacks need the same object and it must
    // live as long as the last of them.
    auto hint = std::make_shared<Hint>();
    auto click = [self, hint, onClick = std::move (onClick)] {
        // Comparing the count instead of the text also catches a command that writes the same
        // message twice. If it goes from 7 to 8 during the click, 8 is remembered.
        const auto before = self != nullptr ? self->commands.infoTextCount() : 0;
        if (onClick)
            onClick();
        // The pointer is tested again because the command that just ran could have taken the bar
        // down with it.
        if (self != nullptr && self->commands.infoTextCount() != before)
            hint->reportedAt = self->commands.infoTextCount();
    };
    auto button = std::make_unique<SvgButton> (name, juce::String(), icon.normal.get(), bodyFont, 14.0f, juce::Colours::white, 0, 0, false,
                                               std::move (click), 0.0f);
    if (componentId.isNotEmpty())
        button->setComponentID (componentId);
    button->setOverDrawable (icon.over.get());
    button->setOnMouseEnter ([self, hint, hoverText] {
        // If the count is still the remembered one, the command's message is the latest and the
        // hint stays away. The exchange resets the mark, so this happens once and the next entry
        // shows the hint again.
        if (self == nullptr || ! hoverText || std::exchange (hint->reportedAt, -1) == self->commands.infoTextCount())
            return;
        hint->shown = hoverText();
        self->commands.setInfoText (hint->shown);
    });
    button->setOnMouseExit ([self, hint] {
        hint->reportedAt = -1;
        // Clears the line only while it still holds this button's hint; a message written by
        // something else in the meantime stays.
        if (self != nullptr && self->commands.lastInfoText() == hint->shown)
            self->commands.setInfoText ({});
    });
    button->setCentred (true);
    button->repaint();
    addAndMakeVisible (*button);
    return button;
}

// Read live from the processor's request flag. The poll keeps its own copy in capturePanelWasOpen
// to notice the change.
bool TopBarSection::captureOpen() const { return commands.getProcessor().runtimeStatus.uiRequests.showCapturePanel.load(); }

bool TopBarSection::importOrExportRunning() const
{
    const auto& status = commands.getProcessor().runtimeStatus;
    return status.exportActive.load() || status.importActive.load();
}

void TopBarSection::createIconButtons()
{
    juce::Component::SafePointer<TopBarSection> self (this);
    // Wraps an action on the bar into a callback that does nothing once the bar has gone.
    const auto act = [self] (auto action) {
        return [self, action] {
            if (self != nullptr)
                action (*self);
        };
    };
    // Chooses between two texts at hover time. The pointers are captured as they are, so pass
    // string literals, which outlive the buttons.
    const auto closedText = [self] (const char* whenOpen, const char* otherwise) {
        return [self, whenOpen, otherwise] {
            return juce::String (self != nullptr && self->captureOpen() ? whenOpen : otherwise);
        };
    };

    prevButton = makeIconButton ("TabWindowPrevButton", "tabPrevButton", icons.previous, act ([] (TopBarSection& s) { s.stepTrack (-1); }), {});
    // Set after makeIconButton, which installs an entry handler of its own. The arrows' hints
    // depend on the neighbouring track, so showArrowHint composes them.
    prevButton->setOnMouseEnter (act ([] (TopBarSection& s) { s.showArrowHint (-1); }));
    nextButton = makeIconButton ("TabWindowNextButton", "tabNextButton", icons.next, act ([] (TopBarSection& s) { s.stepTrack (1); }), {});
    nextButton->setOnMouseEnter (act ([] (TopBarSection& s) { s.showArrowHint (1); }));

    // The click just raises a request flag in the processor; opening the panel is left to whoever
    // watches that flag.
    settingsButton = makeIconButton (
        "SettingsGearButton", "settingsGearButton", icons.settings,
        act ([] (TopBarSection& s) { s.commands.getProcessor().runtimeStatus.uiRequests.showSamplerSettings.exchange (true); }),
        closedText ("Close External Record to open settings.",
                    "Set the default fade out, HD Resample, Gain Stage, Limiter and the display scale"));

    captureButton = makeIconButton ("CaptureButton", "captureButton", icons.capture, act ([] (TopBarSection& s) { s.clickCapture(); }),
                                    [self] { return self != nullptr ? self->captureHoverText() : juce::String(); });
    // Has to follow the creation of the button, as it returns early while there is none.
    updateCaptureIcon();

    // The open panel is checked at the click as well, because the poll disables the button only at
    // its next tick. The dialog itself is a callback, and if none is set the click does nothing.
    importButton = makeIconButton ("ImportFolderButton", "importFolderButton", icons.import, act ([] (TopBarSection& s) {
                                       if (s.captureOpen())
                                           s.commands.setInfoText ("Close External Record to import.");
                                       else if (s.openImportDialog)
                                           s.openImportDialog();
                                   }),
                                   closedText ("Close External Record to import.", "Import a wav, mp3, aif, aiff, flac, ogg or opus file into the session."));

    exportButton = makeIconButton ("ExportIconButton", "exportButton", icons.exportIcon, act ([] (TopBarSection& s) {
                                       if (s.captureOpen())
                                           s.commands.setInfoText ("Close External Record to export.");
                                       else if (s.openExportDialog)
                                           s.openExportDialog();
                                   }),
                                   closedText ("Close External Record to export.", "Export your chops, pool, or full track as audio files."));

    // Save and projects come as a pair: either both are made or both stay null. resized relies on
    // this when it counts two buttons from the save button alone, and the other users test the
    // pointers.
    if (commands.getProcessor().isStandalone() && commands.getProjectStore() != nullptr && icons.save.normal != nullptr
        && icons.projects.normal != nullptr)
    {
        // Checks the panel itself for the same reason as import: the disabled state lags behind
        // the flag by up to one tick.
        saveProjectButton = makeIconButton ("SaveProjectButton", {}, icons.save, act ([] (TopBarSection& s) {
                                                if (s.captureOpen())
                                                    s.commands.setInfoText ("Close External Record to save.");
                                                else
                                                    s.commands.sessions().saveProject();
                                            }),
                                            [self] { return self != nullptr ? self->saveHoverText() : juce::String(); });
        projectsButton = makeIconButton ("ProjectsButton", {}, icons.projects, act ([] (TopBarSection& s) {
                                             if (s.captureOpen())
                                                 s.commands.setInfoText ("Close External Record to manage projects.");
                                             else
                                                 s.commands.getProcessor().runtimeStatus.uiRequests.showProjects.exchange (true);
                                         }),
                                         closedText ("Close External Record to manage projects.", "Open, create, or switch projects."));
    }

    // These three callbacks are shared by the round button and the hotspot over the label beside
    // it, so that the two act as one control.
    const auto stopClick = act ([] (TopBarSection& s) { s.commands.queries().stopAllPlayback(); });
    const auto stopEnter = act ([] (TopBarSection& s) {
        s.commands.setInfoText (s.commands.getProcessor().stopKey.key.load() == 1 ? "Click to stop all playback (or press Shift+Space)."
                                                                                  : "Click to stop all playback (or press Space).");
        // Hover is kept by the bar and not by the button, since the bar paints the pill behind
        // both.
        s.setStopHover (true);
    });
    const auto stopExit = act ([] (TopBarSection& s) {
        s.commands.setInfoText ({});
        s.setStopHover (false);
    });
    stopButton = std::make_unique<SvgButton> ("PauseButton", juce::String(), icons.stopEnabled.get(), bodyFont, 14.0f, juce::Colours::black, 0,
                                              0, false, stopClick, 3.0f);
    stopButton->setComponentID ("stopButton");
    stopButton->setOnMouseEnter (stopEnter);
    stopButton->setOnMouseExit (stopExit);
    addAndMakeVisible (*stopButton);
    // Covers the pill from its left edge to the round button, so that a click on the label stops
    // playback too.
    stopHotspot = makeTransparentHotspot (false);
    stopHotspot->setComponentID ("stopHotspot");
    stopHotspot->onClick = stopClick;
    stopHotspot->onMouseEnter = stopEnter;
    stopHotspot->onMouseExit = stopExit;
    addAndMakeVisible (*stopHotspot);

    metronome = std::make_unique<MetronomeWidget> (commands, bodyFont, boldFont);
    // The metronome's width depends on its step count, so a change there has to run the bar's
    // layout again.
    metronome->onLayoutChanged = [self] {
        if (self == nullptr)
            return;
        self->resized();
        self->repaint();
    };
    addAndMakeVisible (*metronome);

    // Last, so that the layout it runs finds every control made.
    setIconButtonsVisible (commands.getProcessor().activePage.activePage.load() != 0);
}

// Layout and painting ---------------------------------------------------------------------------

void TopBarSection::resized()
{
    TopBarLayout::Inputs in;
    in.width = getWidth();
    in.height = getHeight();
    // Measured on each layout, because the label's text changes with the stop key.
    in.stopLabelWidth = stopLabelWidth (stopKey);
    in.metronomeSteps = commands.getProcessor().copyDrumMachine().stepCount;
    // Two or none, as the save and projects buttons are made together.
    const auto standaloneGroup = saveProjectButton != nullptr ? 2 : 0;
    // On the record page all three counts are zero, which leaves the group areas empty and their
    // backgrounds unpainted.
    in.groupButtons = { iconButtonsVisible ? standaloneGroup : 0, iconButtonsVisible ? 2 : 0, iconButtonsVisible ? 2 : 0 };
    in.iconButtonsVisible = iconButtonsVisible;
    layout = TopBarLayout::compute (in);

    recTab->setBounds (layout.recTab);
    // The hidden tabs are placed as well, so that switching tracks needs nothing but a change of
    // visibility.
    for (auto& tab : trackTabs)
        tab->setBounds (layout.trackTab);
    prevButton->setBounds (layout.prevArrow);
    nextButton->setBounds (layout.nextArrow);
    // The order must match that of TopBarLayout::Inputs::groupButtons, group by group and button
    // by button, or icons land in each other's places.
    const std::array<std::array<SvgButton*, 2>, 3> groups { std::array<SvgButton*, 2> { projectsButton.get(), saveProjectButton.get() },
                                                            std::array<SvgButton*, 2> { importButton.get(), captureButton.get() },
                                                            std::array<SvgButton*, 2> { exportButton.get(), settingsButton.get() } };
    for (size_t i = 0; i < groups.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
            if (groups[i][k] != nullptr && ! layout.groupButtons[i][k].isEmpty())
                groups[i][k]->setBounds (layout.groupButtons[i][k]);
    stopButton->setBounds (layout.stopButton);
    stopHotspot->setBounds (layout.stopHotspot);
    metronome->setBounds (layout.metronome);
}

void TopBarSection::paint (juce::Graphics& g)
{
    // The wordmark uses the left end of the bar, which is free on the record page because the
    // metronome moves to the middle there. It is skipped if its drawing didn't parse.
    if (! iconButtonsVisible && icons.wordmark != nullptr)
        icons.wordmark->drawWithin (g, { 20.0f, 22.0f, 156.0f, 23.0f }, juce::RectanglePlacement::centred, 1.0f);
    if (iconButtonsVisible)
        for (const auto& area : layout.groupAreas)
            if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                drawTopBarGroupBackground (g, area, 0.22f);
    paintStopPill (g);
}

void TopBarSection::paintStopPill (juce::Graphics& g)
{
    // Uses the rectangle from the latest layout; an empty one draws nothing.
    const auto& pill = layout.stopPill;
    if (pill.getWidth() <= 0.0f || pill.getHeight() <= 0.0f)
        return;
    // Multiplies the other alphas, so hover and disabled combine: the idle fill of 0.15 drops to
    // about 0.05 when disabled.
    const auto dim = stopDisabled ? 0.35f : 1.0f;
    const juce::Rectangle<float> r (pill.getX() + 0.5f, pill.getY() + 0.5f, juce::jmax (pill.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (pill.getHeight() - 1.0f, 0.0f));
    g.setColour (gold.withAlpha ((stopHover ? 0.38f : 0.15f) * dim));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (gold.withAlpha ((stopHover ? 1.0f : 0.85f) * dim));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    g.setColour (gold.withAlpha (dim));
    g.setFont (boldFont.withHeight (11.0f).withExtraKerningFactor (0.08f));
    g.drawText (stopLabel (stopKey), layout.stopTextArea.toNearestInt(), juce::Justification::centred, false);
}

void TopBarSection::setStopHover (bool over)
{
    if (over == stopHover)
        return;
    stopHover = over;
    ++repaints;
    // Repaints just the pill, widened by one pixel and rounded outwards so that the outline's edge
    // is included.
    repaint (layout.stopPill.expanded (1.0f).getSmallestIntegerContainer());
}

// Tabs, arrows and icon buttons -----------------------------------------------------------------

void TopBarSection::updateTabsAndArrows()
{
    // Applies currentTrack and the lock state to the tabs and arrows. Both must be updated before
    // the call, as timerCallback does.
    for (int i = 0; i < numTracks; ++i)
        trackTabs[(size_t) i]->setVisible (i == currentTrack);
    const auto setArrow = [] (SvgButton& button, bool disabled, const TopBarIcons::Pair& pair, const juce::Drawable* grey) {
        button.setDisabled (disabled);
        // The grey drawing has no hover version, so a disabled arrow doesn't light up under the
        // mouse.
        if (disabled)
            button.setDrawables (grey, nullptr);
        else
            button.setDrawables (pair.normal.get(), pair.over.get());
        button.setMouseCursor (disabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        button.repaint();
        button.setVisible (true);
    };
    // Reads the poll's copy of the panel state, not the live flag. On the record page both arrows
    // are off because there is no shown track to step from.
    const auto locked = capturePanelWasOpen || recPageShown;
    setArrow (*prevButton, locked || currentTrack == 0, icons.previous, icons.previousDisabled.get());
    setArrow (*nextButton, locked || currentTrack == numTracks - 1, icons.next, icons.nextDisabled.get());
    resized();
}

void TopBarSection::setIconButtonsVisible (bool visible)
{
    // Makes the call from each poll cheap: layout and repaint happen only when the page type
    // changes.
    if (visible == iconButtonsVisible)
        return;
    iconButtonsVisible = visible;
    // The save and projects buttons may be null. Their visibility and the layout must change
    // together, since a hidden group also gives up its space.
    for (auto* button : { settingsButton.get(), importButton.get(), exportButton.get(), captureButton.get(), saveProjectButton.get(),
                          projectsButton.get() })
        if (button != nullptr)
            button->setVisible (visible);
    resized();
    requestRepaint();
}

void TopBarSection::updateCaptureIcon()
{
    if (captureButton == nullptr)
        return;
    const auto open = captureOpen();
    // Drawables are swapped only when the state flips, which lets the poll call this on each tick.
    if (open == captureIconOpen)
        return;
    captureIconOpen = open;
    // The hover drawing is the same in both states; the idle one changes to the peach globe while
    // the panel is open.
    captureButton->setDrawables (open ? icons.captureOpen.get() : icons.capture.normal.get(), icons.capture.over.get());
}

void TopBarSection::stepTrack (int direction)
{
    // The clamp stops at the ends instead of wrapping round: from the last track, a step forward
    // gives the same track and returns below.
    const auto target = juce::jlimit (0, numTracks - 1, currentTrack + direction);
    if (target == currentTrack)
        return;
    // Tracks count from 0 and pages from 1 after REC, so stepping forward from track 3 asks for
    // page 5.
    commands.queries().setCurrentPage (target + 1);
    // Runs the poll at once, so that the tab and arrows follow the click without waiting for the
    // next tick.
    timerCallback();
}

void TopBarSection::showArrowHint (int direction)
{
    // The open panel is named before the record page: when both hold, closing the panel is the
    // first thing the user has to do.
    if (captureOpen())
    {
        commands.setInfoText ("Close External Record to change page.");
        return;
    }
    if (recPageShown)
    {
        commands.setInfoText ("Track pages only. Pick a track tab to step between tracks.");
        return;
    }
    // The same clamp as in stepTrack, so the hint names the track a click would really show. An
    // unchanged target means an end was reached, and the direction tells which.
    const auto target = juce::jlimit (0, numTracks - 1, currentTrack + direction);
    if (target == currentTrack)
        commands.setInfoText (direction < 0 ? "Already showing the first track" : "Already showing the last track");
    else
        commands.setInfoText ("Show Audio Track " + trackLetter (target) + " (" + commands.queries().getTrackDisplayName (target) + ")");
}

juce::String TopBarSection::captureHoverText() const
{
    // Reasons are given from the most basic on: an unsupported system first, then a missing
    // component, and only then what a click would do. While open, the text warns of the loss if a
    // take is running.
    const auto& status = commands.getProcessor().runtimeStatus;
    if (! status.captureSystemSupported.load())
        return "External Record unavailable: this system does not meet the minimum requirements (" + FileLocations::getMinimumCaptureSystemName()
               + " or later)";
    if (! status.captureCompanionAvailable.load())
        return "External Record unavailable: the Korvo Audio Capture component is not installed";
    if (captureOpen())
        return isTakeRunning() ? "Cancel the recording and close External Record. Nothing is loaded onto the track."
                               : "Close External Record";
    return "Open External Record to capture audio from another application into this track";
}

void TopBarSection::clickCapture()
{
    if (! captureOpen())
    {
        // Opening is left to the services. The icon is refreshed right after it, in case the flag
        // is already up.
        commands.services().openExternalRecord();
        updateCaptureIcon();
        return;
    }
    juce::Component::SafePointer<TopBarSection> self (this);
    // May run long after the click, once the question has been answered, so it takes nothing from
    // this call but the guarded pointer.
    const auto close = [self] {
        if (self == nullptr)
            return;
        auto& p = self->commands.getProcessor();
        // Lowering the flag closes the panel; ending the session is a separate step, and both are
        // needed. The icon is updated last because it reads the flag.
        p.runtimeStatus.uiRequests.showCapturePanel.exchange (false);
        p.stopCaptureSession();
        self->updateCaptureIcon();
    };
    // A take being recorded is lost when the panel closes: the user says so first.
    if (isTakeRunning() && askToDiscardTake)
        askToDiscardTake (close);
    else
        close();
}

juce::String TopBarSection::saveHoverText() const
{
    // Checked in the same order of urgency as the poll's rule for disabling the button: open panel
    // first, then a running import or export.
    if (captureOpen())
        return "Close External Record to save.";
    if (importOrExportRunning())
        return "Cannot save while an import or export is running.";
    const auto number = commands.getProcessor().session.sessionNumber.load();
    // A number above zero means the project already has a session folder, for example Session 3,
    // and saving goes there. Zero means the first save is still to come.
    if (number > 0)
        return "Save the project to Session " + juce::String (number) + ".";
    return "Save the project. A new session folder is claimed on the first save.";
}

// Track tab menu --------------------------------------------------------------------------------

void TopBarSection::showTrackTabMenuForTrack (int track)
{
    // Clamped because the number is used below as an index into the tabs.
    const auto t = juce::jlimit (0, numTracks - 1, track);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getInstance());
    auto first = true;
    for (const auto& item : TrackTabCommands (commands).buildMenu (t))
    {
        menu.addItem (item.id, item.text, item.enabled);
        // True for the first item alone, so a single separator follows it and sets it apart from
        // the rest.
        if (std::exchange (first, false))
            menu.addSeparator();
    }
    juce::Component::SafePointer<TopBarSection> self (this);
    // The menu returns at once and answers later. The clamped track is captured, so the choice
    // applies to the tab that was clicked even if the page has changed since.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (trackTabs[(size_t) t].get()), [self, t] (int result) {
        // Result 0 means that the menu was dismissed without a choice.
        if (self != nullptr && result != 0)
            self->applyTrackTabMenuResult (t, result);
    });
}

void TopBarSection::applyTrackTabMenuResult (int track, int result) { TrackTabCommands (commands).applyMenuResult (track, result); }

// Poll ------------------------------------------------------------------------------------------

void TopBarSection::timerCallback()
{
    // One pass of the poll. The lock flags come first, because updateDimming reads them; the page
    // and layout follow, then the tabs' contents, and the remembered job states are stored near
    // the end.
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    const auto open = captureOpen();
    const auto page = (int) processor.activePage.activePage.load();

    for (auto* tab : { trackTabs[0].get(), trackTabs[1].get(), trackTabs[2].get(), trackTabs[3].get(), trackTabs[4].get(), trackTabs[5].get(),
                       trackTabs[6].get(), trackTabs[7].get(), trackTabs[8].get(), recTab.get() })
        if (tab->isLocked != open)
        {
            tab->isLocked = open;
            // A locked tab under the mouse still has the pointing hand from mouseEnter, which
            // won't run again until the mouse returns.
            if (open && tab->isMouseOver())
                tab->setMouseCursor (juce::MouseCursor::NormalCursor);
            tab->repaint();
        }

    // Runs on the tick where the panel opens or closes. The capture button is left out on purpose,
    // since it is what closes the panel, and the save button follows its own rule below.
    if (open != capturePanelWasOpen)
    {
        capturePanelWasOpen = open;
        const auto alpha = open ? 0.35f : 1.0f;
        for (auto* button : { settingsButton.get(), importButton.get(), exportButton.get(), projectsButton.get() })
            if (button != nullptr)
            {
                button->setDisabled (open);
                button->setAlpha (alpha);
            }
        prevButton->setAlpha (alpha);
        nextButton->setAlpha (alpha);
        // Needs capturePanelWasOpen to be updated already, as the arrows' lock is derived from it.
        updateTabsAndArrows();
    }

    // Saving is blocked for more reasons than the other buttons, so its state is tracked
    // separately: an import can start or end while the panel stays closed.
    const auto busy = open || importOrExportRunning();
    if (saveProjectButton != nullptr && busy != saveDisabled)
    {
        saveDisabled = busy;
        saveProjectButton->setDisabled (busy);
        saveProjectButton->setAlpha (busy ? 0.35f : 1.0f);
    }

    updateCaptureIcon();

    for (int i = 0; i < numTracks; ++i)
    {
        auto& tab = *trackTabs[(size_t) i];
        const auto active = page == i + 1;
        if (tab.isActive != active)
        {
            tab.isActive = active;
            tab.repaint();
        }
        // Called on each tick, since a change of the lock alters the alpha as well; it returns
        // quickly when nothing differs.
        tab.updateDimming (active);
    }
    if (recTab->isActive != (page == 0))
    {
        recTab->isActive = page == 0;
        recTab->repaint();
    }
    recTab->updateDimming (page == 0);

    if (page != lastActivePage)
    {
        lastActivePage = page;
        // Page 4 makes track 3 current. Page 0 leaves the current track alone, so the bar goes on
        // showing the last track's tab beside REC.
        if (page >= 1)
            currentTrack = juce::jlimit (0, numTracks - 1, page - 1);
        recPageShown = page == 0;
        updateTabsAndArrows();
    }

    if (const auto key = (int) processor.stopKey.key.load(); key != stopKey)
    {
        stopKey = key;
        // The two labels differ in length, so the pill and whatever is centred against it have to
        // move.
        resized();
        requestRepaint();
    }

    setIconButtonsVisible (page != 0);
    refreshTrackTabs (page);

    // Stored after refreshTrackTabs, which compares these with the present values to see that a
    // job has ended. Storing them earlier would hide that moment.
    lastImportingTrack = status.importingTrack.load();
    lastDuplicateRunning = status.trackDuplicateActive.load();
    lastClearRunning = status.trackClearActive.load();
    refreshStopControl();
}

void TopBarSection::refreshTrackTabs (int page)
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    const auto importing = status.importingTrack.load();
    const auto duplicate = status.trackDuplicateActive.load(), clear = status.trackClearActive.load();
    // True for the one tick after a duplicate or clear stops. It applies to all tracks, because
    // the flags don't say which one was touched.
    const auto jobsEnded = (lastDuplicateRunning && ! duplicate) || (lastClearRunning && ! clear);

    for (int i = 0; i < numTracks; ++i)
    {
        auto& tab = *trackTabs[(size_t) i];
        const auto hasAudio = processor.trackHasAudio (i);
        if (tab.isEmptyTrack != ! hasAudio)
        {
            tab.isEmptyTrack = ! hasAudio;
            tab.repaint();
        }
        tab.updateDimming (page == i + 1);

        auto& texts = textCache[(size_t) i];
        const auto name = processor.trackDisplayName (i).get();
        const auto path = processor.getTrackLastImportPath (i);
        const auto key = (int) processor.track (i).key.originalKey.load();
        const auto speed = processor.trackSpeed (i).load(), pitch = processor.trackPitch (i).load();
        // An empty track gets a fixed 0, so its tempo can't cause updates.
        const auto tempo = hasAudio ? commands.queries().getEffectiveTempo (i) : 0.0f;
        // These are the inputs of both texts. Comparing them first avoids formatting nine tabs on
        // each tick.
        if (hasAudio != texts.hasAudio || name != texts.name || path != texts.path || key != texts.key || speed != texts.speed
            || pitch != texts.pitch || tempo != texts.tempo)
        {
            texts = { hasAudio, name, path, key, speed, pitch, tempo };
            tab.setTrackName (hasAudio ? commands.queries().getTrackDisplayName (i) : juce::String());
            // Key and tempo make one line, with two spaces between them and the tempo ending in
            // BPM.
            tab.setDetailText (hasAudio ? TrackQueries::formatKeyName (key, speed, pitch) + "  " + tabTempoText (tempo) + " BPM" : juce::String());
        }

        auto& cache = peakCache[(size_t) i];
        const auto reversed = processor.trackIsReversed (i).load();
        const auto generation = commands.savedChops().getTrackAudioGeneration (i);
        // The generation catches audio replaced under the same path, which the other three values
        // would miss.
        const auto changed = hasAudio != cache.hasAudio || reversed != cache.isReversed || path != cache.importPath
                             || generation != cache.audioGeneration;
        // The end of an import concerns its own track: if track 2 was importing and now isn't, tab
        // 2 is reread even when nothing in the cache differs.
        const auto forced = (lastImportingTrack == i && importing != i) || jobsEnded;
        // While a job runs, neither the peaks nor the cache are touched. The difference therefore
        // remains and is picked up on the first tick after the job.
        if ((changed || forced) && ! duplicate && ! clear && importing == -1)
        {
            cache = { hasAudio, reversed, path, generation };
            tab.setPeaks (hasAudio ? TabPeaks::fromSource (processor.getWaveformPeakSource (i)) : std::vector<float>());
            // Remembers what the bars were built from, so the branch below doesn't rebuild them on
            // the next tick without a change.
            tabFingerprints[(size_t) i] = peakFingerprint (processor.getWaveformPeakSource (i));
        }
        else if (hasAudio && ! duplicate && ! clear && importing == -1)
        {
            // The overview is filled by the jobs a little after the audio changes.
            const auto fingerprint = peakFingerprint (processor.getWaveformPeakSource (i));
            // A new fingerprint means that the overview has moved on since the bars were taken.
            // The tab itself repaints only if the bars come out different.
            if (fingerprint != tabFingerprints[(size_t) i])
            {
                tabFingerprints[(size_t) i] = fingerprint;
                tab.setPeaks (TabPeaks::fromSource (processor.getWaveformPeakSource (i)));
            }
        }
    }
}

void TopBarSection::refreshStopControl()
{
    const auto& status = commands.getProcessor().runtimeStatus;
    const auto a = status.playbackStopped.load();
    const auto b = status.nowPlaying.load() || status.mainPlaybackRunning.load();
    const auto c = commands.queries().isDawDrivingPlayback();
    // Leaves early when none of the three inputs changed. stopStateKnown is false on the first
    // pass, so the control is set up once whatever the inputs are.
    if (stopStateKnown && a == lastPlaybackStopped && b == lastPlaybackActive && c == lastDawDriving)
        return;
    lastPlaybackStopped = a;
    lastPlaybackActive = b;
    lastDawDriving = c;
    // Disabled when playback is stopped and nothing is playing, or whenever the host drives
    // playback. With stopped and playing both set, the button stays usable.
    const auto disabled = (a && ! b) || c;
    // The inputs can change without changing the outcome, and then there is nothing to redraw.
    if (! (stopStateKnown && disabled == stopDisabled))
    {
        stopButton->setDisabled (disabled);
        stopButton->setDrawables (disabled ? icons.stopDisabled.get() : icons.stopEnabled.get(), nullptr);
        stopButton->setMouseCursor (disabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        stopDisabled = disabled;
        // Once disabled, the hotspot no longer takes the mouse, so its exit can't be relied on to
        // clear the highlight.
        if (disabled)
            stopHover = false;
        // The hotspot has no disabled look of its own; it simply stops taking clicks, in step with
        // the round button.
        stopHotspot->setInterceptsMouseClicks (! disabled, false);
        stopHotspot->setMouseCursor (disabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        ++repaints;
        repaint (layout.stopPill.expanded (1.0f).getSmallestIntegerContainer());
    }
    stopStateKnown = true;
}
