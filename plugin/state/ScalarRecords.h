/*
 * Defines the small state records, their starting values and the functions that compare, write and
 * read them. A record's initialisers are also its fallback: a reader leaves a field it does not
 * find alone, so a fresh record keeps the value given here. Constants beside a field either name
 * its values or give limits. The limits work when a tree is read, not when code stores into a
 * field directly.
 */
#pragma once

#include "plugin/state/AtomicText.h"
#include "plugin/state/AtomicValue.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// The session's records of one or two plain values. Numeric and boolean fields are lock-free
// atomics (the audio thread reads the processor's copies while the message thread writes them);
// texts are replaced whole. A record of two fields is not one unit: another thread may see one
// field new and the other old for a moment.
namespace Model
{
// Per-track records ------------------------------------------------------------------------

struct Speed
{
    AtomicValue<float> speedSemitone { 0.0f };
};

// Held apart from Speed although both are counted in semitones, so each is stored, compared and
// restored on its own.
struct Pitch
{
    AtomicValue<float> pitchSemitone { 0.0f };
};

// An offset, so 0 means no change. The limits are applied by readTempoTree; a direct store of 200
// would stay 200.
struct Tempo
{
    static constexpr float minBpmPlusMinus = -120.0f;
    static constexpr float maxBpmPlusMinus = 120.0f;
    AtomicValue<float> bpmPlusMinus { 0.0f };
};

// The named types start at 1, so a ReverbType of 0 is neither of them. UseReverb is a separate
// switch, which lets the chosen type survive while the reverb is off.
struct Reverb
{
    static constexpr std::int32_t serial = 1;
    static constexpr std::int32_t parallel = 2;
    AtomicValue<bool> UseReverb { false };
    AtomicValue<std::int32_t> ReverbType { serial };
};

// The key and its mode are two fields, so a change of both takes two stores.
struct Key
{
    AtomicValue<std::int32_t> originalKey { 0 }; // pitch class 0..11, not checked on reading
    AtomicValue<bool> isMinor { false };
};

struct OriginalTempo
{
    // Above zero, so a tempo limited to this range can be divided by, for example for 60 / tempo.
    static constexpr float minTempo = 0.001f;
    static constexpr float maxTempo = 9000.0f;
    AtomicValue<float> originalTempo { 120.0f };
};

struct LastImport
{
    AtomicText lastImportPath;
};

struct TrackDisplayName
{
    AtomicText displayName;
};

struct Reverse
{
    AtomicValue<bool> isReversed { false };
};

struct ChopCount
{
    // Starting value for a fresh record; no limits are declared, so users of the count have to
    // bring their own.
    AtomicValue<std::int32_t> chopCount { 12 };
};

// Values are stored as these integers, so renumbering them would change the meaning of saved
// trees.
struct ChopMode
{
    static constexpr std::int32_t transient = 0;
    static constexpr std::int32_t spacey = 1;
    AtomicValue<std::int32_t> chopMode { transient };
};

struct TrackPolyphony
{
    AtomicValue<bool> isPolyphonic { false };
};

// The three values must stay consecutive, with shot lowest and hybrid highest, because the reader
// limits a stored mode to that span.
struct TrackTriggerMode
{
    static constexpr std::int32_t shot = 0;
    static constexpr std::int32_t gate = 1;
    static constexpr std::int32_t hybrid = 2;
    AtomicValue<std::int32_t> mode { hybrid };
};

struct TrackVelocityToVolume
{
    // On by default, so a fresh record stays on when the tree has no such property.
    AtomicValue<bool> enabled { true };
};

struct TrackAutoRoundTempo
{
    AtomicValue<bool> enabled { true };
};

// Global records ----------------------------------------------------------------------------

struct Preset
{
    static constexpr const char* unnamedPresetName = "Unnamed Preset";
    static constexpr const char* defaultPresetName = "Default Preset";
    AtomicValue<bool> isPresetDirty { false };
    AtomicText presetName { unnamedPresetName };
};

struct PlaybackMode
{
    static constexpr std::int32_t simple = 1;
    // Starts at 1, so a zeroed integer is not the same as the default mode.
    AtomicValue<std::int32_t> playbackMode { simple };
};

struct ProcessingEffects
{
    // Both flags are negative: false leaves the stage on, so a fresh record disables neither.
    AtomicValue<bool> disableGainReduction { false };
    AtomicValue<bool> disableLimiter { false };
};

struct ActivePage
{
    static constexpr std::int32_t recordPage = 0;
    static constexpr std::int32_t lastTrackPage = 9;
    // Starts one above recordPage, so a fresh record does not open on the record page.
    AtomicValue<std::int32_t> activePage { 1 };
};

struct PerformancePolyphony
{
    AtomicValue<bool> isPolyphonic { false };
};

struct PerformanceForceMidiHold
{
    // True at first, unlike the other performance switches here.
    AtomicValue<bool> isEnabled { true };
};

struct PerformancePlayWithDaw
{
    AtomicValue<bool> isEnabled { false };
};

struct PerformanceBypassSpacebar
{
    AtomicValue<bool> isEnabled { false };
};

// The reader limits the key to these two values, so a third one would have to extend its upper
// limit too.
struct StopKey
{
    static constexpr std::int32_t spacebar = 0;
    static constexpr std::int32_t shiftSpacebar = 1;
    AtomicValue<std::int32_t> key { spacebar };
};

struct ReelTitle
{
    static constexpr const char* defaultTitle = "Song Name";
    AtomicText reelTitle { defaultTitle };
    AtomicText producerTag;

