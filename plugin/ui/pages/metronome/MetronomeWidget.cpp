/*
 * Shows and edits the click track and drum pattern: an on/off icon, a step grid, a tempo with tap
 * and typed entry, and a preset chooser. The widget keeps copies of the model for painting;
 * refreshFromModel renews the drum copies, and the timer picks up the click, tempo and play step.
 * Mouse input is resolved against the areas that resized computes, changes the model through the
 * processor or the editor commands, and then updates the copies or repaints. A change of step
 * count also alters the preferred width, which checkLayoutChange reports to the owner.
 */
#include "plugin/ui/pages/metronome/MetronomeWidget.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/state/tree/UndoableStateCommand.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"

#include <cmath>

namespace
{
const juce::Colour inkColour (0xFFF2E9D8);
const juce::Colour accent (0xFFE8C069);
const juce::Colour syncFill (0xFFF8CA96);
const juce::Colour syncText (0xFF48423A);

// Halves go to the even neighbour: 120.5 is shown as 120 and 121.5 as 122.
juce::String rounded (float value) { return juce::String ((int) std::nearbyint (value)); }

using Target = MetronomeLayout::PressTarget;

// Mouse-down rows after which the info text follows the press.
bool refreshesInfo (Target t) noexcept
{
    // The length button is left out because checkLayoutChange already renews the text once the new
    // layout is in place.
    return t != Target::presetBox && t != Target::tempoField && t != Target::length && t != Target::none;
}

// Wraps in both directions. With a count of 5, index -1 gives (5 - 1) % 5 = 4 and index 5 gives 0.
// The count must not be zero.
int wrapIndex (int index, int count) noexcept { return (count + index % count) % count; }
} // namespace

MetronomeWidget::MetronomeWidget (EditorCommands& root, const juce::Font& font, const juce::Font&) : commands (root), labelFont (font)
{
    setComponentID ("metronomeWidget");
    clock = [] { return (std::int64_t) juce::Time::getMillisecondCounterHiRes(); };

    bpmField = std::make_unique<TextInput> ("120", 40, 20, labelFont, 15.0f, 0, 0, TextInput::TextCallback {});
    bpmField->setComponentID ("drumBpmValue");
    bpmField->setMaximumLength (3);
    bpmField->setJustificationType (juce::Justification (36));
    bpmField->setColours (juce::Colour (0xFF20242B), juce::Colour (0xFFE8C069), juce::Colour (0xFFF2E9D8));
    // The field's callbacks hold a pointer that turns null when the widget is destroyed, so a late
    // call does nothing.
    juce::Component::SafePointer<MetronomeWidget> self (this);
    // Hiding the editor only puts the painted number back; it does not commit the text.
    bpmField->onEditorHide = [self] {
        if (self == nullptr)
            return;
        self->bpmField->setVisible (false);
        self->repaint();
    };
    // Return, or a click elsewhere while the field is open, commits; Escape closes it unchanged.
    bpmField->setOnReturnKey ([self] {
        if (self != nullptr)
            self->commitBpmField();
    });
    addChildComponent (*bpmField);

    // Both counts start equal, so the first tick does not report a layout change, and
    // preferredWidth is right from the start.
    stepCount = lastStepCount = commands.getProcessor().copyDrumMachine().stepCount > 16 ? 32 : 16;
    startTimer (intervalMs);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
    // An open editor still has this widget registered as its key listener, and would keep a
    // dangling pointer if it were not removed here.
    if (auto* ed = bpmField->getCurrentTextEditor())
        ed->removeKeyListener (this);
}

std::int64_t MetronomeWidget::now() const { return clock(); }

int MetronomeWidget::preferredWidth() const noexcept
{
    return stepCount > 16 ? MetronomeLayout::expandedWidth : MetronomeLayout::compactWidth;
}

// The host leads only when sync is on, the plugin is not standalone and the host reports a
// position. The sync flag is the widget's own copy, so a change in the model counts here after the
// next refreshFromModel.
bool MetronomeWidget::isSyncedToHost() const
{
    auto& processor = commands.getProcessor();
    return syncToDaw && ! processor.isStandalone() && processor.runtimeStatus.hostPositionAvailable.load();
}

// Built afresh on each call from the current areas, step count and preset kind, so painting, hit
// testing and partial repaints share the same cells.
MetronomeLayout::Grid MetronomeWidget::currentGrid() const noexcept
{
    return MetronomeLayout::grid (areas.grid, stepCount, isMetronomePreset);
}

// Layout ----------------------------------------------------------------------------------------

void MetronomeWidget::resized()
{
    areas = MetronomeLayout::compute (getWidth(), getHeight());
    if (bpmField != nullptr)
        bpmField->setBounds (bpmFieldBounds());
}

