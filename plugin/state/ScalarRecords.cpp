/*
 * Converts each small state record to a versioned property tree and back, and compares records
 * field by field. Writers start from makeTree and add properties through the typed setters;
 * readers first pass the tree through accepts, then fetch fields through the readField overloads.
 * Records with one field mostly go through writeSingle and readSingle. Readers that must keep a
 * range, or that have two fields, spell out the steps instead. The type and property texts in a
 * writer and its reader have to match exactly, as nothing else links the two.
 */
#include "plugin/state/ScalarRecords.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace
{
// The version set here is what accepts looks for later, so a tree built without this helper would
// be turned away by its own reader.
juce::ValueTree makeTree (const char* type)
{
    juce::ValueTree tree { juce::Identifier (type) };
    tree.setProperty (StateTree::version, 1, nullptr);
    return tree;
}

// Widened to double because juce::var has no float type; the widening is exact, so no precision is
// lost in the tree.
void setFloat (juce::ValueTree& tree, const char* name, const AtomicValue<float>& field)
{
    tree.setProperty (juce::Identifier (name), static_cast<double> (field.load()), nullptr);
}

void setInt (juce::ValueTree& tree, const char* name, const AtomicValue<std::int32_t>& field)
{
    tree.setProperty (juce::Identifier (name), static_cast<int> (field.load()), nullptr);
}

void setBool (juce::ValueTree& tree, const char* name, const AtomicValue<bool>& field)
{
    tree.setProperty (juce::Identifier (name), field.load(), nullptr);
}

// Takes the text out with one get, so the tree holds one whole text even if the field is replaced
// meanwhile.
void setText (juce::ValueTree& tree, const char* name, const AtomicText& field)
{
    tree.setProperty (juce::Identifier (name), field.get(), nullptr);
}

// Gate of every reader below: it runs before any field is touched, so a tree of another type
// changes nothing in the record.
bool accepts (const juce::ValueTree& tree, const char* type)
{
    return StateTree::isVersionedTree (tree, juce::Identifier (type));
}

// Load and store are two separate steps, so a value another thread stores between them would be
// overwritten. Both limits are themselves allowed values.
void clampField (AtomicValue<float>& field, float low, float high)
{
    field.store (juce::jlimit (low, high, field.load()));
}

// Integer twin of the float version; the field's type picks between them, and the limits must be
// std::int32_t constants or convert to it.
void clampField (AtomicValue<std::int32_t>& field, std::int32_t low, std::int32_t high)
{
    field.store (juce::jlimit (low, high, field.load()));
}

// Records of one field share their writer and reader shape.
template <typename Field>
juce::ValueTree writeSingle (const char* type, const char* name, const Field& field);

// The general template has no body, so each field type needs its own specialisation: a record with
// a new kind of field does not build until one is added. Field is deduced from the argument, which
// lets callers pass just the member.
template <>
juce::ValueTree writeSingle (const char* type, const char* name, const AtomicValue<float>& field)
{
    auto tree = makeTree (type);
    setFloat (tree, name, field);
    return tree;
}

template <>
juce::ValueTree writeSingle (const char* type, const char* name, const AtomicValue<std::int32_t>& field)
{
    auto tree = makeTree (type);
    setInt (tree, name, field);
    return tree;
}

template <>
juce::ValueTree writeSingle (const char* type, const char* name, const AtomicValue<bool>& field)
{
    auto tree = makeTree (type);
    setBool (tree, name, field);
    return tree;
}

// Text fields take the same route, which lets path, name and number records share one call shape.
template <>
juce::ValueTree writeSingle (const char* type, const char* name, const AtomicText& field)
{
    auto tree = makeTree (type);
    setText (tree, name, field);
    return tree;
}

// The four readField overloads give the readers one name for every field type; the record member
// passed in decides which typed property reader runs.
bool readField (const juce::ValueTree& tree, const char* name, AtomicValue<float>& field)
{
    return readFloatPropertyAtomic (tree, juce::Identifier (name), field);
}

bool readField (const juce::ValueTree& tree, const char* name, AtomicValue<std::int32_t>& field)
{
    return readIntPropertyAtomic (tree, juce::Identifier (name), field);
}

bool readField (const juce::ValueTree& tree, const char* name, AtomicValue<bool>& field)
{
    return readBoolPropertyAtomic (tree, juce::Identifier (name), field);
}

bool readField (const juce::ValueTree& tree, const char* name, AtomicText& field)
{
    return readStringProperty (tree, juce::Identifier (name), field);
}

// False has two meanings here: the tree was not accepted, or it was accepted but lacks the
// property. No range is applied, so a record that needs one has its own reader.
template <typename Field>
bool readSingle (const juce::ValueTree& tree, const char* type, const char* name, Field& field)
{
    return accepts (tree, type) && readField (tree, name, field);
}
} // namespace

