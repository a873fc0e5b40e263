// The rack section's detail panel: the knobs, switches and displays of every effect type, how
// each is built, laid out and shown, and what each does when used.

#include "plugin/ui/effects/rack/EffectsRackSection.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/effects/displays/CompressorActivityGraph.h"
#include "plugin/ui/effects/displays/CutGraph.h"
#include "plugin/ui/effects/displays/EqCurveDisplay.h"
#include "plugin/ui/effects/displays/FilterCurveDisplay.h"
#include "plugin/ui/effects/rack/EffectPickerContent.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"

#include <cmath>

namespace
{
const juce::Colour accent (0xFFF8CA96);
const juce::Colour dark (0xFF48423A);

// Column n of the knob grid starts at 16 + 96 * n, so neighbouring 72 px knobs have 24 px between
// them.
constexpr int knobWidth = 72, knobHeight = 102, knobTop = 86, knobLeft = 16, knobPitch = 96;
// These are columns 3 and 4 of that grid: 16 + 96 * 3 = 304 and 16 + 96 * 4 = 400. The reverb mix
// knob uses the further one when ReverbType equals shimmerType.
constexpr int reverbMixX = 304, shimmerMixX = 400;
constexpr int shimmerType = 3;

std::unique_ptr<KorvoControlButton> makeSwitchFace (const juce::String& label)
{
    auto button = std::make_unique<KorvoControlButton> (label, accent);
    button->setCustomColours (dark, accent, accent, dark);
    return button;
}

// Picks the mix knob by its row, a reverb knob that belongs to every reverb type, not by its
// label. A second row of that kind would be moved to the same spot.
bool isReverbMix (const EffectControls::Knob& row)
{
    return row.effect == EffectTypes::reverb && row.reverbType == EffectControls::everyReverbType;
}
} // namespace

// Construction -------------------------------------------------------------------------------------

std::unique_ptr<KorvoRotaryKnob> EffectsRackSection::createKnob (const EffectControls::Knob& row)
{
    auto knob = makeKorvoRotaryKnob (row.label, bodyFont);
    knob->setComponentID (row.componentId);
    knob->setRange (row.minimum, row.maximum, row.step);
    if (row.hasMidPoint())
        knob->setSkewFactorFromMidPoint (row.midPoint);
    knob->setDoubleClickReturnValue (row.resetValue);
    if (row.bipolar)
        knob->setBipolar();
    // A copy goes into the formatter, so it does not have to reach back into the row.
    const auto text = row.text;
    knob->valueFormatter = [text] (double v) { return formatEffectValue (text, v); };

    // The weak reference becomes null once the section is deleted, so a callback that fires late
    // does nothing. The raw knob pointer is good inside these callbacks because the knob itself
    // holds them. The row is kept by address: it must outlive the knob, as the entries of the
    // EffectControls::knobs table do, and a temporary row would leave a dangling pointer.
    juce::WeakReference<EffectsRackSection> self (this);
    auto* raw = knob.get();
    const auto* entry = &row;
    // A drag is one gesture: it begins here, each value on the way goes through knobChanged, and
    // onDragEnd closes it. Keep the pair balanced when changing either end.
    knob->onDragStart = [self] {
        if (self != nullptr)
            self->beginGesture();
    };
    knob->onValueChange = [self, entry, raw] (double v) {
        if (self != nullptr)
            self->knobChanged (*entry, v, *raw);
    };
    knob->onDragEnd = [self] {
        if (self != nullptr)
            self->endGesture (true);
    };
    // The value text is read when the mouse enters, not when the knob is made, so the hint shows
    // the current value.
    knob->onMouseEnter = [self, entry, raw] {
        if (self != nullptr)
            self->showInfo (juce::String (entry->label) + ": " + raw->valueText() + " (drag to change, double click to reset)");
    };
    knob->onMouseExit = [self] {
        if (self != nullptr)
            self->clearInfo();
    };
    // Knobs start out visible, unlike the enable button and the displays. refreshDetailControls
    // then hides those that do not belong to the effect shown.
    addAndMakeVisible (*knob);
    return knob;
}

