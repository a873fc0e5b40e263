// The chop edit panel's controls: how each is built, and what each does when used.

#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/screen/widgets/buttons/BasicControlButton.h"
#include "plugin/ui/screen/widgets/buttons/CircleIconButton.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "plugin/ui/waveform/chopedit/ChopEditArrowButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditArt.h"
#include "plugin/ui/waveform/chopedit/ChopEditGlyphButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditSettingTile.h"
#include "plugin/ui/waveform/chopedit/ChopEditTexts.h"
#include "plugin/ui/waveform/chopedit/ChopGlyph.h"
#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"
#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"

#include <cmath>

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour dark (0xFF48423A);
// Indexed by lane, which is also the row index, so the order has to follow that of
// ChopEditTexts::row.
const std::array<juce::Colour, 4> laneColours { juce::Colour (0xFF3888F7), juce::Colour (0xFFEF4444), juce::Colour (0xFFF59E0B),
                                                juce::Colour (0xFF22C55E) };

// Has to equal ADVANCE's place in the table of createModeAndLaneControls, because the loop index
// there becomes the mode number.
constexpr int advanceMode = 1;
// These have to match the order of the table in createTiles, whose loop index is what tileClicked
// and tileHoverText receive.
constexpr int reverseTileIndex = 0, loopTileIndex = 1, overlapTileIndex = 2, holdTileIndex = 3;
constexpr int gateTrigger = 1;

// Gives the panel's text buttons one colour scheme; passing true keeps the highlight while
// pressed, as RESET does.
std::unique_ptr<KorvoControlButton> makePanelButton (const char* label, bool pressedHighlight)
{
    auto button = std::make_unique<KorvoControlButton> (label, accent);
    button->setCustomColours (dark, accent, accent, dark);
    if (! pressedHighlight)
        button->disablePressedHighlight();
    return button;
}

// Halves go to the even neighbour, as whole-number offsets are snapped outside ADVANCE.
float nearestWhole (float value) { return std::nearbyint (value); }
} // namespace

// Construction -------------------------------------------------------------------------------------

std::function<void (bool)> ChopEditPanel::infoOnHover (const juce::String& text)
{
    // A SafePointer turns null when the panel is deleted, so a callback that still fires
    // afterwards does nothing. The other handlers built in this file guard themselves the same
    // way.
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // The text is captured by value because the argument may be a temporary: the mode buttons pass
    // a const char*, which becomes a juce::String just for the call.
    return [self, text] (bool over) {
        if (self != nullptr)
            over ? self->showInfo (text) : self->clearInfo();
    };
}

void ChopEditPanel::createControls()
{
    // Children added later lie in front of earlier ones, so the build order is also the stacking
    // order wherever controls overlap.
    for (int r = 0; r < numRows; ++r)
        createValueRow (r);

    juce::Component::SafePointer<ChopEditPanel> self (this);
    saveButton = makePanelButton ("SAVE", false);
    saveButton->setActive (true);
    saveButton->onClick = [self] { if (self != nullptr) self->saveExplore(); };
    cancelButton = makePanelButton ("CANCEL", false);
    cancelButton->onClick = [self] { if (self != nullptr) self->cancelExplore(); };
    saveButton->onHoverChanged = infoOnHover (ChopEditTexts::saveHover);
    cancelButton->onHoverChanged = infoOnHover (ChopEditTexts::cancelHover);
    // addChildComponent leaves a control hidden, unlike addAndMakeVisible, so nothing appears
    // until its visibility is set for the current view.
    addChildComponent (*saveButton);
    addChildComponent (*cancelButton);

    createTiles();
    createNameRow();
    createModeAndLaneControls();
    createGraphsAndToggles();
}

