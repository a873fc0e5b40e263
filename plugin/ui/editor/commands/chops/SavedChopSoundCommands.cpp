/*
 * Changes how a saved chop sounds: its offsets, playback mode, envelope and automation lanes.
 * Setters pass a small change function to edit, which runs it on a copy of the track's pool and
 * records an undo step only if the function reports a difference. Exploring takes another route:
 * beginExplore arms a shared override in the runtime status and setExploreValue moves its value,
 * without touching the pool or the undo history. The limits used there match those of the speed,
 * pitch and tempo setters, so an explored value also fits the stored field.
 */
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorCommands.h"

#include <cmath>

namespace
{
// Limits the stored count to the array's range, so an index tested against it cannot reach past
// the array.
int poolCount (const Model::SavedChops& pool) noexcept
{
    return juce::jlimit (0, Model::SavedChops::maxChops, static_cast<int> (pool.count));
}

// Tempo is explored in BPM up to 120 either way; other kinds are in semitones up to 24.
float exploreLimit (int kind) noexcept { return kind == ChopParameterOverride::tempoOffset ? 120.0f : 24.0f; }

// A lane number that is not listed gets the tempo range, whereas laneOf falls back to the volume
// lane. The automation setters reject unknown lanes beforehand, so the two defaults do not meet
// there.
AutomationLaneRange rangeOf (int lane, bool fullRange) noexcept
{
    switch (lane)
    {
        case SavedChopSoundCommands::speedLane: return speedLaneRange (fullRange);
        case SavedChopSoundCommands::pitchLane: return pitchLaneRange (fullRange);
        case SavedChopSoundCommands::volumeLane: return volumeLaneRange (fullRange);
        default: return tempoLaneRange (fullRange);
    }
}

// Writes the clamped value; false when the field held it already, so no undo step is made.
bool setClamped (float& field, float minimum, float maximum, float value) noexcept
{
    // The comparison uses the limited value: asking for 30 on a field that already holds its
    // maximum of 24 counts as no change.
    const auto clamped = juce::jlimit (minimum, maximum, value);
    if (field == clamped)
        return false;
    field = clamped;
    return true;
}

juce::String signedOneDecimal (float value)
{
    // Negative numbers bring their own sign, so a plus is added from zero upward: 0 reads "+0.0"
    // and -1.5 reads "-1.5".
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
}
} // namespace

float SavedChopSoundCommands::automationLaneMin (int lane, bool fullRange) { return rangeOf (lane, fullRange).minValue; }
float SavedChopSoundCommands::automationLaneMax (int lane, bool fullRange) { return rangeOf (lane, fullRange).maxValue; }

// Returns a reference into the chop passed in, so writing through it changes that chop, which
// inside edit is the one in the pool copy.
AutomationLane& SavedChopSoundCommands::laneOf (SavedChop& chop, int lane)
{
    switch (lane)
    {
        case speedLane: return chop.speedLane;
        case pitchLane: return chop.pitchLane;
        case tempoLane: return chop.tempoLane;
        default: return chop.volumeLane;
    }
}

void SavedChopSoundCommands::sanitiseLane (AutomationLane& lane, int laneNumber, bool fullRange)
{
    AutomationLane::sanitise (lane, automationLaneMin (laneNumber, fullRange), automationLaneMax (laneNumber, fullRange), 0.0f);
}

// change returns false when it left the chop as it was: nothing is recorded then.
template <typename Change>
void SavedChopSoundCommands::edit (int track, int index, const juce::String& name, Change change)
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    auto pool = processor.copySavedChops (track);
    if (index < 0 || index >= poolCount (pool))
        return;
    // The change runs on the copy, so returning false simply discards it and the model stays as it
    // was.
    if (! change (pool.chops[static_cast<size_t> (index)]))
        return;
    commands.performUndoable (UndoableStateCommand::makeSavedChopsAction (processor.commandTarget(), track, pool), name);
}

