/*
 * Builds the plugin's main screen from its sections and keeps them in step with the processor by
 * polling. The constructor creates the children and links them through callbacks; from then on
 * timerCallback reads the processor's atomics, compares them with the last values seen and updates
 * whatever differs. Page 0 shows the performance section, and a higher page shows the track
 * numbered one less, with its pool strip, waveforms and chop controls. Hovers over tiles, waveform
 * and keys each leave a span, and pushExternalSpan picks the one the waveforms draw. Keys arrive
 * through listeners on the screen and its window, and file drops go through importPlanned.
 */
#include "plugin/ui/screen/RealtimeScreen.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/dialogs/DialogsSection.h"
#include "plugin/ui/capture/CapturePanelOverlay.h"
#include "plugin/ui/reel/ReelRecorderOverlay.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/editor/projects/ProjectsOverlay.h"
#include "plugin/ui/pages/background/BackgroundSection.h"
#include "plugin/ui/pages/header/TrackHeaderSection.h"
#include "plugin/ui/pages/settings/SamplerSettingsOverlay.h"
#include "plugin/ui/pages/topbar/TopBarSection.h"
#include "plugin/ui/effects/rack/EffectsRackSection.h"
#include "plugin/ui/screen/controls/ChopControlColours.h"
#include "plugin/ui/screen/controls/ChopCountSliderLookAndFeel.h"
#include "plugin/ui/screen/controls/ChopFrameGlyphButton.h"
#include "plugin/ui/pages/keyboard/ChopKeyboardSection.h"
#include "plugin/ui/pages/metronome/MetronomeWidget.h"
#include "plugin/ui/pages/performance/PerformanceSection.h"
#include "plugin/ui/screen/controls/ChopModeGlyphButton.h"
#include "plugin/ui/screen/drops/DragDropOverlay.h"
#include "plugin/ui/screen/drops/DragToDawOverlay.h"
#include "plugin/ui/screen/drops/FileDropPlan.h"
#include "plugin/ui/screen/keyboard/ComputerKeyboard.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/waveform/WaveformWiring.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

namespace
{
// Play and stop glyphs share the same 21 by 21 box and ring, so swapping one for the other on the
// button does not shift it.
const char* const playSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="21" height="21" viewBox="0 0 21 21">
<defs><linearGradient id="r" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#F6D59E"/><stop offset="1" stop-color="#A6855C"/></linearGradient></defs>
<circle cx="10.5" cy="10.5" r="9.5" fill="none" stroke="url(#r)" stroke-width="1.5"/>
<path d="M8.2 6.6q-0.9-0.5-0.9 0.5v6.8q0 1 0.9 0.5l5.6-3.4q0.8-0.5 0-1z" fill="#E5B56C"/></svg>)svg";

const char* const stopSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="21" height="21" viewBox="0 0 21 21">
<defs><linearGradient id="r" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#F6D59E"/><stop offset="1" stop-color="#A6855C"/></linearGradient></defs>
<circle cx="10.5" cy="10.5" r="9.5" fill="none" stroke="url(#r)" stroke-width="1.5"/>
<rect x="7" y="7" width="7" height="7" rx="1.5" fill="#E5B56C"/></svg>)svg";