void ChopEditPanel::createValueRow (int r)
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    const auto& rowInfo = ChopEditTexts::row (r);
    const auto slot = static_cast<size_t> (r);

    // A reference to the member slot, so the assignment below stores the knob in the panel itself.
    auto& knob = knobs[slot];
    knob = makeKorvoRotaryKnob (rowInfo.knobLabel, panelFont);
    knob->setComponentID (rowInfo.knobId);
    // The knob steps by 0.1 in every mode; rounding to whole numbers outside ADVANCE happens in
    // knobValueChanged, so a mode change needs no new range.
    knob->setRange (rowInfo.minimum, rowInfo.maximum, 0.1);
    // Zero is also what RESET commits, so both gestures aim at the same neutral offset.
    knob->setDoubleClickReturnValue (0.0);
    // The knob's own text stays empty because knobValueChanged writes the signed number into the
    // row's text field.
    knob->valueFormatter = [] (double) { return juce::String(); };
    knob->setBipolar();
    // These three callbacks depend on each other: without the start, value changes would not reach
    // the live preview and the end would have nothing to commit.
    knob->onDragStart = [self, r] { if (self != nullptr) self->knobDragStarted (r); };
    knob->onValueChange = [self, r] (double value) { if (self != nullptr) self->knobValueChanged (r, value); };
    knob->onDragEnd = [self, r] { if (self != nullptr) self->knobDragEnded (r); };
    const auto knobText = ChopEditTexts::knobHover (rowInfo);
    knob->onMouseEnter = [self, knobText] { if (self != nullptr) self->showInfo (knobText); };
    knob->onMouseExit = [self] { if (self != nullptr) self->clearInfo(); };
    addChildComponent (*knob);

    auto& input = valueInputs[slot];
    input = std::make_unique<TextInput> (juce::String(), 48, 22, panelFont, 13.0f, 0, 0, nullptr);
    input->setComponentID (rowInfo.inputId);
    input->setMaximumLength (7);
    input->setColours (dark, juce::Colour (0x00000000), accent);
    input->setJustificationType (juce::Justification::centred);
    input->setOnReturnKey ([self, r] { if (self != nullptr) self->commitTypedValue (r); });
    addChildComponent (*input);

    for (auto up : { true, false })
    {
        // Both choices are lvalues of the same type, so step refers to the array element and not
        // to a copy.
        auto& step = up ? stepUpButtons[slot] : stepDownButtons[slot];
        step = std::make_unique<ChopEditArrowButton> (up, accent);
        step->onClick = [self, r, up] { if (self != nullptr) self->nudgeRowValue (r, up ? 1.0f : -1.0f); };
        // Hovering an arrow lights up the row's knob, which shows what the arrow will change.
        step->onHoverChanged = [self, r] (bool over) {
            if (self != nullptr)
                self->knobs[static_cast<size_t> (r)]->setHoverHighlight (over);
        };
        addChildComponent (*step);
    }

    auto& explore = exploreButtons[slot];
    explore = makePanelButton ("EXPLORE", false);
    explore->onClick = [self, r] { if (self != nullptr) self->startExplore (r); };
    explore->onHoverChanged = infoOnHover (ChopEditTexts::exploreHover (rowInfo));
    addChildComponent (*explore);

    auto& reset = resetButtons[slot];
    reset = makePanelButton ("RESET", true);
    // RESET takes the same commit path as a typed 0 instead of moving the knob, so it does not
    // depend on the drag state.
    reset->onClick = [self, r] { if (self != nullptr) self->commitRowValue (r, 0.0f); };
    reset->onHoverChanged = infoOnHover (ChopEditTexts::resetHover (rowInfo));
    addChildComponent (*reset);
}

void ChopEditPanel::createTiles()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // The reference member lets the loop assign straight into the panel's own pointers, even
    // though the table is const.
    struct TileMaking
    {
        std::unique_ptr<ChopEditSettingTile>& tile;
        int glyph;
        const char* text;
        const char* id;
    };
    const TileMaking tileTable[] = {
        { reverseTile, reverseGlyph, "REVERSE", "chopEditReverseTile" },
        { loopTile, loopGlyph, "LOOP", "chopEditLoopTile" },
        { overlapTile, overlapGlyph, "SELF\nOVERLAP", "chopEditOverlapTile" },
        { holdTile, holdGlyph, "HOLD", "chopEditHoldTile" },
    };
    for (int i = 0; i < 4; ++i)
    {
        auto& tile = tileTable[i].tile;
        tile = std::make_unique<ChopEditSettingTile> (tileTable[i].glyph, tileTable[i].text, dark, accent, accent, dark);
        tile->setComponentID (tileTable[i].id);
        tile->onClick = [self, i] { if (self != nullptr) self->tileClicked (i); };
        // The text is looked up on entry, not fixed as in infoOnHover, because it depends on
        // whether the tile is dimmed and on the chop's settings at that moment.
        tile->onHoverChanged = [self, i] (bool over) {
            if (self != nullptr)
                over ? self->showInfo (self->tileHoverText (i)) : self->clearInfo();
        };
        addChildComponent (*tile);
    }
}

