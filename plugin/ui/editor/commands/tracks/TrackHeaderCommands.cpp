/*
 * Turns clicks in the track header into edits of the model. Most methods read the live value of
 * the current track, work out the new one and pass it either to the editor's state commands or, as
 * a filled record, to an undoable action. Renaming and cancelling a separation take an explicit
 * track instead. Reverse and separation also look at the runtime status first, because a running
 * job decides what may happen.
 */
#include "plugin/ui/editor/commands/tracks/TrackHeaderCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/state/StemMode.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"

#include <cmath>

namespace
{
// Slack for float values that sit just beside a whole number, used by both step functions.
constexpr float wholeTolerance = 0.001f;
} // namespace

int TrackHeaderCommands::wholeStepUp (float value) noexcept
{
    // 2.4 steps to 3. A value of 2.9995 counts as 3 and steps to 4; without the tolerance it would
    // step to 3, a change too small to notice.
    return static_cast<int> (std::floor (value + wholeTolerance)) + 1;
}

int TrackHeaderCommands::wholeStepDown (float value) noexcept
{
    // Mirror of the step up: 2.4 goes to 2, and 3.0005 counts as 3 and goes to 2.
    return static_cast<int> (std::ceil (value - wholeTolerance)) - 1;
}

void TrackHeaderCommands::stepSpeed (bool up)
{
    const auto current = commands.getProcessor().trackSpeed (commands.currentTrack()).load();
    // At 24 a step up gives 25, which is limited back to 24, so the comparison below finds no
    // change and nothing is sent.
    const auto target = juce::jlimit (-24.0f, 24.0f, (float) (up ? wholeStepUp (current) : wholeStepDown (current)));
    if (target != current)
        commands.state().setSpeed (target, true);
}

void TrackHeaderCommands::stepPitch (bool up)
{
    const auto current = commands.getProcessor().trackPitch (commands.currentTrack()).load();
    const auto target = juce::jlimit (-24.0f, 24.0f, (float) (up ? wholeStepUp (current) : wholeStepDown (current)));
    if (target != current)
        commands.state().setPitch (target, true);
}

void TrackHeaderCommands::stepTempoAdjustment (bool up)
{
    const auto current = commands.getProcessor().trackTempoOffset (commands.currentTrack()).load();
    // Adds or subtracts exactly 1 BPM and keeps the fraction, so 1.5 becomes 2.5. Speed and pitch
    // instead land on whole numbers.
    const auto target = juce::jlimit (Model::Tempo::minBpmPlusMinus, Model::Tempo::maxBpmPlusMinus, current + (up ? 1.0f : -1.0f));
    if (target != current)
        commands.state().setTempoAdjustment (target, true);
}

bool TrackHeaderCommands::toggleReverse()
{
    auto& processor = commands.getProcessor();
    // Checked before the record is built, so a click during a running job cannot queue a second
    // flip.
    if (processor.runtimeStatus.reverseActive.load())
        return false;
    const auto track = commands.currentTrack();
    Model::Reverse record;
    record.isReversed = ! processor.trackIsReversed (track).load();
    return commands.performUndoable (UndoableStateCommand::makeReverseAction (processor.commandTarget(), track, record), "Reverse Audio");
}

void TrackHeaderCommands::toggleOverlap()
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    Model::TrackPolyphony record;
    record.isPolyphonic = ! processor.trackIsPolyphonic (track).load();
    commands.performUndoable (UndoableStateCommand::makeTrackPolyphonyAction (processor.commandTarget(), track, record), "Track Polyphony");
}

void TrackHeaderCommands::toggleMidiHold()
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    Model::TrackTriggerMode record;
    // Only GATE leads to HYBRID, so a mode that is neither of the two is brought back into the
    // pair by the first click.
    record.mode = processor.trackTriggerMode (track).load() == Model::TrackTriggerMode::gate ? Model::TrackTriggerMode::hybrid
                                                                                            : Model::TrackTriggerMode::gate;
    commands.performUndoable (UndoableStateCommand::makeTrackTriggerModeAction (processor.commandTarget(), track, record), "Midi Hold");
}

void TrackHeaderCommands::clickAutoRound()
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    // Switching off only raises a request for this track; the setting itself is still on when this
    // method returns.
    if (processor.trackAutoRoundTempo (track).load())
    {
        processor.runtimeStatus.uiRequests.raiseAutoRoundOff (track);
        return;
    }
    Model::TrackAutoRoundTempo record;
    record.enabled = true;
    // The tempo is rounded only if the switch itself was carried out, so a failed action leaves
    // the tempo alone.
    if (commands.performUndoable (UndoableStateCommand::makeTrackAutoRoundTempoAction (processor.commandTarget(), track, record),
                                  "Auto-Round Tempo"))
        commands.state().applyAutoRoundTempo();
}

juce::String TrackHeaderCommands::sanitiseTrackName (const juce::String& name)
{
    juce::String clean;
    // Goes through whole characters, not bytes, so accented letters and other scripts pass intact
    // while the control ranges below 0x20 and from 0x7F to 0x9F are dropped.
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '/' || c == '\\')
            continue;
        clean += juce::String::charToString (c);
    }
    // Trimming comes last because removing a character can expose a space: "/ Kick" becomes "
    // Kick" and then "Kick". A name made only of dropped characters ends up empty.
    return clean.trim();
}

void TrackHeaderCommands::renameTrack (int track, const juce::String& name)
{
    commands.state().renameTrack (track, sanitiseTrackName (name));
}

bool TrackHeaderCommands::cancelStemSeparation (int track)
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    // Must come before the job state is read, since the track is used as an array index there.
    track = TrackState::clampTrackIndex (track);
    // With no separation to cancel the answer is true, so a caller that retries on false stops
    // asking. The stem selection is left as it is.
    if (! status.stemSeparationAvailable.load() || status.stemJobState[(size_t) track].load() != 1)
        return true;
    if (! processor.requestStemSeparationCancelFromUi (track))
        return false;
    // Skipped when the full mix is already selected, so the cancel causes no needless mode change.
    if (sanitiseStemMode (processor.trackStemMode (track).load()) != StemModes::fullMix)
        commands.state().setStemMode (track, StemModes::fullMix);
    return true;
}
