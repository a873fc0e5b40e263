/*
 * Builds, paints and polls the strip of controls for the active track. The constructor creates the
 * child controls, runs one refresh and then starts the timer, so the texts exist before the first
 * paint. On a timer tick refreshHeaderValues compares the processor's values with the last shown
 * ones, remakes texts after a change and ends in refreshControlStates, which updates the toggles,
 * stems and pill. Clicks go the other way: they run a command or raise a request flag, and the
 * ones that change a value refresh at once instead of waiting for a tick. Hovering writes the
 * editor's info text and sets hoveredGroup, which paint reads to choose colours.
 */
#include "plugin/ui/pages/header/TrackHeaderSection.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/state/StemMode.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackHeaderCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/pages/header/ProgressPill.h"
#include "plugin/ui/pages/header/TrackHeaderTexts.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "plugin/ui/screen/widgets/buttons/TransparentHotspot.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"

namespace
{
const juce::Colour dark { 0xFF48423A }, accent { 0xFFF8CA96 }, white { 0xFFFFFFFF };
// The first byte is alpha: the label colours are white and accent at 0x8C (140 of 255, about 55%),
// and the unlit dot is white at 0x40 (about 25%).
const juce::Colour labelWhite { 0x8CFFFFFF }, labelAccent { 0x8CF8CA96 }, dotOff { 0x40FFFFFF };

const char* const upArrowSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8" viewBox="0 0 12 8"><path d="M6 0.8L11.2 7.2L0.8 7.2Z" fill="#FFFFFF"/></svg>)svg";
const char* const downArrowSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8" viewBox="0 0 12 8"><path d="M0.8 0.8L11.2 0.8L6 7.2Z" fill="#FFFFFF"/></svg>)svg";

// Gives the caller ownership of the drawable, or null when the text is not well-formed XML.
std::unique_ptr<juce::Drawable> parseSvg (const char* svg)
{
    if (auto xml = juce::parseXML (juce::String (svg)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// Kerning is a share of the font height, so 0.06 at height 11 adds about 0.66 pixels after a
// character. measureSourceBlock and the painting code both use these two helpers, which keeps
// measured and drawn widths equal.
juce::Font labelFont (const juce::Font& light) { return light.withHeight (11.0f).withExtraKerningFactor (0.06f); }
juce::Font valueFont (const juce::Font& light) { return light.withHeight (17.0f).withExtraKerningFactor (0.0f); }

// Both arrays are indexed by button position and must stay in step with buttonStems, whose stem
// numbers are not in button order: BASS at index 2 plays stem 4 and OTHER at index 3 plays stem 3.
const char* const stemTexts[] { "VOCALS", "DRUMS", "BASS", "OTHER" };
const char* const stemIds[] { "stemVocalsButton", "stemDrumsButton", "stemBassButton", "stemOtherButton" };
} // namespace

// Name label ------------------------------------------------------------------------------------

TrackHeaderSection::NameLabel::NameLabel (TrackHeaderSection& o) : owner (o) { setComponentID ("trackNameLabel"); }

void TrackHeaderSection::NameLabel::paint (juce::Graphics& g)
{
    g.setFont (owner.regularFont.withHeight (16.0f));
    g.setColour (hovered ? accent : white);
    // Leaves 10 pixels free on both sides: a label 100 wide gives the text 80. The nested jmax
    // keeps the width at 0 for labels narrower than 20. A name that is too long ends in an
    // ellipsis.
    g.drawText (text, juce::Rectangle<int> (10, 0, juce::jmax (0, juce::jmax (0, getWidth() - 10) - 10), getHeight()),
                juce::Justification::centredLeft, true);
}

void TrackHeaderSection::NameLabel::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    owner.setInfo ("Click to rename this track");
    hovered = true;
    repaint();
}

void TrackHeaderSection::NameLabel::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    owner.setInfo ({});
    hovered = false;
    repaint();
}

void TrackHeaderSection::NameLabel::mouseDown (const juce::MouseEvent&) { owner.beginRename(); }

// Section ---------------------------------------------------------------------------------------

TrackHeaderSection::TrackHeaderSection (EditorCommands& c) : commands (c)
{
    setComponentID ("trackHeader");
    // Both functions need a default before the first refresh below, because refreshControlStates
    // calls them and calling an empty std::function throws. The clock turns milliseconds into
    // seconds.
    clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    isBackgroundPreparation = [] (int) { return false; };
    // The drawables and fonts have to be ready before createControls, which passes them on to the
    // buttons and the name input.
    upArrowDrawable = parseSvg (upArrowSvg);
    downArrowDrawable = parseSvg (downArrowSvg);
    regularFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 16.0f);
    lightFont = EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 17.0f);
    createControls();
    // What was not kept before the editor opened is in the stem texts; only news is told.
    for (size_t t = 0; t < notKeptSeen.size(); ++t)
        notKeptSeen[t] = commands.getProcessor().runtimeStatus.stemCacheNotKept[t].load();
    // Fills everything on the first run: shown.autoRound starts at -1 while the polled value is 0
    // or 1, so the values count as changed.
    refreshHeaderValues();
    startTimer (intervalMs);
}

