/*
 * Bundles the global records and nine tracks into one session and carries it through a round trip:
 * fillRandom sets the values, writeStateTree turns them into a tree, readStateTree loads such a
 * tree into another session, and firstDifference names the first record that did not survive. When
 * the trip goes through the processor, expectAfterHostRestore adjusts the saved side before the
 * comparison. The steps are tied together only by record members and tree names, so a new record
 * has to be added to the struct, the fill, the write, the read and the comparison.
 */
#pragma once

// A whole session's records, filled at random, written in the layout of the saved state
// ("PLUGINSTATE" with "ParameterState" and "InternalState", the global trees, then one tree per
// track) and read back from such a tree. Host-blob, preset and project round trips compare a
// restored session with the one that was saved through this.

#include "state/RandomModel.h"

#include <array>
#include <memory>

namespace korvo::test
{
// Everything kept per track. The three records behind pointers are created with the struct, and
// the functions here dereference them without a null check, so they must stay set. The pointers
// also make the struct, and with it SessionRecords, impossible to copy; a second session has to be
// filled by reading a tree.
struct TrackRecords
{
    Model::Speed speed;
    Model::Pitch pitch;
    Model::Tempo tempo;
    Model::Reverb reverb;
    Model::Key key;
    Model::OriginalTempo originalTempo;
    Model::LastImport lastImport;
    Model::TrackDisplayName displayName;
    Model::Reverse reverse;
    Model::StemMode stemMode;
    // Held on the heap, so a session declared as a local variable does not put the point lists of
    // nine tracks on the stack. The same goes for savedChops and chopFrames.
    std::unique_ptr<Model::ChopPoints> chopPoints = std::make_unique<Model::ChopPoints>();
    Model::ChopCount chopCount;
    Model::ChopMode chopMode;
    Model::TrackPolyphony polyphony;
    Model::TrackTriggerMode triggerMode;
    Model::TrackVelocityToVolume velocityToVolume;
    Model::TrackAutoRoundTempo autoRoundTempo;
    std::unique_ptr<Model::SavedChops> savedChops = std::make_unique<Model::SavedChops>();
    std::unique_ptr<Model::ChopFrames> chopFrames = std::make_unique<Model::ChopFrames>();
    Model::EffectsRack effectsRack;
};

// The global records followed by the tracks. A newly made session is a usable target for
// readStateTree, and whatever the tree lacks keeps the value it got here.
struct SessionRecords
{
    Model::Preset preset;
    Model::PlaybackMode playbackMode;
    Model::ProcessingEffects processingEffects;
    Model::SamplerEngineConfig samplerEngineConfig;
    Model::ClickTrack clickTrack;
    // Starts from makeDefaultDrumMachine and not from an empty initialiser, and this is what
    // remains if the state read has no drum tree.
    Model::DrumMachine drumMachine = Model::makeDefaultDrumMachine();
    MidiMapping midiMapping;
    Model::ActivePage activePage;
    Model::PerformancePolyphony performancePolyphony;
    Model::PerformanceForceMidiHold performanceForceMidiHold;
    Model::PerformancePlayWithDaw performancePlayWithDaw;
    Model::PerformanceBypassSpacebar performanceBypassSpacebar;
    Model::StopKey stopKey;
    Model::ReelTitle reelTitle;
    Model::Session session;
    StemCacheTable stemCache;
    // Index 0 is written as "TrackState_1" and index 8 as "TrackState_9".
    std::array<TrackRecords, 9> tracks;
};

// Relies on the overloads for the single records. The order of the calls is part of what a seed
// means: swapping two lines gives different values for the same seed.
inline void fillRandom (juce::Random& r, TrackRecords& t)
{
    fillRandom (r, t.speed);
    fillRandom (r, t.pitch);
    fillRandom (r, t.tempo);
    fillRandom (r, t.reverb);
    fillRandom (r, t.key);
    fillRandom (r, t.originalTempo);
    fillRandom (r, t.lastImport);
    fillRandom (r, t.displayName);
    fillRandom (r, t.reverse);
    fillRandom (r, t.stemMode);
    // Dereferenced to reach the record's own overload; the existing object is refilled, not
    // replaced.
    fillRandom (r, *t.chopPoints);
    fillRandom (r, t.chopCount);
    fillRandom (r, t.chopMode);
    fillRandom (r, t.polyphony);
    fillRandom (r, t.triggerMode);
    fillRandom (r, t.velocityToVolume);
    fillRandom (r, t.autoRoundTempo);
    fillRandom (r, *t.savedChops);
    fillRandom (r, *t.chopFrames);
    fillRandom (r, t.effectsRack);
}

// One generator runs through the globals and then the tracks, so one seed fixes the whole session
// while the tracks still get different values. The overload for TrackRecords has to be declared
// above this one for the call in the loop to find it.
inline void fillRandom (juce::Random& r, SessionRecords& s)
{
    fillRandom (r, s.preset);
    fillRandom (r, s.playbackMode);
    fillRandom (r, s.processingEffects);
    fillRandom (r, s.samplerEngineConfig);
    fillRandom (r, s.clickTrack);
    fillRandom (r, s.drumMachine);
    fillRandom (r, s.midiMapping);
    fillRandom (r, s.activePage);
    fillRandom (r, s.performancePolyphony);
    fillRandom (r, s.performanceForceMidiHold);
    fillRandom (r, s.performancePlayWithDaw);
    fillRandom (r, s.performanceBypassSpacebar);
    fillRandom (r, s.stopKey);
    fillRandom (r, s.reelTitle);
    fillRandom (r, s.session);
    fillRandom (r, s.stemCache);
    for (auto& track : s.tracks)
        fillRandom (r, track);
}

// What a restore into the processor changes on purpose: the click never comes back running and
// pinned "frozen" chop points do not outlive a restore.
inline void expectAfterHostRestore (SessionRecords& s)
{
    s.clickTrack.enabled = false;
    for (auto& track : s.tracks)
        Model::ChopPoints::unfreezeAll (*track.chopPoints);
}

// The index counts from 0 and the name from 1, so index 2 gives "TrackState_3"; readStateTree
// builds the name in the same way. The three heap records are dereferenced here and must not be
// null.
inline juce::ValueTree writeTrackTree (const TrackRecords& t, int index)
{
    juce::ValueTree tree { juce::Identifier ("TrackState_" + juce::String (index + 1)) };
    // A ValueTree is a handle to a shared node, so appending the const loop variable still
    // attaches the node that the writer made. The list lives until the loop ends. The order of the
    // children does not matter to readStateTree, which looks them up by type.
    for (const auto& child : { writeSpeedTree (t.speed), writePitchTree (t.pitch), writeTempoTree (t.tempo), writeReverbTree (t.reverb),
                               writeKeyTree (t.key), writeOriginalTempoTree (t.originalTempo), writeLastImportTree (t.lastImport),
                               writeTrackDisplayNameTree (t.displayName), writeReverseTree (t.reverse), writeStemModeTree (t.stemMode),
                               writeChopPointsTree (*t.chopPoints), writeChopCountTree (t.chopCount), writeChopModeTree (t.chopMode),
                               writeTrackPolyphonyTree (t.polyphony), writeTrackTriggerModeTree (t.triggerMode),
                               writeTrackVelocityToVolumeTree (t.velocityToVolume), writeTrackAutoRoundTempoTree (t.autoRoundTempo),
                               writeSavedChopsTree (*t.savedChops), writeChopFramesTree (*t.chopFrames), writeEffectsRackTree (t.effectsRack) })
        tree.appendChild (child, nullptr);
    return tree;
}

// Builds the tree from the inside out: the global trees and the track trees become siblings under
// "InternalState", which then goes under the root beside "ParameterState".
inline juce::ValueTree writeStateTree (const SessionRecords& s)
{
    juce::ValueTree internal { "InternalState" };
    internal.setProperty ("version", 1, nullptr);
    for (const auto& child : { writePresetTree (s.preset), writePlaybackModeTree (s.playbackMode), writeProcessingEffectsTree (s.processingEffects),
                               writeSamplerEngineConfigTree (s.samplerEngineConfig), writeClickTrackTree (s.clickTrack),
                               writeDrumMachineTree (s.drumMachine), writeMidiMappingTree (s.midiMapping), writeActivePageTree (s.activePage),
                               writePerformancePolyphonyTree (s.performancePolyphony), writePerformanceForceMidiHoldTree (s.performanceForceMidiHold),
                               writePerformancePlayWithDawTree (s.performancePlayWithDaw), writePerformanceBypassSpacebarTree (s.performanceBypassSpacebar),
                               writeStopKeyTree (s.stopKey), writeReelTitleTree (s.reelTitle), writeSessionTree (s.session), writeStemCacheTree (s.stemCache) })
        internal.appendChild (child, nullptr);
    // The cast only serves writeTrackTree, which takes an int index.
    for (size_t t = 0; t < s.tracks.size(); ++t)
        internal.appendChild (writeTrackTree (s.tracks[t], static_cast<int> (t)), nullptr);

    // Holds nothing but a version, since a session here has no parameter values; readStateTree
    // does not look at it.
    juce::ValueTree parameters { "ParameterState" };
    parameters.setProperty ("version", 1, nullptr);
    juce::ValueTree state { "PLUGINSTATE" };
    state.setProperty ("version", 1, nullptr);
    state.appendChild (parameters, nullptr);
    state.appendChild (internal, nullptr);
    return state;
}

// Reads every tree that is present over the records given; absent trees leave their records.
inline void readStateTree (const juce::ValueTree& state, SessionRecords& s)
{
    // getChildWithName returns an invalid tree when there is no such child, and asking an invalid
    // tree gives an invalid one again. A state without "InternalState" therefore goes through the
    // same calls below and needs no branch of its own.
    const auto internal = state.getChildWithName ("InternalState");
    // The names passed here must equal the types that the write functions give their trees. A
    // misspelt one would not fail by itself: the reader would get an invalid tree, the record
    // would keep its old value, and firstDifference would report it if that value differs from the
    // saved one.
    const auto child = [&internal] (const char* type) { return internal.getChildWithName (type); };
    readPresetTree (child ("PresetTree"), s.preset);
    readPlaybackModeTree (child ("PlaybackModeTree"), s.playbackMode);
    readProcessingEffectsTree (child ("ProcessingEffectsTree"), s.processingEffects);
    readSamplerEngineConfigTree (child ("SamplerEngineConfigTree"), s.samplerEngineConfig);
    readClickTrackTree (child ("ClickTrackTree"), s.clickTrack);
    readDrumMachineTree (child ("DrumMachineTree"), s.drumMachine);
    readMidiMappingTree (child ("MidiMappingTree"), s.midiMapping);
    readActivePageTree (child ("ActivePageTree"), s.activePage);
    readPerformancePolyphonyTree (child ("PerformancePolyphonyTree"), s.performancePolyphony);
    readPerformanceForceMidiHoldTree (child ("PerformanceForceMidiHoldTree"), s.performanceForceMidiHold);
    readPerformancePlayWithDawTree (child ("PerformancePlayWithDawTree"), s.performancePlayWithDaw);
    readPerformanceBypassSpacebarTree (child ("PerformanceBypassSpacebarTree"), s.performanceBypassSpacebar);
    readStopKeyTree (child ("StopKeyTree"), s.stopKey);
    readReelTitleTree (child ("ReelTitleTree"), s.reelTitle);
    readSessionTree (child ("SessionTree"), s.session);
    readStemCacheTree (child ("StemCacheTree"), s.stemCache);

    for (size_t t = 0; t < s.tracks.size(); ++t)
    {
        // Adds 1 to match the names from writeTrackTree. A missing track gives an invalid tree,
        // and so do all lookups in it.
        const auto tree = internal.getChildWithName ("TrackState_" + juce::String (static_cast<int> (t) + 1));
        // In this function r is the track's records, not a random generator.
        auto& r = s.tracks[t];
        const auto trackChild = [&tree] (const char* type) { return tree.getChildWithName (type); };
        readSpeedTree (trackChild ("SpeedTree"), r.speed);
        readPitchTree (trackChild ("PitchTree"), r.pitch);
        readTempoTree (trackChild ("TempoTree"), r.tempo);
        readReverbTree (trackChild ("ReverbTree"), r.reverb);
        readKeyTree (trackChild ("KeyTree"), r.key);
        readOriginalTempoTree (trackChild ("OriginalTempoTree"), r.originalTempo);
        readLastImportTree (trackChild ("LastImportTree"), r.lastImport);
        readTrackDisplayNameTree (trackChild ("TrackDisplayNameTree"), r.displayName);
        readReverseTree (trackChild ("ReverseTree"), r.reverse);
        readStemModeTree (trackChild ("StemModeTree"), r.stemMode);
        readChopPointsTree (trackChild ("ChopPointsTree"), *r.chopPoints);
        readChopCountTree (trackChild ("ChopCountTree"), r.chopCount);
        readChopModeTree (trackChild ("ChopModeTree"), r.chopMode);
        readTrackPolyphonyTree (trackChild ("TrackPolyphonyTree"), r.polyphony);
        readTrackTriggerModeTree (trackChild ("TrackTriggerModeTree"), r.triggerMode);
        readTrackVelocityToVolumeTree (trackChild ("TrackVelocityToVolumeTree"), r.velocityToVolume);
        readTrackAutoRoundTempoTree (trackChild ("TrackAutoRoundTempoTree"), r.autoRoundTempo);
        readSavedChopsTree (trackChild ("SavedChopsTree"), *r.savedChops);
        readChopFramesTree (trackChild ("ChopFramesTree"), *r.chopFrames);
        readEffectsRackTree (trackChild ("EffectsRackTree"), r.effectsRack);
    }
}

// The first record that differs, by its tree name; empty when the sessions are equal.
inline juce::String firstDifference (const SessionRecords& a, const SessionRecords& b)
{
// Takes a member name and applies it to both sessions. It is undefined after the globals because
// the track part defines the same name with another meaning.
#define KORVO_COMPARE(field, name) \
    if (! (a.field == b.field))    \
        return name;
    KORVO_COMPARE (preset, "PresetTree")
    KORVO_COMPARE (playbackMode, "PlaybackModeTree")
    KORVO_COMPARE (processingEffects, "ProcessingEffectsTree")
    KORVO_COMPARE (samplerEngineConfig, "SamplerEngineConfigTree")
    KORVO_COMPARE (clickTrack, "ClickTrackTree")
    KORVO_COMPARE (drumMachine, "DrumMachineTree")
    KORVO_COMPARE (midiMapping, "MidiMappingTree")
    KORVO_COMPARE (activePage, "ActivePageTree")
    KORVO_COMPARE (performancePolyphony, "PerformancePolyphonyTree")
    KORVO_COMPARE (performanceForceMidiHold, "PerformanceForceMidiHoldTree")
    KORVO_COMPARE (performancePlayWithDaw, "PerformancePlayWithDawTree")
    KORVO_COMPARE (performanceBypassSpacebar, "PerformanceBypassSpacebarTree")
    KORVO_COMPARE (stopKey, "StopKeyTree")
    KORVO_COMPARE (reelTitle, "ReelTitleTree")
    KORVO_COMPARE (session, "SessionTree")
    KORVO_COMPARE (stemCache, "StemCacheTree")
#undef KORVO_COMPARE
    for (size_t t = 0; t < a.tracks.size(); ++t)
    {
        const auto& x = a.tracks[t];
        const auto& y = b.tracks[t];
        const auto at = " of track " + juce::String (static_cast<int> (t) + 1);
// Takes a whole expression this time, because the heap records must be compared through their
// pointers. Comparing the pointers themselves would compare addresses, and two sessions would then
// differ even with equal content.
#define KORVO_COMPARE(expression, name) \
    if (! (expression))                 \
        return name + at;
        KORVO_COMPARE (x.speed == y.speed, "SpeedTree")
        KORVO_COMPARE (x.pitch == y.pitch, "PitchTree")
        KORVO_COMPARE (x.tempo == y.tempo, "TempoTree")
        KORVO_COMPARE (x.reverb == y.reverb, "ReverbTree")
        KORVO_COMPARE (x.key == y.key, "KeyTree")
        KORVO_COMPARE (x.originalTempo == y.originalTempo, "OriginalTempoTree")
        KORVO_COMPARE (x.lastImport == y.lastImport, "LastImportTree")
        KORVO_COMPARE (x.displayName == y.displayName, "TrackDisplayNameTree")
        KORVO_COMPARE (x.reverse == y.reverse, "ReverseTree")
        KORVO_COMPARE (x.stemMode == y.stemMode, "StemModeTree")
        KORVO_COMPARE (*x.chopPoints == *y.chopPoints, "ChopPointsTree")
        KORVO_COMPARE (x.chopCount == y.chopCount, "ChopCountTree")
        KORVO_COMPARE (x.chopMode == y.chopMode, "ChopModeTree")
        KORVO_COMPARE (x.polyphony == y.polyphony, "TrackPolyphonyTree")
        KORVO_COMPARE (x.triggerMode == y.triggerMode, "TrackTriggerModeTree")
        KORVO_COMPARE (x.velocityToVolume == y.velocityToVolume, "TrackVelocityToVolumeTree")
        KORVO_COMPARE (x.autoRoundTempo == y.autoRoundTempo, "TrackAutoRoundTempoTree")
        KORVO_COMPARE (*x.savedChops == *y.savedChops, "SavedChopsTree")
        KORVO_COMPARE (*x.chopFrames == *y.chopFrames, "ChopFramesTree")
        KORVO_COMPARE (x.effectsRack == y.effectsRack, "EffectsRackTree")
#undef KORVO_COMPARE
    }
    return {};
}
} // namespace korvo::test