// Places the text field over the painted number, using the same centring as paintTempo. At widget
// width 384 the space between the arrows starts at 234 and is 62 wide. With a number 24 wide and a
// unit 18 wide, the number starts at 234 + (62 - 45) / 2 = 242.5.
juce::Rectangle<int> MetronomeWidget::bpmFieldBounds() const
{
    const auto e = areas.tempoHeight;
    const auto innerX = areas.tempoBox.getX() + MetronomeLayout::arrowWidth;
    const auto innerY = areas.tempoBox.getY();
    const auto innerWidth = juce::jmax (juce::jmax (106 - MetronomeLayout::arrowWidth, 0) - MetronomeLayout::arrowWidth, 0);
    const auto n = labelFont.withHeight (14.0f).getStringWidthFloat (rounded (shownBpm));
    const auto b = labelFont.withHeight (9.0f).getStringWidthFloat ("BPM");
    const auto numberX = (float) innerX + ((float) innerWidth - (n + 3.0f + b)) / 2.0f;

    auto w = juce::jmax ((int) std::nearbyint (n), 40);
    const auto h = juce::jmin (e, 22);
    // The field is at least 40 wide, so it is centred on the number: 242.5 rounds to 242, and (24
    // - 40) / 2 moves the field to 234.
    auto x = (int) std::nearbyint (numberX) + ((int) std::nearbyint (n) - w) / 2;
    auto y = innerY + (e - h) / 2;
    // The clamps keep the field between the arrows and inside the tempo box, even when the number
    // is wide or the widget is low.
    x = juce::jlimit (innerX, innerX + juce::jmax (innerWidth - w, 0), x);
    y = juce::jlimit (innerY, innerY + juce::jmax (e - h, 0), y);
    w = juce::jmin (w, innerWidth);
    return { x, y, w, h };
}

// Acts only when the step count has moved since the last call, so it can be called on every tick.
// The old hover cell is cleared first, because its row and step belong to the previous grid.
void MetronomeWidget::checkLayoutChange()
{
    if (stepCount == lastStepCount)
        return;
    lastStepCount = stepCount;
    hoverRow = hoverStep = -1;
    tapHover = lengthHover = syncHover = false;
    // The owner is told before the mouse is looked at. If it resizes the widget here, resized has
    // already replaced the areas when the hover and info text are worked out.
    if (onLayoutChanged)
        onLayoutChanged();
    if (isMouseOver (true))
    {
        const auto p = getMouseXYRelative();
        updateHover (p);
        showInfoAt (p);
    }
    repaintWhole();
}

void MetronomeWidget::repaintWhole()
{
    ++wholeRepaints;
    repaint();
}

// Model -----------------------------------------------------------------------------------------

juce::String MetronomeWidget::presetNameAt (int index) const
{
    if (presetNames.empty())
        return {};
    // Neighbours of the first and last preset wrap round, so index -1 names the last one.
    return presetNames[(size_t) wrapIndex (index, (int) presetNames.size())];
}

// Copies the drum state and returns whether something that is painted differs. It does not
// repaint, and it records the revision it has read, so the timer will not notice the same change
// again; callers must repaint themselves.
bool MetronomeWidget::refreshFromModel()
{
    const auto drums = commands.getProcessor().copyDrumMachine();
    // Taken from the same copy as the values below, so an edit made after the copy still shows up
    // as a new revision on the next tick.
    lastRevision = drums.revision;

    const auto oldPreset = activePreset;
    const auto oldName = presetName;
    const auto oldPattern = pattern;
    const auto oldClap = snareIsClap, oldMetronome = isMetronomePreset, oldSync = syncToDaw;
    const auto oldSteps = stepCount;

    snareIsClap = drums.snareIsClap;
    isMetronomePreset = drums.isMetronome;
    syncToDaw = drums.syncToDaw;
    pattern = drums.pattern;
    stepCount = drums.stepCount > 16 ? 32 : 16;
    presetNames.clear();
    for (const auto& entry : drums.entries)
        presetNames.push_back (drumGenreName (entry));
    // The stored index is forced into the list, so an index past the end selects the last preset.
    // An empty list gives index 0 and an empty name.
    activePreset = presetNames.empty() ? 0 : juce::jlimit (0, (int) presetNames.size() - 1, juce::jmax (0, (int) drums.activeIndex));
    presetName = presetNames.empty() ? juce::String() : presetNames[(size_t) activePreset];

    return oldPreset != activePreset || oldName != presetName || oldPattern != pattern || oldClap != snareIsClap
           || oldMetronome != isMetronomePreset || oldSteps != stepCount || oldSync != syncToDaw;
}

// Polls the processor and picks the smallest repaint that covers what changed: everything for a
// change of state, two columns when only the play step moved, and nothing otherwise.
void MetronomeWidget::timerCallback()
{
    auto& processor = commands.getProcessor();
    const auto on = processor.clickTrack.enabled.load();
    auto changed = false;
    // Comparing revisions first saves copying the whole drum state on ticks where it has not
    // changed.
    if (processor.drumMachineRevision() != lastRevision)
        changed = refreshFromModel();
    checkLayoutChange();

    const auto syncedNow = isSyncedToHost();
    // The shown tempo is the host's while synced. The click's own tempo is left untouched and
    // comes back when sync ends.
    const auto bpm = syncedNow ? processor.lastHostTempo.load() : processor.clickTrack.bpm.load();
    const auto step = processor.runtimeStatus.drumCurrentStep.load();
    // A metronome preset has no editable cells, so no cell may stay marked as hovered.
    if (isMetronomePreset)
        hoverRow = hoverStep = -1;
    const auto flashing = now() - tapFlashAt < tapFlashMs;

    // Testing flashShown as well gives one more repaint after the tap flash has run out; without
    // it the button would stay partly lit.
    if (on != clickOn || bpm != shownBpm || syncedNow != synced || changed || flashing || flashShown)
    {
        clickOn = on;
        shownBpm = bpm;
        synced = syncedNow;
        // The whole widget is repainted here, so the new step is stored too and the next tick does
        // not repaint its columns again.
        playStep = step;
        flashShown = flashing;
        repaintWhole();
        return;
    }
    if (step == playStep)
        return;
    const auto grid = currentGrid();
    // The old column loses its highlight and the new one gains it: going from step 3 to 4 repaints
    // those two. A step outside the grid gives an empty box, which is skipped.
    const auto oldBox = grid.stepRepaintBox (playStep), newBox = grid.stepRepaintBox (step);
    playStep = step;
    for (const auto& box : { oldBox, newBox })
        if (! box.isEmpty())
        {
            ++columnRepaints;
            repaint (box);
        }
}