// Gives null when the text does not parse as XML; otherwise the caller owns the drawable.
std::unique_ptr<juce::Drawable> parseSvg (const char* svg)
{
    if (auto xml = juce::parseXML (juce::String (svg)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// belowTopBar starts the drop and capture overlays at this height, while resized sizes the bar
// itself from TopBarSection::height, so a change to the bar's height concerns both values.
constexpr int topBarHeight = 68;
constexpr int defaultChopCount = 12;

// A key that reached the window around the screen through the screen was the screen's already.
bool cameThroughScreen (const juce::Component& screen, const juce::Component* origin)
{
    // The screen listens for keys both on itself and on its window. With the focus inside the
    // screen, JUCE offers a key it did not consume to the window's listeners too, and without this
    // test the keyboard would handle the same press twice.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return origin != &screen && focused != nullptr && (focused == &screen || screen.isParentOf (focused));
}
} // namespace

// Creation order matters twice here: later children lie above earlier ones, and several steps use
// members that an earlier step has filled. The timer starts last because its callback uses the
// sections without null checks.
RealtimeScreen::RealtimeScreen (PluginProcessorEditor& owner) : editor (owner), commands (owner.getCommands())
{
    setComponentID ("realtimeScreen");
    // Starting from -1 makes the first tick report a change for every page whose audio generation
    // is zero or more.
    audioGenerationSeen.fill (-1);
    // Images and font have to be ready before createChopSkipPlayButton, which hands both to the
    // button.
    loadImages();
    loadFonts();

    // The backdrop first, so that every other section lies above it.
    background = std::make_unique<BackgroundSection>();
    addAndMakeVisible (*background);
    topBar = std::make_unique<TopBarSection> (commands);
    addAndMakeVisible (*topBar);
    trackHeader = std::make_unique<TrackHeaderSection> (commands);
    addAndMakeVisible (*trackHeader);

    waveforms = std::make_unique<WaveformWiring> (*this, commands);

    for (int i = 0; i < numPages; ++i)
    {
        poolStrips[(size_t) i] = std::make_unique<ChopPoolStrip> (commands, i, false);
        addAndMakeVisible (*poolStrips[(size_t) i]);
    }

    // Added without being made visible; showPageViews shows it once a track page is current.
    chopEditPanel = std::make_unique<ChopEditPanel> (commands);
    addChildComponent (*chopEditPanel);
    effectsRack = std::make_unique<EffectsRackSection> (commands);
    addAndMakeVisible (*effectsRack);

    // The callbacks hold a weak reference instead of this, so one that runs after the screen is
    // gone finds null and does nothing.
    juce::WeakReference<RealtimeScreen> self (this);
    for (auto& strip : poolStrips)
    {
        strip->onSelectionChanged = [self] (int page, int index) {
            if (self != nullptr && self->chopEditPanel != nullptr)
                self->chopEditPanel->setEditedChop (page, index);
        };
        // A click on the save tile toggles the armed state. setPoolSaveArmed may still refuse to
        // arm, on page 0 or with a full pool.
        strip->onSaveTileClicked = [self] (int) {
            if (self != nullptr)
                self->setPoolSaveArmed (! self->poolSaveArmed);
        };
        strip->onTileHover = [self] (int page, int index, bool over) {
            if (self != nullptr)
                self->setHoveredPoolTile (page, index, over);
        };
    }

    createChopCountSlider();
    createChopModeToggleButton();
    createClearChopsButton();
    createChopFrameButton();
    createChopSkipPlayButton();
    createPageSections();

    // The links let the keyboard ask the screen for its state at the time of a key press: whether
    // the capture or projects overlay is up, and which tile of the current page is selected.
    keyboard = std::make_unique<ComputerKeyboard> (
        commands, ComputerKeyboard::ScreenLinks {
                      [self] { return self != nullptr && (self->capturePanelShown || self->projectsShown); },
                      [self] {
                          // Page 0 has no pool strip, so it answers -1 for no selection. On track
                          // pages the strip index is one below the page: page 3 reads strip 2.
                          if (self == nullptr || self->currentPage < 1)
                              return -1;
                          return self->getPoolStrip (self->currentPage - 1).getSelectedIndex();
                      },
                      [self] (int index) {
                          if (self != nullptr && self->currentPage >= 1)
                              self->getPoolStrip (self->currentPage - 1).setSelectedIndex (index);
                      },
                      {} });

    dropOverlay = std::make_unique<DragDropOverlay>();
    dropOverlay->setBounds (belowTopBar());
    // openFileChooser is assigned further down in this constructor, so the callback looks it up at
    // the click instead of copying it now.
    dropOverlay->onPromptClicked = [self] {
        if (self != nullptr && self->openFileChooser)
            self->openFileChooser();
    };
    dropOverlay->onFilesDropped = [self] (const juce::StringArray& files, int x, int y) {
        if (self != nullptr)
            self->filesDropped (files, x, y);
    };
    // Read from the processor because currentPage follows it in timerCallback, which has not run
    // yet.
    const auto page = commands.getProcessor().activePage.activePage.load();
    // The test for page 0 comes first, so trackHasAudio is not asked about track -1. Page 0 counts
    // as needing no prompt.
    noDropPromptNeeded = page == 0 || commands.getProcessor().trackHasAudio (page - 1);
    dropOverlay->setPromptShown (! noDropPromptNeeded);
    addAndMakeVisible (*dropOverlay);
    // Brings the overlay in front of the sections created so far without taking the keyboard
    // focus. The overlays added below still end up above it.
    dropOverlay->toFront (false);

    samplerSettings = std::make_unique<SamplerSettingsOverlay> (editor);
    addChildComponent (*samplerSettings);
    reelRecorderOverlay = std::make_unique<ReelRecorderOverlay> (commands);
    addChildComponent (*reelRecorderOverlay);
    capturePanelOverlay = std::make_unique<CapturePanelOverlay> (commands);
    capturePanelOverlay->setBounds (belowTopBar());
    addChildComponent (*capturePanelOverlay);
    dragToDawOverlay = std::make_unique<DragToDawOverlay> (editor);
    addChildComponent (*dragToDawOverlay);

    // Outside the standalone application projectsOverlay stays null, which syncOverlays allows
    // for.
    if (commands.getProcessor().isStandalone())
    {
        projectsOverlay = std::make_unique<ProjectsOverlay> (commands);
        addChildComponent (*projectsOverlay);
    }

    // Has to exist before the callbacks below can run, since they use it after checking the screen
    // alone.
    dialogsSection = std::make_unique<DialogsSection> (editor);
    addAndMakeVisible (*dialogsSection);
    // importPlanned calls this before replacing audio. The confirmed action travels along as a
    // function and runs later, if the user agrees.
    askToReplaceTracks = [self] (const juce::String& message, std::function<void()> onConfirmed) {
        if (self != nullptr)
            self->dialogsSection->askToConfirm ("Replace Track Audio", message, "Replace", std::move (onConfirmed));
    };
    openFileChooser = [self] {
        if (self != nullptr)
            self->dialogsSection->openFileOpenDialog();
    };

    topBar->openImportDialog = [self] {
        if (self != nullptr && self->openFileChooser)
            self->openFileChooser();
    };
    topBar->openExportDialog = [self] {
        if (self != nullptr)
            self->dialogsSection->openStudioExportDialog();
    };
    topBar->askToDiscardTake = [self] (std::function<void()> onConfirmed) {
        if (self != nullptr)
            self->dialogsSection->askToConfirm ("Discard the Recording",
                                                "Closing External Record now throws away the take being recorded. Nothing is loaded onto the track.",
                                                "Discard", std::move (onConfirmed));
    };

    setWantsKeyboardFocus (true);
    // Covers keys while the focus is inside the screen; parentHierarchyChanged adds the same
    // listener to the window around it.
    addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // JUCE calls resized when the size changes, so children created since the last change need
    // this explicit call to get their bounds.
    resized();
    repaint();
    focusRule();
    startTimer (intervalMs);
}

// Withdraws the screen from the desktop and the window, both of which outlive it and would
// otherwise keep a pointer to a destroyed listener.
RealtimeScreen::~RealtimeScreen()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // keysWindow turns null by itself when the window is destroyed first, so there may be nothing
    // left to unregister from.
    if (keysWindow != nullptr)
        keysWindow->removeKeyListener (this);
    removeKeyListener (this);
    // The slider holds a plain pointer to chopCountLookAndFeel, so it has to let go before that
    // object is destroyed.
    if (chopCountSlider != nullptr)
        chopCountSlider->setLookAndFeel (nullptr);
}

void RealtimeScreen::loadImages()
{
    playImage = parseSvg (playSvg);
    stopImage = parseSvg (stopSvg);
}

void RealtimeScreen::loadFonts() { font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f); }

void RealtimeScreen::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xFF000000)); }

// Sections sit at fixed pixel offsets from an edge, and mostly the widths stretch. At a height of
// 800 the edit panel and the effects rack run from y 454 to 692.
void RealtimeScreen::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (background != nullptr)
        background->setBounds (0, 0, w, h);
    if (topBar != nullptr)
        topBar->setBounds (0, 0, w, TopBarSection::height);
    if (trackHeader != nullptr)
        trackHeader->setBounds (0, 79, w, TrackHeaderSection::height);
    // While hidden it is skipped, since syncOverlays gives it fresh bounds each time it is raised.
    if (samplerSettings != nullptr && samplerSettings->isVisible())
        samplerSettings->setBounds (getLocalBounds());
    if (waveforms != nullptr)
        waveforms->layOut (w);
    // All strips share one rectangle; showPageViews leaves at most one of them visible.
    for (auto& strip : poolStrips)
        strip->setBounds (20, 336, w - 40, 113);
    if (chopEditPanel != nullptr)
        chopEditPanel->setBounds (20, h - 346, 400, 238);
    // The rack starts 12 pixels after the edit panel, which ends at 420, and its width of w - 452
    // leaves a margin of 20 on the right.
    if (effectsRack != nullptr)
        effectsRack->setBounds (432, h - 346, w - 452, 238);
    // Start of the control column at the right edge. The slider at its foot is 18 wide and begins
    // at w - 40, so it shares the centre line w - 31 with the 22 wide buttons that begin at w -
    // 42.
    if (skipPlayButton != nullptr)
        skipPlayButton->setBounds (w - 42, 127, 21, 21);
    if (chopModeToggle != nullptr)
        chopModeToggle->setBounds (w - 42, 154, 22, 22);
    if (chopFrameButton != nullptr)
        chopFrameButton->setBounds (w - 42, 182, 22, 22);
    if (clearChopsButton != nullptr)
        clearChopsButton->setBounds (w - 42, 210, 22, 22);
    if (chopCountSlider != nullptr)
        chopCountSlider->setBounds (w - 40, 238, 18, 72);
    if (performancePage != nullptr)
        performancePage->setBounds (0, 0, w, h);
    if (chopKeyboard != nullptr)
        chopKeyboard->setBounds (0, h - ChopKeyboardSection::sectionHeight, w, ChopKeyboardSection::sectionHeight);
    if (dropOverlay != nullptr)
        dropOverlay->setBounds (belowTopBar());
    // The top bar stays reachable while the capture panel shows: its External Record button closes it.
    if (capturePanelOverlay != nullptr)
        capturePanelOverlay->setBounds (belowTopBar());
}

