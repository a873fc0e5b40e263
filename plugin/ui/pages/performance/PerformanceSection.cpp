/*
 * Runs the performance page: one strip of saved chops per track and a centred row of buttons. A
 * timer copies each track's saved chop count, the switch flags, the stop key and the bank from the
 * processor, and compares them with the last values shown, so layout and buttons change only when
 * something moved. Clicks go the other way: switches become undoable actions and bank steps go
 * through the track queries, after which the buttons are refreshed from the processor. Layout,
 * bank total and empty hint all work from the cached counts, so these must be updated before any
 * of them runs.
 */
#include "plugin/ui/pages/performance/PerformanceSection.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/state/tree/UndoableStateCommand.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"

namespace
{
const juce::Colour switchBase (0xFF8A8A92);
const juce::Colour dark (0xFF48423A);
const juce::Colour peach (0xFFF8CA96);
const juce::Colour reelRed (0xFFD64541);

struct ButtonSpec
{
    const char* text;
    const char* id;
    int width;
};

// Indexed by the Button enum, so the rows must stay in enum order. The width feeds both the
// button's size and the centring sum in resized().
constexpr ButtonSpec specs[PerformanceSection::numButtons] = {
    { "CREATE REEL / SHORT", "createReelButton", 150 },
    { "OVERLAP", "performanceOverlapButton", 84 },
    { "FORCE MIDI HOLD", "performanceForceMidiHoldButton", 130 },
    { "PLAYBACK SYNCED TO DAW", "performancePlayWithDawButton", 220 },
    { "BYPASS SPACEBAR", "performanceBypassSpacebarButton", 150 },
    { "<", "performancePreviousBankButton", 48 },
    { "1/1", "performanceBankLabel", 48 },
    { ">", "performanceNextBankButton", 48 },
};

// The number of saved chops that make up one bank; bankCount() divides the total by it.
constexpr int keysPerBank = 64;
} // namespace

PerformanceSection::PerformanceSection (EditorCommands& root) : commands (root)
{
    setComponentID ("performanceSection");
    // The section lets clicks through where it has no child, while its strips and buttons still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    // savedCountOf() never returns less than 0, so -1 differs from any real count and the first
    // poll sees a change on every track and lays the page out.
    savedChopCounts.fill (-1);
    highlighted.fill (-1);
    font = EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f);
    // Kept as a replaceable callable and asked on each click of the reel button, not once here.
    videoEncoderAvailable = [] { return FileLocations::getFfmpegExecutablePath().getFullPathName().isNotEmpty(); };

    // Turns null when the section is deleted, so a callback that outlives it does nothing. The
    // outer hooks are looked up at call time, which lets the owner set them after construction.
    juce::Component::SafePointer<PerformanceSection> self (this);
    for (int i = 0; i < numTracks; ++i)
    {
        auto strip = std::make_unique<ChopPoolStrip> (commands, i, true);
        strip->onTileHover = [self] (int track, int index, bool over) {
            if (self != nullptr && self->onSavedChopHover)
                self->onSavedChopHover (track, index, over);
        };
        strip->onGoToSavedChop = [self] (int track, int index) {
            if (self != nullptr && self->onGoToSavedChop)
                self->onGoToSavedChop (track, index);
        };
        addAndMakeVisible (*strip);
        strips[(size_t) i] = std::move (strip);
    }
    // Comes after the strips, because refreshSwitches() at its end may call setSynced() on every
    // strip. The timer starts last, since its callback uses both strips and buttons.
    createButtons();
    startTimer (intervalMs);
}

// Ends the polling before the strips and buttons it uses are destroyed.
PerformanceSection::~PerformanceSection() { stopTimer(); }

