/*
 * Decides whether an element or attribute name belongs to the fixed vocabulary of the state
 * documents. Two constant tables feed it: names written out in full, and families that differ by a
 * number. The first call to either public function expands both tables into one list of strings
 * and a hash set of views into that list. Later calls read the same object, which does not change
 * again.
 */
#include "plugin/state/tree/StateNames.h"

#include <unordered_set>

namespace StateNames
{
namespace
{
// Matching is exact and case-sensitive, so an entry must be spelled just as the writer spells it.
// The grouping is for the reader and has no effect on the look-up. A name shared by several
// records needs one entry; a second would leave isKnown unchanged but appear twice in all().
constexpr const char* plainNames[] = {
    // The state's outer trees and the session-wide records.
    "PLUGINSTATE", "ParameterState", "InternalState", "version",
    "PresetTree", "isPresetDirty", "presetName",
    "PlaybackModeTree", "playbackMode",
    "ProcessingEffectsTree", "disableGainReduction", "disableLimiter",
    "SamplerEngineConfigTree", "chopFadeInSeconds", "chopFadeOutSeconds", "declickFadeSeconds", "loopCrossfadeSeconds",
    "retriggerCrossfadeSeconds",
    "ClickTrackTree", "enabled", "bpm", "volume",
    "ActivePageTree", "activePage",
    "PerformancePolyphonyTree", "PerformanceForceMidiHoldTree", "PerformancePlayWithDawTree", "PerformanceBypassSpacebarTree",
    "isPolyphonic", "isEnabled",
    "StopKeyTree", "key",
    "ReelTitleTree", "reelTitle", "producerTag",
    "SessionTree", "sessionNumber",

    // A track's scalar records.
    "SpeedTree", "speedSemitone", "PitchTree", "pitchSemitone", "TempoTree", "bpmPlusMinus",
    "ReverbTree", "UseReverb", "ReverbType", "KeyTree", "originalKey", "isMinor", "OriginalTempoTree", "originalTempo",
    "LastImportTree", "lastImportPath", "TrackDisplayNameTree", "displayName", "ReverseTree", "isReversed",
    "StemModeTree", "stemMode", "ChopCountTree", "chopCount", "ChopModeTree", "chopMode", "TrackPolyphonyTree",
    "TrackTriggerModeTree", "mode", "TrackVelocityToVolumeTree", "TrackAutoRoundTempoTree",

    // Chop points, saved chops and their automation, chop frames.
    "ChopPointsTree", "ChopPoint", "TransientRanking", "SpaceyRanking", "StemComboRanking", "positionPercent", "priority",
    "originalPositionPercent", "locked", "frozen", "mask", "numRealTransients", "numRealSpaceyPoints", "analysisValid",
    "mirroredForReverse",
    "SavedChopsTree", "SavedChop", "id", "name", "startPercent", "endPercent", "speedSemitoneOffset", "pitchSemitoneOffset",
    "bpmPlusMinusOffset", "volumeDbOffset", "shouldLoop", "allowOverlap", "holdToSustain", "useTailFx",
    "snapAutomationPoints", "fullRangeAutomation", "envelopeAttackSeconds", "envelopeDecaySeconds", "envelopeSustainLevel",
    "envelopeReleaseSeconds",
    "SpeedLane", "PitchLane", "TempoLane", "VolumeLane", "AutomationPoint", "positionNormalized", "value", "tension",
    "ChopFramesTree", "ChopFrame", "spanPercent", "lengthId", "targetBpm",

    // A track's effects rack.
    "EffectsRackTree", "OrderKeys", "ShownKeys", "SelectedEffectKey",
    "FilterEnabled", "FilterMode", "FilterCutoffHz", "FilterResonance",
    "DistortionEnabled", "DistortionType", "DistortionDrive", "DistortionMix",
    "ChorusEnabled", "ChorusRate", "ChorusDepth", "ChorusMix",
    "DelayEnabled", "DelayTimeMs", "DelayFeedback", "DelayMix", "DelayLowCutHz", "DelayHighCutHz",
    "ReverbEnabled", "ReverbSize", "ReverbDamping", "ReverbWidth", "ReverbMix", "ReverbLowCutHz", "ReverbHighCutHz",
    "ReverbSpringCount", "ReverbSpringBass", "ReverbSpringTreble", "ReverbPlateDecay", "ReverbPlateDamp", "ReverbPlateWidth",
    "ReverbShimmerShift", "ReverbShimmerAmount", "ReverbShimmerDecay", "ReverbShimmerDamp",
    "EqEnabled", "EqLowBandType", "EqHighBandType", "EqLowBandSlope", "EqHighBandSlope",
    "CompressorEnabled", "CompressorThresholdDb", "CompressorRatio", "CompressorAttackMs", "CompressorReleaseMs",
    "CompressorMakeupDb", "CompressorMix",
    "TapeSatEnabled", "TapeSatDrive", "TapeSatToneHz", "TapeSatMix",
    "PhaserEnabled", "PhaserRate", "PhaserDepth", "PhaserCentreHz", "PhaserFeedback", "PhaserMix",
    "FlangerEnabled", "FlangerRate", "FlangerDepth", "FlangerFeedback", "FlangerMix",
    "FreqShiftEnabled", "FreqShiftHz", "FreqShiftMix",
    "TremoloEnabled", "TremoloRate", "TremoloDepth",
    "AutoPanEnabled", "AutoPanRate", "AutoPanDepth",
    "LoFiEnabled", "LoFiRateHz",
    "AirEnhancerEnabled", "AirEnhancerMidAmount", "AirEnhancerHighAmount", "AirEnhancerLink", "AirEnhancerTrimDb",
    "BitCrushEnabled", "BitCrushAmount",
    "FormantEnabled", "FormantSemitones",
    "NoiseEnabled", "NoiseWhite", "NoiseDust", "NoiseStatic",
    "TailApplyToReverb", "TailApplyToDelay", "TailDuck", "TailAttackMs", "TailHoldMs", "TailReleaseMs", "TailDryLevel",
    "TailMode", "TailEnvFloorDb",

    // The drum machine, the MIDI mapping and the stem cache.
    "DrumMachineTree", "activeIndex", "selectionRevision", "swing", "snareIsClap", "stepCount", "syncToDaw",
    "DrumPresetEntry", "kind", "genreIndex",
    "MidiMappingTree", "MidiBinding", "target", "source", "cc", "channel", "flags",
    "StemCacheTree", "StemCacheTrack", "trackIndex", "stemsSaved", "folderPath", "identityKey", "numSamples", "md5",
    "sampleRate", "peakScale", "OriginalFile", "VocalsFile", "DrumsFile", "BassFile", "OtherFile",

    // What a preset and a project file add to their outer element.
    "pluginVersion", "projectName", "projectSavedAt", "projectTracks",

    // The framework's settings file.
    "PROPERTIES", "VALUE", "val",
};

// Names that carry a number, each family exactly as long as the records it numbers.
struct NumberedFamily
{
    // A full name is prefix, number and suffix joined: "EqBand", 0 to 7 and "FreqHz" give
    // "EqBand0FreqHz" up to "EqBand7FreqHz". The number is plain decimal without padding.
    const char* prefix;
    int first;
    // Inclusive, so a family has last - first + 1 names: 1 to 9 gives nine, 0 to 7 gives eight.
    int last;
    const char* suffix;
};

// Some families count from 0 and others from 1, so copy the numbering of the writer when adding
// one. If a record gains an element, raise last here as well, or the new name stays unknown. The
// rows below expand to 57 names.
constexpr NumberedFamily numberedFamilies[] = {
    { "TrackState_", 1, 9, "" },          // the nine tracks
    { "EqBand", 0, 7, "FreqHz" },         // the equaliser's eight bands
    { "EqBand", 0, 7, "GainDb" },
    { "EqBand", 0, 7, "Q" },
    { "row", 0, 3, "" },                  // the drum machine's four rows, in either bar
    { "bar2Row", 0, 3, "" },
    { "StemTransientRanking", 1, 4, "" }, // the chop points of the four stems
    { "StemSpaceyRanking", 1, 4, "" },
    { "stemNumRealTransients", 1, 4, "" },
    { "stemNumRealSpacey", 1, 4, "" },
};

// Owns the strings together with the views that point at them. A copy's views would still point
// into the source object, so the one instance is handed out by const reference.
struct KnownNames
{
    // The list must be complete before the first view is taken: a growing vector moves its
    // strings, and a short string keeps its characters inside the string object, so earlier views
    // would dangle.
    KnownNames()
    {
        for (const auto* name : plainNames)
            names.emplace_back (name);
        for (const auto& family : numberedFamilies)
            for (int n = family.first; n <= family.last; ++n)
                names.push_back (family.prefix + std::to_string (n) + family.suffix);
        // The views point into names, which no longer changes.
        for (const auto& name : names)
            lookup.insert (name);
    }

    // Declared before lookup, so it is destroyed after it and the views do not outlive their
    // characters.
    std::vector<std::string> names;
    std::unordered_set<std::string_view> lookup;
};

// The local static is built on first use, and the language makes that thread-safe. Code that runs
// during start-up can therefore call in without depending on the order in which files are
// initialised.
const KnownNames& knownNames()
{
    static const KnownNames known;
    return known;
}
} // namespace

// The set is keyed by views, so a query compares characters without building a string. "EqBand7Q"
// is found; "EqBand8Q" and an empty name are not.
bool isKnown (std::string_view name)
{
    const auto& lookup = knownNames().lookup;
    return lookup.find (name) != lookup.end();
}

// The reference stays valid until the program's static objects are destroyed.
const std::vector<std::string>& all()
{
    return knownNames().names;
}
} // namespace StateNames