juce::Rectangle<int> RealtimeScreen::belowTopBar() const
{
    // The clamp keeps the height from going negative: a screen 50 pixels high gives an empty
    // rectangle, not one of -18.
    return { 0, topBarHeight, getWidth(), juce::jmax (0, getHeight() - topBarHeight) };
}

// Takes the focus so that the computer keyboard plays the screen. JUCE expects a component to be
// showing before it grabs the focus, hence the check.
void RealtimeScreen::focusRule()
{
    if (isShowing())
        grabKeyboardFocus();
}

// Takes the focus back when it lands on one of the screen's ancestors, as after a click on the
// window. Focus on a child such as a text field, or on an unrelated component, is left alone, and
// so is any change while a modal component is up.
void RealtimeScreen::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && focused != this && focused->isParentOf (this) && juce::Component::getNumCurrentlyModalComponents() == 0)
        focusRule();
}

void RealtimeScreen::visibilityChanged() { focusRule(); }

void RealtimeScreen::refreshAndFocus()
{
    ++refreshes;
    repaint();
    focusRule();
}

// Once the focus is elsewhere the key releases may not arrive here, so held keys are let go now
// instead of sticking.
void RealtimeScreen::focusLost (FocusChangeType) { releaseHeldKeys(); }

// Clamped so that page 0 gives track 0 instead of -1; page 4 gives track 3. Code that must tell
// page 0 from page 1 has to test currentPage itself.
int RealtimeScreen::currentTrack() const noexcept { return juce::jlimit (0, 8, currentPage - 1); }

// Reads the flags that syncOverlays maintains, so a request raised since the last tick does not
// count yet.
bool RealtimeScreen::anyOverlayShown() const noexcept
{
    return dragToDawShown || reelShown || samplerSettingsShown || capturePanelShown || projectsShown;
}

// Timer -----------------------------------------------------------------------------------------

void RealtimeScreen::applyMidiLearnResult()
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    // A negative target means no learned binding is waiting. The upper check keeps an index
    // outside the mapping from being adopted.
    const auto target = status.midiLearnLearnedTarget.load();
    if (target < 0 || target >= MidiMapping::numTargets)
        return;
    // Works on a copy and stores it back whole, so the mapping in use is not changed piece by
    // piece.
    auto mapping = processor.copyMidiMapping();
    mapping.adoptLearnedBinding (target, status.midiLearnSource.load(), status.midiLearnController.load(),
                                 status.midiLearnChannel.load());
    processor.setMidiMapping (mapping);
    // The state is serialized after the new mapping is in place, and the host is told last, when
    // the serialized state already includes the binding.
    processor.refreshSerializedInternalState();
    commands.notifyHostStateChanged();
    // A learn of another target that arrived meanwhile stays for the next tick.
    auto applied = target;
    // Resets the slot if it still holds the target just applied: with 5 applied and 7 now stored,
    // the 7 stays. The call writes the value it found into its first argument, hence the separate
    // copy of the const target.
    status.midiLearnLearnedTarget.compare_exchange_strong (applied, -1);
}

// Selects the pool tile of the chop that has just started playing on the current page. It acts
// once per change of the start serial; doing so on each tick would override a tile the user
// selects in the meantime.
void RealtimeScreen::followPlayback()
{
    auto& status = commands.getProcessor().runtimeStatus;
    const auto serial = status.playStartSerial.load();
    if (serial == latestVoiceSeen)
        return;
    // Stored before the page test, so a start on another track counts as handled and does not
    // select a tile later when the user turns to that page.
    latestVoiceSeen = serial;
    if (currentPage < 1 || status.nowPlayingTrack.load() != currentPage - 1)
        return;
    auto& strip = getPoolStrip (currentPage - 1);
    // A saved chop brings its own pool index. A plain segment has to be looked up among the saved
    // chops below, and no playing segment clears the selection.
    if (status.nowPlayingSaved.load() != 0)
    {
        strip.setSelectedIndex (status.nowPlayingSavedIndex.load());
        return;
    }
    const auto chop = status.nowPlayingChop.load();
    strip.setSelectedIndex (chop >= 0 ? commands.chops().findSavedChopForSegment (currentPage - 1, chop) : -1);
}

void RealtimeScreen::syncOverlays (bool& refresh)
{
    auto& requests = commands.getProcessor().runtimeStatus.uiRequests;
    // Compares a request flag with the state last shown and acts on the difference alone. onRise
    // runs before setVisible, so the overlay has its bounds when it appears. The shown state
    // follows the flag even when the overlay is null, as projectsOverlay is inside a host.
    const auto follow = [&refresh] (bool& shown, std::atomic<bool>& flag, juce::Component* overlay, std::function<void()> onRise) {
        const auto raised = flag.load();
        if (raised == shown)
            return;
        shown = raised;
        refresh = true;
        if (raised && onRise)
            onRise();
        if (overlay == nullptr)
            return;
        overlay->setVisible (raised);
        if (raised)
            overlay->toFront (false);
    };
    follow (dragToDawShown, requests.showDragToDaw, dragToDawOverlay.get(), [this] {
        // The file is handed over on each rise, so the overlay offers the one current at that
        // moment.
        dragToDawOverlay->offer (editor.dragToDawFile);
        dragToDawOverlay->setBounds (getLocalBounds());
    });
    follow (reelShown, requests.showReelRecorder, reelRecorderOverlay.get(), [this] {
        // Keys held on the computer keyboard are released before the overlay covers the screen;
        // the capture and projects overlays do the same.
        releaseHeldKeys();
        reelRecorderOverlay->setBounds (getLocalBounds());
    });
    follow (samplerSettingsShown, requests.showSamplerSettings, samplerSettings.get(), [this] {
        if (samplerSettings != nullptr)
            samplerSettings->setBounds (getLocalBounds());
    });
    follow (capturePanelShown, requests.showCapturePanel, capturePanelOverlay.get(), [this] {
        releaseHeldKeys();
        capturePanelOverlay->setBounds (belowTopBar());
    });
    follow (projectsShown, requests.showProjects, projectsOverlay.get(), [this] {
        releaseHeldKeys();
        if (projectsOverlay != nullptr)
            projectsOverlay->setBounds (getLocalBounds());
    });
}

