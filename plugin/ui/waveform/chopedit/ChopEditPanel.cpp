/*
 * Keeps a panel of controls in step with one chop of a track's saved pool, and sends edits of its
 * values and name through the editor's command objects. setEditedChop picks the chop; a timer then
 * compares revision counters and track settings with cached copies and refreshes what changed.
 * refreshChopState copies the chop into the controls and refreshLayout decides what is visible and
 * where, in that order, because layout relies on the mode and hold flag read by the first. While a
 * value is explored, its row shows and edits a shared override instead of the stored chop.
 */
#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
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
#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"
#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int simpleMode = 0, advanceMode = 1, automationMode = 2;
constexpr int gateTrigger = 1, hybridTrigger = 2;

// Lane numbers follow the value rows: 0 speed, 1 pitch, 2 tempo, 3 volume. Any other number gives
// the volume lane, whereas offsetOf falls back to tempo.
const AutomationLane& laneOf (const SavedChop& chop, int lane) noexcept
{
    switch (lane)
    {
        case 0: return chop.speedLane;
        case 1: return chop.pitchLane;
        case 2: return chop.tempoLane;
        default: return chop.volumeLane;
    }
}

// The chop's stored offset of a value row; any row but speed, pitch and volume is tempo.
float offsetOf (const SavedChop& chop, int row) noexcept
{
    switch (row)
    {
        case 0: return chop.speedSemitoneOffset;
        case 1: return chop.pitchSemitoneOffset;
        case 3: return chop.volumeDbOffset;
        default: return chop.bpmPlusMinusOffset;
    }
}

// Apart by more than double rounding.
bool differsBeyondRounding (double a, double b) noexcept
{
    // The first test rejects differences too small for a normal double, the second scales with the
    // larger value. 2.0 and 2.5 differ; 1.0 and the next double above it do not. A NaN on either
    // side counts as no difference.
    const auto difference = std::abs (a - b);
    return difference > std::numeric_limits<double>::min()
           && difference > juce::jmax (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

template <typename Control>
void showIf (Control& control, bool shown)
{
    if (control != nullptr)
        control->setVisible (shown);
}

template <typename Button>
void setOnAndRepaint (Button& button, bool on)
{
    if (button == nullptr || button->isOn == on)
        return;
    button->isOn = on;
    button->repaint();
}
} // namespace

ChopEditPanel::ChopEditPanel (EditorCommands& commands)
    : panelFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f)), editor (commands)
{
    // Text that does not parse leaves the drawable null, and paint then shows just the body and
    // its border.
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (ChopEditArt::emptyStateSvg)))
        emptyStateDrawable = juce::Drawable::createFromSVG (*xml);
    createControls();
    refreshLayout();
    startTimer (intervalMs);
}

ChopEditPanel::~ChopEditPanel()
{
    stopTimer();
    // Both overrides live in the processor, so they would stay set after the panel is gone. The
    // explore one is cleared whichever chop it names.
    if (exploreOverride().active.load())
        clearExploreOverride();
    clearLiveEditOverride();
}

// Model and override access ---------------------------------------------------------------------

int ChopEditPanel::trackIndex() const noexcept { return juce::jlimit (0, 8, editedTrack); }

int ChopEditPanel::triggerMode() const { return editor.getProcessor().trackTriggerMode (trackIndex()).load(); }

int ChopEditPanel::savedChopsRevision() const { return editor.savedChops().getSavedChopsRevision (trackIndex()); }

SavedChop ChopEditPanel::readChop() const { return editor.savedChops().getSavedChop (trackIndex(), editedChop); }

ChopParameterOverride& ChopEditPanel::exploreOverride() const { return editor.getProcessor().runtimeStatus.exploreOverride; }

ChopParameterOverride& ChopEditPanel::liveEditOverride() const { return editor.getProcessor().runtimeStatus.liveEditOverride; }

// The explored value stays, as the chop keyboard may still show it.
void ChopEditPanel::clearExploreOverride()
{
    auto& o = exploreOverride();
    // The flag falls before the ids, so a reader that tests active first, as getExploredParameter
    // does, ignores the ids once it is down.
    o.active.exchange (false);
    o.track.exchange (-1);
    o.savedChop.exchange (-1);
    o.kind.exchange (-1);
}

void ChopEditPanel::clearLiveEditOverride() { liveEditOverride().clear(); }