namespace Model
{
// Each text is fetched and set on its own. Nothing ties the two sets together, so a caller that
// needs a matching pair has to keep other threads from reading in between.
void ReelTitle::storeAtomic (const ReelTitle& source)
{
    reelTitle.set (source.reelTitle.get());
    producerTag.set (source.producerTag.get());
}

// Floats in these comparisons are matched exactly, without tolerance: 1.0 and 1.0001 semitones
// count as different.
bool operator== (const Speed& a, const Speed& b) { return a.speedSemitone.load() == b.speedSemitone.load(); }
bool operator== (const Pitch& a, const Pitch& b) { return a.pitchSemitone.load() == b.pitchSemitone.load(); }
bool operator== (const Tempo& a, const Tempo& b) { return a.bpmPlusMinus.load() == b.bpmPlusMinus.load(); }
// The type counts even while the reverb is off: two records with UseReverb false and types 1 and 2
// are unequal.
bool operator== (const Reverb& a, const Reverb& b)
{
    return a.UseReverb.load() == b.UseReverb.load() && a.ReverbType.load() == b.ReverbType.load();
}
bool operator== (const Key& a, const Key& b)
{
    return a.originalKey.load() == b.originalKey.load() && a.isMinor.load() == b.isMinor.load();
}
bool operator== (const OriginalTempo& a, const OriginalTempo& b) { return a.originalTempo.load() == b.originalTempo.load(); }
bool operator== (const LastImport& a, const LastImport& b) { return a.lastImportPath == b.lastImportPath; }
bool operator== (const TrackDisplayName& a, const TrackDisplayName& b) { return a.displayName == b.displayName; }
bool operator== (const Reverse& a, const Reverse& b) { return a.isReversed.load() == b.isReversed.load(); }
bool operator== (const ChopCount& a, const ChopCount& b) { return a.chopCount.load() == b.chopCount.load(); }
bool operator== (const ChopMode& a, const ChopMode& b) { return a.chopMode.load() == b.chopMode.load(); }
bool operator== (const TrackPolyphony& a, const TrackPolyphony& b) { return a.isPolyphonic.load() == b.isPolyphonic.load(); }
bool operator== (const TrackTriggerMode& a, const TrackTriggerMode& b) { return a.mode.load() == b.mode.load(); }
bool operator== (const TrackVelocityToVolume& a, const TrackVelocityToVolume& b) { return a.enabled.load() == b.enabled.load(); }
bool operator== (const TrackAutoRoundTempo& a, const TrackAutoRoundTempo& b) { return a.enabled.load() == b.enabled.load(); }
// The flag is compared first, so the names are looked at only when the flags agree. A preset with
// the same name but a different dirty state is not equal.
bool operator== (const Preset& a, const Preset& b)
{
    return a.isPresetDirty.load() == b.isPresetDirty.load() && a.presetName == b.presetName;
}
bool operator== (const PlaybackMode& a, const PlaybackMode& b) { return a.playbackMode.load() == b.playbackMode.load(); }
bool operator== (const ProcessingEffects& a, const ProcessingEffects& b)
{
    return a.disableGainReduction.load() == b.disableGainReduction.load() && a.disableLimiter.load() == b.disableLimiter.load();
}
bool operator== (const ActivePage& a, const ActivePage& b) { return a.activePage.load() == b.activePage.load(); }
bool operator== (const PerformancePolyphony& a, const PerformancePolyphony& b) { return a.isPolyphonic.load() == b.isPolyphonic.load(); }
bool operator== (const PerformanceForceMidiHold& a, const PerformanceForceMidiHold& b) { return a.isEnabled.load() == b.isEnabled.load(); }
bool operator== (const PerformancePlayWithDaw& a, const PerformancePlayWithDaw& b) { return a.isEnabled.load() == b.isEnabled.load(); }
bool operator== (const PerformanceBypassSpacebar& a, const PerformanceBypassSpacebar& b) { return a.isEnabled.load() == b.isEnabled.load(); }
bool operator== (const StopKey& a, const StopKey& b) { return a.key.load() == b.key.load(); }
bool operator== (const ReelTitle& a, const ReelTitle& b) { return a.reelTitle == b.reelTitle && a.producerTag == b.producerTag; }
bool operator== (const Session& a, const Session& b) { return a.sessionNumber.load() == b.sessionNumber.load(); }
} // namespace Model

