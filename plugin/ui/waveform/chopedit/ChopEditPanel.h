/*
 * Declares the panel's control handlers, the edit state they share and the calls that bring the
 * display up to date. A user action enters a private handler, which sends a command to the editor
 * or writes one of two shared override slots, one for exploring and one for the preview during a
 * knob drag, and often refreshes afterwards. Row, lane and offset kind share one numbering from 0
 * to 3, so a single index serves the controls, their texts and the overrides. The controls are
 * null until they are built, so building has to come before a getter that dereferences one.
 */
#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class EditorCommands;
class KorvoRotaryKnob;
class KorvoControlButton;
class BasicControlButton;
class CircleIconButton;
class TextInput;
class ChopAutomationMiniGraph;
class ChopEnvelopeGraph;
struct ChopParameterOverride;
struct SavedChop;

// Edits one saved chop of one track: its four offsets as value rows (with a live preview while a
// knob is dragged and exploring from MIDI), its play settings as tiles, its playback mode, one of
// its automation lanes and its envelope. Polls the model every 33 ms and changes it only through
// the editor's commands; an idle tick compares a few integers.
class ChopEditPanel : public juce::Component, private PolledTimer
{
public:
    class ChopEditArrowButton;
    class ChopEditGlyphButton;
    class ChopEditSettingTile;

    static constexpr int intervalMs = 33;
    static constexpr int numRows = 4;

    explicit ChopEditPanel (EditorCommands&);
    // The unique_ptr members own types that are only forward-declared here, so the destructor has
    // to be defined where those types are complete.
    ~ChopEditPanel() override;

    void setEditedChop (int track, int savedChop);

    // Negative when no row is being explored; otherwise the row index, which callers compare
    // directly with their own row.
    int getExploredParameter() const;
    float getChopValue (int row) const;
    static juce::String formatSignedValue (float);
    // Typed text, RESET and a released knob all end here, so a change to how a row's value is
    // accepted reaches all three.
    void commitRowValue (int row, float value);
    // The step arrows pass +1 or -1, whatever the playback mode.
    void nudgeRowValue (int row, float delta);
    void commitRename();
    bool isTrackGateTrigger() const;

    void refreshChopState();
    void refreshLaneControls();
    void refreshLayout();

    void paint (juce::Graphics&) override;
    void resized() override;

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }

    int getEditedTrack() const noexcept { return editedTrack; }
    int getEditedChop() const noexcept { return editedChop; }
    const juce::String& getEditedChopName() const noexcept { return editedChopName; }
    bool isRenaming() const noexcept { return renaming; }
    bool isEnvelopeViewShown() const noexcept { return envelopeViewShown; }
    bool isSettingsViewShown() const noexcept { return settingsViewShown; }
    int getSelectedLane() const noexcept { return selectedLane; }
    int getDragRow() const noexcept { return dragRow; }
    int getRepaintCount() const noexcept { return repaints; }

    // The row is clamped, so getKnob (9) gives row 3 and getKnob (-1) gives row 0.
    KorvoRotaryKnob& getKnob (int row) { return *knobs[rowSlot (row)]; }
    TextInput& getValueInput (int row) { return *valueInputs[rowSlot (row)]; }
    ChopEditArrowButton& getStepUpButton (int row) { return *stepUpButtons[rowSlot (row)]; }
    ChopEditArrowButton& getStepDownButton (int row) { return *stepDownButtons[rowSlot (row)]; }
    KorvoControlButton& getExploreButton (int row) { return *exploreButtons[rowSlot (row)]; }
    KorvoControlButton& getResetButton (int row) { return *resetButtons[rowSlot (row)]; }
    KorvoControlButton& getSaveButton() { return *saveButton; }
    KorvoControlButton& getCancelButton() { return *cancelButton; }
    ChopEditSettingTile& getReverseTile() { return *reverseTile; }
    ChopEditSettingTile& getLoopTile() { return *loopTile; }
    ChopEditSettingTile& getOverlapTile() { return *overlapTile; }
    ChopEditSettingTile& getHoldTile() { return *holdTile; }
    ChopEditGlyphButton& getEnvelopeToggleButton() { return *envelopeToggleButton; }
    ChopEditGlyphButton& getSettingsToggleButton() { return *settingsToggleButton; }
    CircleIconButton& getRenameButton() { return *renameButton; }
    CircleIconButton& getRenameConfirmButton() { return *renameConfirmButton; }
    CircleIconButton& getRenameCancelButton() { return *renameCancelButton; }
    TextInput& getNameInput() { return *nameInput; }
    // Modes count from 0 in the order SIMPLE, ADVANCE, AUTOMATION.
    KorvoControlButton& getModeButton (int mode);
    BasicControlButton& getLaneButton (int lane) { return *laneButtons[rowSlot (lane)]; }
    BasicControlButton& getClearLaneButton() { return *clearLaneButton; }
    BasicControlButton& getFullRangeButton() { return *fullRangeButton; }
    // The graph getters return plain pointers, null before the graphs are built; the panel keeps
    // ownership.
    ChopAutomationMiniGraph* getAutomationGraph() noexcept { return automationGraph.get(); }
    ChopEnvelopeGraph* getEnvelopeGraph() noexcept { return envelopeGraph.get(); }