// The field's editor goes too: left open in a hidden field it would still take the next click.
void ChopEditPanel::closeNameEditor()
{
    renaming = false;
    if (nameInput != nullptr && nameInput->isBeingEdited())
        nameInput->hideEditor (true);
}

void ChopEditPanel::showInfo (const juce::String& text) { editor.setInfoText (text); }

void ChopEditPanel::clearInfo() { editor.setInfoText ({}); }

bool ChopEditPanel::isTrackGateTrigger() const { return triggerMode() == gateTrigger; }

KorvoControlButton& ChopEditPanel::getModeButton (int mode)
{
    if (mode == advanceMode)
        return *advanceModeButton;
    return mode == automationMode ? *automationModeButton : *simpleModeButton;
}

// Operations -------------------------------------------------------------------------------------

void ChopEditPanel::setEditedChop (int track, int savedChop)
{
    auto& explore = exploreOverride();
    // An explore survives only if it already belongs to the chop being selected, as when the same
    // chop is chosen again; the live edit override is dropped either way.
    if (explore.active.load() && (explore.track.load() != track || explore.savedChop.load() != savedChop))
        clearExploreOverride();
    clearLiveEditOverride();

    dragRow = -1;
    closeNameEditor();
    editedTrack = track;
    editedChop = savedChop;
    // Taking the current revisions here keeps the next timer tick from treating older changes as
    // new, which would clear the explore kept above.
    cachedSavedChopsRevision = savedChopsRevision();
    cachedExploreRevision = editor.getProcessor().runtimeStatus.exploreCandidateSeq.load();

    if (automationGraph != nullptr)
        automationGraph->setSavedChop (track, savedChop);
    if (envelopeGraph != nullptr)
        envelopeGraph->setSavedChop (track, savedChop);

    refreshChopState();
    refreshLayout();
}

// Gives the explored value's kind, which callers use as a row index. The result is -1 unless the
// override is active, names exactly this track and chop, and holds a kind from speedOffset to
// tempoOffset.
int ChopEditPanel::getExploredParameter() const
{
    const auto& o = exploreOverride();
    if (! o.active.load() || o.track.load() != editedTrack || o.savedChop.load() != editedChop)
        return -1;
    const auto kind = o.kind.load();
    return (kind >= ChopParameterOverride::speedOffset && kind <= ChopParameterOverride::tempoOffset) ? kind : -1;
}

float ChopEditPanel::getChopValue (int row) const { return offsetOf (readChop(), row); }

juce::String ChopEditPanel::formatSignedValue (float value)
{
    if (value == 0.0f)
        value = 0.0f; // a negative zero shows as +0.0
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
}

// Sends a value to one of two places: the explore override when this row is being explored,
// otherwise the stored chop. Infinities and NaN are refused before either.
void ChopEditPanel::commitRowValue (int row, float value)
{
    if (! chopIsEdited() || ! std::isfinite (value))
        return;

    if (row == getExploredParameter())
    {
        // The override is read back after the write, so the field and the knob show the value it
        // now holds and not simply the one passed in.
        editor.savedChopSound().setExploreValue (value);
        const auto explored = exploreOverride().value.load();
        valueInputs[rowSlot (row)]->setText (formatSignedValue (explored));
        knobs[rowSlot (row)]->setValue (explored);
        return;
    }

    // Nothing was committed, so the field or knob may differ from the stored value. With a row at
    // its maximum, a larger number clamps to that same maximum, and this puts the stored value
    // back.
    if (! commitOffset (editedTrack, editedChop, row, value))
        showRowValue (row);
}

void ChopEditPanel::nudgeRowValue (int row, float delta)
{
    // Steps start from the candidate while the row is explored: with 2.0 stored and 3.5 explored,
    // a delta of 0.5 gives 4.0, not 2.5.
    const auto base = row == getExploredParameter() ? exploreOverride().value.load() : getChopValue (row);
    commitRowValue (row, base + delta);
}

void ChopEditPanel::commitRename()
{
    if (! chopIsEdited() || ! renaming || nameInput == nullptr)
        return;
    const auto typed = nameInput->getText (true);
    nameInput->hideEditor (true);
    editor.savedChops().renameSavedChop (editedTrack, editedChop, typed);
    // Must be cleared before refreshLayout, which shows the name field and its two buttons by this
    // flag.
    renaming = false;
    refreshChopState();
    refreshLayout();
}