void SavedChopSoundCommands::openSavedChopValueWindow (int track, int index, int lane)
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    if (lane < speedLane || lane > tempoLane || index < 0 || index >= poolCount (processor.copySavedChops (track)))
        return;
    auto& requests = processor.runtimeStatus.uiRequests;
    // A lane that is neither speed nor pitch picks the tempo flag here, which is why the lane
    // range has to be checked first.
    auto& flag = lane == speedLane ? requests.showChopSpeed : lane == pitchLane ? requests.showChopPitch : requests.showChopTempoAdjust;
    // The dialog is requested through the shared runtime status along with the limited track and
    // the chop index; nothing in the pool changes yet.
    requests.raiseChopDialog (flag, track, index);
}

void SavedChopSoundCommands::setSavedChopSpeed (int track, int index, float semitones)
{
    edit (track, index, "Chop Speed Change", [semitones] (SavedChop& c) { return setClamped (c.speedSemitoneOffset, -24.0f, 24.0f, semitones); });
}

void SavedChopSoundCommands::setSavedChopPitch (int track, int index, float semitones)
{
    edit (track, index, "Chop Pitch Change", [semitones] (SavedChop& c) { return setClamped (c.pitchSemitoneOffset, -24.0f, 24.0f, semitones); });
}

void SavedChopSoundCommands::setSavedChopTempo (int track, int index, float bpmOffset)
{
    edit (track, index, "Chop Tempo Change", [bpmOffset] (SavedChop& c) { return setClamped (c.bpmPlusMinusOffset, -120.0f, 120.0f, bpmOffset); });
}

void SavedChopSoundCommands::setSavedChopVolume (int track, int index, float db)
{
    // The range is lopsided: cuts go down to -24 dB but boosts stop at +12, so a request for +20
    // is stored as +12.
    edit (track, index, "Chop Volume Change", [db] (SavedChop& c) { return setClamped (c.volumeDbOffset, -24.0f, 12.0f, db); });
}

void SavedChopSoundCommands::setSavedChopPlaybackMode (int track, int index, int mode)
{
    edit (track, index, "Chop Playback Mode", [mode] (SavedChop& c)
          {
              // Modes outside 0..2 are moved to the nearest valid one rather than refused, so 5
              // becomes 2.
              const auto clamped = juce::jlimit (0, 2, mode);
              if (c.playbackMode == clamped)
                  return false;
              c.playbackMode = clamped;
              return true;
          });
}

void SavedChopSoundCommands::toggleSavedChopSnapAutomation (int track, int index)
{
    edit (track, index, "Snap Chop Automation", [] (SavedChop& c)
          {
              c.snapAutomationPoints = ! c.snapAutomationPoints;
              // Existing points are rounded when snapping is switched on. Switching it off leaves
              // them rounded; the earlier values come back only through undo.
              if (c.snapAutomationPoints)
              {
                  for (int lane = speedLane; lane <= volumeLane; ++lane)
                  {
                      auto& points = laneOf (c, lane);
                      // The point count is limited like the pool count, so a bad stored count
                      // cannot lead past the array. Rounding moves halves away from zero: 2.5
                      // becomes 3 and -2.5 becomes -3.
                      for (int p = 0; p < juce::jlimit (0, AutomationLane::maxPoints, static_cast<int> (points.count)); ++p)
                          points.points[static_cast<size_t> (p)].value = std::round (points.points[static_cast<size_t> (p)].value);
                      // Rounding can carry a value past a limit that is not a whole number, so the
                      // lane is checked against its range again.
                      sanitiseLane (points, lane, c.fullRangeAutomation);
                  }
              }
              return true;
          });
}

void SavedChopSoundCommands::toggleSavedChopFullRangeAutomation (int track, int index)
{
    edit (track, index, "Full Range Chop Automation", [] (SavedChop& c)
          {
              c.fullRangeAutomation = ! c.fullRangeAutomation;
              // Only leaving full range needs work, because points placed under the full limits
              // may not fit the normal ones. Returning to full range later does not recover values
              // altered here.
              if (! c.fullRangeAutomation)
                  for (int lane = speedLane; lane <= volumeLane; ++lane)
                      sanitiseLane (laneOf (c, lane), lane, false);
              return true;
          });
}