private:
    void timerCallback() override;
    void createControls();
    void createValueRow (int row);
    void createTiles();
    void createNameRow();
    void createModeAndLaneControls();
    void createGraphsAndToggles();

    bool mainViewShown() const noexcept;
    bool advanceRowsShown() const noexcept;
    // The explored row as the layout shows it: only the ADVANCE rows offer SAVE and CANCEL.
    int layoutExploredParameter() const;
    int rowX (int row) const;
    void repaintPanel();
    void layoutValueRows();
    void layoutHeaderButtons();
    void layoutNameRow();

    // Value rows and explore.
    void knobValueChanged (int row, double value);
    // A drag runs as start, value changes, end. The start records the row in dragRow, the changes
    // write the live preview for that row alone, and the end commits and resets dragRow.
    void knobDragStarted (int row);
    void knobDragEnded (int row);
    void commitTypedValue (int row);
    void startExplore (int row);
    void saveExplore();
    void cancelExplore();
    // Drops an exploration without saving it and without refreshing, so the caller has to refresh
    // afterwards.
    void endExplore();
    // True when it committed: a value the chop already holds is not.
    bool commitOffset (int track, int savedChop, int row, float value);
    // Puts a row's display back to the value the chop keeps, for refused text or a drag that ended
    // with nothing to commit.
    void showRowValue (int row);

    // Tiles, modes, lanes, views and renaming.
    void tileClicked (int tile);
    juce::String tileHoverText (int tile) const;
    void chooseMode (int mode);
    void chooseLane (int lane);
    void clearLane();
    void toggleFullRange();
    void toggleView (bool envelope);
    void openRename();
    void cancelRename();

    // Shows the text in the info bar while the pointer is over the control, and clears it after.
    std::function<void (bool)> infoOnHover (const juce::String& text);
    void showInfo (const juce::String&);
    void clearInfo();
    int trackIndex() const noexcept;
    int triggerMode() const;
    int savedChopsRevision() const;
    SavedChop readChop() const;
    // Both overrides are shared state handed out by reference, even from a const method, so a
    // write through one is seen by whoever else reads it.
    ChopParameterOverride& exploreOverride() const;
    ChopParameterOverride& liveEditOverride() const;
    void clearExploreOverride();
    void clearLiveEditOverride();
    void closeNameEditor();
    bool chopIsEdited() const noexcept { return editedChop >= 0; }
    // Clamping keeps an index inside the arrays but does not reject it: -1, which dragRow uses for
    // no drag, would pick row 0, so test for -1 before converting.
    static size_t rowSlot (int row) noexcept { return static_cast<size_t> (juce::jlimit (0, numRows - 1, row)); }

    juce::Font panelFont;
    std::unique_ptr<juce::Drawable> emptyStateDrawable;
    // Held by reference, so the commands object has to outlive the panel.
    EditorCommands& editor;
    int editedTrack = 0;
    // Negative means that no chop is being edited, which is all chopIsEdited() tests.
    int editedChop = -1;
    juce::String editedChopName;
    bool renaming = false;
    int cachedSavedChopsRevision = -1;
    int cachedExploreRevision = 0;
    int cachedExploredParameter = -1;
    // The row whose drag this panel started, or -1. A drag on the row being explored is not
    // recorded here, so releasing that knob commits nothing.
    int dragRow = -1;
    // Knob values are rounded to whole numbers unless this is 1, the number of ADVANCE.
    int editedMode = 0;
    bool chopHolds = false;
    int cachedTriggerMode = -1;
    int cachedPolyphonic = -1;
    int selectedLane = 0;
    // toggleView leaves at most one of these two flags set; both false is a valid state.
    bool envelopeViewShown = false;
    bool settingsViewShown = false;
    int repaints = 0;

    // Slot r of each per-row array belongs to row r, and createValueRow fills them all for one row
    // in a single call.
    std::array<std::unique_ptr<KorvoRotaryKnob>, numRows> knobs;
    std::array<std::unique_ptr<TextInput>, numRows> valueInputs;
    std::array<std::unique_ptr<ChopEditArrowButton>, numRows> stepUpButtons, stepDownButtons;
    std::array<std::unique_ptr<KorvoControlButton>, numRows> exploreButtons, resetButtons;
    std::unique_ptr<KorvoControlButton> saveButton, cancelButton;
    std::unique_ptr<ChopEditSettingTile> reverseTile, loopTile, overlapTile, holdTile;
    std::unique_ptr<CircleIconButton> renameButton;
    std::unique_ptr<TextInput> nameInput;
    std::unique_ptr<CircleIconButton> renameConfirmButton, renameCancelButton;
    std::unique_ptr<KorvoControlButton> simpleModeButton, advanceModeButton, automationModeButton;
    std::array<std::unique_ptr<BasicControlButton>, numRows> laneButtons;
    std::unique_ptr<BasicControlButton> clearLaneButton, fullRangeButton;
    std::unique_ptr<ChopAutomationMiniGraph> automationGraph;
    std::unique_ptr<ChopEnvelopeGraph> envelopeGraph;
    std::unique_ptr<ChopEditGlyphButton> envelopeToggleButton, settingsToggleButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditPanel)
};