// The timer is a base class and so outlives the members; stopping it here keeps a tick from
// reaching controls that are already destroyed.
TrackHeaderSection::~TrackHeaderSection() { stopTimer(); }

int TrackHeaderSection::getActiveTrack() const noexcept
{
    // Pages count from 1 and tracks from 0, so page 1 is track 0 and page 9 is track 8. Page 0 is
    // clamped to track 0, which keeps the result usable as an index on any page.
    return juce::jlimit (0, 8, (int) commands.getProcessor().activePage.activePage.load() - 1);
}

void TrackHeaderSection::setInfo (const juce::String& text) { commands.setInfoText (text); }

void TrackHeaderSection::requestRepaint()
{
    // Counts requests to repaint the whole strip, read through getRepaintCount. Child controls
    // that repaint themselves are not counted.
    ++repaints;
    repaint();
}

TransparentHotspot& TrackHeaderSection::getValueHotspot (Group group) noexcept
{
    // Whatever is neither pitch nor speed gets the tempo hotspot, sourceGroup and noGroup
    // included.
    return group == pitchGroup ? *pitchHotspot : group == speedGroup ? *speedHotspot : *tempoAdjustHotspot;
}

// Makes one step arrow, adds it as a child and returns it to be owned by the arrows array. The
// image pointer is borrowed from the section's drawables.
std::unique_ptr<SvgButton> TrackHeaderSection::makeArrowButton (const juce::String& name, bool up, std::function<void()> onClick,
                                                                const juce::String& infoText, int group)
{
    auto button = std::make_unique<SvgButton> (name, juce::String(), up ? upArrowDrawable.get() : downArrowDrawable.get(), regularFont, 14.0f,
                                               white, 0, 0, false, std::move (onClick), 0.0f);
    button->setHoverColour (accent);
    // The pointer turns null when the section is deleted, so a late mouse callback does nothing
    // instead of using a dead object.
    juce::Component::SafePointer<TrackHeaderSection> self (this);
    button->setOnMouseEnter ([self, infoText, group] {
        if (self == nullptr)
            return;
        self->setInfo (infoText);
        self->setHoveredGroup (group);
    });
    button->setOnMouseExit ([self, group] {
        if (self == nullptr)
            return;
        self->setInfo ({});
        // Clears the group only while it is still this one. If another control's enter came before
        // this exit, its highlight stays.
        if (self->hoveredGroup == group)
            self->setHoveredGroup (noGroup);
    });
    addAndMakeVisible (*button);
    return button;
}

// Makes an invisible click area over painted text. With noGroup it only handles the info text and
// leaves the highlight alone, as the auto-round dot needs.
std::unique_ptr<TransparentHotspot> TrackHeaderSection::makeHotspot (std::function<void()> onClick, const juce::String& infoText, int group)
{
    auto hotspot = makeTransparentHotspot (false);
    hotspot->onClick = std::move (onClick);
    juce::Component::SafePointer<TrackHeaderSection> self (this);
    hotspot->onMouseEnter = [self, infoText, group] {
        if (self == nullptr)
            return;
        self->setInfo (infoText);
        if (group != noGroup)
            self->setHoveredGroup (group);
    };
    hotspot->onMouseExit = [self, group] {
        if (self == nullptr)
            return;
        self->setInfo ({});
        if (group != noGroup && self->hoveredGroup == group)
            self->setHoveredGroup (noGroup);
    };
    addAndMakeVisible (*hotspot);
    return hotspot;
}

// Makes a toggle with the shared look but no behaviour; the caller still has to set onClick and
// onHoverChanged. Clicks do not flip it here: its active state is set in refreshControlStates from
// the processor's value.
std::unique_ptr<KorvoControlButton> TrackHeaderSection::makeToggle (const juce::String& text, const juce::String& componentId)
{
    auto button = std::make_unique<KorvoControlButton> (text, juce::Colour (0xFF8A8A92));
    button->setCustomColours (dark, accent, accent, dark);
    button->disablePressedHighlight();
    button->setTextKerning (0.06f);
    button->setComponentID (componentId);
    addAndMakeVisible (*button);
    return button;
}