// Edits -----------------------------------------------------------------------------------------

void MetronomeWidget::cyclePreset (int delta)
{
    auto& processor = commands.getProcessor();
    // The change is made on a copy and stored with one call, so the new index, selection revision
    // and pattern reach the processor together. It does not pass through performUndoable.
    auto drums = processor.copyDrumMachine();
    if (! drums.entries.empty())
    {
        const auto count = (int) drums.entries.size();
        // Stepping back from the first of 6 presets gives index 5.
        drums.activeIndex = wrapIndex (delta + (int) drums.activeIndex, count);
        ++drums.selectionRevision;
        drums.refreshActivePattern();
        processor.setDrumMachine (drums);
        commands.notifyHostStateChanged();
    }
    refreshFromModel();
    repaintWhole();
}

void MetronomeWidget::stepTempo (int direction, bool fast)
{
    // Starts from the click's own tempo and not from the shown one, which may be the host's. With
    // Shift held, a step down from 118 asks for 113. Both callers keep this from running while
    // synced.
    commands.state().setClickBpm (commands.getProcessor().clickTrack.bpm.load() + (float) (direction * (fast ? 5 : 1)));
    repaintWhole();
}

void MetronomeWidget::tapTempo()
{
    const auto t = now();
    const auto bpm = taps.tap (t);
    // A result of zero means there is no tempo yet, so the current one is kept. The button flashes
    // in either case, so the tap is still acknowledged.
    if (bpm > 0.0f)
    {
        commands.getProcessor().clickTrack.bpm.store (bpm);
        commands.notifyHostStateChanged();
    }
    tapFlashAt = t;
    repaintWhole();
}

void MetronomeWidget::openBpmField()
{
    // The field opens with the click's own tempo, rounded to a whole number, and is placed before
    // it becomes visible.
    bpmField->setText (rounded (commands.getProcessor().clickTrack.bpm.load()));
    bpmField->setBounds (bpmFieldBounds());
    bpmField->setVisible (true);
    bpmField->toFront (false);
    // Marks the edit as open, which lets commitBpmField act once.
    bpmEditing = true;
    bpmField->showEditor();
    // The inner editor exists only after showEditor, so the text can be selected and the key
    // listener added only now.
    if (auto* ed = bpmField->getCurrentTextEditor())
    {
        ed->selectAll();
        ed->addKeyListener (this);
    }
    repaintWhole();
}

void MetronomeWidget::commitBpmField()
{
    // Clearing the flag as it is read lets one edit commit at most once. After Escape the flag is
    // already false, so a later return callback changes nothing.
    if (! std::exchange (bpmEditing, false))
        return;
    bpmField->setVisible (false);
    const auto text = bpmField->getText().trim();
    const auto value = text.getFloatValue();
    // The character test turns away text such as -5 or 1e3. Empty text passes that test but reads
    // as zero, and is stopped by the last condition.
    if (text.containsOnly ("0123456789.") && std::isfinite (value) && value > 0.0f)
        commands.state().setClickBpm (value);
    repaintWhole();
}

// Listens to keys in the open tempo editor. Returning false passes the key on to the editor, and
// returning true ends its handling here.
bool MetronomeWidget::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* ed = bpmField->getCurrentTextEditor();
    if (ed == nullptr || origin != ed)
        return false;
    if (key == juce::KeyPress::escapeKey)
    {
        // The flag is dropped before the editor sees Escape, so closing it cannot commit the text.
        bpmEditing = false;
        return false;
    }
    if (key != juce::KeyPress::upKey && key != juce::KeyPress::downKey)
        return false;
    const auto text = ed->getText().trim();
    // Empty text counts from the shown tempo.
    auto value = text.isEmpty() ? (int) std::nearbyint (shownBpm) : text.getIntValue();
    // The limits apply after the step: 300 stays at 300 on Up, and a typed 5 jumps to 20. Only the
    // text changes here; the tempo is set on commit.
    value = juce::jlimit (20, 300, value + (key == juce::KeyPress::upKey ? 1 : -1));
    ed->setText (juce::String (value), false);
    ed->moveCaretToEnd (false);
    return true;
}

// Mouse -----------------------------------------------------------------------------------------

