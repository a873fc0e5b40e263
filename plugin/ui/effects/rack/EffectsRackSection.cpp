/*
 * Runs the effects rack editor around workingRack, a local copy of the active track's rack. The
 * timer reloads the copy when the page or the rack's revision changes; edits copy it, change the
 * copy and send it out through pushRackLive or commitRackEdit, which also store it back. Those two
 * do not update the children, so the edit methods here follow them with refreshFromRack. Slot
 * dragging is kept apart in its own fields, and the rack changes only at the drop.
 */
#include "plugin/ui/effects/rack/EffectsRackSection.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/effects/displays/CompressorActivityGraph.h"
#include "plugin/ui/effects/displays/CutGraph.h"
#include "plugin/ui/effects/displays/EqCurveDisplay.h"
#include "plugin/ui/effects/displays/FilterCurveDisplay.h"
#include "plugin/ui/effects/rack/AddEffectTile.h"
#include "plugin/ui/effects/rack/EffectPickerContent.h"
#include "plugin/ui/effects/rack/EffectSlotComponent.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour titleColour (0xFFEADFD2);

// Validity is tested first, and a type that passes can be used as an array index.
bool isListed (EffectType type) { return isValidEffectType (type) && ! isHiddenEffectType (type); }

juce::Font loadBodyFont() { return EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 19.0f); }
} // namespace

EffectsRackSection::EffectsRackSection (EditorCommands& editorCommands) : commands (editorCommands), bodyFont (loadBodyFont())
{
    setComponentID ("effectsRackSection");
    // Hidden types get a slot too, so slots can be indexed by any valid type without a null check.
    // Slots start invisible until a refresh shows them.
    for (EffectType type = 0; type < numEffectTypes; ++type)
    {
        slots[(size_t) type] = std::make_unique<EffectSlotComponent> (*this, type);
        addChildComponent (*slots[(size_t) type]);
    }
    addTile = std::make_unique<AddEffectTile> (*this);
    addAndMakeVisible (*addTile);

    createDetailControls();

    picker = std::make_unique<EffectPickerContent> (*this);
    picker->setHeaderFont (bodyFont);
    // The false leaves ownership with the picker pointer; the viewport must not delete the
    // content.
    pickerViewport.setViewedComponent (picker.get(), false);
    pickerViewport.setScrollBarsShown (true, false);
    pickerViewport.setComponentID ("rackPickerViewport");
    addChildComponent (pickerViewport);

    // This first poll can run refreshFromRack, which touches the slots, the add tile, the detail
    // controls and the picker, so all of them must exist by now.
    tick();
    startTimer (intervalMs);
}

EffectsRackSection::~EffectsRackSection()
{
    stopTimer();
    pickerViewport.setViewedComponent (nullptr, false);
}

PluginProcessor& EffectsRackSection::getProcessor() noexcept { return commands.getProcessor(); }

double EffectsRackSection::getSampleRate() const noexcept
{
    const auto rate = (double) commands.getProcessor().runtimeStatus.sampleRate.load();
    // A rate that is not positive falls back to 44100, so callers can divide by the result.
    return rate > 0.0 ? rate : 44100.0;
}

// Poll -------------------------------------------------------------------------------------------

void EffectsRackSection::timerCallback()
{
    auto& processor = commands.getProcessor();
    const auto page = processor.activePage.activePage.load();
    // Pages 1 to 9 map to tracks 0 to 8. Page 0 falls on track 0 and anything above 9 on track 8.
    const auto pageTrack = juce::jlimit (0, 8, page - 1);
    // The revision alone says whether the record changed, so an idle tick copies nothing.
    const auto revision = processor.track (pageTrack).effectsRack.liveValue().revision;
    if (page == lastSeenPage && revision == lastSeenRevision)
        return;

    // The drag's stored positions refer to the old order, so it is cancelled before workingRack is
    // replaced.
    if (dragging)
        endSlotDrag (false);
    lastSeenPage = page;
    track = pageTrack;
    workingRack = processor.copyEffectsRack (pageTrack);
    // The revision comes from the copy, not from the check above, so it describes the rack
    // actually held even if the record changed in between.
    lastSeenRevision = workingRack.revision;
    refreshFromRack();
}

// Called after the section's own writes, so that the next poll does not take them for an outside
// change, which would reload the rack and cancel a running drag.
void EffectsRackSection::readBackRevision()
{
    lastSeenRevision = commands.getProcessor().track (track).effectsRack.liveValue().revision;
}