void TrackHeaderSection::createControls()
{
    juce::Component::SafePointer<TrackHeaderSection> self (this);
    // Wraps an action on the section into a handler without arguments that does nothing once the
    // section is gone. The handlers built below rely on it for that check.
    const auto act = [self] (auto action) {
        return [self, action] {
            if (self != nullptr)
                action (*self);
        };
    };
    const auto header = [] (TrackHeaderSection& s) { return TrackHeaderCommands (s.commands); };
    // Takes a pointer to one of the request flags and returns a click handler that sets it. The
    // handler opens no dialog itself, and since the flag is a bool, two clicks before it is
    // consumed count as one request.
    const auto raise = [act] (std::atomic<bool> UiRequestFlags::*flag) {
        return act ([flag] (TrackHeaderSection& s) { (s.commands.getProcessor().runtimeStatus.uiRequests.*flag).exchange (true); });
    };

    nameLabel = std::make_unique<NameLabel> (*this);
    addAndMakeVisible (*nameLabel);
    nameInput = std::make_unique<TextInput> (juce::String(), 200, 24, regularFont, 14.0f, 0, 0, nullptr);
    nameInput->setColours (dark, juce::Colour (0x00000000), white);
    nameInput->setMaximumLength (48);
    nameInput->onTextChange = act ([] (TrackHeaderSection& s) { s.commitRename(); });
    // Added hidden; beginRename shows it, and commitRename or the poll hides it again.
    addChildComponent (*nameInput);

    sourceHotspot = makeHotspot (raise (&UiRequestFlags::showTempoDialog),
                                 "Click to set this track's source BPM and key. This will not affect the audio.", sourceGroup);
    sourceHotspot->setComponentID ("trackSourceHotspot");

    struct ArrowSpec
    {
        const char *name, *id;
        bool up;
        // Both arrows of a pair share one step method, and the bool passed to it picks the
        // direction.
        void (TrackHeaderCommands::*step) (bool);
        const char* info;
        int group;
    };
    // The rows must follow the Arrow enum, because row i becomes arrows[i] while resized and
    // getArrow look arrows up by enum value. A swapped row would put a button in the wrong group.
    const ArrowSpec specs[] {
        { "TrackSpeedUpButton", "trackSpeedUpButton", true, &TrackHeaderCommands::stepSpeed,
          "Click to raise this track's speed by one semitone. Speed also shifts pitch.", speedGroup },
        { "TrackSpeedDownButton", "trackSpeedDownButton", false, &TrackHeaderCommands::stepSpeed,
          "Click to lower this track's speed by one semitone. Speed also shifts pitch.", speedGroup },
        { "TrackPitchUpButton", "trackPitchUpButton", true, &TrackHeaderCommands::stepPitch,
          "Click to raise this track's pitch by one semitone without changing speed.", pitchGroup },
        { "TrackPitchDownButton", "trackPitchDownButton", false, &TrackHeaderCommands::stepPitch,
          "Click to lower this track's pitch by one semitone without changing speed.", pitchGroup },
        { "TrackTempoAdjUpButton", "trackTempoAdjUpButton", true, &TrackHeaderCommands::stepTempoAdjustment,
          "Click to raise this track's tempo adjustment by one BPM without changing pitch.", tempoGroup },
        { "TrackTempoAdjDownButton", "trackTempoAdjDownButton", false, &TrackHeaderCommands::stepTempoAdjustment,
          "Click to lower this track's tempo adjustment by one BPM without changing pitch.", tempoGroup },
    };
    for (size_t i = 0; i < (size_t) numArrows; ++i)
    {
        const auto& spec = specs[i];
        // Copied out of the row because the click handler outlives this local table.
        const auto step = spec.step;
        const auto up = spec.up;
        arrows[i] = makeArrowButton (spec.name, spec.up, act ([header, step, up] (TrackHeaderSection& s) {
                                         auto c = header (s);
                                         (c.*step) (up);
                                         // Shows the new value right away rather than at the next
                                         // tick, up to 33 ms later.
                                         s.refreshHeaderValues();
                                     }),
                                     spec.info, spec.group);
        arrows[i]->setComponentID (spec.id);
    }

    speedHotspot = makeHotspot (raise (&UiRequestFlags::showTrackSpeed), "Click to type an exact speed value in semitones for this track.",
                                speedGroup);
    speedHotspot->setComponentID ("trackSpeedHotspot");
    pitchHotspot = makeHotspot (raise (&UiRequestFlags::showTrackPitch), "Click to type an exact pitch value in semitones for this track.",
                                pitchGroup);
    pitchHotspot->setComponentID ("trackPitchHotspot");
    tempoAdjustHotspot = makeHotspot (raise (&UiRequestFlags::showTrackTempoAdjust),
                                      "Click to type an exact tempo adjustment in BPM for this track.", tempoGroup);
    tempoAdjustHotspot->setComponentID ("trackTempoAdjHotspot");

    autoRoundDot = makeHotspot (act ([header] (TrackHeaderSection& s) {
                                    header (s).clickAutoRound();
                                    // Updates the cached state by hand so the dot changes with the
                                    // click. The next poll still finds shown.autoRound outdated,
                                    // but cachedAutoRound then matches, so the dot alone causes no
                                    // second repaint.
                                    s.cachedAutoRound = s.commands.getProcessor().trackAutoRoundTempo (s.getActiveTrack()).load() ? 1 : 0;
                                    s.requestRepaint();
                                }),
                                {}, noGroup);
    autoRoundDot->setComponentID ("autoSnapDot");
    // Replaces the enter handler from makeHotspot, since this text depends on the state at the
    // moment of hovering. The exit handler set there stays and clears the text.
    autoRoundDot->onMouseEnter = act ([] (TrackHeaderSection& s) {
        s.setInfo (s.commands.getProcessor().trackAutoRoundTempo (s.getActiveTrack()).load()
                       ? "This track's tempo auto-adjusts to a whole BPM. Click to turn it off."
                       : "Click to auto-adjust this track's tempo to a whole BPM.");
    });

    // Takes a function rather than a fixed string so the text is built when the mouse enters and
    // matches the track and state of that moment. Leaving clears it.
    const auto hover = [self] (std::function<juce::String (TrackHeaderSection&)> text) {
        return [self, text] (bool over) {
            if (self != nullptr)
                self->setInfo (over ? text (*self) : juce::String());
        };
    };

    reverseButton = makeToggle ("REVERSE", "trackReverseButton");
    reverseButton->onClick = act ([header] (TrackHeaderSection& s) {
        header (s).toggleReverse();
        s.refreshControlStates();
    });
    reverseButton->onHoverChanged = hover ([] (TrackHeaderSection&) {
        return juce::String ("Click to reverse this track's audio. Click again or undo to play it forwards.");
    });

    for (size_t i = 0; i < stemButtons.size(); ++i)
    {
        auto& button = stemButtons[i];
        button = makeToggle (stemTexts[i], stemIds[i]);
        // Joins the four buttons into one bar: index 0 is the left end, 1 and 2 are middles and 3
        // is the right end. Another number of stems would need the 3 changed.
        button->setSegmentPosition (i == 0 ? KorvoControlButton::Segment::left
                                    : i == 3 ? KorvoControlButton::Segment::right
                                             : KorvoControlButton::Segment::middle);
        const auto index = (int) i;
        button->onClick = act ([index] (TrackHeaderSection& s) { s.clickStem (index); });
        button->onHoverChanged = hover ([index] (TrackHeaderSection& s) { return s.buildStemInfoText (buttonStems[(size_t) index]); });
    }

    progressPill = std::make_unique<ProgressPill>();
    progressPill->setComponentID ("stemProgressPill");
    progressPill->setColours (dark, accent, accent, dark);
    progressPill->onClick = act ([] (TrackHeaderSection& s) { s.clickPill(); });
    // Passes 0, a number that no stem button uses, because the pill stands for the whole
    // separation and not for one stem.
    progressPill->onHoverChanged = hover ([] (TrackHeaderSection& s) { return s.buildStemInfoText (0); });
    addChildComponent (*progressPill);

    midiHoldButton = makeToggle ("MIDI HOLD", "trackMidiHoldButton");
    midiHoldButton->onClick = act ([header] (TrackHeaderSection& s) {
        header (s).toggleMidiHold();
        s.refreshControlStates();
    });
    midiHoldButton->onHoverChanged = hover ([] (TrackHeaderSection& s) {
        // Only trigger mode 1 counts as on; any other value reads as off, the same test that
        // lights the button in refreshControlStates.
        return s.commands.getProcessor().trackTriggerMode (s.getActiveTrack()).load() == 1
                   ? juce::String ("Midi Hold is on: every chop on this track plays only while its key, note or mouse is held. Click to turn "
                                   "it off (chops play through after release).")
                   : juce::String ("Midi Hold is off: this track's chops play through after release. Click to turn it on (every chop, saved "
                                   "or not, stops when its key, note or mouse is let go).");
    });

    overlapButton = makeToggle ("OVERLAP", "trackOverlapButton");
    overlapButton->onClick = act ([header] (TrackHeaderSection& s) {
        header (s).toggleOverlap();
        s.refreshControlStates();
    });
    overlapButton->onHoverChanged = hover ([] (TrackHeaderSection& s) {
        return s.commands.getProcessor().trackIsPolyphonic (s.getActiveTrack()).load()
                   ? juce::String ("Overlap is on: this track's chops layer over each other. Click to turn Overlap off (a new chop stops "
                                   "the previous one).")
                   : juce::String ("Overlap is off: a new chop stops the previous one on this track. Click to turn Overlap on (chops "
                                   "layer).");
    });
}