    // Replaces both texts of this record, one swap each.
    void storeAtomic (const ReelTitle& source);
};

struct Session
{
    // The starting 0 falls in the "not chosen" range, so a fresh record needs no extra flag for
    // that state.
    AtomicValue<std::int32_t> sessionNumber { 0 }; // 0 or less: no session folder chosen yet
};

// The comparisons load fields one at a time, so they give a firm answer only while no other thread
// writes to either record. A field added to a record has to be added to its comparison by hand.
bool operator== (const Speed&, const Speed&);
bool operator== (const Pitch&, const Pitch&);
bool operator== (const Tempo&, const Tempo&);
bool operator== (const Reverb&, const Reverb&);
bool operator== (const Key&, const Key&);
bool operator== (const OriginalTempo&, const OriginalTempo&);
bool operator== (const LastImport&, const LastImport&);
bool operator== (const TrackDisplayName&, const TrackDisplayName&);
bool operator== (const Reverse&, const Reverse&);
bool operator== (const ChopCount&, const ChopCount&);
bool operator== (const ChopMode&, const ChopMode&);
bool operator== (const TrackPolyphony&, const TrackPolyphony&);
bool operator== (const TrackTriggerMode&, const TrackTriggerMode&);
bool operator== (const TrackVelocityToVolume&, const TrackVelocityToVolume&);
bool operator== (const TrackAutoRoundTempo&, const TrackAutoRoundTempo&);
bool operator== (const Preset&, const Preset&);
bool operator== (const PlaybackMode&, const PlaybackMode&);
bool operator== (const ProcessingEffects&, const ProcessingEffects&);
bool operator== (const ActivePage&, const ActivePage&);
bool operator== (const PerformancePolyphony&, const PerformancePolyphony&);
bool operator== (const PerformanceForceMidiHold&, const PerformanceForceMidiHold&);
bool operator== (const PerformancePlayWithDaw&, const PerformancePlayWithDaw&);
bool operator== (const PerformanceBypassSpacebar&, const PerformanceBypassSpacebar&);
bool operator== (const StopKey&, const StopKey&);
bool operator== (const ReelTitle&, const ReelTitle&);
bool operator== (const Session&, const Session&);
} // namespace Model