// One polling step. The order is part of the design: overlays first, then the page, then the
// modifier modes, and finally the views that depend on all three. Changes that need a repaint
// gather in refresh, which is acted on once at the end.
void RealtimeScreen::timerCallback()
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    auto refresh = false;

    applyMidiLearnResult();

    for (int i = 0; i < numPages; ++i)
    {
        const auto generation = commands.savedChops().getTrackAudioGeneration (i);
        const auto changed = generation != audioGenerationSeen[(size_t) i];
        if (changed)
            audioGenerationSeen[(size_t) i] = generation;
        // Called for every page on each tick, also for hidden ones; the flag says whether that
        // track's audio generation has changed.
        waveforms->followAudio (i, changed);
    }

    const auto learnTarget = status.midiLearnRequestedTarget.load();
    // Clears the info text in the one tick where a learn request ends. Testing for a negative
    // target alone would wipe the hover hints on every tick.
    if (midiLearnTargetSeen >= 0 && learnTarget < 0)
        commands.setInfoText ({});
    midiLearnTargetSeen = learnTarget;

    // Read once, so the whole tick works with a single page number even if the processor's value
    // changes meanwhile.
    const auto page = processor.activePage.activePage.load();
    const auto promptNotNeeded = page == 0 || processor.trackHasAudio (page - 1);
    if (promptNotNeeded != noDropPromptNeeded)
    {
        noDropPromptNeeded = promptNotNeeded;
        refresh = true;
    }

    // Comes before the prompt is set, because anyOverlayShown reads the flags updated here.
    syncOverlays (refresh);
    dropOverlay->setPromptShown (! anyOverlayShown() && ! noDropPromptNeeded);

    const auto standalone = processor.isStandalone();
    if (standalone != standaloneSeen)
    {
        standaloneSeen = standalone;
        refresh = true;
    }

    if (page != currentPage)
    {
        // Leaving a page asks for the capture panel to close. syncOverlays has already run in this
        // tick, so the panel disappears in the next one.
        status.uiRequests.showCapturePanel.exchange (false);
        // Set before the calls below, since they all take the page from this member.
        currentPage = page;
        showPageViews();
        status.exploreOverride.active.exchange (false);
        status.exploreOverride.track.exchange (-1);
        status.exploreOverride.savedChop.exchange (-1);
        status.exploreOverride.kind.exchange (-1);
        setPoolSaveArmed (false);
        // setPoolSaveArmed returns early when nothing was armed, so this call is what moves a save
        // mode held by Ctrl to the strip of the new page.
        applyPoolSaveMode();
        for (auto& strip : poolStrips)
            strip->setSelectedIndex (-1);
        // Runs after showPageViews, so a zoom requested by selectPoolChop reaches the waveform of
        // the page now shown.
        zoomToPendingPoolChop();
        waveforms->resetOverlayCaches();
        // Forgets the mode last seen, so syncChopControlsWithModel sets the toggle for the new
        // track in this same tick.
        chopModeSeen = -1;
        refresh = true;
    }

    applyModifierModes();
    // The pool can fill up by another route while saving is armed, so the limit is checked on each
    // tick as well as when arming.
    if (poolSaveArmed && commands.savedChops().getSavedChops (currentTrack()).count >= ChopPoolStrip::poolCapacity)
        setPoolSaveArmed (false);
    waveforms->publishVisibleRange (currentPage);
    waveforms->syncChopFrameSpans (currentPage);
    followPlayback();
    syncChopControlsWithModel();
    waveforms->syncOverlays (currentPage);
    waveforms->pollViews (currentPage);
    syncSkipPlayButton();

    // Refreshing also grabs the keyboard focus. Doing it on every tick would pull the focus out of
    // any text field in use.
    if (refresh)
        refreshAndFocus();
}

// Derives the temporary modes from the modifier keys held at this tick. They are ignored on page 0
// and while the capture or projects overlay is up.
void RealtimeScreen::applyModifierModes()
{
    const auto keysCount = ! capturePanelShown && ! projectsShown;
    const auto mods = juce::ModifierKeys::currentModifiers;
    // A Ctrl-click on a stem button layers stems; it never flashes the save mode.
    const auto ctrl = keysCount && mods.isCtrlDown() && currentPage >= 1 && ! trackHeader->isStemButtonUnderMouse();
    // The pool strips and the info text are touched when Ctrl goes down or up, not on every tick
    // it is held.
    if (ctrl != ctrlSaveMode)
    {
        ctrlSaveMode = ctrl;
        applyPoolSaveMode();
    }
    shiftMode = keysCount && mods.isShiftDown() && currentPage >= 1;
    // Alt counts when neither Ctrl nor Shift is held. Ctrl and Shift do not exclude each other:
    // holding both sets ctrlSaveMode and shiftMode together.
    altMode = keysCount && ! mods.isCtrlDown() && ! mods.isShiftDown() && mods.isAltDown() && currentPage >= 1;
    waveforms->applyModes (currentPage, isPoolSaveModeOn(), shiftMode, altMode);
}

void RealtimeScreen::syncChopControlsWithModel()
{
    const auto track = currentTrack();
    const auto count = commands.getProcessor().trackChopCount (track).load();
    // During a drag the slider leads and the model follows, so writing the model's count back
    // would fight the hand. Outside a drag the model leads, and the change is silent so that it
    // does not come back through onValueChange as a new chop count.
    if (! chopCountDragging && (int) chopCountSlider->getValue() != count)
        chopCountSlider->setValue (count, juce::dontSendNotification);
    const auto mode = commands.getProcessor().trackChopMode (track).load();
    if (mode != chopModeSeen)
    {
        chopModeSeen = mode;
        syncChopModeToggle();
    }
}

// Pages and the pool save mode ----------------------------------------------------------------