// Layout and painting ---------------------------------------------------------------------------

float TrackHeaderSection::measureSourceBlock()
{
    // The method is static, so it loads the font itself instead of using lightFont. The sum must
    // mirror what paint draws: four parts and the three 6 pixel gaps between them, 18 pixels in
    // all. A new part or another gap in paint has to be added here too.
    const auto light = EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 17.0f);
    const auto label = labelFont (light), value = valueFont (light);
    return label.getStringWidthFloat ("SOURCE") + label.getStringWidthFloat ("IN") + value.getStringWidthFloat ("C# maj/min")
           + value.getStringWidthFloat ("9000.00 BPM") + 3.0f * 6.0f;
}

void TrackHeaderSection::resized()
{
    // The layout is computed once per resize and kept, because paint reads the same rectangles.
    // Controls and painted texts therefore line up.
    layout = TrackHeaderLayout::layOut (getWidth(), getHeight(), juce::roundToInt (measureSourceBlock()));
    nameLabel->setBounds (layout.nameLabel);
    nameInput->setBounds (layout.nameEditor);
    sourceHotspot->setBounds (layout.sourceBlock);
    // Puts the click area above its sibling controls without taking the keyboard focus.
    sourceHotspot->toFront (false);
    const std::array<TransparentHotspot*, 3> hotspots { pitchHotspot.get(), speedHotspot.get(), tempoAdjustHotspot.get() };
    // layout.groups runs pitch, speed, tempo, whereas the Arrow enum starts with speed. The pairs
    // translate between the two: group 0 gets arrows 2 and 3, group 1 gets arrows 0 and 1.
    const std::array<std::pair<Arrow, Arrow>, 3> groupArrows { std::pair { pitchUp, pitchDown }, std::pair { speedUp, speedDown },
                                                               std::pair { tempoUp, tempoDown } };
    for (size_t i = 0; i < 3; ++i)
    {
        hotspots[i]->setBounds (layout.groups[i].hotspot);
        arrows[(size_t) groupArrows[i].first]->setBounds (layout.groups[i].upArrow);
        arrows[(size_t) groupArrows[i].second]->setBounds (layout.groups[i].downArrow);
    }
    autoRoundDot->setBounds (layout.dotHotspot);
    reverseButton->setBounds (layout.reverse);
    for (size_t i = 0; i < stemButtons.size(); ++i)
        stemButtons[i]->setBounds (layout.stems[i]);
    progressPill->setBounds (layout.pill);
    midiHoldButton->setBounds (layout.midiHold);
    overlapButton->setBounds (layout.overlap);
}