void EffectsRackSection::pushRackLive (const Model::EffectsRack& rack)
{
    commands.getProcessor().setEffectsRack (track, rack);
    readBackRevision();
    workingRack = rack;
    // The passed rack still carries the revision it was copied with, so the working copy takes the
    // new one.
    workingRack.revision = lastSeenRevision;
}

void EffectsRackSection::commitRackEdit (const Model::EffectsRack& rack, const juce::String& undoName)
{
    commands.state().setEffectsRack (track, rack, undoName);
    readBackRevision();
    workingRack = rack;
    workingRack.revision = lastSeenRevision;
}

void EffectsRackSection::beginGesture() { gestureRack = workingRack; }

void EffectsRackSection::endGesture (bool evenWhenUnchanged)
{
    if (! evenWhenUnchanged && sameRackSettings (workingRack, gestureRack))
        return;
    const auto finalRack = workingRack;
    // The live steps have already moved the track's rack. For a knob dragged from 0.2 to 0.7,
    // putting 0.2 back first makes the commit a single change from 0.2 to 0.7, which one undo
    // reverses.
    commands.getProcessor().setEffectsRack (track, gestureRack);
    commitRackEdit (finalRack, gestureUndoName);
}

bool EffectsRackSection::sameRackSettings (const Model::EffectsRack& a, const Model::EffectsRack& b) { return a == b; }

int EffectsRackSection::shownTypeCount() const noexcept
{
    int count = 0;
    for (const auto shown : workingRack.shown)
        count += shown ? 1 : 0;
    return count;
}

void EffectsRackSection::showInfo (const juce::String& text) { commands.setInfoText (text); }
void EffectsRackSection::clearInfo() { commands.setInfoText ({}); }

void EffectsRackSection::setSelectedEqBand (int band) noexcept { selectedEqBand = juce::jlimit (0, 7, band); }

EffectType EffectsRackSection::getDetailType() const noexcept { return pickerOpen ? noEffectType : workingRack.selectedEffect; }

// Refresh ----------------------------------------------------------------------------------------

void EffectsRackSection::repairSelection()
{
    const auto selected = workingRack.selectedEffect;
    if (isListed (selected) && workingRack.shown[(size_t) selected])
        return;

    workingRack.selectedEffect = noEffectType;
    for (const auto type : workingRack.order)
        if (isListed (type) && workingRack.shown[(size_t) type])
        {
            workingRack.selectedEffect = type;
            break;
        }
}

void EffectsRackSection::refreshFromRack()
{
    ++refreshes;
    // Comes first because the slot highlights and the detail type below both read the selection.
    repairSelection();

    for (EffectType type = 0; type < numEffectTypes; ++type)
    {
        auto& slot = *slots[(size_t) type];
        slot.setSlotEnabled (workingRack.isEnabled (type));
        slot.setVisible (workingRack.shown[(size_t) type] && isListed (type));
        slot.setSelected (! pickerOpen && type == workingRack.selectedEffect);
    }
    addTile->setActive (pickerOpen);
    layoutSlots();

    const auto detailType = getDetailType();
    refreshDetailControls (detailType);

    pickerViewport.setVisible (pickerOpen);
    if (pickerOpen)
    {
        picker->setHeaderFont (bodyFont);
        picker->refreshButtons (workingRack.shown, shownTypeCount(), maxShownTypes);
    }
    repaint();
}

// Slots ------------------------------------------------------------------------------------------

int EffectsRackSection::visibleSlotPositions (std::array<int, numEffectTypes>& positions) const
{
    int n = 0;
    for (int position = 0; position < numEffectTypes; ++position)
    {
        const auto type = workingRack.order[(size_t) position];
        if (isListed (type) && workingRack.shown[(size_t) type])
            positions[(size_t) n++] = position;
    }
    return n;
}

void EffectsRackSection::layoutSlots()
{
    // Slots keep their places until the drop; endSlotDrag clears the flag before it lays them out.
    if (dragging)
        return;
    std::array<int, numEffectTypes> positions {};
    const auto n = visibleSlotPositions (positions);
    for (int i = 0; i < n; ++i)
        slots[(size_t) workingRack.order[(size_t) positions[(size_t) i]]]->setBounds (i * slotPitch, 0, slotWidth, slotHeight);
    // The add tile follows the last visible slot: at x 258 after three slots, at 0 for an empty
    // rack.
    addTile->setBounds (n * slotPitch, 0, slotWidth, slotHeight);
}