void MetronomeWidget::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    auto& processor = commands.getProcessor();
    const auto p = e.getPosition();
    // The same areas, preset kind and sync state decide what a press means and what is painted, so
    // an inert grid or a synced tempo is caught before the switch.
    const auto target = MetronomeLayout::pressTarget (areas, p, isMetronomePreset, isSyncedToHost());
    switch (target)
    {
        case Target::icon:
        {
            const auto on = ! processor.clickTrack.enabled.load();
            processor.clickTrack.enabled.store (on);
            commands.notifyHostStateChanged();
            // The copy is set by hand so that the repaint already shows the new state.
            clickOn = on;
            repaintWhole();
            break;
        }
        case Target::gridCell:
        {
            int row = -1, step = -1;
            if (currentGrid().cellAt (p.toFloat(), row, step))
                commands.state().toggleDrumStep (row, step);
            refreshFromModel();
            repaintWhole();
            break;
        }
        case Target::snareLabel:
            commands.performUndoable (UndoableStateCommand::makeDrumSnareClapAction (processor.commandTarget(), ! processor.copyDrumMachine().snareIsClap),
                                      "Snare Clap Swap");
            // Flips the painted copy straight away; the timer reads the stored value again when
            // the drum revision moves.
            snareIsClap = ! snareIsClap;
            repaintWhole();
            break;
        case Target::previousPreset: cyclePreset (-1); break;
        case Target::nextPreset: cyclePreset (1); break;
        case Target::lowerTempo: stepTempo (-1, e.mods.isShiftDown()); break;
        case Target::raiseTempo: stepTempo (1, e.mods.isShiftDown()); break;
        case Target::tempoField: openBpmField(); break;
        case Target::tap: tapTempo(); break;
        case Target::length:
            commands.state().toggleDrumPatternLength();
            refreshFromModel();
            // No repaint is asked for here, because checkLayoutChange does it when the step count
            // has changed, after the owner has had the chance to resize.
            checkLayoutChange();
            break;
        case Target::sync:
            if (! processor.isStandalone())
            {
                // The old value is read first, since it sets both the new value and the name of
                // the undo step: when sync was on, the step is called Drum Sync Off.
                const auto on = processor.copyDrumMachine().syncToDaw;
                commands.performUndoable (UndoableStateCommand::makeDrumSyncAction (processor.commandTarget(), ! on), on ? "Drum Sync Off" : "Drum Sync On");
            }
            refreshFromModel();
            // Switching sync changes which areas react, so the cursor and hover marks are worked
            // out again without a mouse move.
            updateHover (p);
            repaintWhole();
            break;
        case Target::inertMetronomeGrid:
        case Target::presetBox:
        case Target::syncedTempo:
        case Target::none: break;
    }
    // Runs after the action, so the text describes the new state.
    if (refreshesInfo (target))
        showInfoAt (p);
}

void MetronomeWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    // Only the sign of the wheel movement counts, so one event is one step however far the wheel
    // turned.
    const auto direction = wheel.deltaY > 0.0f ? 1 : -1;
    auto& processor = commands.getProcessor();
    const auto p = e.getPosition();
    if (areas.icon.contains (p))
    {
        // The command takes a whole click track record, so the current one is copied and only its
        // volume changed. Steps are 0.05 and stop at 0 and 1: from 0.98, scrolling up gives 1.
        Model::ClickTrack record = processor.clickTrack;
        record.volume = juce::jlimit (0.0f, 1.0f, processor.clickTrack.volume.load() + 0.05f * (float) direction);
        commands.performUndoable (UndoableStateCommand::makeClickTrackAction (processor.commandTarget(), record), "Click Volume Change");
    }
    else if (areas.presetBox.contains (p))
        cyclePreset (direction);
    else if ((areas.tempoBox.contains (p) || areas.grid.contains (p) || areas.tap.contains (p)) && ! isSyncedToHost())
        stepTempo (direction, e.mods.isShiftDown());
    showInfoAt (p);
}

// Works out the cursor and the hover marks for a point. The conditions follow those of a press, so
// controls that would do nothing keep the normal cursor.
void MetronomeWidget::updateHover (juce::Point<int> p)
{
    const auto standalone = commands.getProcessor().isStandalone();
    const auto syncedNow = isSyncedToHost();
    const auto clickable = areas.icon.contains (p) || ((areas.tempoBox.contains (p) || areas.tap.contains (p)) && ! syncedNow)
                           || areas.presetBox.contains (p) || areas.length.contains (p) || (areas.sync.contains (p) && ! standalone)
                           || ((areas.snareLabel.contains (p) || areas.grid.contains (p)) && ! isMetronomePreset);
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Arrows are coded 0 for the left one, 1 for the right one and -1 for neither. While synced
    // the tempo arrows do not light up.
    const auto tempoArrow = syncedNow ? -1 : (areas.lowerTempo.contains (p) ? 0 : (areas.raiseTempo.contains (p) ? 1 : -1));
    const auto presetArrow = areas.previousPreset.contains (p) ? 0 : (areas.nextPreset.contains (p) ? 1 : -1);
    const auto icon = areas.icon.contains (p), tap = areas.tap.contains (p), length = areas.length.contains (p);
    // The sync button gets a hover mark only while sync is off, since its filled state is painted
    // without one.
    const auto sync = areas.sync.contains (p) && ! syncToDaw && ! standalone;
    int row = -1, step = -1;
    // Row and step are set or cleared together, so testing one of them tells whether a cell is
    // hovered.
    if (isMetronomePreset || ! areas.grid.contains (p) || ! currentGrid().cellAt (p.toFloat(), row, step))
        row = step = -1;

    // Compared before the fields are overwritten. Mouse moves arrive often, and this limits
    // repaints to moves that alter a mark.
    const auto changed = tempoArrow != hoverTempoArrow || presetArrow != hoverPresetArrow || icon != iconHover || tap != tapHover
                         || length != lengthHover || sync != syncHover || row != hoverRow || step != hoverStep;
    hoverTempoArrow = tempoArrow;
    hoverPresetArrow = presetArrow;
    iconHover = icon;
    tapHover = tap;
    lengthHover = length;
    syncHover = sync;
    hoverRow = row;
    hoverStep = step;
    if (changed)
        repaintWhole();
}

