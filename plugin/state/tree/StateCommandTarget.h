#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/ClickTrack.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/state/effects/EffectsRack.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/state/ScalarRecords.h"

class TrackState;

// The part of the plug-in's model that undoable state commands write: the processor implements
// it. Every call comes from the message thread. Track indices arrive clamped to 0..8.
class StateCommandTarget
{
public:
    virtual ~StateCommandTarget() = default;

    // The track's slot: the scalar header is written by atomic stores, the live copies of the large
    // records (the rings' live values) are read for the undo side.
    virtual TrackState& getTrackState (int track) = 0;

    // Replace the track's live record by the revision rule and publish it to the audio thread.
    virtual void setChopPoints (int track, const Model::ChopPoints& chopPoints) = 0;
    virtual void setSavedChops (int track, const Model::SavedChops& savedChops) = 0;
    virtual void setChopFrames (int track, const Model::ChopFrames& chopFrames) = 0;
    virtual void setEffectsRack (int track, const Model::EffectsRack& effectsRack) = 0;

    virtual Model::DrumMachine copyDrumMachine() const = 0;
    virtual void setDrumMachine (const Model::DrumMachine& drumMachine) = 0;

    virtual Model::SamplerEngineConfig& samplerEngineConfig() = 0;
    virtual Model::ClickTrack& clickTrack() = 0;
    virtual Model::StopKey& stopKey() = 0;
    virtual Model::PerformancePolyphony& performancePolyphony() = 0;
    virtual Model::PerformanceForceMidiHold& performanceForceMidiHold() = 0;
    virtual Model::PerformancePlayWithDaw& performancePlayWithDaw() = 0;
    virtual Model::PerformanceBypassSpacebar& performanceBypassSpacebar() = 0;
};