// Offsets that would not change the chop are not committed: a bare knob click or a step at the
// end of a range makes no undo step and leaves an explore in progress alone.
bool ChopEditPanel::commitOffset (int track, int savedChop, int row, float value)
{
    const auto& rowInfo = ChopEditTexts::row (row);
    // Clamping serves this comparison only; the setters below get the value as it was passed.
    const auto clamped = juce::jlimit (rowInfo.minimum, rowInfo.maximum, value);
    if (clamped == offsetOf (editor.savedChops().getSavedChop (juce::jlimit (0, 8, track), savedChop), row))
        return false;

    auto& sound = editor.savedChopSound();
    switch (row)
    {
        case 0: sound.setSavedChopSpeed (track, savedChop, value); break;
        case 1: sound.setSavedChopPitch (track, savedChop, value); break;
        case 3: sound.setSavedChopVolume (track, savedChop, value); break;
        default: sound.setSavedChopTempo (track, savedChop, value); break;
    }
    return true;
}

void ChopEditPanel::showRowValue (int row)
{
    const auto value = row == getExploredParameter() ? exploreOverride().value.load() : getChopValue (row);
    valueInputs[rowSlot (row)]->setText (formatSignedValue (value));
    knobs[rowSlot (row)]->setValue (value);
}

// Timer --------------------------------------------------------------------------------------------

void ChopEditPanel::timerCallback()
{
    // A hidden panel leaves its cached revisions untouched, so the first tick after it is shown
    // again still sees what changed meanwhile.
    if (! isVisible() || ! chopIsEdited())
        return;

    // The pool is checked before the explore counter because a pool change ends the explore; the
    // checks below then find no explored row.
    const auto revision = savedChopsRevision();
    if (revision != cachedSavedChopsRevision)
    {
        cachedSavedChopsRevision = revision;
        if (exploreOverride().active.load())
            clearExploreOverride();
        clearLiveEditOverride();
        // A drag under a changed pool commits nothing: its index may now name another chop.
        dragRow = -1;
        closeNameEditor();
        refreshChopState();
        refreshLayout();
    }

    const auto exploreRevision = editor.getProcessor().runtimeStatus.exploreCandidateSeq.load();
    if (exploreRevision != cachedExploreRevision)
    {
        // Moves the explored row's field and knob with the candidate, without a full refresh. If
        // the override names another chop, the row is -1 and the new count is just remembered.
        cachedExploreRevision = exploreRevision;
        const auto row = getExploredParameter();
        if (row >= 0)
        {
            const auto value = exploreOverride().value.load();
            valueInputs[rowSlot (row)]->setText (formatSignedValue (value));
            knobs[rowSlot (row)]->setValue (value);
        }
    }

    // refreshLayout stores the explored row, trigger mode and polyphony in the caches compared
    // here and below, so one call settles all three checks.
    if (cachedExploredParameter != layoutExploredParameter())
        refreshLayout();

    if (triggerMode() != cachedTriggerMode)
        refreshLayout();
    if ((editor.getProcessor().trackIsPolyphonic (trackIndex()).load() ? 1 : 0) != cachedPolyphonic)
        refreshLayout();
}

// Refresh ------------------------------------------------------------------------------------------

void ChopEditPanel::refreshChopState()
{
    const auto pool = editor.getProcessor().copySavedChops (trackIndex());
    // The copied count is limited to maxChops, and an editedChop outside 0 to count - 1, such as
    // -1, does not index the array.
    const auto count = juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (pool.count));
    const auto inPool = editedChop >= 0 && editedChop < count;
    // Out of the pool, every value reads as a default chop's.
    const auto chop = inPool ? pool.chops[static_cast<size_t> (editedChop)] : SavedChop {};
    editedChopName = inPool ? savedChopName (chop) : juce::String();

    const auto explored = getExploredParameter();
    for (int r = 0; r < numRows; ++r)
    {
        const auto value = r == explored ? exploreOverride().value.load() : offsetOf (chop, r);
        auto& knob = *knobs[static_cast<size_t> (r)];
        valueInputs[static_cast<size_t> (r)]->setText (formatSignedValue (value));
        // The text is set on each refresh, but the knob only when its value really differs, which
        // saves a repaint for values equal within rounding.
        if (differsBeyondRounding (knob.getSlider().getValue(), value))
        {
            knob.setValue (value);
            knob.repaint();
        }
    }

    setOnAndRepaint (reverseTile, chop.isReversed);
    setOnAndRepaint (loopTile, chop.shouldLoop);
    setOnAndRepaint (overlapTile, chop.allowOverlap);
    // Gate mode lights the hold tile whatever the chop says. The chop's own flag is kept in
    // chopHolds, so refreshLayout can work the tile out again after a trigger mode change without
    // reading the chop.
    setOnAndRepaint (holdTile, chop.holdToSustain || isTrackGateTrigger());
    chopHolds = chop.holdToSustain;

    if (fullRangeButton != nullptr)
        fullRangeButton->setActive (chop.fullRangeAutomation);
    refreshLaneControls();

    setOnAndRepaint (envelopeToggleButton, envelopeViewShown);
    setOnAndRepaint (settingsToggleButton, settingsViewShown);

    editedMode = chop.playbackMode;
    if (simpleModeButton != nullptr)
        simpleModeButton->setActive (editedMode == simpleMode);
    if (advanceModeButton != nullptr)
        advanceModeButton->setActive (editedMode == advanceMode);
    if (automationModeButton != nullptr)
        automationModeButton->setActive (editedMode == automationMode);

    // The rename button sits just after the name, so a new name moves it.
    layoutNameRow();
    repaintPanel();
}