// Each writer builds the record's tree ("version" 1 first, then every property); each reader
// accepts only a tree of its type that carries "version", writes just the fields it finds and
// returns whether everything it reads was present.
juce::ValueTree writeSpeedTree (const Model::Speed&);
// After false, the record may be untouched (tree rejected) or partly updated (a property missing);
// the result does not tell which.
bool readSpeedTree (const juce::ValueTree&, Model::Speed&);
juce::ValueTree writePitchTree (const Model::Pitch&);
bool readPitchTree (const juce::ValueTree&, Model::Pitch&);
juce::ValueTree writeTempoTree (const Model::Tempo&);
// Also limits the offset, as the readers for original tempo, trigger mode and stop key do for
// their fields; true therefore does not mean the stored value was kept unchanged.
bool readTempoTree (const juce::ValueTree&, Model::Tempo&);
juce::ValueTree writeReverbTree (const Model::Reverb&);
// ReverbType is read only after UseReverb was found; readPresetTree treats its name the same way.
bool readReverbTree (const juce::ValueTree&, Model::Reverb&);
juce::ValueTree writeKeyTree (const Model::Key&);
bool readKeyTree (const juce::ValueTree&, Model::Key&);
juce::ValueTree writeOriginalTempoTree (const Model::OriginalTempo&);
bool readOriginalTempoTree (const juce::ValueTree&, Model::OriginalTempo&);
juce::ValueTree writeLastImportTree (const Model::LastImport&);
bool readLastImportTree (const juce::ValueTree&, Model::LastImport&);
juce::ValueTree writeTrackDisplayNameTree (const Model::TrackDisplayName&);
bool readTrackDisplayNameTree (const juce::ValueTree&, Model::TrackDisplayName&);
juce::ValueTree writeReverseTree (const Model::Reverse&);
bool readReverseTree (const juce::ValueTree&, Model::Reverse&);
juce::ValueTree writeChopCountTree (const Model::ChopCount&);
bool readChopCountTree (const juce::ValueTree&, Model::ChopCount&);
juce::ValueTree writeChopModeTree (const Model::ChopMode&);
bool readChopModeTree (const juce::ValueTree&, Model::ChopMode&);
juce::ValueTree writeTrackPolyphonyTree (const Model::TrackPolyphony&);
bool readTrackPolyphonyTree (const juce::ValueTree&, Model::TrackPolyphony&);
juce::ValueTree writeTrackTriggerModeTree (const Model::TrackTriggerMode&);
bool readTrackTriggerModeTree (const juce::ValueTree&, Model::TrackTriggerMode&);
juce::ValueTree writeTrackVelocityToVolumeTree (const Model::TrackVelocityToVolume&);
bool readTrackVelocityToVolumeTree (const juce::ValueTree&, Model::TrackVelocityToVolume&);
juce::ValueTree writeTrackAutoRoundTempoTree (const Model::TrackAutoRoundTempo&);
bool readTrackAutoRoundTempoTree (const juce::ValueTree&, Model::TrackAutoRoundTempo&);

juce::ValueTree writePresetTree (const Model::Preset&);
bool readPresetTree (const juce::ValueTree&, Model::Preset&);
juce::ValueTree writePlaybackModeTree (const Model::PlaybackMode&);
bool readPlaybackModeTree (const juce::ValueTree&, Model::PlaybackMode&);
juce::ValueTree writeProcessingEffectsTree (const Model::ProcessingEffects&);
bool readProcessingEffectsTree (const juce::ValueTree&, Model::ProcessingEffects&);
juce::ValueTree writeActivePageTree (const Model::ActivePage&);
bool readActivePageTree (const juce::ValueTree&, Model::ActivePage&);
juce::ValueTree writePerformancePolyphonyTree (const Model::PerformancePolyphony&);
bool readPerformancePolyphonyTree (const juce::ValueTree&, Model::PerformancePolyphony&);
juce::ValueTree writePerformanceForceMidiHoldTree (const Model::PerformanceForceMidiHold&);
bool readPerformanceForceMidiHoldTree (const juce::ValueTree&, Model::PerformanceForceMidiHold&);
juce::ValueTree writePerformancePlayWithDawTree (const Model::PerformancePlayWithDaw&);
bool readPerformancePlayWithDawTree (const juce::ValueTree&, Model::PerformancePlayWithDaw&);
juce::ValueTree writePerformanceBypassSpacebarTree (const Model::PerformanceBypassSpacebar&);
bool readPerformanceBypassSpacebarTree (const juce::ValueTree&, Model::PerformanceBypassSpacebar&);
juce::ValueTree writeStopKeyTree (const Model::StopKey&);
bool readStopKeyTree (const juce::ValueTree&, Model::StopKey&);
juce::ValueTree writeReelTitleTree (const Model::ReelTitle&);
bool readReelTitleTree (const juce::ValueTree&, Model::ReelTitle&);
juce::ValueTree writeSessionTree (const Model::Session&);
// As with the other readers, the caller supplies the record, so what it held before decides the
// value when the number is missing.
bool readSessionTree (const juce::ValueTree&, Model::Session&);
