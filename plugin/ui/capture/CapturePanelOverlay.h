#pragma once

#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class EditorCommands;
class KorvoControlButton;
class TransparentHotspot;

// The "External Record" card: pick another application, record a take of its sound while a level
// trace runs, and place the take on the active track. When audio capture stops answering it says
// what is done about it and, once nothing has answered, offers Retry. Shown while the request flag
// is raised; polls the status, the companion client and the capture manager every 33 ms while
// visible and repaints only what changed.
class CapturePanelOverlay : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int cardWidth = 520, cardHeight = 524, rowHeight = 34;
    static constexpr int autoSelectTicks = 90, retryTicks = 66;

    class SourceListContent;
    class MonitorWaveform;

    explicit CapturePanelOverlay (EditorCommands& commands);
    ~CapturePanelOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    void tick() { timerCallback(); }
    void updateButtons();

    // What the capture state shows: the primary button's mode (0 disabled, 3 start, 4 stop), its
    // text, and the status line.
    struct Shown
    {
        bool connected = false, launching = false, rendering = false, held = false, importing = false;
        int takeState = 0, errorCode = 0, listSize = 0, retryCountdown = 0;
        juce::String selected;
        // The companion's news of the chosen application: 1 the capture follows its next process,
        // 2 it has ended; and the application's name.
        int targetNews = 0;
        juce::String targetName;
        CaptureCompanionClient::Replacement replacement = CaptureCompanionClient::Replacement::none;
    };
    static int primaryButtonMode (const Shown&);
    static juce::String primaryButtonText (const Shown&);
    static juce::String statusText (const Shown&);
    // The status line's words for the companion's news of the chosen application, or empty.
    static juce::String targetNewsText (const Shown&);
    // Words for a capture error code; a code this version does not know shows its number.
    static juce::String errorText (int code);
    // Words for what is done about a companion that stopped answering; empty for none.
    static juce::String replacementText (CaptureCompanionClient::Replacement);
    static juce::String recordedTimeText (double seconds);

    Shown currentState() const;
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    KorvoControlButton& getPrimaryButton() const noexcept { return *primaryButton; }
    KorvoControlButton& getFinishImportButton() const noexcept { return *finishImportButton; }
    KorvoControlButton& getRetryButton() const noexcept { return *retryButton; }
    SourceListContent& getSourceList() const noexcept { return *sourceList; }
    MonitorWaveform& getMonitorWaveform() const noexcept { return *monitorWaveform; }
    juce::Viewport& getViewport() const noexcept { return *viewport; }
    int getRetryCountdown() const noexcept { return retryCountdown; }
    int getAutoSelectCountdown() const noexcept { return autoSelectCountdown; }

private:
    void timerCallback() override;
    void createControls();
    void pressPrimary();
    void close();
    void finishImport();
    void retry();
    void layoutList();

    EditorCommands& commands;
    juce::Font font;
    std::unique_ptr<SourceListContent> sourceList;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<MonitorWaveform> monitorWaveform;
    std::unique_ptr<TransparentHotspot> closeHotspot;
    std::unique_ptr<KorvoControlButton> primaryButton, closeButton, finishImportButton, retryButton;
    int tickCount = 0, retryCountdown = 0, autoSelectCountdown = 0;
    bool importing = false, closeHover = false;

    struct Snapshot
    {
        int listSize = -1, takeState = -1, errorCode = -1, authorization = -1, iconGeneration = -1, tenths = -1, targetNews = -1;
        juce::String selected;
        bool connected = false, launching = false, held = false, rendering = false;
        CaptureCompanionClient::Replacement replacement = CaptureCompanionClient::Replacement::none;
        bool operator== (const Snapshot&) const;
    } snapshot;

    juce::Rectangle<int> card, title, status, applicationsLabel, list, primary, monitorLabel, trace, recordedTime,
        closeArea, finishArea, retryArea, closeCross;
};

class CapturePanelOverlay::SourceListContent : public juce::Component
{
public:
    explicit SourceListContent (CapturePanelOverlay& owner);
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    int rowAt (int y) const;
    int getHoverRow() const noexcept { return hoverRow; }

private:
    CapturePanelOverlay& owner;
    int hoverRow = -1;
};

class CapturePanelOverlay::MonitorWaveform : public juce::Component
{
public:
    static constexpr int capacity = 512;
    void paint (juce::Graphics&) override;
    void resized() override;
    void clear();
    // Adds the newest level; returns whether the trace needs a repaint (silence costs none).
    bool push (float level);
    int visibleColumns() const noexcept;
    int getPositiveCount() const noexcept { return positiveCount; }

private:
    void recount();
    std::array<float, capacity> levels {};
    int writePosition = 0, positiveCount = 0;
};