void RealtimeScreen::showPageViews()
{
    // Page 0 hides every track control and shows the performance section; any later page does the
    // reverse.
    const auto trackPage = currentPage >= 1;
    for (int i = 0; i < numPages; ++i)
    {
        poolStrips[(size_t) i]->setVisible (trackPage && i == currentPage - 1);
        poolStrips[(size_t) i]->setWaveformHoverIndex (-1);
    }
    waveforms->showPage (currentPage);
    // These spans describe chops of the page just left and would mark the wrong places on the new
    // one.
    tileHoverSpan = poolHoverSpan = keyHoverSpan = {};
    // The cast gives the different control types one common pointer type, which the list in the
    // loop needs.
    for (juce::Component* control : { (juce::Component*) chopCountSlider.get(), (juce::Component*) chopModeToggle.get(),
                                      (juce::Component*) clearChopsButton.get(), (juce::Component*) chopFrameButton.get(),
                                      (juce::Component*) skipPlayButton.get() })
        control->setVisible (trackPage);
    chopEditPanel->setVisible (trackPage);
    effectsRack->setVisible (trackPage);
    trackHeader->setVisible (trackPage);
    performancePage->setVisible (! trackPage);
    performancePage->setHighlightedSavedChop (-1, -1);
}

// Arms or disarms the one-shot saving started by the save tile. ctrlSaveMode is kept apart, so
// releasing one does not cancel the other.
void RealtimeScreen::setPoolSaveArmed (bool armed)
{
    // A refused request becomes a request to disarm instead of an early return, so an armed state
    // left over on page 0 or with a full pool is cleared too.
    if (armed && (currentPage < 1 || commands.savedChops().getSavedChops (currentPage - 1).count >= ChopPoolStrip::poolCapacity))
        armed = false;
    if (armed == poolSaveArmed)
        return;
    poolSaveArmed = armed;
    // While saving is armed a click saves or deletes, so selected and highlighted tiles are
    // cleared first.
    if (armed)
        for (auto& strip : poolStrips)
        {
            strip->setSelectedIndex (-1);
            strip->setWaveformHoverIndex (-1);
        }
    applyPoolSaveMode();
}

// Carries the save mode over to the strips, the waveforms and the info text. It remembers the mode
// and page it last applied, so callers may call it freely; repeating it with neither changed does
// nothing.
void RealtimeScreen::applyPoolSaveMode()
{
    const auto on = isPoolSaveModeOn();
    if (on == appliedSaveMode && currentPage == appliedSavePage)
        return;
    appliedSaveMode = on;
    appliedSavePage = currentPage;
    // Visits every strip, so the one of the page just left is disarmed as well. On page 0 no index
    // matches and none is armed.
    for (int i = 0; i < numPages; ++i)
        poolStrips[(size_t) i]->setSaveArmed (on && i == currentPage - 1);
    waveforms->applyModes (currentPage, on, shiftMode, altMode);

    // One shared string, so that leaving the mode can recognise its own message and leave any
    // other hint in place.
    static const juce::String instruction ("Click a chop on the waveform to save it to this page's pool, or a saved chop to delete it");
    if (on)
    {
        // Hover marks are dropped when the mode comes on, and pushing the empty spans removes them
        // from the waveform.
        tileHoverSpan = poolHoverSpan = keyHoverSpan = {};
        pushExternalSpan();
        commands.setInfoText (instruction);
    }
    else if (editor.getInfoText() == instruction)
        commands.setInfoText ({});
}

// Handles a click on the waveform in save mode. A negative savedChop means the click hit no saved
// chop, so the given range is saved; otherwise that saved chop is deleted.
void RealtimeScreen::saveOrDeleteFromWaveform (float startFraction, float endFraction, int savedChop)
{
    if (currentPage < 1)
        return;
    const auto track = currentPage - 1;
    auto& strip = getPoolStrip (track);
    if (savedChop < 0)
    {
        const auto saved = commands.savedChops().saveChopRange (startFraction, endFraction);
        if (saved < 0)
        {
            // After a failed save the mode stays armed, so the user can click another chop, unless
            // the pool is full and no further save could succeed.
            if (commands.savedChops().getSavedChops (track).count >= ChopPoolStrip::poolCapacity)
                setPoolSaveArmed (false);
            return;
        }
        strip.setSelectedIndex (saved);
    }
    else
    {
        commands.savedChops().deleteSavedChop (track, savedChop);
        strip.setSelectedIndex (-1);
    }
    // Saving is one-shot: a successful save or a delete ends the armed state. A held Ctrl is
    // followed separately by applyModifierModes.
    setPoolSaveArmed (false);
}

// Hover links -----------------------------------------------------------------------------------

void RealtimeScreen::setHoveredPoolTile (int track, int savedChop, bool hovering)
{
    // Lights the matching key on the chop keyboard while the pointer is over a tile, and passes -1
    // for both numbers to clear it when the pointer leaves.
    chopKeyboard->highlightSavedChopKey (hovering ? track : -1, hovering ? savedChop : -1);
    if (hovering)
    {
        const auto pool = commands.savedChops().getSavedChops (track);
        if (savedChop < 0 || savedChop >= pool.count)
            return;
        const auto& chop = pool.chops[(size_t) savedChop];
        // Pools store percentages while spans hold fractions, so 25 to 50 becomes 0.25 to 0.5. The
        // clamp keeps a stored value slightly outside the range from leaving the waveform.
        tileHoverSpan = { juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0)),
                          juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0)), savedChop, true };
    }
    else
        tileHoverSpan = {};
    pushExternalSpan();
}

// Follows a hover over a saved chop and marks both its tile and its range. Negative numbers end
// the hover.
void RealtimeScreen::setHoveredPoolChop (int track, int savedChop)
{
    if (currentPage < 1)
        return;
    // Emptied first, so that each case not filled in below clears the old mark when it is pushed.
    poolHoverSpan = {};
    if (! isPoolSaveModeOn() && track >= 0 && savedChop >= 0)
    {
        const auto chop = commands.savedChops().getSavedChop (track, savedChop);
        // A chop whose end does not lie after its start has no range to draw, so it counts as no
        // hover.
        if (chop.endPercent > chop.startPercent)
            poolHoverSpan = { juce::jlimit (0.0f, 1.0f, (float) (chop.startPercent / 100.0)),
                              juce::jlimit (0.0f, 1.0f, (float) (chop.endPercent / 100.0)), savedChop, true };
    }
    // Runs over all strips so that an earlier highlight is cleared. The tile lights up when the
    // span is shown too, which keeps both marks in agreement.
    for (int i = 0; i < numPages; ++i)
        poolStrips[(size_t) i]->setWaveformHoverIndex (poolHoverSpan.shown && i == track ? savedChop : -1);
    pushExternalSpan();
}