void PerformanceSection::createButtons()
{
    juce::Component::SafePointer<PerformanceSection> self (this);
    for (int b = 0; b < numButtons; ++b)
    {
        const auto isReel = b == reel;
        auto button = std::make_unique<KorvoControlButton> (specs[b].text, isReel ? reelRed : switchBase);
        button->setComponentID (specs[b].id);
        button->setSize (specs[b].width, buttonHeight);
        if (isReel)
        {
            button->setCustomColours (dark, reelRed, reelRed, juce::Colours::white);
            // The reel button is lit once here and stays so, as refreshSwitches() and
            // refreshBank() don't touch it.
            button->setActive (true);
        }
        else
            button->setCustomColours (dark, peach, peach, dark);
        button->disablePressedHighlight();
        if (b == previousBank)
            button->setSegmentPosition (KorvoControlButton::Segment::left);
        else if (b == bankLabel)
        {
            button->setSegmentPosition (KorvoControlButton::Segment::middle);
            // The label is a button used only to show text: it ignores the mouse, and further down
            // it gets no hover callback.
            button->setInterceptsMouseClicks (false, false);
        }
        else if (b == nextBank)
            button->setSegmentPosition (KorvoControlButton::Segment::right);

        // Copied per pass so that each lambda keeps its own button rather than the loop counter.
        const auto which = (Button) b;
        button->onClick = [self, which] {
            if (self == nullptr)
                return;
            switch (which)
            {
                case reel:
                    // An empty callable counts as no encoder. Otherwise the click only raises a
                    // request flag, so a second click before it is picked up adds nothing.
                    if (self->videoEncoderAvailable && self->videoEncoderAvailable())
                        self->commands.getProcessor().runtimeStatus.uiRequests.showReelRecorder.exchange (true);
                    else
                        self->commands.setInfoText ("Video export unavailable: the ffmpeg component is not installed (reinstall the plugin to add it)");
                    break;
                case previousBank:
                case nextBank:
                    self->commands.queries().setPerformanceBank (self->commands.getProcessor().runtimeStatus.performanceBank.load()
                                                                 + (which == nextBank ? 1 : -1));
                    // Reads the bank back from the processor instead of assuming the requested
                    // number was taken, and updates the label without waiting for the next poll.
                    self->refreshBank();
                    break;
                case bankLabel:
                case numButtons: break;
                default: self->toggleSwitch (which); break;
            }
        };
        if (b != bankLabel)
            button->onHoverChanged = [self, which] (bool over) {
                if (self != nullptr)
                    self->commands.setInfoText (over ? self->hoverText (which) : juce::String());
            };
        // Added hidden; resized() decides which buttons show once the counts are known.
        addChildComponent (*button);
        buttons[(size_t) b] = std::move (button);
    }
    refreshBank();
    refreshSwitches();
}

// Switches --------------------------------------------------------------------------------------

void PerformanceSection::toggleSwitch (Button which)
{
    // Each switch case builds a record holding the opposite of the live flag and hands it to
    // performUndoable() with the name of the undo step. The shown state isn't set here:
    // refreshSwitches() reads it from the processor afterwards.
    auto& processor = commands.getProcessor();
    auto& target = processor.commandTarget();
    switch (which)
    {
        case overlap:
        {
            Model::PerformancePolyphony record;
            record.isPolyphonic = ! processor.performancePolyphony.isPolyphonic.load();
            commands.performUndoable (UndoableStateCommand::makePerformancePolyphonyAction (target, record), "Performance Polyphony");
            break;
        }
        case forceMidiHold:
        {
            Model::PerformanceForceMidiHold record;
            record.isEnabled = ! processor.performanceForceMidiHold.isEnabled.load();
            commands.performUndoable (UndoableStateCommand::makePerformanceForceMidiHoldAction (target, record), "Force Midi Hold");
            break;
        }
        case playWithDaw:
        {
            Model::PerformancePlayWithDaw record;
            record.isEnabled = ! processor.performancePlayWithDaw.isEnabled.load();
            commands.performUndoable (UndoableStateCommand::makePerformancePlayWithDawAction (target, record), "Playback Synced To DAW");
            break;
        }
        case bypassSpacebar:
        {
            Model::PerformanceBypassSpacebar record;
            record.isEnabled = ! processor.performanceBypassSpacebar.isEnabled.load();
            commands.performUndoable (UndoableStateCommand::makePerformanceBypassSpacebarAction (target, record), "Bypass Spacebar");
            break;
        }
        // These buttons have no on/off flag, so they return before the refresh.
        case reel:
        case previousBank:
        case bankLabel:
        case nextBank:
        case numButtons: return;
    }
    refreshSwitches();
}