// Per-track records --------------------------------------------------------------------------

juce::ValueTree writeSpeedTree (const Model::Speed& r) { return writeSingle ("SpeedTree", "speedSemitone", r.speedSemitone); }
// The semitone value is taken as stored; unlike the tempo offset below, it has no limits in this
// reader.
bool readSpeedTree (const juce::ValueTree& t, Model::Speed& r) { return readSingle (t, "SpeedTree", "speedSemitone", r.speedSemitone); }

juce::ValueTree writePitchTree (const Model::Pitch& r) { return writeSingle ("PitchTree", "pitchSemitone", r.pitchSemitone); }
bool readPitchTree (const juce::ValueTree& t, Model::Pitch& r) { return readSingle (t, "PitchTree", "pitchSemitone", r.pitchSemitone); }

juce::ValueTree writeTempoTree (const Model::Tempo& r) { return writeSingle ("TempoTree", "bpmPlusMinus", r.bpmPlusMinus); }
// Written out rather than passed to readSingle because the offset has to be limited after the
// read.
bool readTempoTree (const juce::ValueTree& t, Model::Tempo& r)
{
    if (! accepts (t, "TempoTree"))
        return false;
    const bool found = readField (t, "bpmPlusMinus", r.bpmPlusMinus);
    // Runs whether or not the property was found, so an accepted tree leaves the field inside the
    // range. A stored 200 becomes 120, and the reader still returns true because the property was
    // there.
    clampField (r.bpmPlusMinus, Model::Tempo::minBpmPlusMinus, Model::Tempo::maxBpmPlusMinus);
    return found;
}

juce::ValueTree writeReverbTree (const Model::Reverb& r)
{
    auto tree = makeTree ("ReverbTree");
    setBool (tree, "UseReverb", r.UseReverb);
    setInt (tree, "ReverbType", r.ReverbType);
    return tree;
}
// The chain stops at the first missing property: without UseReverb, ReverbType is not read and
// keeps its value. The type is not limited to serial and parallel.
bool readReverbTree (const juce::ValueTree& t, Model::Reverb& r)
{
    return accepts (t, "ReverbTree") && readField (t, "UseReverb", r.UseReverb) && readField (t, "ReverbType", r.ReverbType);
}

juce::ValueTree writeKeyTree (const Model::Key& r)
{
    auto tree = makeTree ("KeyTree");
    setInt (tree, "originalKey", r.originalKey);
    setBool (tree, "isMinor", r.isMinor);
    return tree;
}
// Both reads are done before the results are joined, so one missing property does not block the
// other. A tree with just isMinor updates that field and returns false.
bool readKeyTree (const juce::ValueTree& t, Model::Key& r)
{
    if (! accepts (t, "KeyTree"))
        return false;
    const bool hasKey = readField (t, "originalKey", r.originalKey);
    const bool hasMinor = readField (t, "isMinor", r.isMinor);
    return hasKey && hasMinor;
}

juce::ValueTree writeOriginalTempoTree (const Model::OriginalTempo& r) { return writeSingle ("OriginalTempoTree", "originalTempo", r.originalTempo); }
// The lower limit keeps a stored 0 or negative tempo from reaching the record: 0 becomes 0.001. As
// with the tempo offset, limiting does not turn the result false.
bool readOriginalTempoTree (const juce::ValueTree& t, Model::OriginalTempo& r)
{
    if (! accepts (t, "OriginalTempoTree"))
        return false;
    const bool found = readField (t, "originalTempo", r.originalTempo);
    clampField (r.originalTempo, Model::OriginalTempo::minTempo, Model::OriginalTempo::maxTempo);
    return found;
}

juce::ValueTree writeLastImportTree (const Model::LastImport& r) { return writeSingle ("LastImportTree", "lastImportPath", r.lastImportPath); }
// The path is restored as plain text; whether a file exists there is not looked at.
bool readLastImportTree (const juce::ValueTree& t, Model::LastImport& r) { return readSingle (t, "LastImportTree", "lastImportPath", r.lastImportPath); }

juce::ValueTree writeTrackDisplayNameTree (const Model::TrackDisplayName& r) { return writeSingle ("TrackDisplayNameTree", "displayName", r.displayName); }
bool readTrackDisplayNameTree (const juce::ValueTree& t, Model::TrackDisplayName& r) { return readSingle (t, "TrackDisplayNameTree", "displayName", r.displayName); }