void SavedChopSoundCommands::setSavedChopAutomation (int track, int index, int lane, const AutomationLane& points)
{
    if (lane < speedLane || lane > volumeLane)
        return;
    edit (track, index, "Chop Automation Edit", [lane, points] (SavedChop& c)
          {
              // The limits depend on the chop's own full-range flag, so the points are sanitised
              // inside the change, where the chop is at hand. Comparing afterwards means input
              // that reduces to the stored lane adds no undo step. Points are not rounded here,
              // even when snapping is on.
              auto sanitised = points;
              sanitiseLane (sanitised, lane, c.fullRangeAutomation);
              auto& stored = laneOf (c, lane);
              if (sanitised == stored)
                  return false;
              stored = sanitised;
              return true;
          });
}

void SavedChopSoundCommands::clearSavedChopAutomation (int track, int index, int lane)
{
    if (lane < speedLane || lane > volumeLane)
        return;
    edit (track, index, "Clear Chop Automation", [lane] (SavedChop& c)
          {
              auto& stored = laneOf (c, lane);
              // A lane that is already flat at zero is left alone, so clearing it twice records
              // one undo step.
              if (stored.isFlatAtZero())
                  return false;
              AutomationLane::makeFlat (stored, 0.0f);
              return true;
          });
}

void SavedChopSoundCommands::setSavedChopEnvelope (int track, int index, const SavedChopEnvelope& envelope)
{
    // Fades are capped at 0.5 seconds, but negative values pass through unchanged instead of
    // becoming 0: 0.8 turns into 0.5, while -1 stays -1. Limiting them to 0..0.5 would lose that
    // distinction.
    const auto fade = [] (float seconds) { return seconds >= 0.0f ? std::min (seconds, 0.5f) : seconds; };
    const SavedChopEnvelope clamped { juce::jlimit (0.0f, 5.0f, envelope.attackSeconds), juce::jlimit (0.0f, 5.0f, envelope.decaySeconds),
                                      juce::jlimit (0.0f, 1.0f, envelope.sustainLevel), juce::jlimit (0.0f, 5.0f, envelope.releaseSeconds),
                                      fade (envelope.fadeInSeconds), fade (envelope.fadeOutSeconds) };
    edit (track, index, "Chop Envelope Edit", [clamped] (SavedChop& c)
          {
              // All six values are compared after limiting and written together, so one envelope
              // edit is one undo step however many of them changed.
              if (c.envelopeAttackSeconds == clamped.attackSeconds && c.envelopeDecaySeconds == clamped.decaySeconds
                  && c.envelopeSustainLevel == clamped.sustainLevel && c.envelopeReleaseSeconds == clamped.releaseSeconds
                  && c.chopFadeInSeconds == clamped.fadeInSeconds && c.chopFadeOutSeconds == clamped.fadeOutSeconds)
                  return false;
              c.envelopeAttackSeconds = clamped.attackSeconds;
              c.envelopeDecaySeconds = clamped.decaySeconds;
              c.envelopeSustainLevel = clamped.sustainLevel;
              c.envelopeReleaseSeconds = clamped.releaseSeconds;
              c.chopFadeInSeconds = clamped.fadeInSeconds;
              c.chopFadeOutSeconds = clamped.fadeOutSeconds;
              return true;
          });
}

// Explore -----------------------------------------------------------------------------------------