void ChopEditPanel::createNameRow()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);

    renameButton = CircleIconButton::make (ChopEditArt::pencilSvg, ChopEditArt::svgSize (ChopEditArt::pencilSvg), 9.9f, 9.9f);
    renameButton->setCircleVisible (false);
    renameButton->onClick = [self] { if (self != nullptr) self->openRename(); };
    renameButton->onHoverChanged = infoOnHover (ChopEditTexts::renameHover);
    addChildComponent (*renameButton);

    nameInput = std::make_unique<TextInput> (juce::String(), 150, 22, panelFont, 14.0f, 0, 0, nullptr);
    nameInput->setMaximumLength (48);
    nameInput->setColours (juce::Colour (0x00000000), juce::Colour (0x00000000), accent);
    nameInput->setFocusOutlineShown (false);
    // Return and the check button share commitRename, so both ways of accepting a name act alike.
    nameInput->setOnReturnKey ([self] { if (self != nullptr) self->commitRename(); });
    addChildComponent (*nameInput);

    renameConfirmButton = CircleIconButton::make (ChopEditArt::checkSvg, ChopEditArt::svgSize (ChopEditArt::checkSvg), 9.9f, 8.1f);
    renameConfirmButton->onClick = [self] { if (self != nullptr) self->commitRename(); };
    renameConfirmButton->onHoverChanged = infoOnHover (ChopEditTexts::renameConfirmHover);
    addChildComponent (*renameConfirmButton);

    renameCancelButton = CircleIconButton::make (ChopEditArt::crossSvg, ChopEditArt::svgSize (ChopEditArt::crossSvg), 8.1f, 8.1f);
    renameCancelButton->onClick = [self] { if (self != nullptr) self->cancelRename(); };
    renameCancelButton->onHoverChanged = infoOnHover (ChopEditTexts::renameCancelHover);
    addChildComponent (*renameCancelButton);

    // Without this the field's click-away commit would save the name that the cancel button is
    // meant to drop.
    nameInput->setClickThroughWhileEditing ({ renameConfirmButton.get(), renameCancelButton.get() });
}

void ChopEditPanel::createModeAndLaneControls()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    struct ModeMaking
    {
        std::unique_ptr<KorvoControlButton>& button;
        const char* label;
        const char* id;
        const char* hover;
    };
    // The position is the mode number sent to the model: a click on AUTOMATION, at index 2, calls
    // chooseMode (2). Reordering the entries would change what each button selects.
    const ModeMaking modes[] = {
        { simpleModeButton, "SIMPLE", "chopEditModeSimple", ChopEditTexts::simpleHover },
        { advanceModeButton, "ADVANCE", "chopEditModeAdvance", ChopEditTexts::advanceHover },
        { automationModeButton, "AUTOMATION", "chopEditModeAutomation", ChopEditTexts::automationHover },
    };
    for (int mode = 0; mode < 3; ++mode)
    {
        auto& button = modes[mode].button;
        button = makePanelButton (modes[mode].label, false);
        button->setComponentID (modes[mode].id);
        button->onClick = [self, mode] { if (self != nullptr) self->chooseMode (mode); };
        button->onHoverChanged = infoOnHover (modes[mode].hover);
        addChildComponent (*button);
    }

    // One handler is copied into each lane button and into CLEAR and FULL, since leaving any of
    // them just clears the info bar.
    const auto exitInfo = [self] { if (self != nullptr) self->clearInfo(); };
    for (int lane = 0; lane < numRows; ++lane)
    {
        const auto& rowInfo = ChopEditTexts::row (lane);
        auto& button = laneButtons[static_cast<size_t> (lane)];
        button = std::make_unique<BasicControlButton> (rowInfo.knobLabel, laneColours[static_cast<size_t> (lane)]);
        button->onClick = [self, lane] { if (self != nullptr) self->chooseLane (lane); };
        const auto text = ChopEditTexts::laneHover (rowInfo);
        button->setOnMouseEnter ([self, text] { if (self != nullptr) self->showInfo (text); });
        button->setOnMouseExit (exitInfo);
        addChildComponent (*button);
    }

    clearLaneButton = std::make_unique<BasicControlButton> ("CLEAR", juce::Colour (0xFF9C968F));
    clearLaneButton->onClick = [self] { if (self != nullptr) self->clearLane(); };
    // Reads selectedLane when the pointer enters, so the text names the lane that a click would
    // clear now, not the one selected when the button was built.
    clearLaneButton->setOnMouseEnter ([self] {
        if (self != nullptr)
            self->showInfo (ChopEditTexts::clearLaneHover (ChopEditTexts::row (self->selectedLane)));
    });
    clearLaneButton->setOnMouseExit (exitInfo);
    addChildComponent (*clearLaneButton);

    fullRangeButton = std::make_unique<BasicControlButton> ("FULL", accent);
    fullRangeButton->onClick = [self] { if (self != nullptr) self->toggleFullRange(); };
    fullRangeButton->setOnMouseEnter ([self] { if (self != nullptr) self->showInfo (ChopEditTexts::fullRangeHover); });
    fullRangeButton->setOnMouseExit (exitInfo);
    addChildComponent (*fullRangeButton);
}