void EffectsRackSection::slotClicked (EffectType type, bool pressedOnDot)
{
    const auto pickerWasOpen = pickerOpen;
    pickerOpen = false;
    if (type != workingRack.selectedEffect)
    {
        auto rack = workingRack;
        rack.selectedEffect = type;
        // Selecting goes out live, so it leaves no undo step.
        pushRackLive (rack);
        refreshFromRack();
    }
    else if (pickerWasOpen)
    {
        refreshFromRack();
    }

    // Runs after the selection was pushed, so the toggle starts from the rack with the new
    // selection.
    if (pressedOnDot)
        toggleEffectEnabled (type);
}

void EffectsRackSection::toggleEffectEnabled (EffectType type)
{
    if (! isValidEffectType (type))
        return;
    auto rack = workingRack;
    rack.setEnabled (type, ! rack.isEnabled (type));
    commitRackEdit (rack, "Toggle " + effectDisplayName (type));
    refreshFromRack();
}

void EffectsRackSection::toggleEffectShown (EffectType type)
{
    if (! isValidEffectType (type))
        return;
    auto rack = workingRack;
    const auto wasShown = rack.shown[(size_t) type];
    // The limit stops only adding; with 11 types shown, hiding one still works.
    if (! wasShown && shownTypeCount() >= maxShownTypes)
        return;
    rack.shown[(size_t) type] = ! wasShown;
    commitRackEdit (rack, (wasShown ? "Hide " : "Show ") + effectDisplayName (type));
    // When the selected effect was just hidden, this refresh also moves the selection to another
    // one.
    refreshFromRack();
}

void EffectsRackSection::toggleAddTile()
{
    pickerOpen = ! pickerOpen;
    refreshFromRack();
}

// Finds the effect's place in the full chain and, from it, its index among the visible slots.
// Either stays -1 when there is no match, and endSlotDrag then refuses to reorder.
void EffectsRackSection::beginSlotDrag (EffectType type)
{
    draggedOrderPosition = -1;
    for (int position = 0; position < numEffectTypes; ++position)
        if (workingRack.order[(size_t) position] == type)
            draggedOrderPosition = position;

    std::array<int, numEffectTypes> positions {};
    const auto n = visibleSlotPositions (positions);
    sourceSlotIndex = -1;
    for (int i = 0; i < n; ++i)
        if (positions[(size_t) i] == draggedOrderPosition)
            sourceSlotIndex = i;

    // Starts at the slot's middle until the first move arrives: slot index 2 gives 172 + 40 = 212.
    dragX = (float) (juce::jmax (sourceSlotIndex, 0) * slotPitch + 40);
    dragging = true;
    draggedType = type;
    showInfo ("Drop to reorder " + effectDisplayName (type) + " in the chain");
    repaint();
}

void EffectsRackSection::moveSlotDrag (float sectionX)
{
    // A NaN or infinite position must not reach the integer cast in dropIndexForDrag.
    if (! dragging || ! std::isfinite (sectionX))
        return;
    dragX = sectionX;
    repaint();
}

int EffectsRackSection::dropIndexForDrag() const
{
    std::array<int, numEffectTypes> positions {};
    const auto n = visibleSlotPositions (positions);
    // An x of 212 gives floor (2.46) = 2. Positions left of the row clamp to 0 and those past the
    // end to the last visible slot; an empty row gives 0.
    return juce::jlimit (0, juce::jmax (n - 1, 0), (int) std::floor (dragX / (float) slotPitch));
}