void SavedChopSoundCommands::beginExplore (int track, int savedChop, int kind)
{
    auto& processor = commands.getProcessor();
    track = TrackState::clampTrackIndex (track);
    const auto pool = processor.copySavedChops (track);
    if (savedChop < 0 || savedChop >= poolCount (pool))
        return;

    auto& override = processor.runtimeStatus.exploreOverride;
    // Disarmed before the new kind is looked at, so an unknown kind ends with no override active.
    // A chop index outside the pool returns earlier and leaves a running override as it was.
    override.disarm();
    const auto& chop = pool.chops[static_cast<size_t> (savedChop)];
    // The override starts from the chop's stored offset, so exploring begins at the present
    // setting and not at zero.
    switch (kind)
    {
        case ChopParameterOverride::speedOffset: override.arm (track, savedChop, kind, chop.speedSemitoneOffset); break;
        case ChopParameterOverride::pitchOffset: override.arm (track, savedChop, kind, chop.pitchSemitoneOffset); break;
        case ChopParameterOverride::tempoOffset: override.arm (track, savedChop, kind, chop.bpmPlusMinusOffset); break;
        default: break;
    }
}

void SavedChopSoundCommands::setExploreValue (float value)
{
    auto& override = commands.getProcessor().runtimeStatus.exploreOverride;
    // Values that arrive while nothing is armed are dropped. Once armed, the limit follows the
    // armed kind, so beginExplore has to come first.
    if (! override.active.load())
        return;
    const auto limit = exploreLimit (override.kind.load());
    override.value.exchange (juce::jlimit (-limit, limit, value));
}

int SavedChopSoundCommands::exploreValueForNote (int midiNote) const
{
    const auto& override = commands.getProcessor().runtimeStatus.exploreOverride;
    const auto kind = override.kind.load();
    if (kind < ChopParameterOverride::speedOffset || kind > ChopParameterOverride::tempoOffset)
        return 0;
    const auto limit = static_cast<int> (exploreLimit (kind));
    // Note 60 stands for no offset and each key is one step: 67 gives +7 and 53 gives -7. For
    // speed and pitch, notes below 36 or above 84 stay at -24 or +24.
    return juce::jlimit (-limit, limit, midiNote - 60);
}

int SavedChopSoundCommands::exploreNoteLow (int kind)
{
    // The lowest useful key is 36 for speed and pitch. For tempo, 60 - 120 is -60, so the
    // keyboard's own lower end, 0, applies.
    return juce::jlimit (0, 127, 60 - static_cast<int> (exploreLimit (kind)));
}

int SavedChopSoundCommands::exploreNoteHigh (int kind)
{
    // Mirrors the low end: 84 for speed and pitch, and 127 for tempo, where 60 + 120 would be 180.
    return juce::jlimit (0, 127, 60 + static_cast<int> (exploreLimit (kind)));
}

// Tooltip -----------------------------------------------------------------------------------------

juce::String SavedChopSoundCommands::getSavedChopTooltip (int track, int index) const
{
    auto& processor = commands.getProcessor();
    // A negative track reads as track 0, and the same substitution is made for the track offsets
    // below so that both describe one track.
    const auto pool = processor.copySavedChops (track < 0 ? 0 : track);
    if (index < 0 || index >= poolCount (pool))
        return "Click to preview this saved chop; right-click for options";

    const auto& chop = pool.chops[static_cast<size_t> (index)];
    const auto t = track < 0 ? 0 : track;
    const auto tempo = processor.trackTempoOffset (t).load() + chop.bpmPlusMinusOffset;
    // The chop's speed offset counts only when its playback mode is not 0; otherwise the track
    // speed is shown alone.
    const auto speed = processor.trackSpeed (t).load() + (chop.playbackMode != 0 ? chop.speedSemitoneOffset : 0.0f);
    // Speed is part of the pitch total, since it is counted in semitones too. With track speed +2,
    // track pitch 0, chop speed +1 and chop pitch +3, the text shows speed +3.0 and pitch +6.0, or
    // +2.0 and +5.0 in mode 0.
    const auto pitch = speed + processor.trackPitch (t).load() + chop.pitchSemitoneOffset;

    auto text = savedChopName (chop) + ": pitch " + signedOneDecimal (pitch) + " st total" + ", speed " + signedOneDecimal (speed)
                + " st" + ", tempo adj " + signedOneDecimal (tempo) + " BPM";
    if (chop.isReversed)
        text << ", plays reversed";
    return text + ". Click to preview, right-click for options";
}