void ChopEditPanel::createGraphsAndToggles()
{
    juce::Component::SafePointer<ChopEditPanel> self (this);
    // The graphs receive the editor commands directly, so they can work with the model without
    // going through this panel.
    automationGraph = std::make_unique<ChopAutomationMiniGraph> (editor);
    automationGraph->setComponentID ("chopAutomationGraph");
    addChildComponent (*automationGraph);
    envelopeGraph = std::make_unique<ChopEnvelopeGraph> (editor);
    envelopeGraph->setComponentID ("chopEnvelopeGraph");
    addChildComponent (*envelopeGraph);

    // Each toggle explains the view it would open or close, from the view's state as the pointer enters.
    const auto makeViewToggle = [this, self] (int glyph, bool envelope, const char* shownText, const char* hiddenText) {
        auto toggle = std::make_unique<ChopEditGlyphButton> (glyph, dark, accent, accent, dark);
        toggle->onClick = [self, envelope] { if (self != nullptr) self->toggleView (envelope); };
        // The two texts are captured as raw pointers, so they have to be constants that live at
        // least as long as the button.
        toggle->onHoverChanged = [self, envelope, shownText, hiddenText] (bool over) {
            if (self == nullptr)
                return;
            if (! over)
                return self->clearInfo();
            // The flag is read here and not captured, because it flips with each click while the
            // button stays the same.
            self->showInfo ((envelope ? self->envelopeViewShown : self->settingsViewShown) ? shownText : hiddenText);
        };
        // The parent keeps only a raw pointer to the child. Returning the unique_ptr moves
        // ownership but not the object, so that pointer stays valid once the member holds it.
        addChildComponent (*toggle);
        return toggle;
    };
    envelopeToggleButton = makeViewToggle (envelopeGlyph, true, ChopEditTexts::envelopeShownHover, ChopEditTexts::envelopeHiddenHover);
    settingsToggleButton = makeViewToggle (settingsGlyph, false, ChopEditTexts::settingsShownHover, ChopEditTexts::settingsHiddenHover);
    settingsToggleButton->setComponentID ("chopEditSettingsToggle");
}

// Value rows and explore ---------------------------------------------------------------------------

void ChopEditPanel::knobValueChanged (int row, double value)
{
    const auto slot = rowSlot (row);
    auto shown = static_cast<float> (value);
    if (editedMode != advanceMode)
        shown = nearestWhole (shown);
    // Outside ADVANCE a drag to 2.4 gives 2, which differs from 2.4, so the knob is moved to 2. If
    // that reports a change again, the nested call finds a whole number and corrects nothing.
    if (static_cast<double> (shown) != value)
        knobs[slot]->setValue (shown);
    valueInputs[slot]->setText (formatSignedValue (shown));

    // Exploring comes first and returns, so one value never goes into both overrides.
    if (getExploredParameter() == row)
    {
        editor.savedChopSound().setExploreValue (shown);
        return;
    }
    // A change without a drag of this row, such as one made by code, must not start a preview,
    // because no drag end would follow to clear it.
    if (dragRow != row)
        return;

    const auto& rowInfo = ChopEditTexts::row (row);
    auto& live = liveEditOverride();
    // The target and value are written before active, so a reader that sees active turn true for a
    // new drag already finds the right track, chop, row and value.
    live.track.exchange (editedTrack);
    live.savedChop.exchange (editedChop);
    live.kind.exchange (row);
    // The limit applies just to rows marked liveClamped; the others preview the value as shown.
    live.value.exchange (rowInfo.liveClamped ? juce::jlimit (rowInfo.minimum, rowInfo.maximum, shown) : shown);
    live.active.exchange (true);
}