void ChopEditPanel::refreshLaneControls()
{
    if (clearLaneButton == nullptr)
        return;
    // A lane flat at zero has nothing to clear, so the button fades to 0.6; this does not disable
    // it.
    const auto alpha = laneOf (readChop(), selectedLane).isFlatAtZero() ? 0.6f : 1.0f;
    if (clearLaneButton->getAlpha() != alpha)
        clearLaneButton->setAlpha (alpha);
}

bool ChopEditPanel::mainViewShown() const noexcept { return chopIsEdited() && ! envelopeViewShown && ! settingsViewShown; }

bool ChopEditPanel::advanceRowsShown() const noexcept { return mainViewShown() && editedMode == advanceMode; }

// An explore counts for layout only where the explore buttons are shown. In other views this is
// -1, which hides Save and Cancel while the override itself stays active.
int ChopEditPanel::layoutExploredParameter() const { return advanceRowsShown() ? getExploredParameter() : -1; }

void ChopEditPanel::refreshLayout()
{
    layoutValueRows();

    const auto edited = chopIsEdited();
    const auto mainView = mainViewShown();
    const auto valueRows = mainView && editedMode != automationMode;
    const auto advance = advanceRowsShown();
    const auto explored = layoutExploredParameter();
    cachedExploredParameter = explored;
    const auto tilesView = edited && settingsViewShown;

    for (int r = 0; r < numRows; ++r)
    {
        const auto slot = static_cast<size_t> (r);
        const auto rowShown = valueRows && (r == 1 || r == 2 || advance);
        showIf (knobs[slot], rowShown);
        showIf (valueInputs[slot], rowShown);
        showIf (stepUpButtons[slot], rowShown);
        showIf (stepDownButtons[slot], rowShown);
        // In advance mode speed, pitch and tempo get Explore and volume gets Reset; in simple mode
        // pitch and tempo, the two rows shown, get Reset. Both buttons share one place in a row,
        // so no row may show both.
        showIf (exploreButtons[slot], advance && r != 3 && r != explored);
        showIf (resetButtons[slot], valueRows && (((r == 1 || r == 2) && ! advance) || (r == 3 && advance)));
        showIf (laneButtons[slot], mainView && editedMode == automationMode);
        if (laneButtons[slot] != nullptr)
            laneButtons[slot]->setActive (r == selectedLane);
    }
    showIf (saveButton, explored >= 0);
    showIf (cancelButton, explored >= 0);

    for (auto* tile : { reverseTile.get(), loopTile.get(), overlapTile.get(), holdTile.get() })
        if (tile != nullptr)
            tile->setVisible (tilesView);

    // Each of the two views hides the other's toggle, so one has to be closed before the other can
    // be opened here. Renaming hides both, as the name field reaches across their place.
    showIf (envelopeToggleButton, edited && ! renaming && ! settingsViewShown);
    showIf (settingsToggleButton, edited && ! renaming && ! envelopeViewShown);
    showIf (renameButton, mainView && ! renaming);
    showIf (nameInput, edited && renaming);
    showIf (renameConfirmButton, edited && renaming);
    showIf (renameCancelButton, edited && renaming);
    showIf (simpleModeButton, mainView);
    showIf (advanceModeButton, mainView);
    showIf (automationModeButton, mainView);
    showIf (clearLaneButton, mainView && editedMode == automationMode);
    showIf (fullRangeButton, mainView && editedMode == automationMode);
    showIf (automationGraph, mainView && editedMode == automationMode);
    showIf (envelopeGraph, edited && envelopeViewShown);

    // Loop is undimmed in gate and hybrid, overlap on a polyphonic track outside gate, and hold in
    // hybrid alone. In gate mode hold is therefore both lit and dimmed.
    const auto mode = triggerMode();
    const auto polyphonic = editor.getProcessor().trackIsPolyphonic (trackIndex()).load();
    if (reverseTile != nullptr)
        reverseTile->setDimmed (! edited);
    if (loopTile != nullptr)
        loopTile->setDimmed (! edited || (mode != gateTrigger && mode != hybridTrigger));
    if (overlapTile != nullptr)
        overlapTile->setDimmed (! edited || ! polyphonic || mode == gateTrigger);
    if (holdTile != nullptr)
        holdTile->setDimmed (! edited || mode != hybridTrigger);
    setOnAndRepaint (holdTile, chopHolds || mode == gateTrigger);

    if (explored >= 0 && saveButton != nullptr && cancelButton != nullptr)
    {
        // Save and Cancel take the place of the explored row's Explore button. For pitch x is 108,
        // so they span 106 to 144 and 146 to 198, short of the next column at 202.
        const auto x = rowX (explored);
        saveButton->setBounds (x - 2, 198, 38, 22);
        cancelButton->setBounds (x + 38, 198, 52, 22);
    }

    layoutHeaderButtons();
    layoutNameRow();
    cachedTriggerMode = mode;
    cachedPolyphonic = polyphonic ? 1 : 0;
    repaintPanel();
}