// Builds one switch from its table row. As with the knobs, the row is held by address and must
// outlive the button.
std::unique_ptr<KorvoControlButton> EffectsRackSection::createSwitchButton (const EffectControls::Switch& row)
{
    auto button = makeSwitchFace (row.label);
    button->setComponentID (row.componentId);
    // The number is limited before the cast, so a row holding 5 gives segment 3 and not a value
    // outside 0 to 3.
    button->setSegmentPosition ((KorvoControlButton::Segment) juce::jlimit (0, 3, row.segment));

    juce::WeakReference<EffectsRackSection> self (this);
    const auto* entry = &row;
    button->onClick = [self, entry] {
        if (self == nullptr)
            return;
        // The row edits a copy of the rack, which is committed whole under the row's undo name. A
        // click is a single finished edit, so it needs no gesture around it as a knob drag does.
        // The refresh follows the commit so that buttons, knobs and graphs show the result.
        auto rack = self->workingRack;
        entry->apply (rack, self->selectedEqBand);
        self->commitRackEdit (rack, entry->undoName);
        self->refreshFromRack();
    };
    const juce::String tooltip (row.tooltip);
    button->onHoverChanged = [self, tooltip] (bool over) {
        if (self != nullptr)
            over ? self->showInfo (tooltip) : self->clearInfo();
    };
    addAndMakeVisible (*button);
    return button;
}

// Makes every control of the panel. It has to run before layoutDetailControls,
// refreshDetailControls and updateGraphs, which use the enable button and the displays without a
// null check.
void EffectsRackSection::createDetailControls()
{
    enableButton = makeSwitchFace ("Off");
    enableButton->setComponentID ("rackDetailEnable");
    juce::WeakReference<EffectsRackSection> self (this);
    enableButton->onClick = [self] {
        if (self != nullptr)
            self->toggleEffectEnabled (self->workingRack.selectedEffect);
    };
    enableButton->onHoverChanged = [self] (bool over) {
        if (self != nullptr)
            over ? self->showInfo ("Toggle the selected effect on or off") : self->clearInfo();
    };
    addChildComponent (*enableButton);

    knobControls.reserve (EffectControls::knobs.size());
    for (const auto& row : EffectControls::knobs)
    {
        KnobControl control;
        control.row = &row;
        // The column is the number of earlier knobs with the same effect and reverb type, so table
        // order is order from left to right. The third knob of an effect lands two pitches, 192
        // px, right of its first. Knobs of different reverb types reuse the same columns, which
        // works because knobVisible shows one type at a time.
        for (const auto& earlier : knobControls)
            if (earlier.row->effect == row.effect && earlier.row->reverbType == row.reverbType)
                ++control.rowIndex;
        control.knob = createKnob (row);
        knobControls.push_back (std::move (control));
    }

    // Button i belongs to row i of the table. Layout and refresh pair the two by index alone, so
    // the order must match and no button may be left out.
    for (const auto& row : EffectControls::switches)
        switchControls.push_back (createSwitchButton (row));

    filterCurve = std::make_unique<FilterCurveDisplay>();
    eqCurve = std::make_unique<EqCurveDisplay> (*this);
    delayCutGraph = std::make_unique<CutGraph> (*this, CutGraph::delayTexts());
    reverbCutGraph = std::make_unique<CutGraph> (*this, CutGraph::reverbTexts());
    compressorGraph = std::make_unique<CompressorActivityGraph> (*this, commands.getProcessor().runtimeStatus);
    // The displays have different types, and an initialiser list needs one, hence the casts. They
    // are added hidden, and refreshDetailControls shows the one that fits.
    for (juce::Component* display : { (juce::Component*) filterCurve.get(), (juce::Component*) eqCurve.get(),
                                      (juce::Component*) delayCutGraph.get(), (juce::Component*) reverbCutGraph.get(),
                                      (juce::Component*) compressorGraph.get() })
        addChildComponent (*display);
}

// Use ----------------------------------------------------------------------------------------------

void EffectsRackSection::knobChanged (const EffectControls::Knob& row, double value, KorvoRotaryKnob& knob)
{
    // A value that is not a number never reaches the model or the engine.
    if (! std::isfinite (value))
        return;
    // The new value is written into a copy of the rack and pushed live as a whole. The graphs draw
    // from workingRack, not from this copy, so they are updated after the push.
    auto rack = workingRack;
    row.write (rack, selectedEqBand, (float) value);
    pushRackLive (rack);
    showInfo (juce::String (row.label) + ": " + knob.valueText());
    updateGraphs();
}

// Brings only the knob values in line with workingRack; visibility, positions, switches and graphs
// stay as they are. A value that is not finite is skipped and the knob keeps its last one.
void EffectsRackSection::syncKnobValues()
{
    for (auto& control : knobControls)
        if (const auto value = control.row->read (workingRack, selectedEqBand); std::isfinite (value))
            control.knob->setValue (value);
}

// Layout and visibility ------------------------------------------------------------------------------

