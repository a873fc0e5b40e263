/*
 * Puts a track slot back to its defaults and names its saved tree. The small records are assigned
 * field by field, each taking effect by itself, while the four large ones are replaced whole and
 * published to their rings' readers.
 */
#include "plugin/core/TrackState.h"

TrackState::TrackState() = default;

juce::String TrackState::childName (int track)
{
    // Track 0 gives "TrackState_1".
    return "TrackState_" + juce::String (track + 1);
}

void TrackState::resetToDefaults()
{
    speed.speedSemitone = 0.0f;
    pitch.pitchSemitone = 0.0f;
    tempo.bpmPlusMinus = 0.0f;
    reverb.UseReverb = false;
    reverb.ReverbType = Model::Reverb::serial;
    key.originalKey = 0;
    key.isMinor = false;
    originalTempo.originalTempo = 120.0f;
    lastImport.lastImportPath.set ({});
    displayName.displayName.set ({});
    reverse.isReversed = false;
    stemMode.stemMode = StemModes::fullMix;

    {
        // The blank record is built on the heap, which keeps its size off the stack; the ring
        // copies it.
        auto cleared = std::make_unique<Model::ChopPoints>();
        chopPoints.replaceWithRevision (Model::ChopPoints::clear (*cleared));
    }

    chopCount.chopCount = 12;
    chopMode.chopMode = Model::ChopMode::transient;
    polyphony.isPolyphonic = false;
    triggerMode.mode = Model::TrackTriggerMode::hybrid;
    velocityToVolume.enabled = true;
    autoRoundTempo.enabled = true;

    {
        auto cleared = std::make_unique<Model::SavedChops>();
        savedChops.replaceWithRevision (Model::SavedChops::clear (*cleared));
    }
    {
        auto cleared = std::make_unique<Model::ChopFrames>();
        chopFrames.replaceWithRevision (Model::ChopFrames::clear (*cleared));
    }
    // The new record's own revision is ignored: a live revision of 7 becomes 8.
    effectsRack.replaceWithRevision (Model::EffectsRack());
}