void MetronomeWidget::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.getPosition());
    showInfoAt (e.getPosition());
}

void MetronomeWidget::mouseExit (const juce::MouseEvent&)
{
    // Looks at the marks before clearing them, so leaving the widget repaints only if something
    // was highlighted.
    const auto any = hoverTempoArrow >= 0 || hoverPresetArrow >= 0 || iconHover || tapHover || lengthHover || syncHover || hoverRow >= 0;
    hoverTempoArrow = hoverPresetArrow = hoverRow = hoverStep = -1;
    iconHover = tapHover = lengthHover = syncHover = false;
    if (any)
        repaintWhole();
    commands.setInfoText ({});
}

void MetronomeWidget::showInfoAt (juce::Point<int> p) { commands.setInfoText (infoTextAt (p)); }

// Returns the help text for a point, or an empty string outside the known areas. The first match
// wins, so smaller areas come before those that contain them: the snare label before the row
// labels, and the arrows before their boxes.
juce::String MetronomeWidget::infoTextAt (juce::Point<int> p) const
{
    auto& processor = commands.getProcessor();
    const auto clickBpm = processor.clickTrack.bpm.load();
    // The count comes from the widget's copy of the preset names, the same list that activePreset
    // indexes.
    const auto count = (int) presetNames.size();
    const auto syncedNow = isSyncedToHost();

    if (areas.icon.contains (p))
        return juce::String (isMetronomePreset ? "Metronome" : "Drum machine") + " is " + (processor.clickTrack.enabled.load() ? "on" : "off")
               + ". Click to toggle it; scroll to set its volume.";
    // Comes before the snare label, because in a metronome preset that label lies over a row that
    // is not a snare.
    if (isMetronomePreset && (areas.grid.contains (p) || areas.rowLabels.contains (p)))
        return "Metronome preset: a fixed 4/4 count, ACC on beat 1 and BEAT on 2, 3 and 4. It cannot be edited; cycle to another preset to program a pattern.";
    if (areas.snareLabel.contains (p))
        return juce::String ("Snare row plays a ") + (snareIsClap ? "clap" : "snare") + ". Click to switch it to a " + (snareIsClap ? "snare" : "clap")
               + " (saved with the project, applies to every drum preset).";
    if (areas.rowLabels.contains (p))
        return "Grid rows, top to bottom: CYMB (cymbal), SNR (snare), KICK, BASS (808).";
    if (areas.grid.contains (p))
        return "Drum grid: " + juce::String (stepCount)
               + " steps x 4 parts (Cymbal / Snare / Kick / 808). Click a cell to toggle a hit; editing a genre saves an editable copy of it.";
    // Must precede the tempo arrows and the tap button, whose texts would otherwise offer changes
    // that are not possible while synced.
    if (syncedNow && (areas.tempoBox.contains (p) || areas.tap.contains (p)))
        return "Drum tempo: " + rounded (processor.lastHostTempo.load())
               + " BPM from your DAW while SYNC is on. Turn SYNC off to set the drum machine's own tempo.";
    // Counts from the rounded tempo, so the text fits the number on display: 120.5 shows as 120
    // and the text offers 119.
    if (areas.lowerTempo.contains (p))
        return "Lower the tempo to " + juce::String ((int) std::nearbyint (clickBpm) - 1) + " BPM (hold Shift to step by 5).";
    if (areas.raiseTempo.contains (p))
        return "Raise the tempo to " + juce::String ((int) std::nearbyint (clickBpm) + 1) + " BPM (hold Shift to step by 5).";
    if (areas.tempoBox.contains (p))
        return "Drum tempo: " + rounded (clickBpm) + " BPM. Click to type a value; the arrows, Up/Down, or scroll (Shift for x5) change it.";
    if (areas.previousPreset.contains (p))
        return count > 0 ? "Previous preset: " + presetNameAt (activePreset - 1) + "." : juce::String();
    if (areas.nextPreset.contains (p))
        return count > 0 ? "Next preset: " + presetNameAt (activePreset + 1) + "." : juce::String();
    // The index starts at 0 and is shown from 1, so the first of 6 presets reads 1 of 6.
    if (areas.presetBox.contains (p))
        return "Preset: " + presetName + " (" + juce::String (activePreset + 1) + " of " + juce::String (count)
               + "). Editing a genre saves an editable copy; click the arrows or scroll to change preset.";
    if (areas.tap.contains (p))
        return "Tap tempo: click in time to set the tempo (now " + rounded (clickBpm)
               + " BPM). Two taps set it and each further tap refines the average; pause to start a fresh count.";
    if (areas.length.contains (p))
        return stepCount > 16 ? "Drum length: click to shrink to 16 steps. Bar 2 keeps its notes but stops playing until you expand again."
                              : "Drum length: click to expand to 32 steps (2 bars). An empty bar 2 starts as a copy of bar 1.";
    if (areas.sync.contains (p))
    {
        if (processor.isStandalone())
            return "Drum sync follows a DAW's play, tempo and bars, so it only works with the plugin inside a DAW.";
        if (syncToDaw)
            return "Drum sync is on: the drum machine plays only while your DAW plays, at the DAW's tempo, lined up with its bars. Click to go back to its own tempo.";
        return "Drum sync is off: the drum machine runs on its own tempo whether or not your DAW plays. Click to follow the DAW's play, tempo and bars.";
    }
    return {};
}