void TrackHeaderSection::paintValueGroup (juce::Graphics& g, const juce::String& label, const juce::String& value,
                                          const TrackHeaderLayout::ValueGroup& group, bool hovered) const
{
    g.setFont (labelFont (lightFont));
    g.setColour (hovered ? labelAccent : labelWhite);
    g.drawText (label, group.label, juce::Justification::centredLeft, false);
    g.setFont (valueFont (lightFont));
    g.setColour (hovered ? accent : white);
    g.drawText (value, group.value, juce::Justification::centredLeft, false);
}

void TrackHeaderSection::paint (juce::Graphics& g)
{
    g.setColour (dark);
    // Only these three blocks are filled here; the toggles and the pill are child components that
    // paint themselves.
    for (const auto& block : { layout.nameLabel, layout.sourceBlock, layout.valueBlock })
        g.fillRoundedRectangle (block.toFloat(), 4.0f);

    const auto sourceHovered = hoveredGroup == sourceGroup;
    const auto label = labelFont (lightFont), value = valueFont (lightFont);
    // x is a running left edge that drawPart moves on by the part's width plus 6: a part 40 wide
    // at x 10 puts the next one at 56. The calls below must therefore stay in reading order.
    auto x = (float) layout.sourceContent.getX();
    const auto drawPart = [&] (const juce::String& text, const juce::Font& font, bool isLabel) {
        const auto w = font.getStringWidthFloat (text);
        g.setFont (font);
        g.setColour (isLabel ? (sourceHovered ? labelAccent : labelWhite) : (sourceHovered ? accent : white));
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, w, (float) getHeight()), juce::Justification::centredLeft, false);
        x += w + 6.0f;
    };
    drawPart ("SOURCE", label, true);
    drawPart (sourceTempoText + " BPM", value, false);
    drawPart ("IN", label, true);
    drawPart (keyText, value, false);

    paintValueGroup (g, "PITCH", pitchText, layout.groups[0], hoveredGroup == pitchGroup);
    paintValueGroup (g, "SPEED", speedText, layout.groups[1], hoveredGroup == speedGroup);
    paintValueGroup (g, "TEMPO ADJ.", tempoAdjustText, layout.groups[2], hoveredGroup == tempoGroup);

    // Only 1 lights the dot; 0 and the starting value -1 both draw it dim.
    g.setColour (cachedAutoRound == 1 ? accent : dotOff);
    g.fillEllipse (layout.dot.toFloat());
}