// Marks on the waveform what a hovered key would play: a saved chop by its stored range, or a
// plain segment worked out from the chop boundaries. In save mode it clears the marks instead.
void RealtimeScreen::setHoveredChopKey (int track, int savedChop, int chop)
{
    if (currentPage < 1)
        return;
    const auto saveMode = isPoolSaveModeOn();
    for (int i = 0; i < numPages; ++i)
        poolStrips[(size_t) i]->setWaveformHoverIndex (i == track && ! saveMode ? savedChop : -1);
    keyHoverSpan = {};
    const auto fraction = [] (double percent) { return juce::jlimit (0.0f, 1.0f, (float) (percent / 100.0)); };
    if (! saveMode && (savedChop < 0 || track < 0))
    {
        const auto boundaries = commands.chops().getChopBoundaries();
        const auto n = (int) boundaries.size();
        // When the first boundary lies above 0.01 percent, the stretch before it counts as a
        // segment of its own and moves the others up by one. Boundaries 10, 40, 70 therefore give
        // four segments, while 0, 50 give two.
        const auto leadIn = n > 0 && boundaries.front() > 0.01 ? 1 : 0;
        if (n > 0 && chop >= 0 && chop < n + leadIn)
        {
            // With boundaries 10, 40, 70, chop 0 gives k = -1 and spans 0 to 10 percent, chop 1
            // spans 10 to 40, and chop 3 gives k = 2 and spans 70 to 100. Chop 4 is already turned
            // away by the range check above.
            const auto k = chop - leadIn;
            keyHoverSpan = { fraction (k < 0 ? 0.0 : boundaries[(size_t) k]), fraction (k + 1 >= n ? 100.0 : boundaries[(size_t) k + 1]), -1, true };
        }
    }
    else if (! saveMode)
    {
        const auto saved = commands.savedChops().getSavedChop (track, savedChop);
        if (saved.endPercent > saved.startPercent)
            keyHoverSpan = { fraction (saved.startPercent), fraction (saved.endPercent), savedChop, true };
    }
    pushExternalSpan();
}

// The opposite direction of setHoveredChopKey: lights the key for the place under the pointer. A
// saved chop takes precedence over a plain segment, and a negative position with no saved chop
// clears both highlights.
void RealtimeScreen::highlightKeysForWaveformHover (int track, int savedChop, float position)
{
    chopKeyboard->highlightSavedChopKey (savedChop >= 0 ? track : -1, savedChop);
    auto chop = -1;
    if (savedChop < 0 && position >= 0.0f)
    {
        const auto boundaries = commands.chops().getChopBoundaries();
        // The boundaries are percentages, so a pointer at 0.42 is looked up as 42.
        chop = ChopCommands::findChopSegmentIndex (boundaries, (int) boundaries.size(), juce::jlimit (0.0f, 1.0f, position) * 100.0);
    }
    // Called with -1 as well, which clears the key lit by the previous hover.
    chopKeyboard->highlightChopKey (chop);
}

// Merges the three hover sources into one call to the waveforms. Whoever changes one of the spans
// has to call this for the change to show.
void RealtimeScreen::pushExternalSpan()
{
    // The range comes from a tile or a key; a hover on the waveform itself is left out. The drawn
    // span below takes all three in the order tile, waveform, key.
    const auto& ranged = tileHoverSpan.shown ? tileHoverSpan : keyHoverSpan;
    const auto& span = tileHoverSpan.shown ? tileHoverSpan : poolHoverSpan.shown ? poolHoverSpan : keyHoverSpan;
    // A key over a plain segment has a span but no saved chop, so its id stays -1.
    const auto rangeId = ranged.shown && ranged.savedChop >= 0 ? ranged.savedChop : -1;
    waveforms->pushExternalSpan (currentPage, ranged.startFraction, ranged.endFraction, rangeId, span.startFraction, span.endFraction,
                                 span.shown, span.savedChop);
}

// Goes to the page of a saved chop and zooms to it. Numbers that name no existing chop are ignored
// before anything changes.
void RealtimeScreen::selectPoolChop (int track, int savedChop)
{
    if (track < 0 || track > 8 || savedChop < 0 || savedChop >= commands.savedChops().getSavedChops (track).count)
        return;
    // On another page the zoom has to wait: timerCallback notices the page change, shows the new
    // views and then calls zoomToPendingPoolChop.
    pendingZoom = { track, savedChop };
    if (currentPage == track + 1)
    {
        zoomToPendingPoolChop();
        return;
    }
    commands.queries().setCurrentPage (track + 1);
    // If the page did not change, the request is dropped; otherwise a much later visit to that
    // page would zoom unexpectedly.
    if (commands.getProcessor().activePage.activePage.load() != track + 1)
        pendingZoom = {};
}

void RealtimeScreen::zoomToPendingPoolChop()
{
    // Taken and cleared in one step, so a request is used at most once, even when the page turns
    // out not to match.
    const auto pending = std::exchange (pendingZoom, {});
    if (pending.track < 0 || currentPage != pending.track + 1)
        return;
    waveforms->zoomToSavedChop (pending.track, pending.savedChop);
}

// Page sections ---------------------------------------------------------------------------------

void RealtimeScreen::createPageSections()
{
    juce::WeakReference<RealtimeScreen> self (this);
    performancePage = std::make_unique<PerformanceSection> (commands);
    // Hovering a saved chop on the performance page lights its key; onKeyHover below is the way
    // back.
    performancePage->onSavedChopHover = [self] (int track, int savedChop, bool hovering) {
        if (self != nullptr)
            self->chopKeyboard->highlightSavedChopKey (hovering ? track : -1, hovering ? savedChop : -1);
    };
    performancePage->onGoToSavedChop = [self] (int track, int savedChop) {
        if (self != nullptr)
            self->selectPoolChop (track, savedChop);
    };
    addChildComponent (*performancePage);

    chopKeyboard = std::make_unique<ChopKeyboardSection> (commands);
    chopKeyboard->onKeyHover = [self] (int track, int savedChop, int chop) {
        if (self == nullptr)
            return;
        // Page 0 has no waveform to mark, so the hover goes to the performance section. On track
        // pages it becomes a span on the waveform.
        if (self->currentPage == 0)
            self->performancePage->setHighlightedSavedChop (track, savedChop);
        else
            self->setHoveredChopKey (track, savedChop, chop);
    };
    addAndMakeVisible (*chopKeyboard);
}

MetronomeWidget& RealtimeScreen::getMetronome() noexcept { return topBar->getMetronome(); }

// Chop controls ---------------------------------------------------------------------------------

