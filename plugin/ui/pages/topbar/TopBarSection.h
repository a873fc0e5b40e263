#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/pages/topbar/TopBarIcons.h"
#include "plugin/ui/pages/topbar/TopBarLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class EditorCommands;
class PageTabComponent;
class SvgButton;
class TransparentHotspot;
class MetronomeWidget;

// The rounded, faintly filled outline of an icon group or a track tab.
void drawTopBarGroupBackground (juce::Graphics&, juce::Rectangle<float> area, float outlineAlpha);

// The strip across the top of the main screen: the REC tab, the previous and next arrows and the
// current track's tab, the icon buttons (projects and save under the standalone program, import
// and External Record, export and settings) and the stop pill; the metronome's place is kept at
// the left. It learns everything by polling every 33 ms and changes nothing without a command or
// a request flag.
class TopBarSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int height = 64;
    static constexpr int numTracks = 9;

    explicit TopBarSection (EditorCommands&);
    ~TopBarSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The stop pill's label and its width in the bar's bold font.
    static juce::String stopLabel (int stopKey);
    static float stopLabelWidth (int stopKey);

    // The poll; the timer runs it every 33 ms.
    void refresh() { timerCallback(); }
    void showTrackTabMenuForTrack (int track);
    void showArrowHint (int direction);
    void setStopHover (bool);

    EditorCommands& getCommands() noexcept { return commands; }
    const juce::Font& getBodyFont() const noexcept { return bodyFont; }
    const juce::Font& getLightFont() const noexcept { return lightFont; }
    const juce::Font& getBoldFont() const noexcept { return boldFont; }

    PageTabComponent& getTrackTab (int track) noexcept { return *trackTabs[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    PageTabComponent& getRecTab() noexcept { return *recTab; }
    SvgButton& getPrevButton() noexcept { return *prevButton; }
    SvgButton& getNextButton() noexcept { return *nextButton; }
    SvgButton& getSettingsButton() noexcept { return *settingsButton; }
    SvgButton& getCaptureButton() noexcept { return *captureButton; }
    SvgButton& getImportButton() noexcept { return *importButton; }
    SvgButton& getExportButton() noexcept { return *exportButton; }
    SvgButton* getSaveProjectButton() noexcept { return saveProjectButton.get(); }
    SvgButton* getProjectsButton() noexcept { return projectsButton.get(); }
    SvgButton& getStopButton() noexcept { return *stopButton; }
    TransparentHotspot& getStopHotspot() noexcept { return *stopHotspot; }
    MetronomeWidget& getMetronome() noexcept { return *metronome; }
    const TopBarLayout& getLayout() const noexcept { return layout; }
    // Where the metronome sits: at the left on track pages, centred in the free space on the
    // record page.
    juce::Rectangle<int> getMetronomeArea() const noexcept { return layout.metronome; }
    int getCurrentTrack() const noexcept { return currentTrack; }
    bool isStopDisabled() const noexcept { return stopDisabled; }
    bool areIconButtonsVisible() const noexcept { return iconButtonsVisible; }
    int getRepaintCount() const noexcept { return repaints; }

    // The track tab menu's choice for a track, as the menu's result callback applies it.
    void applyTrackTabMenuResult (int track, int result);

    // The file chooser of an import and the studio export dialog; the screen gives them.
    std::function<void()> openImportDialog;
    std::function<void()> openExportDialog;
    // Asks whether a running External Record take may be thrown away; runs onConfirmed only
    // when the user agrees. The default shows an alert window.
    std::function<void (std::function<void()> onConfirmed)> askToDiscardTake;
    // Whether External Record is recording a take: the capture manager's state unless a test says.
    std::function<bool()> isTakeRunning;

private:
    void timerCallback() override;
    void loadFonts();
    void createPageTabs();
    void createIconButtons();
    std::unique_ptr<SvgButton> makeIconButton (const juce::String& name, const juce::String& componentId, const TopBarIcons::Pair& icon,
                                               std::function<void()> onClick, std::function<juce::String()> hoverText);
    void updateTabsAndArrows();
    void setIconButtonsVisible (bool);
    void updateCaptureIcon();
    void refreshTrackTabs (int page);
    void refreshStopControl();
    void clickCapture();
    void stepTrack (int direction);
    juce::String captureHoverText() const;
    juce::String saveHoverText() const;
    bool captureOpen() const;
    bool importOrExportRunning() const;
    void paintStopPill (juce::Graphics&);
    void requestRepaint();

    EditorCommands& commands;
    std::array<std::unique_ptr<PageTabComponent>, numTracks> trackTabs;
    std::unique_ptr<PageTabComponent> recTab;
    int currentTrack = 0;
    int lastActivePage = -1;
    int stopKey = 0;
    bool recPageShown = false;
    std::unique_ptr<SvgButton> prevButton, nextButton, settingsButton, captureButton, importButton, exportButton, saveProjectButton,
        projectsButton, stopButton;
    std::unique_ptr<TransparentHotspot> stopHotspot;
    std::unique_ptr<MetronomeWidget> metronome;

    struct PeakCache
    {
        bool hasAudio = false, isReversed = false;
        juce::String importPath;
        int audioGeneration = -1;
    };
    std::array<PeakCache, numTracks> peakCache;
    // What each tab's texts were made from.
    struct TextCache
    {
        bool hasAudio = false;
        juce::String name, path;
        int key = -1000;
        float speed = -1000.0f, pitch = -1000.0f, tempo = -1000.0f;
    };
    std::array<TextCache, numTracks> textCache;
    std::array<float, numTracks> tabFingerprints {};
    int lastImportingTrack = -1;
    bool lastDuplicateRunning = false, lastClearRunning = false;

    juce::Font bodyFont, lightFont, boldFont;
    TopBarIcons icons;
    bool stopStateKnown = false;
    bool lastPlaybackStopped = false, lastPlaybackActive = false, lastDawDriving = false;
    bool captureIconOpen = true;
    bool capturePanelWasOpen = false;
    bool stopHover = false;
    bool iconButtonsVisible = true;
    bool saveDisabled = false;
    bool stopDisabled = true;
    TopBarLayout layout;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarSection)
};