// Painting --------------------------------------------------------------------------------------

juce::Colour MetronomeWidget::ink (float alpha) const
{
    // Turns a 0 to 1 opacity into a byte: 0.2 gives 51. The limits keep a value outside that range
    // from wrapping round in the cast.
    return inkColour.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) std::nearbyint (alpha * 255.0f)));
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (inkColour.withAlpha ((juce::uint8) 0x38));
    // The outline is set in by 0.75, so its 1 pixel stroke stays inside the component.
    g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax (w - 1.5f, 0.0f), juce::jmax (h - 1.5f, 0.0f), 6.0f, 1.0f);
    if (! areas.icon.isEmpty())
        paintIcon (g);
    if (! areas.rowLabels.isEmpty())
        paintRowLabels (g);
    // An area can be empty in a small widget: at a width of 234 or less the grid has no width and
    // is left out.
    if (! areas.grid.isEmpty())
        paintGrid (g);
    if (! areas.tempoBox.isEmpty())
        paintTempo (g);
    if (! areas.presetBox.isEmpty())
        paintPreset (g);
    paintButtons (g);
}

// Draws a metronome or a drum, depending on the preset kind. Measurements are fractions of the
// icon area, so the drawing scales with it.
void MetronomeWidget::paintIcon (juce::Graphics& g) const
{
    const auto a = areas.icon.toFloat();
    if (isMetronomePreset)
    {
        const auto left = a.getX() + 0.14f * a.getWidth(), bw = juce::jmax (0.72f * a.getWidth(), 0.0f);
        const auto top = a.getY() + 0.2f * a.getHeight(), bh = juce::jmax (0.6f * a.getHeight(), 0.0f);
        const auto cx = left + bw / 2.0f, bottom = top + bh;
        juce::Path body;
        body.startNewSubPath (cx - 0.42f * bw, bottom);
        body.lineTo (cx + 0.42f * bw, bottom);
        body.lineTo (cx + 0.17f * bw, top);
        body.lineTo (cx - 0.17f * bw, top);
        body.closeSubPath();
        g.setColour (clickOn ? accent : inkColour.withAlpha ((juce::uint8) 0x61));
        g.fillPath (body);
        const juce::Line<float> pendulum (cx - 0.02f * bw, bottom - 0.14f * bh, cx + 0.18f * bw, top + 0.16f * bh);
        g.setColour (clickOn ? juce::Colours::black.withAlpha ((juce::uint8) 0x8C) : inkColour.withAlpha ((juce::uint8) 0x38));
        g.drawLine (pendulum, 1.6f);
        // The bob sits 45 percent of the way up the pendulum and takes the colour already set for
        // the line.
        const auto bob = pendulum.getPointAlongLineProportionally (0.45f);
        const auto d = 0.16f * bw;
        g.fillEllipse (bob.x - d / 2.0f, bob.y - d / 2.0f, d, d);
        return;
    }
    const auto left = a.getX() + 0.16f * a.getWidth(), bw = juce::jmax (0.68f * a.getWidth(), 0.0f);
    const auto top = a.getY() + 0.24f * a.getHeight(), bh = juce::jmax (0.52f * a.getHeight(), 0.0f);
    // Height of the drum's top and bottom ellipses. The side lines start and end at half of it,
    // which is where the ellipses are widest.
    const auto m = 0.34f * bh;
    juce::Colour colour;
    if (iconHover)
        colour = clickOn ? juce::Colour (0xFFECCC87) : inkColour.withAlpha ((juce::uint8) 0xA6);
    else
        colour = clickOn ? accent : inkColour.withAlpha ((juce::uint8) 0x61);
    g.setColour (colour);
    g.drawEllipse (left, top, bw, m, 1.4f);
    g.drawLine (left, top + m / 2.0f, left, top + bh - m / 2.0f, 1.4f);
    g.drawLine (left + bw, top + m / 2.0f, left + bw, top + bh - m / 2.0f, 1.4f);
    g.drawEllipse (left, top + bh - m, bw, m, 1.4f);
    g.fillEllipse (left + 0.34f * bw, top + 0.3f * m, juce::jmax (0.32f * bw, 0.0f), juce::jmax (0.4f * m, 0.0f));
}