void ChopEditPanel::knobDragStarted (int row)
{
    // With row 2 being explored, dragging knob 2 leaves dragRow at -1, so the release leaves
    // saving to SAVE. Dragging knob 0 meanwhile still counts as a normal edit.
    if (chopIsEdited() && getExploredParameter() != row)
        dragRow = row;
}

void ChopEditPanel::knobDragEnded (int row)
{
    // Only the drag this panel started commits; one whose pool changed under it was let go.
    if (dragRow == row && getExploredParameter() != row)
    {
        // Reads the slider's final position and rounds it again, so the commit does not rely on
        // the last value callback.
        auto value = static_cast<float> (knobs[rowSlot (row)]->getSlider().getValue());
        if (editedMode != advanceMode)
            value = nearestWhole (value);
        commitRowValue (row, value);
    }
    else if (getExploredParameter() != row)
    {
        // Nothing was committed, so the knob may stand at a value the chop does not hold; this
        // puts the kept value back.
        showRowValue (row);
    }
    // Cleared after the commit, so the preview holds until the new value has been handed over. It
    // also runs when nothing was committed, so no preview outlives its drag.
    clearLiveEditOverride();
    dragRow = -1;
}

// Text that is not a finite number (an overflowing exponent, "inf", "nan") is refused and the
// field shows the value the chop keeps.
void ChopEditPanel::commitTypedValue (int row)
{
    // The finite test follows the narrowing to float: 1e39 is finite as a double but becomes
    // infinite as a float, and is refused.
    const auto value = static_cast<float> (valueInputs[rowSlot (row)]->getText().getDoubleValue());
    if (! std::isfinite (value))
    {
        showRowValue (row);
        return;
    }
    commitRowValue (row, value);
}

void ChopEditPanel::startExplore (int row)
{
    // The row index is passed as the parameter to explore; getExploredParameter() is later
    // compared with that same index.
    editor.savedChopSound().beginExplore (editedTrack, editedChop, row);
    refreshLayout();
}

void ChopEditPanel::saveExplore()
{
    auto& o = exploreOverride();
    if (o.active.load())
    {
        // All four fields are copied before the override is cleared, because the commit still
        // needs them. Track and chop come from the override and not from the panel, so the value
        // goes to the chop that was explored.
        const auto track = o.track.load(), savedChop = o.savedChop.load(), kind = o.kind.load();
        const auto value = o.value.load();
        clearExploreOverride();
        // The kind comes from shared state and is about to serve as a row index, so anything
        // outside the offset range is dropped without a commit.
        if (kind >= ChopParameterOverride::speedOffset && kind <= ChopParameterOverride::tempoOffset)
            commitOffset (track, savedChop, kind, value);
    }
    refreshLayout();
}

void ChopEditPanel::cancelExplore()
{
    // Clearing comes first, so both refreshes run with the exploration already over. Nothing is
    // committed, and the chop keeps the offset it had.
    clearExploreOverride();
    refreshChopState();
    refreshLayout();
}

void ChopEditPanel::endExplore()
{
    if (getExploredParameter() >= 0)
        clearExploreOverride();
}

// Tiles, modes, lanes, views and renaming ----------------------------------------------------------

void ChopEditPanel::tileClicked (int tile)
{
    // REVERSE can be toggled at any time, while the other three ignore a click when dimmed. The
    // tile's dimmed flag is therefore more than decoration: it decides whether the command is
    // sent.
    auto& pool = editor.savedChops();
    switch (tile)
    {
        case reverseTileIndex: pool.toggleSavedChopReverse (editedTrack, editedChop); break;
        case loopTileIndex:
            if (! loopTile->getDimmed())
                pool.toggleSavedChopLoop (editedTrack, editedChop);
            break;
        case overlapTileIndex:
            if (! overlapTile->getDimmed())
                pool.toggleSavedChopOverlap (editedTrack, editedChop);
            break;
        case holdTileIndex:
            if (! holdTile->getDimmed())
                pool.toggleSavedChopHold (editedTrack, editedChop);
            break;
        default: break;
    }
}