void RealtimeScreen::createChopCountSlider()
{
    chopCountSlider = std::make_unique<KorvoSlider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    chopCountSlider->setComponentID ("chopCountSlider");
    // Whole numbers from 0 to 40, which is why the value can be cast to int without losing
    // anything.
    chopCountSlider->setRange (0.0, 40.0, 1.0);
    chopCountSlider->setValue (commands.getProcessor().trackChopCount (currentTrack()).load(), juce::dontSendNotification);
    // A double click returns the slider to 12 chops.
    chopCountSlider->setDoubleClickReturnValue (true, defaultChopCount);
    chopCountLookAndFeel = std::make_unique<ChopCountSliderLookAndFeel>();
    chopCountSlider->setLookAndFeel (chopCountLookAndFeel.get());
    chopCountSlider->setColour (juce::Slider::trackColourId, juce::Colour (0xFFF8CA96));
    chopCountSlider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF48423A));

    juce::WeakReference<RealtimeScreen> self (this);
    // A drag is reported as a begin, any number of changes and an end. chopCountDragging also
    // stops the timer from writing the model's count into the slider meanwhile.
    chopCountSlider->onDragStart = [self] {
        if (self == nullptr)
            return;
        self->chopCountDragging = true;
        self->commands.chops().beginChopCountDrag();
    };
    chopCountSlider->onValueChange = [self] {
        if (self == nullptr)
            return;
        const auto value = (int) self->chopCountSlider->getValue();
        // Inside a drag the value belongs to the open gesture; any other change is a complete step
        // by itself and goes through setChopCount.
        if (self->chopCountDragging)
            self->commands.chops().dragChopCount (value);
        else
            self->commands.chops().setChopCount (value);
    };
    chopCountSlider->onDragEnd = [self] {
        // An end without a matching start is ignored, so endChopCountDrag is not called without
        // its begin.
        if (self == nullptr || ! self->chopCountDragging)
            return;
        self->chopCountDragging = false;
        self->commands.chops().endChopCountDrag();
    };
    chopCountSlider->onMouseEnter = [self] {
        // On entry the text shows the model's count for the track; during a drag it shows the
        // slider's own value.
        if (self != nullptr)
            self->commands.setInfoText ("Chop points: " + juce::String (self->commands.getProcessor().trackChopCount (self->currentTrack()).load())
                                        + " (drag up for more chops, down for fewer)");
    };
    chopCountSlider->onMouseDrag = [self] {
        if (self != nullptr)
            self->commands.setInfoText ("Chop points: " + juce::String ((int) self->chopCountSlider->getValue()));
    };
    chopCountSlider->onMouseExit = [self] {
        if (self != nullptr)
            self->commands.setInfoText ({});
    };
    addAndMakeVisible (*chopCountSlider);
}

void RealtimeScreen::createChopModeToggleButton()
{
    chopModeToggle = std::make_unique<ChopModeGlyphButton> (ChopControlColours::modeNormal);
    chopModeToggle->setComponentID ("chopModeToggle");
    juce::WeakReference<RealtimeScreen> self (this);
    chopModeToggle->onClick = [self] {
        if (self == nullptr)
            return;
        // Mode 1 switches to 0 and any other value switches to 1, so an unexpected mode still
        // leads to a valid one.
        self->commands.chops().setChopMode (self->commands.chops().getChopMode() != 1 ? 1 : 0);
        // Updates the glyph at once instead of waiting for the next tick.
        self->syncChopModeToggle();
    };
    chopModeToggle->onHoverChanged = [self] (bool over) {
        if (self == nullptr)
            return;
        self->chopModeToggle->setBackgroundColour (over ? ChopControlColours::brightened (ChopControlColours::modeNormal)
                                                        : ChopControlColours::modeNormal);
        if (! over)
            self->commands.setInfoText ({});
        else if (self->commands.getProcessor().trackChopMode (self->currentTrack()).load() == 1)
            self->commands.setInfoText ("Spacey: chops sit in the calm gaps between hits (click for Transient)");
        else
            self->commands.setInfoText ("Transient: chops sit on strong hits like kicks and snares (click for Spacey)");
    };
    addAndMakeVisible (*chopModeToggle);
    syncChopModeToggle();
}

void RealtimeScreen::syncChopModeToggle()
{
    chopModeToggle->setMode (commands.getProcessor().trackChopMode (currentTrack()).load() == 1 ? 1 : 0);
}

void RealtimeScreen::createClearChopsButton()
{
    const auto normal = ChopControlColours::clearNormal();
    clearChopsButton = std::make_unique<KorvoControlButton> ("X", normal);
    clearChopsButton->setComponentID ("clearChopsButton");
    clearChopsButton->setTextColour (juce::Colours::white);
    clearChopsButton->setActive (true);
    juce::WeakReference<RealtimeScreen> self (this);
    // The click raises a request carrying the track shown now; the clearing itself does not happen
    // here.
    clearChopsButton->onClick = [self] {
        if (self != nullptr)
            self->commands.getProcessor().runtimeStatus.uiRequests.raiseClearChops (self->currentTrack());
    };
    // The colour is copied into the callback because the callback outlives this function's local
    // variable.
    clearChopsButton->onHoverChanged = [self, normal] (bool over) {
        if (self == nullptr)
            return;
        const auto colour = over ? ChopControlColours::brightened (normal) : normal;
        self->clearChopsButton->setCustomColours (colour, colour, juce::Colours::white, juce::Colours::white);
        self->clearChopsButton->repaint();
        self->commands.setInfoText (over ? juce::String ("Clear all saved chops and markers, restoring the analyzed chops (cannot be undone)")
                                         : juce::String());
    };
    addAndMakeVisible (*clearChopsButton);
}

void RealtimeScreen::createChopFrameButton()
{
    chopFrameButton = std::make_unique<ChopFrameGlyphButton> (ChopControlColours::frameNormal);
    chopFrameButton->setComponentID ("chopFrameButton");
    juce::WeakReference<RealtimeScreen> self (this);
    chopFrameButton->onClick = [self] {
        // As with clearing, this raises a request for the current track and leaves the work to
        // whoever reads it.
        if (self != nullptr)
            self->commands.getProcessor().runtimeStatus.uiRequests.raiseFixedLengthFrame (self->currentTrack());
    };
    chopFrameButton->onHoverChanged = [self] (bool over) {
        if (self == nullptr)
            return;
        self->chopFrameButton->setBackgroundColour (over ? ChopControlColours::brightened (ChopControlColours::frameNormal)
                                                         : ChopControlColours::frameNormal);
        self->commands.setInfoText (over ? juce::String ("Frame an exact musical length on the waveform, slide it into place, "
                                                         "then hold Ctrl and click it to save it as a chop")
                                         : juce::String());
    };
    addAndMakeVisible (*chopFrameButton);
}