void EffectsRackSection::layoutDetailControls()
{
    // The enable button (w - 80 plus 64) and the displays (w - 396 plus 380) both end 16 px before
    // the right edge.
    const auto w = getWidth();
    enableButton->setBounds (w - 80, 52, 64, 22);

    for (auto& control : knobControls)
        control.knob->setBounds (knobLeft + knobPitch * control.rowIndex, knobTop, knobWidth, knobHeight);
    // Runs after the grid loop because it overrides the column that loop gave the mix knob.
    for (auto& control : knobControls)
        if (isReverbMix (*control.row))
            control.knob->setTopLeftPosition (workingRack.ReverbType == shimmerType ? shimmerMixX : reverbMixX, knobTop);

    // All five share one rectangle. Each is shown for a different effect type, so no two are
    // visible together.
    for (juce::Component* display : { (juce::Component*) filterCurve.get(), (juce::Component*) eqCurve.get(),
                                      (juce::Component*) delayCutGraph.get(), (juce::Component*) reverbCutGraph.get(),
                                      (juce::Component*) compressorGraph.get() })
        display->setBounds (w - 396, 76, 380, 150);

    // The filter and reverb switches follow the title word, so their start depends on its width in
    // the 19 px font. If "Filter" measures 50 px, the three buttons start at 84, 136 and 188, and
    // at 52 px wide they touch and read as one strip.
    const auto titleWidth = [this] (const char* word) { return juce::roundToInt (bodyFont.withHeight (19.0f).getStringWidthFloat (word)); };
    const auto filterW = titleWidth ("Filter"), reverbW = titleWidth ("Reverb");
    const int filterX[] = { filterW + 34, filterW + 86, filterW + 138 };
    const juce::Rectangle<int> reverbBounds[] = { { reverbW + 34, 52, 84, 22 }, { reverbW + 118, 52, 62, 22 },
                                                  { reverbW + 180, 52, 62, 22 }, { reverbW + 242, 52, 72, 22 } };
    const juce::Rectangle<int> distortionBounds[] = { { 216, 111, 60, 22 }, { 284, 111, 60, 22 } };
    // Used for both the low and the high band switches, which may overlap because they need band 0
    // and band 7 selected respectively.
    const juce::Rectangle<int> bandBounds[] = { { 240, 52, 54, 22 }, { 294, 52, 54, 22 }, { 348, 52, 54, 22 } };
    const juce::Rectangle<int> slopeBounds[] = { { 216, 111, 40, 22 }, { 256, 111, 40, 22 } };

    // Each counter hands out the next place in its strip, so table order is screen order. The
    // arrays are indexed without a check: the table may hold at most three filter, four reverb,
    // two distortion, two slope, and three switches for each end band. A longer strip needs more
    // bounds first.
    int filterIndex = 0, reverbIndex = 0, distortionIndex = 0, lowIndex = 0, highIndex = 0, slopeIndex = 0;
    for (size_t i = 0; i < switchControls.size(); ++i)
    {
        const auto& row = EffectControls::switches[i];
        auto& button = *switchControls[i];
        using G = EffectControls::SwitchGroup;
        // Filter, reverb and distortion rows are placed by effect, whatever their group. The
        // remaining rows go by group, and those in none of the three named groups share the single
        // place at x 312.
        if (row.effect == EffectTypes::filter)
            button.setBounds (filterX[filterIndex++], 52, 52, 22);
        else if (row.effect == EffectTypes::reverb)
            button.setBounds (reverbBounds[reverbIndex++]);
        else if (row.effect == EffectTypes::distortion)
            button.setBounds (distortionBounds[distortionIndex++]);
        else if (row.group == G::lowBand)
            button.setBounds (bandBounds[lowIndex++]);
        else if (row.group == G::highBand)
            button.setBounds (bandBounds[highIndex++]);
        else if (row.group == G::cutSlope)
            button.setBounds (slopeBounds[slopeIndex++]);
        else
            button.setBounds (312, 111, 60, 22);
    }

    pickerViewport.setBounds (12, 80, juce::jmax (w - 24, 0), 148);
    // Room is left for the scroll bar, and the width never drops below 120. The content is at
    // least as tall as the viewport and grows past it, so that it scrolls, when the buttons need
    // more.
    const auto contentWidth = juce::jmax (pickerViewport.getWidth() - pickerViewport.getScrollBarThickness(), 120);
    picker->setSize (contentWidth, juce::jmax (pickerViewport.getHeight(), picker->layoutButtons (contentWidth, false)));
}

