#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/screen/ScreenInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PluginProcessorEditor;
class EditorCommands;
class ChopPoolStrip;
class ChopEditPanel;
class ComputerKeyboard;
class DragDropOverlay;
class DragToDawOverlay;
class KorvoSlider;
class ChopCountSliderLookAndFeel;
class ChopModeGlyphButton;
class ChopFrameGlyphButton;
class KorvoControlButton;
class ReelRecorderOverlay;
class CapturePanelOverlay;
class SvgButton;
class ProjectsOverlay;
class WaveformWiring;
class DialogsSection;
class BackgroundSection;
class TopBarSection;
class TrackHeaderSection;
class SamplerSettingsOverlay;
class ChopKeyboardSection;
class MetronomeWidget;
class PerformanceSection;
class EffectsRackSection;

// The interface's one screen: owns the sections of the track pages and the record page and every
// full-screen overlay, follows the active page and the request flags by polling every 16 ms, and
// is the keyboard and file-drop target of the interface. When nothing changes a tick only
// compares values it has seen before.
class RealtimeScreen : public ScreenInterface,
                       private PolledTimer,
                       public juce::FileDragAndDropTarget,
                       public juce::KeyListener,
                       private juce::FocusChangeListener
{
public:
    static constexpr int intervalMs = 16;
    static constexpr int numPages = 9;

    struct ExternalSpan
    {
        float startFraction = 0.0f;
        float endFraction = 0.0f;
        int savedChop = -1;
        bool shown = false;
    };

    explicit RealtimeScreen (PluginProcessorEditor&);
    ~RealtimeScreen() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    // The page area under the top bar, where the drop and capture overlays lie.
    juce::Rectangle<int> belowTopBar() const;
    void loadImages() override;
    void loadFonts() override;
    void refreshAndFocus() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void releaseHeldKeys();

    void setHoveredPoolTile (int track, int savedChop, bool hovering);
    void setHoveredPoolChop (int track, int savedChop);
    // The chop keyboard's key under the mouse: a saved chop of the track, or (savedChop -1) a chop.
    void setHoveredChopKey (int track, int savedChop, int chop);
    // The waveform's hover at a fraction of the track (or over a saved chop), shown on the chop
    // keyboard; savedChop -1 and a negative position when the hover ends.
    void highlightKeysForWaveformHover (int track, int savedChop, float position);
    void pushExternalSpan();

    void setPoolSaveArmed (bool);
    void applyPoolSaveMode();
    bool isPoolSaveModeOn() const noexcept { return poolSaveArmed || ctrlSaveMode; }
    // A click on the waveform while the pool save mode is on: saves the chop between the two
    // fractions of the track, or deletes the saved chop clicked (savedChop 0 or more), then
    // disarms the mode.
    void saveOrDeleteFromWaveform (float startFraction, float endFraction, int savedChop);
    void showPageViews();

    // The waveforms and minimaps of the track pages.
    WaveformWiring& getWaveforms() noexcept { return *waveforms; }
    // A saved chop chosen outside the waveform: its page shows and the span comes into view.
    void selectPoolChop (int track, int savedChop);
    void zoomToPendingPoolChop();
    void syncChopModeToggle();
    void syncSkipPlayButton();

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    int getCurrentPage() const noexcept { return currentPage; }
    ChopPoolStrip& getPoolStrip (int page) { return *poolStrips[(size_t) juce::jlimit (0, numPages - 1, page)]; }
    ComputerKeyboard& getKeyboard() noexcept { return *keyboard; }
    DragDropOverlay& getDropOverlay() noexcept { return *dropOverlay; }
    DragToDawOverlay& getDragToDawOverlay() noexcept { return *dragToDawOverlay; }
    KorvoSlider& getChopCountSlider() noexcept { return *chopCountSlider; }
    ChopModeGlyphButton& getChopModeToggle() noexcept { return *chopModeToggle; }
    ChopFrameGlyphButton& getChopFrameButton() noexcept { return *chopFrameButton; }
    KorvoControlButton& getClearChopsButton() noexcept { return *clearChopsButton; }
    SvgButton& getSkipPlayButton() noexcept { return *skipPlayButton; }
    ChopEditPanel& getChopEditPanel() noexcept { return *chopEditPanel; }
    DialogsSection& getDialogs() noexcept { return *dialogsSection; }
    TopBarSection& getTopBar() noexcept { return *topBar; }
    TrackHeaderSection& getTrackHeader() noexcept { return *trackHeader; }
    SamplerSettingsOverlay& getSamplerSettings() noexcept { return *samplerSettings; }
    ChopKeyboardSection& getChopKeyboard() noexcept { return *chopKeyboard; }
    MetronomeWidget& getMetronome() noexcept;
    PerformanceSection& getPerformancePage() noexcept { return *performancePage; }
    EffectsRackSection& getEffectsRack() noexcept { return *effectsRack; }
    const ExternalSpan& getTileHoverSpan() const noexcept { return tileHoverSpan; }
    const ExternalSpan& getKeyHoverSpan() const noexcept { return keyHoverSpan; }
    bool isSkipPlayShown() const noexcept { return skipPlayShown; }
    int getRefreshCount() const noexcept { return refreshes; }

    // Asks whether a drop may replace the audio of tracks that hold some; runs onConfirmed only
    // when the user agrees. The default asks through the dialogs section.
    std::function<void (const juce::String& message, std::function<void()> onConfirmed)> askToReplaceTracks;
    // Opens the audio file chooser from the drop prompt: the dialogs section's file-open dialog.
    std::function<void()> openFileChooser;

    // The computer keyboard's layout of the record page's performance banks.
    static constexpr int keysPerBank = 64;

private:
    void timerCallback() override;
    void applyMidiLearnResult();
    void syncOverlays (bool& refresh);
    void applyModifierModes();
    void followPlayback();
    void syncChopControlsWithModel();
    void importPlanned (const juce::StringArray& files);
    bool anyOverlayShown() const noexcept;
    int currentTrack() const noexcept;
    void focusRule();
    // Keys that land on the window around the screen (a closed dialog's window system hands them
    // there) come back to the screen, which alone handles them.
    void globalFocusChanged (juce::Component* focused) override;
    // The window around the screen hears keys while nothing inside the screen holds the focus
    // (the window system's focus came back to the window after a dialog); the screen listens there.
    void parentHierarchyChanged() override;
    juce::Component::SafePointer<juce::Component> keysWindow;

    void createChopCountSlider();
    void createChopModeToggleButton();
    void createClearChopsButton();
    void createChopFrameButton();
    void createChopSkipPlayButton();
    void createPageSections();

    PluginProcessorEditor& editor;
    EditorCommands& commands;

    std::unique_ptr<BackgroundSection> background;
    std::unique_ptr<TopBarSection> topBar;
    std::unique_ptr<TrackHeaderSection> trackHeader;
    std::unique_ptr<SamplerSettingsOverlay> samplerSettings;
    std::unique_ptr<WaveformWiring> waveforms;
    struct PendingZoom
    {
        int track = -1, savedChop = -1;
    } pendingZoom;
    bool shiftMode = false, altMode = false;

    std::array<std::unique_ptr<ChopPoolStrip>, numPages> poolStrips;
    std::unique_ptr<ComputerKeyboard> keyboard;

    juce::Font font;
    std::unique_ptr<juce::Drawable> playImage, stopImage;
    std::unique_ptr<ChopCountSliderLookAndFeel> chopCountLookAndFeel;
    std::unique_ptr<KorvoSlider> chopCountSlider;
    std::unique_ptr<ChopModeGlyphButton> chopModeToggle;
    std::unique_ptr<KorvoControlButton> clearChopsButton;
    std::unique_ptr<ChopFrameGlyphButton> chopFrameButton;
    std::unique_ptr<SvgButton> skipPlayButton;
    std::unique_ptr<DragDropOverlay> dropOverlay;
    std::unique_ptr<DragToDawOverlay> dragToDawOverlay;
    std::unique_ptr<ProjectsOverlay> projectsOverlay;
    std::unique_ptr<ReelRecorderOverlay> reelRecorderOverlay;
    std::unique_ptr<CapturePanelOverlay> capturePanelOverlay;
    // Edits the saved chop last selected in a pool strip.
    std::unique_ptr<ChopEditPanel> chopEditPanel;
    std::unique_ptr<DialogsSection> dialogsSection;
    std::unique_ptr<PerformanceSection> performancePage;
    std::unique_ptr<ChopKeyboardSection> chopKeyboard;
    // The active track's effects chain.
    std::unique_ptr<EffectsRackSection> effectsRack;

    int currentPage = -1;
    std::array<int, numPages> audioGenerationSeen {};
    bool dragToDawShown = false, reelShown = false, samplerSettingsShown = false, capturePanelShown = false, projectsShown = false;
    bool noDropPromptNeeded = false;
    int midiLearnTargetSeen = -1;
    bool standaloneSeen = false;
    bool poolSaveArmed = false, ctrlSaveMode = false;
    bool appliedSaveMode = false;
    int appliedSavePage = -1;
    ExternalSpan tileHoverSpan, poolHoverSpan, keyHoverSpan;
    bool chopCountDragging = false;
    bool skipPlayShown = false;
    int chopModeSeen = -1;
    int latestVoiceSeen = 0;
    int refreshes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RealtimeScreen)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