// Pushes the four live flags to their buttons. It runs on each poll as well as after a click, so a
// flag changed elsewhere, by an undo for instance, also reaches the page.
void PerformanceSection::refreshSwitches()
{
    auto& processor = commands.getProcessor();
    const bool values[4] = { processor.performancePolyphony.isPolyphonic.load(), processor.performanceForceMidiHold.isEnabled.load(),
                             processor.performancePlayWithDaw.isEnabled.load(), processor.performanceBypassSpacebar.isEnabled.load() };
    // Runs parallel to values: entry i names the button that shows flag i, so both lists must
    // change together.
    const Button order[4] = { overlap, forceMidiHold, playWithDaw, bypassSpacebar };
    for (int i = 0; i < 4; ++i)
    {
        const auto value = values[i] ? 1 : 0;
        if (value == shownSwitches[(size_t) i])
            continue;
        shownSwitches[(size_t) i] = value;
        auto& button = *buttons[(size_t) order[i]];
        if (button.isActive() != values[i])
            button.setActive (values[i]);
        if (order[i] == playWithDaw)
        {
            // Standalone has no host to follow, so there the strips are told false even with the
            // flag on. They are told only when this flag changes.
            const auto synced = ! processor.isStandalone() && values[i];
            for (auto& strip : strips)
                strip->setSynced (synced);
        }
    }
}

// Words the text from the live flags at the moment the pointer enters, so it tells the current
// state and what a click would do.
juce::String PerformanceSection::hoverText (Button which) const
{
    auto& processor = commands.getProcessor();
    switch (which)
    {
        case overlap:
            return processor.performancePolyphony.isPolyphonic.load()
                       ? "Overlap is on: chops from different tracks play together. Click to turn Overlap off (a new chop stops the one playing on another track)."
                       : "Overlap is off: a new chop stops the one playing on another track. Click to turn Overlap on (chops from different tracks play together).";
        case forceMidiHold:
            return processor.performanceForceMidiHold.isEnabled.load()
                       ? "Force Midi Hold is on: a chop on this page plays only while its note, key or pad is held. Click to turn it off (chops play through after release)."
                       : "Force Midi Hold is off: chops play through after release, except on a track whose own MIDI HOLD is on. Click to turn it on (a chop stops when its note, key or pad is let go).";
        case playWithDaw:
        {
            if (! processor.performancePlayWithDaw.isEnabled.load())
                return "Playback Synced To DAW is off: pads, keys and MIDI sound whether or not your DAW is playing. Click to turn it on (this page then only sounds while the DAW plays or records).";
            juce::String text ("Playback Synced To DAW is on: only your DAW plays this page (clicks and computer keys play nothing), it only sounds while the DAW plays or records, and everything stops when the DAW stops.");
            const auto& status = processor.runtimeStatus;
            // The sentence about a stopped DAW needs a host that reports its position; without
            // one, hostPlaying being false proves nothing.
            if (status.hostPositionAvailable.load() && ! status.hostPlaying.load())
                text << " Your DAW is stopped, so this page is silent.";
            return text + " Click to turn it off.";
        }
        case bypassSpacebar:
            return processor.performanceBypassSpacebar.isEnabled.load()
                       ? "Bypass Spacebar is on: on this page Space goes to your DAW, so it plays and stops the DAW instead of stopping the plugin. Click the stop button to stop the plugin. Click to turn it off."
                       : "Bypass Spacebar is off: Space stops all playback. Click to turn it on (on this page Space then plays and stops your DAW).";
        case reel: return "Record a vertical video reel of performance mode";
        case previousBank: return "Play the previous bank of saved chops on the keys";
        case nextBank: return "Play the next bank of saved chops on the keys";
        case bankLabel:
        case numButtons: break;
    }
    return {};
}