juce::ValueTree writeReverseTree (const Model::Reverse& r) { return writeSingle ("ReverseTree", "isReversed", r.isReversed); }
bool readReverseTree (const juce::ValueTree& t, Model::Reverse& r) { return readSingle (t, "ReverseTree", "isReversed", r.isReversed); }

juce::ValueTree writeChopCountTree (const Model::ChopCount& r) { return writeSingle ("ChopCountTree", "chopCount", r.chopCount); }
// The count comes in unchecked, so code that divides by it or sizes by it cannot rely on this
// reader for a range.
bool readChopCountTree (const juce::ValueTree& t, Model::ChopCount& r) { return readSingle (t, "ChopCountTree", "chopCount", r.chopCount); }

juce::ValueTree writeChopModeTree (const Model::ChopMode& r) { return writeSingle ("ChopModeTree", "chopMode", r.chopMode); }
// Any stored integer is accepted, including ones that are neither transient nor spacey.
bool readChopModeTree (const juce::ValueTree& t, Model::ChopMode& r) { return readSingle (t, "ChopModeTree", "chopMode", r.chopMode); }

juce::ValueTree writeTrackPolyphonyTree (const Model::TrackPolyphony& r) { return writeSingle ("TrackPolyphonyTree", "isPolyphonic", r.isPolyphonic); }
// The property name isPolyphonic is used again by the performance record further down; the tree
// type is what keeps the two apart.
bool readTrackPolyphonyTree (const juce::ValueTree& t, Model::TrackPolyphony& r) { return readSingle (t, "TrackPolyphonyTree", "isPolyphonic", r.isPolyphonic); }

juce::ValueTree writeTrackTriggerModeTree (const Model::TrackTriggerMode& r) { return writeSingle ("TrackTriggerModeTree", "mode", r.mode); }
// Relies on shot being the lowest mode and hybrid the highest, with no gaps between. A stored 7
// becomes 2 (hybrid) and -1 becomes 0 (shot). A mode added above hybrid would be cut back to
// hybrid until the upper limit here is changed.
bool readTrackTriggerModeTree (const juce::ValueTree& t, Model::TrackTriggerMode& r)
{
    if (! accepts (t, "TrackTriggerModeTree"))
        return false;
    const bool found = readField (t, "mode", r.mode);
    clampField (r.mode, Model::TrackTriggerMode::shot, Model::TrackTriggerMode::hybrid);
    return found;
}

juce::ValueTree writeTrackVelocityToVolumeTree (const Model::TrackVelocityToVolume& r) { return writeSingle ("TrackVelocityToVolumeTree", "enabled", r.enabled); }
// This record and the next both store "enabled", so handing one's tree to the other's reader fails
// on the type and leaves the field alone.
bool readTrackVelocityToVolumeTree (const juce::ValueTree& t, Model::TrackVelocityToVolume& r) { return readSingle (t, "TrackVelocityToVolumeTree", "enabled", r.enabled); }

juce::ValueTree writeTrackAutoRoundTempoTree (const Model::TrackAutoRoundTempo& r) { return writeSingle ("TrackAutoRoundTempoTree", "enabled", r.enabled); }
bool readTrackAutoRoundTempoTree (const juce::ValueTree& t, Model::TrackAutoRoundTempo& r) { return readSingle (t, "TrackAutoRoundTempoTree", "enabled", r.enabled); }

// Global records ------------------------------------------------------------------------------

juce::ValueTree writePresetTree (const Model::Preset& r)
{
    auto tree = makeTree ("PresetTree");
    setBool (tree, "isPresetDirty", r.isPresetDirty);
    setText (tree, "presetName", r.presetName);
    return tree;
}
// Reads in order and stops at the first gap, as the reverb reader does: without isPresetDirty the
// name is left as it was, even if the tree has one.
bool readPresetTree (const juce::ValueTree& t, Model::Preset& r)
{
    return accepts (t, "PresetTree") && readField (t, "isPresetDirty", r.isPresetDirty) && readField (t, "presetName", r.presetName);
}

juce::ValueTree writePlaybackModeTree (const Model::PlaybackMode& r) { return writeSingle ("PlaybackModeTree", "playbackMode", r.playbackMode); }
// No list of valid modes is applied; the stored integer goes into the record as it is.
bool readPlaybackModeTree (const juce::ValueTree& t, Model::PlaybackMode& r) { return readSingle (t, "PlaybackModeTree", "playbackMode", r.playbackMode); }