// The reverb type is compared for every effect, so a knob of another effect must carry
// everyReverbType, or it would come and go with the reverb setting.
bool EffectsRackSection::knobVisible (const KnobControl& control, EffectType detailType) const
{
    const auto& row = *control.row;
    return row.effect == detailType
           && (row.reverbType == EffectControls::everyReverbType || row.reverbType == workingRack.ReverbType);
}

// The low and high groups belong to the two end bands, 0 and 7; bands 1 to 6 show neither. Slope
// switches appear only while the selected band is in a cut mode.
bool EffectsRackSection::switchVisible (const EffectControls::Switch& row, EffectType detailType) const
{
    if (row.effect != detailType)
        return false;
    switch (row.group)
    {
        case EffectControls::SwitchGroup::always:   return true;
        case EffectControls::SwitchGroup::lowBand:  return selectedEqBand == 0;
        case EffectControls::SwitchGroup::highBand: return selectedEqBand == 7;
        case EffectControls::SwitchGroup::cutSlope: return EffectControls::isEqCutMode (workingRack, selectedEqBand);
    }
    return false;
}

// Sets visibility, values, active states and dimming of the whole panel from workingRack, then
// redraws the graphs. Call it after the effect shown, the selected band or the rack has changed.
void EffectsRackSection::refreshDetailControls (EffectType detailType)
{
    // Limits the band used to read the rack: -1 reads band 0 and 9 reads band 7.
    const auto band = juce::jlimit (0, 7, selectedEqBand);
    const auto cutMode = EffectControls::isEqCutMode (workingRack, band);

    for (auto& control : knobControls)
    {
        auto& knob = *control.knob;
        knob.setVisible (knobVisible (control, detailType));
        // A stored rack is not trusted to hold numbers; the knob keeps its place for one that does not.
        if (const auto value = control.row->read (workingRack, band); std::isfinite (value))
            knob.setValue (value);
        // Repeated from the layout because the reverb type can change without a resize.
        if (isReverbMix (*control.row))
            knob.setTopLeftPosition (workingRack.ReverbType == shimmerType ? shimmerMixX : reverbMixX, knobTop);
        // The gain of a cut does nothing, so its knob is dimmed and left alone by the mouse.
        if (control.row->effect == EffectTypes::eq && control.row->bipolar)
        {
            knob.setDimmed (cutMode);
            knob.setInterceptsMouseClicks (! cutMode, ! cutMode);
        }
    }

    for (size_t i = 0; i < switchControls.size(); ++i)
    {
        const auto& row = EffectControls::switches[i];
        auto& button = *switchControls[i];
        button.setVisible (switchVisible (row, detailType));
        button.setActive (row.isActive (workingRack, band));
    }

    // The enable button follows the rack's selected effect, not detailType, and is hidden while
    // the picker is open.
    const auto selected = workingRack.selectedEffect;
    const auto on = workingRack.isEnabled (selected);
    enableButton->setText (on ? "On" : "Off");
    enableButton->setActive (on);
    enableButton->setVisible (! pickerOpen && isValidEffectType (selected));

    // At most one display is shown; an effect without one, such as distortion, hides all five.
    filterCurve->setVisible (detailType == EffectTypes::filter);
    delayCutGraph->setVisible (detailType == EffectTypes::delay);
    reverbCutGraph->setVisible (detailType == EffectTypes::reverb);
    eqCurve->setVisible (detailType == EffectTypes::eq);
    compressorGraph->setVisible (detailType == EffectTypes::compressor);
    updateGraphs();
}

// Feeds all five displays, hidden ones too, so each is already current when it is shown. It reads
// workingRack and changes nothing in it.
void EffectsRackSection::updateGraphs()
{
    const auto& r = workingRack;
    const auto rate = getSampleRate();
    filterCurve->setParameters (r.FilterMode, r.FilterCutoffHz, r.FilterResonance, rate);

    EffectResponse::EqBands bands;
    bands.frequencies = r.EqBandFreqHz;
    bands.gainsDb = r.EqBandGainDb;
    bands.qs = r.EqBandQ;
    bands.lowType = r.EqLowBandType;
    bands.highType = r.EqHighBandType;
    bands.lowSlope = r.EqLowBandSlope;
    bands.highSlope = r.EqHighBandSlope;
    eqCurve->setBands (bands, juce::jlimit (0, 7, selectedEqBand), rate);

    delayCutGraph->setCuts (r.DelayLowCutHz, r.DelayHighCutHz, rate);
    reverbCutGraph->setCuts (r.ReverbLowCutHz, r.ReverbHighCutHz, rate);
    compressorGraph->setState (track, r.CompressorThresholdDb, r.CompressorMakeupDb, r.CompressorMix, r.CompressorEnabled);
}