// Counts and banks ------------------------------------------------------------------------------

int PerformanceSection::savedCountOf (int track) const
{
    // Clamped at 0 so that -1 keeps its meaning of "not polled yet" in savedChopCounts.
    return juce::jmax (0, (int) commands.getProcessor().track (track).savedChops.liveValue().count);
}

// Adds up the cached counts, not the live ones, and takes the initial -1 as 0.
int PerformanceSection::totalSavedChops() const noexcept
{
    int total = 0;
    for (auto count : savedChopCounts)
        total += juce::jmax (0, count);
    return total;
}

int PerformanceSection::bankCount() const noexcept
{
    const auto total = totalSavedChops();
    // Rounds up: 64 chops give 63 / 64 + 1 = 1 bank, 65 give 2 and 130 give 3. An empty page still
    // has one bank, so the label reads 1/1.
    return total > 0 ? (total - 1) / keysPerBank + 1 : 1;
}

// Does nothing unless the bank or the total moved, so it is cheap to call on each poll. The bank
// is zero-based and shown from 1: bank 1 with 130 chops reads 2/3, with both arrows active because
// there is a bank on either side.
void PerformanceSection::refreshBank()
{
    const auto bank = commands.getProcessor().runtimeStatus.performanceBank.load();
    const auto total = totalSavedChops();
    if (bank == lastBank && total == lastTotalSavedChops)
        return;
    lastBank = bank;
    lastTotalSavedChops = total;
    const auto banks = bankCount();
    buttons[bankLabel]->setText (juce::String (bank + 1) + "/" + juce::String (banks));
    if (buttons[previousBank]->isActive() != (bank > 0))
        buttons[previousBank]->setActive (bank > 0);
    if (buttons[nextBank]->isActive() != (bank < banks - 1))
        buttons[nextBank]->setActive (bank < banks - 1);
}

// Layout ----------------------------------------------------------------------------------------

void PerformanceSection::resized()
{
    // Also called directly by the poll, since the layout depends on the chop counts and the stop
    // key as well as on the size.
    ++layouts;
    const auto w = getWidth(), h = getHeight();
    auto& processor = commands.getProcessor();

    int visible = 0;
    for (int t = 0; t < numTracks; ++t)
        visible += savedChopCounts[(size_t) t] > 0 ? 1 : 0;

    // At least 1, so the fit below always has a row to work with even when no track has chops.
    const auto n = juce::jmax (1, visible);
    const auto fit = fitTileRow ((float) juce::jmax (0, h - 210), n, 110.0f, 24.0f, 56.0f, 6.0f);
    const auto size = (int) fit.tile, gap = (int) fit.gap;
    // Centres the stack in the h - 210 pixels starting at y 114, and holds it at 114 when there is
    // no room to spare. With h 600 and two strips of 100 with a gap of 20, (390 - 20 - 200) / 2 =
    // 85 puts the top at 199.
    const auto top = 114 + juce::jmax (0, (h - 210 - (n - 1) * gap - n * size) / 2);
    int k = 0, offset = 0;
    for (int t = 0; t < numTracks; ++t)
    {
        auto& strip = *strips[(size_t) t];
        const auto count = juce::jmax (0, savedChopCounts[(size_t) t]);
        // Chop numbers run on across the tracks: counts of 3, 0 and 5 give offsets 0, 3 and 3.
        strip.setNumberOffset (offset);
        offset += count;
        strip.setVisible (count > 0);
        if (count > 0)
            strip.setBounds (20, top + k++ * (size + gap), w - 40, size);
    }

    const auto standalone = processor.isStandalone();
    const auto banks = bankCount() > 1;
    bool shown[numButtons] {};
    // Overlap concerns chops from different tracks, so it needs two tracks that have some.
    shown[overlap] = visible >= 2;
    shown[forceMidiHold] = shown[reel] = visible >= 1;
    shown[playWithDaw] = visible >= 1 && ! standalone;
    // Depends on the stop key, which is why the poll lays out again when that key changes.
    shown[bypassSpacebar] = visible >= 1 && ! standalone && processor.stopKey.key.load() != Model::StopKey::shiftSpacebar;
    shown[previousBank] = shown[bankLabel] = shown[nextBank] = banks;

    // The order on screen, left to right, which differs from specs: reel comes after the switches.
    // The first loop below measures the row and the second places it, so both must apply the same
    // spacing.
    const Button order[] = { overlap, forceMidiHold, playWithDaw, bypassSpacebar, reel, previousBank, bankLabel, nextBank };
    int rowWidth = 0;
    // numButtons stands for "nothing placed yet", so the first shown button gets no gap before it.
    Button last = numButtons;
    for (auto b : order)
        if (shown[b])
        {
            // The label and the next arrow join the button before them without a gap, forming one
            // block; other neighbours are 10 apart. Reel plus the bank block is 150 + 10 + 3 * 48
            // = 304 wide.
            const auto insideBankGroup = (b == bankLabel || b == nextBank) && last != numButtons;
            rowWidth += specs[b].width + (last != numButtons && ! insideBankGroup ? 10 : 0);
            last = b;
        }
    // With overlap, force hold and reel shown, the row is 84 + 10 + 130 + 10 + 150 = 384, so at w
    // 1000 it starts at 308.
    auto x = (w - rowWidth) / 2;
    last = numButtons;
    for (auto b : order)
    {
        auto& button = *buttons[(size_t) b];
        button.setVisible (shown[b]);
        if (! shown[b])
            continue;
        const auto insideBankGroup = (b == bankLabel || b == nextBank) && last != numButtons;
        x += last != numButtons && ! insideBankGroup ? 10 : 0;
        button.setBounds (x, buttonY, specs[b].width, buttonHeight);
        x += specs[b].width;
        last = b;
    }
}