void ChopEditPanel::repaintPanel()
{
    // Counts requests, not paints: JUCE may merge several into one paint.
    ++repaints;
    repaint();
}

// Geometry -----------------------------------------------------------------------------------------

int ChopEditPanel::rowX (int row) const
{
    if (editedMode == advanceMode)
        return 14 + 94 * row;
    // 182 is two columns, 88 wide and 94 apart. A panel 400 wide puts pitch at 109 and tempo at
    // 203, ending at 291, which leaves 109 on both sides.
    return (getWidth() - 182) / 2 + 94 * (row == 2 ? 1 : 0);
}

void ChopEditPanel::layoutValueRows()
{
    for (int r = 0; r < numRows; ++r)
    {
        const auto slot = static_cast<size_t> (r);
        const auto x = rowX (r);
        if (knobs[slot] != nullptr)
            knobs[slot]->setBounds (x, 80, 88, 86);
        if (stepDownButtons[slot] != nullptr)
            stepDownButtons[slot]->setBounds (x + 4, 168, 14, 22);
        if (valueInputs[slot] != nullptr)
            valueInputs[slot]->setTopLeftPosition (x + 20, 168);
        if (stepUpButtons[slot] != nullptr)
            stepUpButtons[slot]->setBounds (x + 70, 168, 14, 22);
        if (exploreButtons[slot] != nullptr)
            exploreButtons[slot]->setBounds (x + 2, 198, 84, 22);
        if (resetButtons[slot] != nullptr)
            resetButtons[slot]->setBounds (x + 2, 198, 84, 22);
    }
}

void ChopEditPanel::layoutHeaderButtons()
{
    const auto w = getWidth();
    if (settingsToggleButton != nullptr)
        settingsToggleButton->setBounds (w - 54, 12, 40, 22);
    if (envelopeToggleButton != nullptr)
        envelopeToggleButton->setBounds (w - 100, 12, 40, 22);
}

void ChopEditPanel::layoutNameRow()
{
    const auto w = getWidth();
    const auto textWidth = panelFont.withHeight (14.0f).getStringWidthFloat (editedChopName);
    // Must match the width of the name's box in paint, as it caps how far right a long name pushes
    // the rename button. With w = 400, a name 80 wide puts the button at 100 and one 300 wide at
    // 274, ending 8 short of the envelope toggle.
    const auto titleWidth = juce::jmax (w - 146, 60);
    if (renameButton != nullptr)
        renameButton->setBounds (juce::roundToInt (juce::jmin ((float) titleWidth, textWidth)) + 20, 14, 18, 18);
    if (nameInput != nullptr)
        nameInput->setBounds (9, 12, juce::jmax (w - 76, 150), 22);
    // Up to a width of 226 the field stays 150 wide and ends at 159, so the two buttons take fixed
    // places after it instead of following the right edge.
    const auto wide = w - 76 > 150;
    if (renameConfirmButton != nullptr)
        renameConfirmButton->setBounds (wide ? w - 56 : 170, 14, 18, 18);
    if (renameCancelButton != nullptr)
        renameCancelButton->setBounds (wide ? w - 32 : 194, 14, 18, 18);
}

void ChopEditPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    layoutValueRows();
    layoutHeaderButtons();

    // b is a tile's width, while a and c centre the group. With w = 400, b is 68 and a is 38: the
    // tiles start at 52, 128, 204 and 280, 8 apart, and leave 52 on the right.
    const auto b = (w - 60) / 5, a = (w - 4 * b - 52) / 2, c = (h - 152) / 2;
    if (reverseTile != nullptr)
        reverseTile->setBounds (a + 14, c + 44, b, 96);
    if (loopTile != nullptr)
        loopTile->setBounds (a + b + 22, c + 44, b, 96);
    if (holdTile != nullptr)
        holdTile->setBounds (a + 2 * b + 30, c + 44, b, 96);
    if (overlapTile != nullptr)
        overlapTile->setBounds (a + 3 * b + 38, c + 44, b, 96);

    layoutNameRow();

    if (simpleModeButton != nullptr)
        simpleModeButton->setBounds (14, 40, 66, 22);
    if (advanceModeButton != nullptr)
        advanceModeButton->setBounds (84, 40, 76, 22);
    if (automationModeButton != nullptr)
        automationModeButton->setBounds (164, 40, 96, 22);
    for (int i = 0; i < numRows; ++i)
        if (laneButtons[static_cast<size_t> (i)] != nullptr)
            laneButtons[static_cast<size_t> (i)]->setBounds (14 + 64 * i, 76, 60, 22);
    const auto fullX = w - 74;
    if (fullRangeButton != nullptr)
        fullRangeButton->setBounds (fullX, 76, 60, 22);
    if (clearLaneButton != nullptr)
    {
        // Centres the clear button between the last lane button, which ends at 266, and the full
        // range button. With w = 400 that gap runs from 266 to 326 and the button starts at 270.
        const auto volumeRight = 14 + 64 * 3 + 60;
        clearLaneButton->setBounds (volumeRight + (fullX - volumeRight - 52) / 2, 76, 52, 22);
    }
    if (automationGraph != nullptr)
        automationGraph->setBounds (14, 104, w - 28, h - 116);
    if (envelopeGraph != nullptr)
        envelopeGraph->setBounds (14, 44, w - 28, h - 56);

    // Needed even after the placing above, because Save and Cancel get their bounds there, from
    // the explored row's column.
    refreshLayout();
}

// Painting -----------------------------------------------------------------------------------------

void ChopEditPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) (w - 2), (float) (h - 2));
    g.setColour (juce::Colour (0xCC1B1916));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (juce::Colour (0xFF332F2A));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    if (! chopIsEdited())
    {
        // The drawing keeps its 156 x 23 proportions inside this centred 234 x 34 box, so the
        // height limits it to about 1.48 times its size.
        if (emptyStateDrawable != nullptr)
            emptyStateDrawable->drawWithin (g, { (float) (w / 2 - 117), (float) (h / 2 - 17), 234.0f, 34.0f },
                                            juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    if (! renaming && mainViewShown())
    {
        // The name's baseline falls half-way between two rows, which the renderer rounds by the
        // parity of each repaint's origin: set on a whole row, the name no longer jumps a pixel.
        const juce::Rectangle<float> box (14.0f, 12.0f, (float) juce::jmax (w - 146, 60), 22.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (panelFont.withHeight (14.0f), editedChopName, 0.0f, 0.0f, box.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                              juce::Justification::centredLeft);
        // An empty name has no first glyph to ask for a baseline. Otherwise a baseline of 27.5
        // moves the whole line up by 0.5 to 27; the count of -1 takes in all the glyphs.
        if (glyphs.getNumGlyphs() > 0)
        {
            const auto baseline = glyphs.getGlyph (0).getBaselineY();
            glyphs.moveRangeOfGlyphs (0, -1, 0.0f, std::floor (baseline) - baseline);
        }
        g.setColour (juce::Colour (0xFFF8CA96));
        glyphs.draw (g);
    }
}
