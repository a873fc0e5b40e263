#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/state/effects/EffectsRack.h"
#include "plugin/ui/effects/controls/EffectControlTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class EditorCommands;
class PluginProcessor;
class KorvoRotaryKnob;
class KorvoControlButton;
class EffectSlotComponent;
class AddEffectTile;
class EffectPickerContent;
class FilterCurveDisplay;
class EqCurveDisplay;
class CutGraph;
class CompressorActivityGraph;

// The effects editor of the track pages: the active track's rack as a row of slots in chain
// order, the "+ Add" tile with its picker, and the selected effect's knobs, switches and display.
// It learns of the rack only by polling the track's revision every 33 ms, shows a working copy,
// and writes every change back either live (heard at once, no undo step) or as one undoable
// commit. Message thread only.
class EffectsRackSection : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int maxShownTypes = 11;
    static constexpr int slotWidth = 80, slotHeight = 30, slotPitch = 86;
    static constexpr float panelTop = 42.75f;
    static constexpr const char* gestureUndoName = "Edit Effect";

    explicit EffectsRackSection (EditorCommands&);
    ~EffectsRackSection() override;

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // Brings every child in line with the working rack.
    void refreshFromRack();
    // Hands the working rack's values to the displays; each repaints only on a change.
    void updateGraphs();
    // Sets every knob to the working rack's value, without notification.
    void syncKnobValues();
    void pushRackLive (const Model::EffectsRack&);
    void commitRackEdit (const Model::EffectsRack&, const juce::String& undoName);

    // A knob drag or a display gesture: the rack before it is kept, the steps go out live, and
    // the end restores the kept rack without undo and commits the final one, so that one undo
    // step takes the whole gesture back. endGesture (false) commits only when something changed.
    void beginGesture();
    void endGesture (bool evenWhenUnchanged);

    void toggleEffectEnabled (EffectType);
    void toggleEffectShown (EffectType);
    // A press and release inside a slot without a drag.
    void slotClicked (EffectType, bool pressedOnDot);
    void toggleAddTile();

    // Reorder by drag.
    int visibleSlotPositions (std::array<int, numEffectTypes>& positions) const;
    void layoutSlots();
    void beginSlotDrag (EffectType);
    void moveSlotDrag (float sectionX);
    int dropIndexForDrag() const;
    void endSlotDrag (bool commit);

    static bool sameRackSettings (const Model::EffectsRack&, const Model::EffectsRack&);

    // The shown flags of all eighteen types that are set.
    int shownTypeCount() const noexcept;

    void showInfo (const juce::String&);
    void clearInfo();

    // State the controls, the displays and the tests read.
    const Model::EffectsRack& getWorkingRack() const noexcept { return workingRack; }
    int getTrack() const noexcept { return track; }
    int getSelectedEqBand() const noexcept { return selectedEqBand; }
    void setSelectedEqBand (int band) noexcept;
    bool isPickerOpen() const noexcept { return pickerOpen; }
    bool isDraggingSlot() const noexcept { return dragging; }
    EffectType getDraggedType() const noexcept { return draggedType; }
    // The effect whose controls show: none while the picker is open.
    EffectType getDetailType() const noexcept;
    double getSampleRate() const noexcept;
    int getRefreshCount() const noexcept { return refreshes; }
    PluginProcessor& getProcessor() noexcept;

    EffectSlotComponent& getSlot (EffectType type) { return *slots[(size_t) juce::jlimit (0, numEffectTypes - 1, type)]; }
    AddEffectTile& getAddTile() noexcept { return *addTile; }
    EffectPickerContent& getPicker() noexcept { return *picker; }
    juce::Viewport& getPickerViewport() noexcept { return pickerViewport; }
    KorvoControlButton& getEnableButton() noexcept { return *enableButton; }
    KorvoRotaryKnob& getKnob (int row) { return *knobControls[(size_t) row].knob; }
    KorvoControlButton& getSwitch (int row) { return *switchControls[(size_t) row]; }
    FilterCurveDisplay& getFilterCurve() noexcept { return *filterCurve; }
    EqCurveDisplay& getEqCurve() noexcept { return *eqCurve; }
    CutGraph& getDelayCutGraph() noexcept { return *delayCutGraph; }
    CutGraph& getReverbCutGraph() noexcept { return *reverbCutGraph; }
    CompressorActivityGraph& getCompressorGraph() noexcept { return *compressorGraph; }
    const juce::Font& getBodyFont() const noexcept { return bodyFont; }

private:
    struct KnobControl
    {
        const EffectControls::Knob* row = nullptr;
        std::unique_ptr<KorvoRotaryKnob> knob;
        int rowIndex = 0; // place in its effect's (or reverb group's) row
    };

    void timerCallback() override;
    void repairSelection();
    void readBackRevision();

    // The detail panel (its own source file).
    void createDetailControls();
    void layoutDetailControls();
    void refreshDetailControls (EffectType detailType);
    std::unique_ptr<KorvoRotaryKnob> createKnob (const EffectControls::Knob&);
    std::unique_ptr<KorvoControlButton> createSwitchButton (const EffectControls::Switch&);
    void knobChanged (const EffectControls::Knob&, double value, KorvoRotaryKnob&);
    bool switchVisible (const EffectControls::Switch&, EffectType detailType) const;
    bool knobVisible (const KnobControl&, EffectType detailType) const;

    EditorCommands& commands;
    juce::Font bodyFont;

    std::array<std::unique_ptr<EffectSlotComponent>, numEffectTypes> slots;
    std::unique_ptr<AddEffectTile> addTile;
    std::unique_ptr<EffectPickerContent> picker;
    juce::Viewport pickerViewport;

    std::unique_ptr<KorvoControlButton> enableButton;
    std::vector<KnobControl> knobControls;
    std::vector<std::unique_ptr<KorvoControlButton>> switchControls;
    std::unique_ptr<FilterCurveDisplay> filterCurve;
    std::unique_ptr<EqCurveDisplay> eqCurve;
    std::unique_ptr<CutGraph> delayCutGraph, reverbCutGraph;
    std::unique_ptr<CompressorActivityGraph> compressorGraph;

    Model::EffectsRack workingRack, gestureRack;
    int lastSeenRevision = -1, lastSeenPage = -2, track = 0;
    bool pickerOpen = false;
    int selectedEqBand = 0;
    int refreshes = 0;

    bool dragging = false;
    EffectType draggedType = noEffectType;
    int draggedOrderPosition = -1, sourceSlotIndex = -1;
    float dragX = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsRackSection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRackSection)
};