juce::ValueTree writeProcessingEffectsTree (const Model::ProcessingEffects& r)
{
    auto tree = makeTree ("ProcessingEffectsTree");
    setBool (tree, "disableGainReduction", r.disableGainReduction);
    setBool (tree, "disableLimiter", r.disableLimiter);
    return tree;
}
// Each switch is restored on its own: if one is missing, the other is still taken over and the
// result is false.
bool readProcessingEffectsTree (const juce::ValueTree& t, Model::ProcessingEffects& r)
{
    if (! accepts (t, "ProcessingEffectsTree"))
        return false;
    const bool hasGain = readField (t, "disableGainReduction", r.disableGainReduction);
    const bool hasLimiter = readField (t, "disableLimiter", r.disableLimiter);
    return hasGain && hasLimiter;
}

juce::ValueTree writeActivePageTree (const Model::ActivePage& r) { return writeSingle ("ActivePageTree", "activePage", r.activePage); }
// Page numbers are not held to recordPage..lastTrackPage here, so a caller that uses the page as
// an index has to check it first.
bool readActivePageTree (const juce::ValueTree& t, Model::ActivePage& r) { return readSingle (t, "ActivePageTree", "activePage", r.activePage); }

juce::ValueTree writePerformancePolyphonyTree (const Model::PerformancePolyphony& r) { return writeSingle ("PerformancePolyphonyTree", "isPolyphonic", r.isPolyphonic); }
bool readPerformancePolyphonyTree (const juce::ValueTree& t, Model::PerformancePolyphony& r) { return readSingle (t, "PerformancePolyphonyTree", "isPolyphonic", r.isPolyphonic); }

juce::ValueTree writePerformanceForceMidiHoldTree (const Model::PerformanceForceMidiHold& r) { return writeSingle ("PerformanceForceMidiHoldTree", "isEnabled", r.isEnabled); }
// The next three records share the property name isEnabled and differ only by tree type, so the
// type text must be right in both the writer and the reader.
bool readPerformanceForceMidiHoldTree (const juce::ValueTree& t, Model::PerformanceForceMidiHold& r) { return readSingle (t, "PerformanceForceMidiHoldTree", "isEnabled", r.isEnabled); }

juce::ValueTree writePerformancePlayWithDawTree (const Model::PerformancePlayWithDaw& r) { return writeSingle ("PerformancePlayWithDawTree", "isEnabled", r.isEnabled); }
bool readPerformancePlayWithDawTree (const juce::ValueTree& t, Model::PerformancePlayWithDaw& r) { return readSingle (t, "PerformancePlayWithDawTree", "isEnabled", r.isEnabled); }

juce::ValueTree writePerformanceBypassSpacebarTree (const Model::PerformanceBypassSpacebar& r) { return writeSingle ("PerformanceBypassSpacebarTree", "isEnabled", r.isEnabled); }
bool readPerformanceBypassSpacebarTree (const juce::ValueTree& t, Model::PerformanceBypassSpacebar& r) { return readSingle (t, "PerformanceBypassSpacebarTree", "isEnabled", r.isEnabled); }

juce::ValueTree writeStopKeyTree (const Model::StopKey& r) { return writeSingle ("StopKeyTree", "key", r.key); }
// Limited to the two known keys: a stored 5 becomes 1 (shiftSpacebar) and -3 becomes 0 (spacebar).
bool readStopKeyTree (const juce::ValueTree& t, Model::StopKey& r)
{
    if (! accepts (t, "StopKeyTree"))
        return false;
    const bool found = readField (t, "key", r.key);
    clampField (r.key, Model::StopKey::spacebar, Model::StopKey::shiftSpacebar);
    return found;
}

juce::ValueTree writeReelTitleTree (const Model::ReelTitle& r)
{
    auto tree = makeTree ("ReelTitleTree");
    setText (tree, "reelTitle", r.reelTitle);
    setText (tree, "producerTag", r.producerTag);
    return tree;
}
// Title and tag are fetched independently, so a tree with just a title still updates the title
// while the result reports the missing tag.
bool readReelTitleTree (const juce::ValueTree& t, Model::ReelTitle& r)
{
    if (! accepts (t, "ReelTitleTree"))
        return false;
    const bool hasTitle = readField (t, "reelTitle", r.reelTitle);
    const bool hasTag = readField (t, "producerTag", r.producerTag);
    return hasTitle && hasTag;
}

juce::ValueTree writeSessionTree (const Model::Session& r) { return writeSingle ("SessionTree", "sessionNumber", r.sessionNumber); }
// Zero and negative numbers pass through unchanged, which keeps the stored meaning of "no folder
// chosen yet".
bool readSessionTree (const juce::ValueTree& t, Model::Session& r) { return readSingle (t, "SessionTree", "sessionNumber", r.sessionNumber); }