// Takes the row centres from the grid, so the labels stay level with their dots when the rows are
// squeezed.
void MetronomeWidget::paintRowLabels (juce::Graphics& g) const
{
    const auto grid = currentGrid();
    static const char* const metronomeLabels[] = { "ACC", "BEAT" };
    // Not static, unlike the metronome labels, because the second entry depends on the current
    // snare setting.
    const char* const drumLabels[] = { "CYMB", snareIsClap ? "CLAP" : "SNR", "KICK", "BASS" };
    g.setColour (ink ((clickOn ? 0.9f : 0.5f) * (isMetronomePreset ? 0.65f : 1.0f)));
    g.setFont (labelFont.withHeight (9.0f));
    const auto a = areas.rowLabels;
    // A metronome grid has two rows and a drum grid four, which matches the length of the label
    // array used in each case.
    for (int i = 0; i < grid.rows; ++i)
    {
        const auto centre = grid.firstRow + (float) i * grid.rowPitch;
        g.drawText (isMetronomePreset ? metronomeLabels[i] : drumLabels[i],
                    juce::Rectangle<float> ((float) a.getX(), centre - grid.rowPitch / 2.0f, (float) juce::jmax (a.getWidth() - 4, 0), grid.rowPitch),
                    juce::Justification (34), false);
    }
}

void MetronomeWidget::paintGrid (juce::Graphics& g) const
{
    const auto grid = currentGrid();
    const auto rowFactor = isMetronomePreset ? 0.65f : 1.0f;
    const auto area = grid.area.toFloat();
    // The play step can be negative or beyond the last column, for example just after the pattern
    // was shortened, and then no column is highlighted.
    if (clickOn && playStep >= 0 && playStep < grid.steps)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x1F));
        g.fillRoundedRectangle (grid.firstColumn + (float) playStep * grid.columnPitch - grid.columnPitch / 2.0f, area.getY() + 2.0f,
                                grid.columnPitch, area.getHeight() - 4.0f, 2.0f);
    }
    for (int i = 0; i < grid.rows; ++i)
        for (int j = 0; j < grid.steps; ++j)
        {
            const auto hit = pattern[(size_t) i][(size_t) j];
            const auto current = clickOn && j == playStep;
            // Empty cells on each fourth step are brighter, to mark the beats. A hit has alpha
            // 0.85, or 1 on the playing step; with the click off it drops to 0.85 * 0.5 = 0.425.
            const auto base = hit ? (current ? 1.0f : 0.85f) : (j % 4 == 0 ? 0.26f : 0.15f);
            const auto alpha = (clickOn ? base : base * 0.5f) * rowFactor;
            // With a dot size of 7.5, an empty cell is 6.375 across and a hit on the playing step
            // 8.5.
            const auto diameter = hit ? (current ? grid.dot + 1.0f : grid.dot) : 0.85f * grid.dot;
            const auto c = grid.cellCentre (i, j);
            g.setColour ((hit ? accent : inkColour).withAlpha (alpha));
            g.fillEllipse (c.x - diameter / 2.0f, c.y - diameter / 2.0f, diameter, diameter);
            // Drawn over the cell's own dot. A hit gets a ring around it so its fill stays
            // visible, while an empty cell gets a full-size dot that previews the hit.
            if (i == hoverRow && j == hoverStep)
            {
                if (hit)
                {
                    g.setColour (accent.withAlpha ((juce::uint8) 0x8C));
                    g.drawEllipse (c.x - grid.dot / 2.0f - 1.5f, c.y - grid.dot / 2.0f - 1.5f, grid.dot + 3.0f, grid.dot + 3.0f, 1.2f);
                }
                else
                {
                    g.setColour (accent.withAlpha ((juce::uint8) 0x66));
                    g.fillEllipse (c.x - grid.dot / 2.0f, c.y - grid.dot / 2.0f, grid.dot, grid.dot);
                }
            }
        }
}

namespace
{
// Draws a triangle 7.7 wide and 11 high, centred across the arrow area and vertically in the box,
// so both arrows of a box sit on one line.
void paintArrow (juce::Graphics& g, juce::Rectangle<int> arrow, juce::Rectangle<int> box, bool pointsLeft, juce::Colour colour)
{
    const auto mx = (float) (arrow.getX() + arrow.getWidth() / 2);
    const auto my = (float) box.getY() + (float) box.getHeight() / 2.0f;
    juce::Path path;
    if (pointsLeft)
        path.addTriangle (mx + 3.85f, my - 5.5f, mx + 3.85f, my + 5.5f, mx - 3.85f, my);
    else
        path.addTriangle (mx - 3.85f, my - 5.5f, mx - 3.85f, my + 5.5f, mx + 3.85f, my);
    g.setColour (colour);
    g.fillPath (path);
}
} // namespace