void EffectsRackSection::endSlotDrag (bool commit)
{
    if (! dragging)
        return;
    // The drag's result is read before its state is cleared, and the state is cleared before
    // layoutSlots, which does nothing while dragging is set.
    const auto index = dropIndexForDrag();
    const auto source = sourceSlotIndex;
    const auto type = draggedType;
    dragging = false;
    draggedType = noEffectType;
    draggedOrderPosition = -1;
    sourceSlotIndex = -1;
    clearInfo();

    // A drop on its own slot makes no undo step, and a source of -1 must not reach the erase
    // below.
    if (! commit || index == source || source < 0)
    {
        layoutSlots();
        repaint();
        return;
    }

    std::array<int, numEffectTypes> positions {};
    const auto n = visibleSlotPositions (positions);
    std::vector<EffectType> types;
    for (int k = 0; k < n; ++k)
        types.push_back (workingRack.order[(size_t) positions[(size_t) k]]);
    types.erase (types.begin() + source);
    // The index counts slots with the dragged type already taken out. The largest, n - 1, equals
    // the shortened list's size and so appends.
    types.insert (types.begin() + juce::jlimit (0, (int) types.size(), index), type);

    auto rack = workingRack;
    // Only the places held by visible types are rewritten, so the others keep theirs. With A, h,
    // B, C and h not shown, moving A to index 2 turns A, B, C into B, C, A and the chain into B,
    // h, C, A.
    for (int k = 0; k < n; ++k)
        rack.order[(size_t) positions[(size_t) k]] = types[(size_t) k];
    commitRackEdit (rack, "Reorder Effects");
    refreshFromRack();
}

// Painting ---------------------------------------------------------------------------------------

void EffectsRackSection::resized()
{
    layoutSlots();
    layoutDetailControls();
}

void EffectsRackSection::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    g.setColour (juce::Colour (0xCC1B1916));
    g.fillRoundedRectangle (0.0f, panelTop, w, 196.0f, 8.0f);
    g.setColour (juce::Colour (0xFF332F2A));
    // Inset by half a pixel on each side, so that the 1 pixel outline stays within the filled
    // panel.
    g.drawRoundedRectangle (0.5f, 43.25f, juce::jmax (w - 1.0f, 0.0f), 195.0f, 8.0f, 1.0f);

    juce::String title;
    const auto selected = workingRack.selectedEffect;
    if (pickerOpen)
        title = "Add or Remove Effects (" + juce::String (shownTypeCount()) + " of " + juce::String (maxShownTypes) + ")";
    else if (! isValidEffectType (selected))
        title = "No effects. Click + Add to start";
    else
        title = effectDisplayName (selected);

    g.setFont (bodyFont.withHeight (19.0f));
    g.setColour (titleColour);
    g.drawText (title, juce::Rectangle<float> (16.0f, 52.0f, w - 32.0f, 22.0f), juce::Justification::centredLeft, true);

    if (! pickerOpen && selected == EffectTypes::eq)
    {
        const auto band = juce::jlimit (0, 7, selectedEqBand);
        // The end bands have names and the others count from 1, so index 3 reads BAND 4.
        const auto label = band == 0 ? juce::String ("LOW BAND") : (band == 7 ? juce::String ("HIGH BAND") : "BAND " + juce::String (band + 1));
        g.setFont (bodyFont.withHeight (12.0f));
        g.setColour (juce::Colour (0x99EADFD2));
        g.drawText (label, juce::Rectangle<float> (140.0f, 52.0f, 92.0f, 22.0f), juce::Justification::centredRight, true);
    }
}

// Drawn over the children, because the slots would otherwise cover the shade, the drop marker and
// the moving tile.
void EffectsRackSection::paintOverChildren (juce::Graphics& g)
{
    if (! dragging)
        return;
    const auto index = dropIndexForDrag();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle ((float) (sourceSlotIndex * slotPitch), 0.0f, (float) slotWidth, 30.75f, 3.0f);
    g.setColour (juce::Colour (0xFFFEC67D));
    // The marker sits in the 6 pixel gap before the target slot: for index 2 it spans 167.5 to
    // 170.5, between 166 and 172.
    g.fillRect ((float) (index * slotPitch) - 4.5f, -4.0f, 3.0f, 38.75f);

    // Centres the 80 wide tile on the pointer and keeps it inside the section: at width 600, a
    // dragX of 590 gives 520 instead of 550.
    const auto left = dragX - 40.0f < 0.0f ? 0.0f : juce::jmin (dragX - 40.0f, juce::jmax ((float) getWidth() - 80.0f, 0.0f));
    const juce::Rectangle<float> tile (left, 0.0f, 80.0f, 30.75f);
    g.setColour (juce::Colour (0xBFF8CA96));
    g.fillRoundedRectangle (tile, 3.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    g.drawRoundedRectangle (tile, 3.0f, 1.5f);
    if (isValidEffectType (draggedType))
    {
        g.setFont (bodyFont.withHeight (14.0f));
        g.setColour (juce::Colour (0xFF48423A));
        g.drawText (effectTypeTable[(size_t) draggedType].shortName, juce::roundToInt (left), 0, 80, 31, juce::Justification::centred, true);
    }
}
