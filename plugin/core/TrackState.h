#pragma once

#include "plugin/core/SnapshotRing.h"
#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/effects/EffectsRack.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/StemMode.h"

#include <memory>

// One track slot of the session model. The scalar header is read by the audio thread at any time
// and written by atomic exchange; the four large records change only by replacement through their
// rings, whose live copy is the track's value.
class TrackState
{
public:
    static constexpr int numTracks = 9;

    TrackState();
    ~TrackState() = default;

    TrackState (const TrackState&) = delete;
    TrackState& operator= (const TrackState&) = delete;

    // Message thread: every record back to its default, in the order the session reset uses; each
    // large record is replaced by the revision rule and published.
    void resetToDefaults();

    // The track index rule of every per-track operation.
    static int clampTrackIndex (int track) noexcept { return track < 0 ? 0 : (track >= numTracks ? numTracks - 1 : track); }

    // The saved state's name of a track's tree: "TrackState_" and track + 1 (not clamped).
    static juce::String childName (int track);

    Model::Speed speed;
    Model::Pitch pitch;
    Model::Tempo tempo;
    Model::OriginalTempo originalTempo;
    Model::Key key;
    Model::Reverb reverb;
    Model::Reverse reverse;
    Model::StemMode stemMode;
    Model::LastImport lastImport;
    Model::TrackDisplayName displayName;
    Model::ChopCount chopCount;
    Model::ChopMode chopMode;
    Model::TrackPolyphony polyphony;
    Model::TrackTriggerMode triggerMode;
    Model::TrackVelocityToVolume velocityToVolume;
    Model::TrackAutoRoundTempo autoRoundTempo;

    SnapshotRing<Model::ChopPoints> chopPoints;
    SnapshotRing<Model::SavedChops> savedChops;
    SnapshotRing<Model::ChopFrames> chopFrames;
    SnapshotRing<Model::EffectsRack> effectsRack;
};