juce::String ChopEditPanel::tileHoverText (int tile) const
{
    switch (tile)
    {
        case loopTileIndex: return loopTile->getDimmed() ? ChopEditTexts::loopDimmedHover : ChopEditTexts::loopHover;
        case overlapTileIndex:
        {
            // Three cases: dimmed, available but outranked because the chop loops or holds, and
            // plainly available. The chop is read only when the tile is not dimmed, as the first
            // case does not need it.
            if (overlapTile->getDimmed())
                return ChopEditTexts::overlapDimmedHover;
            const auto chop = readChop();
            return (chop.shouldLoop || chop.holdToSustain) ? ChopEditTexts::overlapOutrankedHover : ChopEditTexts::overlapHover;
        }
        case holdTileIndex:
            if (! holdTile->getDimmed())
                return ChopEditTexts::holdHover;
            // HOLD can be dimmed for more than one reason; the gate trigger has its own
            // explanation and the rest share the general one.
            return triggerMode() == gateTrigger ? ChopEditTexts::holdGateHover : ChopEditTexts::holdDimmedHover;
        default: return ChopEditTexts::reverseHover;
    }
}

void ChopEditPanel::chooseMode (int mode)
{
    // SAVE and CANCEL are offered just in ADVANCE, so an exploration carried into another mode
    // would have no button to end it. Choosing ADVANCE again leaves a running one alone.
    if (mode != advanceMode)
        endExplore();
    // The command goes before the refreshes, so they read the chop with its new mode.
    editor.savedChopSound().setSavedChopPlaybackMode (editedTrack, editedChop, mode);
    refreshChopState();
    refreshLayout();
}

void ChopEditPanel::chooseLane (int lane)
{
    // Lane choice is view state, so no command is sent. It is set first because the refreshes
    // below, CLEAR and its hover text go by selectedLane.
    selectedLane = lane;
    if (automationGraph != nullptr)
        automationGraph->showLane (lane);
    refreshLaneControls();
    refreshLayout();
}

void ChopEditPanel::clearLane()
{
    // Clears just the selected lane; the graph is then told to reload, since its displayed data
    // has changed beneath it.
    editor.savedChopSound().clearSavedChopAutomation (editedTrack, editedChop, selectedLane);
    if (automationGraph != nullptr)
        automationGraph->reloadAndRepaint();
    refreshLaneControls();
}

void ChopEditPanel::toggleFullRange()
{
    // No lane is passed: the full-range setting belongs to the chop, so it is not tied to the
    // selected lane.
    editor.savedChopSound().toggleSavedChopFullRangeAutomation (editedTrack, editedChop);
    refreshChopState();
    if (automationGraph != nullptr)
        automationGraph->reloadAndRepaint();
}

void ChopEditPanel::toggleView (bool envelope)
{
    // Runs whether the view is opening or closing, so an unsaved exploration is dropped on either
    // click.
    endExplore();
    // Both are references, so the lines below change the members. With settings open, clicking the
    // envelope toggle gives envelope true and settings false; a second click leaves both false.
    auto& flag = envelope ? envelopeViewShown : settingsViewShown;
    auto& other = envelope ? settingsViewShown : envelopeViewShown;
    flag = ! flag;
    if (flag)
        other = false;
    refreshChopState();
    refreshLayout();
}

void ChopEditPanel::openRename()
{
    if (! chopIsEdited() || nameInput == nullptr)
        return;
    // The field gets the current name before it is shown, so text left from a cancelled rename
    // does not come back.
    nameInput->setText (editedChopName);
    // Set before the layout so that it can make room for the name field. Focus and the editor come
    // last, because a component that is not showing cannot take keyboard focus.
    renaming = true;
    refreshLayout();
    nameInput->toFront (true);
    nameInput->showEditor();
}

void ChopEditPanel::cancelRename()
{
    // Closes the editor without sending a rename command, so the typed text is dropped and the
    // refreshes bring back the stored name.
    closeNameEditor();
    refreshChopState();
    refreshLayout();
}