void TrackHeaderSection::visibilityChanged()
{
    if (isVisible())
        return;
    // A strip that is hidden under the mouse may not get the exit event, and would come back with
    // its highlight still on. The field is set directly because a hidden strip needs no repaint.
    hoveredGroup = noGroup;
    if (nameLabel->hovered)
    {
        nameLabel->hovered = false;
        nameLabel->repaint();
    }
}

void TrackHeaderSection::setHoveredGroup (int group)
{
    // Moving between controls of one group that is already highlighted costs no repaint.
    if (group == hoveredGroup)
        return;
    hoveredGroup = group;
    requestRepaint();
}

// Renaming --------------------------------------------------------------------------------------

void TrackHeaderSection::beginRename()
{
    // Starts from the displayed name, so the user edits what the label shows. The input is made
    // visible before toFront asks for the keyboard focus, since a hidden component cannot take it.
    nameInput->setText (commands.queries().getTrackDisplayName (getActiveTrack()));
    nameInput->setVisible (true);
    nameInput->toFront (true);
    nameInput->showEditor();
}

void TrackHeaderSection::commitRename()
{
    // Passes the text on as typed, an empty one included. The refresh afterwards reads the name
    // back, so the label shows what the command stored and not simply what was typed.
    TrackHeaderCommands (commands).renameTrack (getActiveTrack(), nameInput->getText());
    nameInput->setVisible (false);
    refreshHeaderValues();
}

// Poll ------------------------------------------------------------------------------------------

void TrackHeaderSection::refreshHeaderValues()
{
    auto& processor = commands.getProcessor();
    const auto track = getActiveTrack();

    // Texts are made only when what they show changed: an idle poll compares values.
    const auto storedName = processor.trackDisplayName (track).get();
    const auto path = processor.getTrackLastImportPath (track);
    // The displayed name is looked up again only when the track, its stored name or its last
    // import path changed. This has to run before shown is overwritten below.
    if (track != shown.track || storedName != shown.name || path != shown.path)
    {
        const auto name = commands.queries().getTrackDisplayName (track);
        if (name != nameLabel->text)
        {
            nameLabel->text = name;
            nameLabel->repaint();
        }
    }
    // Catches an edit that ended without a commit, which would otherwise leave the idle input
    // lying over the label.
    if (nameInput->isVisible() && ! nameInput->isBeingEdited())
        nameInput->setVisible (false);

    // Reads the values once, so the comparison and the texts use the same numbers even if one
    // changes meanwhile. The list is matched by position to the members of Shown: two swapped
    // floats would still compile and show under the wrong label.
    const Shown now { track,
                      storedName,
                      path,
                      (int) processor.track (track).key.originalKey.load(),
                      processor.trackOriginalTempo (track).load(),
                      processor.trackSpeed (track).load(),
                      processor.trackPitch (track).load(),
                      processor.trackTempoOffset (track).load(),
                      processor.trackAutoRoundTempo (track).load() ? 1 : 0 };
    // Exact float comparison is enough here, because both sides are stored copies and not results
    // of separate calculations.
    const auto valuesChanged = now.key != shown.key || now.tempo != shown.tempo || now.speed != shown.speed || now.pitch != shown.pitch
                               || now.tempoAdjust != shown.tempoAdjust || now.autoRound != shown.autoRound;
    shown = now;
    if (valuesChanged)
    {
        const auto key = TrackHeaderTexts::keyText (now.key);
        const auto tempo = TrackHeaderTexts::sourceTempoText (now.tempo);
        const auto speed = TrackHeaderTexts::signedValueText (now.speed);
        const auto pitch = TrackHeaderTexts::signedValueText (now.pitch);
        const auto tempoAdjust = TrackHeaderTexts::signedValueText (now.tempoAdjust);
        // A value can move by less than its text shows. Comparing the finished texts as well
        // avoids a repaint that would draw the same picture.
        if (key != keyText || tempo != sourceTempoText || speed != speedText || pitch != pitchText || tempoAdjust != tempoAdjustText
            || now.autoRound != cachedAutoRound)
        {
            keyText = key;
            sourceTempoText = tempo;
            speedText = speed;
            pitchText = pitch;
            tempoAdjustText = tempoAdjust;
            cachedAutoRound = now.autoRound;
            requestRepaint();
        }
    }
    // Runs on each poll, even when no value changed, because stem progress and pending cancels
    // move on their own.
    refreshControlStates();
}

