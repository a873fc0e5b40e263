#pragma once

#include "plugin/core/RuntimeStatus.h"
#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/pages/header/StemInfoText.h"
#include "plugin/ui/pages/header/StemProgressEstimate.h"
#include "plugin/ui/pages/header/TrackHeaderLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class EditorCommands;
class TextInput;
class TransparentHotspot;
class SvgButton;
class KorvoControlButton;
class ProgressPill;

// The strip above the waveform of the track pages: the active track's name (click to rename),
// its source tempo and key, its pitch, speed and tempo adjustment with step arrows, the
// auto-round dot, and the REVERSE, stem, MIDI HOLD and OVERLAP toggles with the separation pill
// over the stems. It polls the model every 33 ms and repaints only what changed; every edit goes
// through the editor's commands and every dialog through a request flag.
class TrackHeaderSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int height = 40;

    enum Group { noGroup = -1, sourceGroup = 0, pitchGroup = 1, speedGroup = 2, tempoGroup = 3 };
    // Arrow order: speed up, speed down, pitch up, pitch down, tempo up, tempo down.
    enum Arrow { speedUp, speedDown, pitchUp, pitchDown, tempoUp, tempoDown, numArrows };
    // Stem buttons left to right: VOCALS, DRUMS, BASS, OTHER; the stems they play.
    static constexpr std::array<int, 4> buttonStems { 1, 2, 4, 3 };

    class NameLabel : public juce::Component
    {
    public:
        explicit NameLabel (TrackHeaderSection& owner);
        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::String text;
        bool hovered = false;

    private:
        TrackHeaderSection& owner;
    };

    explicit TrackHeaderSection (EditorCommands&);
    ~TrackHeaderSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    // The poll; the timer runs it every 33 ms.
    void refreshHeaderValues();
    void refreshControlStates();

    juce::String buildStemInfoText (int stem) const;
    int getActiveTrack() const noexcept;
    int getHoveredGroup() const noexcept { return hoveredGroup; }
    bool isStemButtonUnderMouse() const;
    const TrackHeaderLayout& getLayout() const noexcept { return layout; }
    // The width the SOURCE block is sized for: its widest key and tempo texts in the light font.
    static float measureSourceBlock();

    NameLabel& getNameLabel() noexcept { return *nameLabel; }
    TextInput& getNameInput() noexcept { return *nameInput; }
    TransparentHotspot& getSourceHotspot() noexcept { return *sourceHotspot; }
    TransparentHotspot& getValueHotspot (Group group) noexcept;
    TransparentHotspot& getAutoRoundDot() noexcept { return *autoRoundDot; }
    SvgButton& getArrow (Arrow arrow) noexcept { return *arrows[(size_t) arrow]; }
    KorvoControlButton& getReverseButton() noexcept { return *reverseButton; }
    KorvoControlButton& getMidiHoldButton() noexcept { return *midiHoldButton; }
    KorvoControlButton& getOverlapButton() noexcept { return *overlapButton; }
    KorvoControlButton& getStemButton (int index) noexcept { return *stemButtons[(size_t) index]; }
    ProgressPill& getProgressPill() noexcept { return *progressPill; }
    const juce::String& getKeyText() const noexcept { return keyText; }
    const juce::String& getSourceTempoText() const noexcept { return sourceTempoText; }
    const juce::String& getSpeedText() const noexcept { return speedText; }
    const juce::String& getPitchText() const noexcept { return pitchText; }
    const juce::String& getTempoAdjustText() const noexcept { return tempoAdjustText; }
    bool isCancelPending() const noexcept { return pendingCancelTrack >= 0; }

    // Seconds on a monotonic clock for the progress estimate; tests drive their own.
    std::function<double()> clock;
    // Whether a running separation was started by the engine rather than by a stem button; the
    // engine here starts separations only for a stem choice, so none is a background one.
    std::function<bool (int track)> isBackgroundPreparation;
    int getRepaintCount() const noexcept { return repaints; }

private:
    void timerCallback() override { refreshHeaderValues(); }
    void createControls();
    std::unique_ptr<SvgButton> makeArrowButton (const juce::String& name, bool up, std::function<void()> onClick,
                                                const juce::String& infoText, int group);
    std::unique_ptr<TransparentHotspot> makeHotspot (std::function<void()> onClick, const juce::String& infoText, int group);
    std::unique_ptr<KorvoControlButton> makeToggle (const juce::String& text, const juce::String& componentId);
    void setHoveredGroup (int group);
    void paintValueGroup (juce::Graphics&, const juce::String& label, const juce::String& value, const TrackHeaderLayout::ValueGroup&,
                          bool hovered) const;
    void beginRename();
    void commitRename();
    void clickStem (int index);
    void clickPill();
    void retryPendingCancel();
    void tellStemsNotKept();
    StemInfoText::Situation stemSituation() const;
    void setInfo (const juce::String&);
    void requestRepaint();

    EditorCommands& commands;
    TrackHeaderLayout layout;
    int hoveredGroup = noGroup;

    std::unique_ptr<NameLabel> nameLabel;
    std::unique_ptr<TextInput> nameInput;
    std::unique_ptr<TransparentHotspot> sourceHotspot;
    std::array<std::unique_ptr<SvgButton>, numArrows> arrows;
    std::unique_ptr<TransparentHotspot> speedHotspot, pitchHotspot, tempoAdjustHotspot, autoRoundDot;
    std::unique_ptr<KorvoControlButton> reverseButton;
    std::array<std::unique_ptr<KorvoControlButton>, 4> stemButtons;
    std::unique_ptr<ProgressPill> progressPill;
    std::unique_ptr<KorvoControlButton> midiHoldButton, overlapButton;

    juce::Font regularFont, lightFont;
    std::unique_ptr<juce::Drawable> upArrowDrawable, downArrowDrawable;

    juce::String keyText, sourceTempoText, speedText, pitchText, tempoAdjustText;
    // The values the texts were last made from.
    struct Shown
    {
        int track = -1;
        juce::String name, path;
        int key = -1000;
        float tempo = -1.0f, speed = -1000.0f, pitch = -1000.0f, tempoAdjust = -1000.0f;
        int autoRound = -1;
    } shown;
    int cachedReverse = -1, cachedOverlap = -1, cachedTriggerMode = -1, cachedAutoRound = -1;
    int cachedStemMode = -1, cachedStemState = -9, cachedPillPercent = -1, cachedBackground = -1;
    StemProgressEstimate estimate;
    int pendingCancelTrack = -1;
    std::array<std::int32_t, RuntimeStatus::numTracks> notKeptSeen {};
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackHeaderSection)
};