void RealtimeScreen::createChopSkipPlayButton()
{
    juce::WeakReference<RealtimeScreen> self (this);
    // The button is given plain pointers to the images. playImage and stopImage stay owned by the
    // screen and are swapped by syncSkipPlayButton.
    skipPlayButton = std::make_unique<SvgButton> ("ChopSkipPlayButton", juce::String(), playImage.get(), font, 14.0f,
                                                  juce::Colours::black, 0, 0, false,
                                                  [self] {
                                                      if (self == nullptr)
                                                          return;
                                                      auto& processor = self->commands.getProcessor();
                                                      auto& status = processor.runtimeStatus;
                                                      if (! processor.trackHasAudio (processor.activeTrackIndex()))
                                                          return;
                                                      // Straight playback counts as running when skipping
                                                      // is on and playback is not stopped. Either
                                                      // condition failing means a click starts it; for
                                                      // example, skipping on but stopped starts again from
                                                      // the beginning.
                                                      if (! status.chopSkipPlayback.load() || status.playbackStopped.load())
                                                      {
                                                          // Skipping is switched on and sounding chops are
                                                          // ended before the seek to 0. The stopped flag is
                                                          // cleared last, so playback that was stopped does
                                                          // not resume from the old position or in the old
                                                          // mode.
                                                          status.chopSkipPlayback.exchange (true);
                                                          processor.killAllChopPlayback();
                                                          processor.seekToPercent (0.0f);
                                                          status.playbackStopped.exchange (false);
                                                      }
                                                      else
                                                      {
                                                          status.chopSkipPlayback.exchange (false);
                                                          status.playbackStopped.exchange (true);
                                                      }
                                                      // Shows the new glyph right away; the timer makes
                                                      // the same call for changes that come from
                                                      // elsewhere.
                                                      self->syncSkipPlayButton();
                                                  },
                                                  3.0f);
    skipPlayButton->setComponentID ("chopSkipPlayButton");
    skipPlayButton->setOnMouseEnter ([self] {
        if (self != nullptr)
            self->commands.setInfoText ("Play the track straight through with effects, skipping chop stops");
    });
    skipPlayButton->setOnMouseExit ([self] {
        if (self != nullptr)
            self->commands.setInfoText ({});
    });
    addAndMakeVisible (*skipPlayButton);
}

void RealtimeScreen::syncSkipPlayButton()
{
    const auto& status = commands.getProcessor().runtimeStatus;
    const auto running = status.chopSkipPlayback.load() && ! status.playbackStopped.load();
    // Runs on every tick, so it returns unless the state changed. Otherwise the playheads would be
    // cleared continually.
    if (running == skipPlayShown)
        return;
    skipPlayShown = running;
    waveforms->clearPlayheads();
    skipPlayButton->setDrawables (running ? stopImage.get() : playImage.get(), nullptr);
}

// Keys ------------------------------------------------------------------------------------------

void RealtimeScreen::parentHierarchyChanged()
{
    // Moves the key listener along when the screen ends up in another window. JUCE reports changes
    // anywhere up the parent chain, and most of those leave the window the same.
    auto* window = getTopLevelComponent();
    if (window == keysWindow.getComponent())
        return;
    if (keysWindow != nullptr)
        keysWindow->removeKeyListener (this);
    // When the screen is itself the top component it already listens to itself, and a second
    // registration is avoided by storing null.
    keysWindow = window != this ? window : nullptr;
    if (keysWindow != nullptr)
        keysWindow->addKeyListener (this);
}

// False tells JUCE the key was not used, so it goes on to the next listener or parent. That is
// also the answer for a key the screen has already been offered.
bool RealtimeScreen::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    return ! cameThroughScreen (*this, origin) && keyboard->keyPressed (key);
}

bool RealtimeScreen::keyStateChanged (bool, juce::Component* origin)
{
    return ! cameThroughScreen (*this, origin) && keyboard->keyStateChanged();
}

// Can be reached through a loss of focus before the constructor has created the keyboard, hence
// the null check.
void RealtimeScreen::releaseHeldKeys()
{
    if (keyboard != nullptr)
        keyboard->releaseHeldKeys();
}

// File drops ------------------------------------------------------------------------------------

bool RealtimeScreen::isInterestedInFileDrag (const juce::StringArray& files)
{
    // While an overlay covers the screen no drag is accepted.
    return ! anyOverlayShown() && FileDropPlan::acceptsAll (files);
}

void RealtimeScreen::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (isInterestedInFileDrag (files))
        dropOverlay->fileDragEnter (files, x, y);
}

void RealtimeScreen::fileDragExit (const juce::StringArray& files) { dropOverlay->fileDragExit (files); }

// The overlays are checked again because one may have risen during the drag, and because the drop
// overlay calls this directly. The position is ignored: the page decides which tracks are the
// targets.
void RealtimeScreen::filesDropped (const juce::StringArray& files, int, int)
{
    if (anyOverlayShown())
        return;
    importPlanned (files);
}

void RealtimeScreen::importPlanned (const juce::StringArray& files)
{
    auto& processor = commands.getProcessor();
    // The plan is made for the page at the time of the drop. If a question is asked first, the
    // answer still applies to that page, even if another one is showing by then.
    const auto page = processor.activePage.activePage.load();
    const auto plan = FileDropPlan::make (files, page);
    if (plan.imports.empty())
        return;
    dropOverlay->clearDragOver();

    juce::WeakReference<RealtimeScreen> self (this);
    // Captures the plan and the page by value, because it may run from the dialog long after this
    // function has returned.
    const auto run = [self, plan, page] {
        if (self == nullptr)
            return;
        for (const auto& import : plan.imports)
            self->commands.queries().rememberImportFolder (import.file, import.track);
        // A single file dropped on page 0 names no track, so the user is told where it went and
        // how to choose another.
        if (plan.imports.size() == 1 && page == 0)
            self->commands.setInfoText ("Imported into Audio Track 1 (drop on a track page to target it)");
        self->repaint();
    };

    // Imports cannot be undone, so a drop of several files that would replace audio asks first,
    // and so does any import that would discard saved chops.
    const auto replaced = plan.tracksReplaced ([&processor] (int track) { return processor.trackHasAudio (track); });
    const auto chopsLost = DialogsSection::savedChopsLossText (commands, replaced);
    // Asks when audio would be replaced and either several files are involved or saved chops would
    // be lost. One file onto a track with audio but no saved chops runs at once, as do three files
    // onto empty tracks; two files of which one replaces audio lead to a question.
    if ((plan.imports.size() > 1 || chopsLost.isNotEmpty()) && ! replaced.empty() && askToReplaceTracks)
    {
        askToReplaceTracks (plan.imports.size() > 1 ? "Importing " + juce::String ((int) plan.imports.size()) + " files replaces the audio of "
                                                          + FileDropPlan::trackList (replaced) + ". This cannot be undone."
                                                    : chopsLost,
                            run);
        // The import now waits for the dialog. Without this return it would run before the user
        // has answered.
        return;
    }
    run();
}