// Collects what the info text needs for the active track at this moment. It is called on hover and
// click and not by the poll, so the tool check below is not repeated on every tick.
StemInfoText::Situation TrackHeaderSection::stemSituation() const
{
    auto& processor = commands.getProcessor();
    const auto& status = processor.runtimeStatus;
    const auto t = (size_t) getActiveTrack();
    StemInfoText::Situation s;
    s.engineAvailable = status.stemSeparationAvailable.load();
    if (! s.engineAvailable)
    {
        const auto check = RuntimeStatus::checkStemTools();
        if (check.untrusted)
            s.untrustedReason = check.reason;
    }
    s.stemState = status.stemJobState[t].load();
    s.cacheNotKept = s.stemState == 2 && processor.getStemCacheNotKept ((int) t).isNotEmpty();
    // A job counts as background preparation only while its state is 1; for any other state the
    // callback is not even asked.
    s.backgroundPreparation = s.stemState == 1 && isBackgroundPreparation ((int) t);
    s.stemMode = sanitiseStemMode (processor.trackStemMode ((int) t).load());
    // Reads the estimate without advancing it, so the info text uses the figure that the last poll
    // worked out.
    s.shownPercent = estimate.getShownPercent();
    return s;
}

juce::String TrackHeaderSection::buildStemInfoText (int stem) const { return StemInfoText::build (stem, stemSituation()); }

void TrackHeaderSection::refreshControlStates()
{
    auto& processor = commands.getProcessor();
    const auto t = getActiveTrack();

    // Sets a toggle from a 0 or 1 value. The caches start at -1, so the first poll goes through,
    // but a button that already has the right state is not repainted.
    const auto follow = [] (int& cache, int value, KorvoControlButton& button) {
        if (value == cache)
            return;
        cache = value;
        if (button.isActive() != (value == 1))
        {
            button.setActive (value == 1);
            button.repaint();
        }
    };
    follow (cachedReverse, processor.trackIsReversed (t).load() ? 1 : 0, *reverseButton);
    follow (cachedOverlap, processor.trackIsPolyphonic (t).load() ? 1 : 0, *overlapButton);
    const auto trigger = (int) processor.trackTriggerMode (t).load();
    // Caches the raw mode instead of on or off; the button is lit only for mode 1.
    if (trigger != cachedTriggerMode)
    {
        cachedTriggerMode = trigger;
        midiHoldButton->setActive (trigger == 1);
        midiHoldButton->repaint();
    }

    // Done before the status is read, so a cancel that goes through here can already show in this
    // pass.
    retryPendingCancel();
    tellStemsNotKept();

    const auto& status = processor.runtimeStatus;
    // -2 stands for an engine that is not available. Folding it into the state makes a change in
    // availability look like a state change, which gets past the early return below.
    const auto state = status.stemSeparationAvailable.load() ? (int) status.stemJobState[(size_t) t].load() : -2;
    const auto raw = (int) status.stemProgress[(size_t) t].load();
    const auto background = state == 1 && isBackgroundPreparation (t) ? 1 : 0;
    // Has to stay ahead of the early return below: progress moves while mode and state stay the
    // same, and the pill would otherwise stand still.
    const auto value = estimate.update (t, state == 1, raw, clock());
    if (value != cachedPillPercent)
    {
        cachedPillPercent = value;
        progressPill->setPercent (value);
        // Only the text is limited to 0 to 100, so a value of -1 reads 0%; setPercent gets the
        // value as it is.
        progressPill->setText ("SEPARATING " + juce::String (juce::jlimit (0, 100, value)) + "%");
    }

    const auto mode = sanitiseStemMode (processor.trackStemMode (t).load());
    // An idle poll ends here. Anything that must run on each tick belongs above this line, and a
    // new input to the code below needs its own cached value in this test.
    if (mode == cachedStemMode && state == cachedStemState && background == cachedBackground)
        return;
    cachedStemMode = mode;
    cachedStemState = state;
    cachedBackground = background;
    const auto usable = state != -2 && state != 4;
    // A separation started by the engine itself leaves the stem buttons in place; any other
    // running one replaces them with the pill.
    const auto separating = state == 1 && background == 0;
    progressPill->setVisible (separating);
    const auto mask = stemMaskForMode (mode);
    for (size_t i = 0; i < stemButtons.size(); ++i)
    {
        auto& button = *stemButtons[i];
        button.setVisible (! separating);
        // Lights the buttons whose stem is in the mode's mask, so several can be lit at once for a
        // combination. The bit comes from buttonStems and not from the button index.
        button.setActive ((mask & StemInfoText::maskBit (buttonStems[i])) != 0);
        // Dimming is only visual: the buttons stay enabled and still take clicks and hovering.
        button.setAlpha (usable ? 1.0f : 0.5f);
        button.repaint();
    }
    // Swapping the pill and the buttons under a resting mouse sends no mouse event. The fake move
    // makes JUCE look again at what lies under the pointer, so hover states and the info text
    // follow.
    if (isShowing())
        juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
}