void MetronomeWidget::paintTempo (juce::Graphics& g) const
{
    const auto e = (float) areas.tempoHeight;
    // The painted number is left out while the text field covers the same place.
    if (! bpmField->isVisible())
    {
        const auto innerX = (float) (areas.tempoBox.getX() + MetronomeLayout::arrowWidth);
        const auto innerWidth = (float) juce::jmax (juce::jmax (106 - MetronomeLayout::arrowWidth, 0) - MetronomeLayout::arrowWidth, 0);
        const auto number = rounded (shownBpm);
        const auto numberFont = labelFont.withHeight (14.0f), unitFont = labelFont.withHeight (9.0f);
        const auto n = numberFont.getStringWidthFloat (number), b = unitFont.getStringWidthFloat ("BPM");
        // Number, a 3 pixel gap and the unit are centred as one group; bpmFieldBounds repeats this
        // sum, so the two must change together.
        const auto startX = innerX + (innerWidth - (n + 3.0f + b)) / 2.0f;
        const auto y = (float) areas.tempoBox.getY();
        g.setFont (numberFont);
        g.setColour (ink (clickOn ? 0.9f : 0.5f));
        // The rectangle is 1 pixel wider on both sides than the measured text, which leaves the
        // centred text in place but gives it room.
        g.drawText (number, juce::Rectangle<float> (startX - 1.0f, y, juce::jmax (n + 2.0f, 0.0f), juce::jmax (e, 0.0f)), juce::Justification::centred, false);
        g.setFont (unitFont);
        g.setColour (ink (clickOn ? 0.55f : 0.35f));
        g.drawText ("BPM", juce::Rectangle<float> (startX + n + 3.0f - 1.0f, y, juce::jmax (b + 2.0f, 0.0f), juce::jmax (e, 0.0f)),
                    juce::Justification::centred, false);
    }
    const auto syncedNow = isSyncedToHost();
    const auto dim = syncedNow ? ink (0.2f) : ink (clickOn ? 0.55f : 0.35f);
    paintArrow (g, areas.lowerTempo, areas.tempoBox, true, hoverTempoArrow == 0 ? accent : dim);
    paintArrow (g, areas.raiseTempo, areas.tempoBox, false, hoverTempoArrow == 1 ? accent : dim);
}

void MetronomeWidget::paintPreset (juce::Graphics& g) const
{
    const auto dim = ink (clickOn ? 0.55f : 0.35f);
    paintArrow (g, areas.previousPreset, areas.presetBox, true, hoverPresetArrow == 0 ? accent : dim);
    paintArrow (g, areas.nextPreset, areas.presetBox, false, hoverPresetArrow == 1 ? accent : dim);
    const auto box = areas.presetBox;
    g.setColour (ink (clickOn ? 0.9f : 0.5f));
    g.setFont (labelFont.withHeight (14.0f));
    // A long name is kept on one line between the arrows and may be squeezed to 40 percent of its
    // width.
    g.drawFittedText (presetName,
                      { box.getX() + MetronomeLayout::arrowWidth, box.getY(),
                        juce::jmax (juce::jmax (box.getWidth() - MetronomeLayout::arrowWidth, 0) - MetronomeLayout::arrowWidth, 0), box.getHeight() },
                      juce::Justification::centred, 1, 0.4f);
}

void MetronomeWidget::paintButtons (juce::Graphics& g) const
{
    // The frame is drawn at 0.7 of the given alpha, so it is fainter than the button's text.
    const auto frame = [&g, this] (juce::Rectangle<int> area, float alpha) {
        g.setColour (ink (0.7f * alpha));
        g.drawRoundedRectangle ((float) area.getX() + 1.0f, (float) area.getY(), (float) juce::jmax (area.getWidth() - 2, 0),
                                (float) juce::jmax (area.getHeight(), 0), 4.0f, 1.0f);
    };
    const auto syncedNow = isSyncedToHost();
    g.setFont (labelFont.withHeight (10.5f));

    if (! areas.tap.isEmpty())
    {
        const auto elapsed = (float) (now() - tapFlashAt);
        // Fades in a straight line from 1 at the tap to 0 after tapFlashMs. With the click on and
        // no sync, the button starts at 0.6 + 0.4 = 1 and is at 0.8 halfway through.
        const auto flash = elapsed < (float) tapFlashMs ? 1.0f - elapsed / (float) tapFlashMs : 0.0f;
        const auto base = syncedNow ? 0.2f : (clickOn ? 0.6f : 0.35f);
        const auto a = juce::jlimit (0.0f, 1.0f, base + 0.4f * flash);
        frame (areas.tap, a);
        g.setColour (tapHover && ! syncedNow ? accent : ink (a));
        g.drawText ("TAP", areas.tap, juce::Justification::centred, false);
    }
    if (! areas.length.isEmpty())
    {
        const auto a = clickOn ? 0.6f : 0.35f;
        frame (areas.length, a);
        g.setColour (lengthHover ? accent : ink (a));
        g.drawFittedText (stepCount > 16 ? "SHRINK" : "EXPAND", areas.length, juce::Justification::centred, 1, 0.8f);
    }
    if (! areas.sync.isEmpty())
    {
        if (commands.getProcessor().isStandalone())
        {
            // Dividing by 0.7 cancels the factor inside frame, so the outline has the same 0.2
            // alpha as the text.
            frame (areas.sync, 0.2f / 0.7f);
            g.setColour (ink (0.2f));
        }
        else if (syncToDaw)
        {
            g.setColour (syncFill);
            g.fillRoundedRectangle ((float) areas.sync.getX() + 1.0f, (float) areas.sync.getY(), (float) juce::jmax (areas.sync.getWidth() - 2, 0),
                                    (float) juce::jmax (areas.sync.getHeight(), 0), 4.0f);
            g.setColour (syncText);
        }
        else
        {
            const auto a = clickOn ? 0.6f : 0.35f;
            frame (areas.sync, a);
            g.setColour (syncHover ? accent : ink (a));
        }
        g.drawText ("SYNC", areas.sync, juce::Justification::centred, false);
    }
}