// Draws only the hint for an empty page; once a chop is saved, the strips draw themselves. The
// poll repaints when counts change so that the hint comes and goes.
void PerformanceSection::paint (juce::Graphics& g)
{
    if (totalSavedChops() > 0)
        return;
    const auto w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0x99FFFFFF));
    g.setFont (font.withHeight (14.0f));
    g.drawText (hintText(), juce::Rectangle<int> (20, 114 + juce::jmax (0, (h - 320) / 2), w - 40, 110), juce::Justification::centred, true);
}

// Poll ------------------------------------------------------------------------------------------

void PerformanceSection::timerCallback()
{
    auto& processor = commands.getProcessor();
    // All counts are gathered first, so changes on several tracks cost one layout.
    auto countsChanged = false;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto count = savedCountOf (t);
        if (count != savedChopCounts[(size_t) t])
        {
            savedChopCounts[(size_t) t] = count;
            countsChanged = true;
        }
    }
    if (countsChanged)
    {
        // Called by hand because the component's own size hasn't changed, so JUCE wouldn't call
        // it.
        resized();
        repaint();
        // Sends the current bank through the setter again, as it may now lie past the last one:
        // going from 70 chops to 60 drops from two banks to one while bank 1 may be selected.
        commands.queries().setPerformanceBank (processor.runtimeStatus.performanceBank.load());
    }

    refreshSwitches();

    const auto stopKey = processor.stopKey.key.load();
    if (stopKey != lastStopKey)
    {
        lastStopKey = stopKey;
        resized();
        repaint();
    }
    // Runs last so that the label sees the new counts and the bank as just set.
    refreshBank();
}

// Keeps the highlight on one track at most: the others are set to -1, and a track number outside
// the range clears them all. Going from chop 4 on track 0 to chop 1 on track 2 sends -1 to strip 0
// and 1 to strip 2, and leaves the rest untouched.
void PerformanceSection::setHighlightedSavedChop (int track, int savedChopIndex)
{
    for (int i = 0; i < numTracks; ++i)
    {
        const auto wanted = i == track ? savedChopIndex : -1;
        if (wanted == highlighted[(size_t) i])
            continue;
        highlighted[(size_t) i] = wanted;
        strips[(size_t) i]->setKeyHoverIndex (wanted);
    }
}