// Stems -----------------------------------------------------------------------------------------

void TrackHeaderSection::clickStem (int index)
{
    const auto stem = buttonStems[(size_t) juce::jlimit (0, 3, index)];
    // onClick carries no event, so the Ctrl state comes from the modifiers kept by the button.
    // With Ctrl the stem is toggled in the combination, without it the stem is selected.
    if (stemButtons[(size_t) index]->lastMouseModifiers.isCtrlDown())
        commands.state().toggleStemInCombination (stem);
    else
        commands.state().selectStem (stem);
    // Comes before the text because it updates the estimate, whose percentage goes into the
    // situation the text is built from.
    refreshControlStates();
    setInfo (buildStemInfoText (stem));
}

void TrackHeaderSection::clickPill()
{
    // Checks the situation again at the click, because the separation may have ended since the
    // last poll while the pill was still on screen.
    const auto situation = stemSituation();
    if (situation.engineAvailable && situation.stemState == 1 && ! situation.backgroundPreparation)
    {
        const auto track = getActiveTrack();
        // When the cancel is not accepted, the track is remembered and retryPendingCancel repeats
        // the request.
        if (! TrackHeaderCommands (commands).cancelStemSeparation (track))
            pendingCancelTrack = track;
    }
    refreshControlStates();
    // The refresh above has already retried once. If that attempt went through, the pending track
    // is back at -1 and the usual text appears instead of the cancelling one.
    setInfo (pendingCancelTrack >= 0 ? juce::String ("Cancelling the separation...") : buildStemInfoText (0));
}

// Stems the cache could not keep are told once, when it happens while the editor is open; the
// stem texts go on saying so while they play.
void TrackHeaderSection::tellStemsNotKept()
{
    auto& processor = commands.getProcessor();
    // Looks at all tracks and not just the active one, so a message can concern a track on another
    // page.
    for (size_t t = 0; t < notKeptSeen.size(); ++t)
    {
        const auto count = processor.runtimeStatus.stemCacheNotKept[t].load();
        if (count == notKeptSeen[t])
            continue;
        // Stored before the text is fetched, so a count is handled once even when the text turns
        // out empty and nothing is told.
        notKeptSeen[t] = count;
        if (const auto text = processor.getStemCacheNotKept ((int) t); text.isNotEmpty())
            setInfo (text);
    }
}

// A cancel the engine could not take yet is tried again on every poll while that separation runs.
void TrackHeaderSection::retryPendingCancel()
{
    if (pendingCancelTrack < 0)
        return;
    const auto& status = commands.getProcessor().runtimeStatus;
    // The state is tested first, so no cancel is sent for a job that is no longer running. Either
    // outcome, job over or cancel accepted, ends the retries. It uses the remembered track, so
    // changing the page does not redirect the cancel.
    if (status.stemJobState[(size_t) pendingCancelTrack].load() != 1 || TrackHeaderCommands (commands).cancelStemSeparation (pendingCancelTrack))
        pendingCancelTrack = -1;
}

bool TrackHeaderSection::isStemButtonUnderMouse() const
{
    for (const auto& button : stemButtons)
        if (button->isShowing() && button->isMouseOver())
            return true;
    return false;
}
