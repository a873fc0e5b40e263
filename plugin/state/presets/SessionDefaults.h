#pragma once

#include "plugin/state/ClickTrack.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/state/MidiMapping.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/StemCacheTable.h"

// The session reset's values of the global records, stored field by field by atomic exchange
// (texts by one swap each), so the audio thread may read the records meanwhile. The reset differs
// from construction in two places: the preset is named "Default Preset", and the stop key depends
// on the host. The drum machine and the MIDI mapping go through their rings: the caller stores
// makeDefaultDrumMachine() by its setter and publishes a default MidiMapping.
namespace SessionDefaults
{
void reset (Model::Preset& preset);
void reset (Model::PlaybackMode& playbackMode);
void reset (Model::ProcessingEffects& processingEffects);
void reset (Model::SamplerEngineConfig& config);
void reset (Model::ClickTrack& click);
void reset (Model::ActivePage& activePage);
void reset (Model::PerformancePolyphony& polyphony);
void reset (Model::PerformanceForceMidiHold& forceMidiHold);
void reset (Model::PerformancePlayWithDaw& playWithDaw);
void reset (Model::PerformanceBypassSpacebar& bypassSpacebar);
void reset (Model::ReelTitle& reelTitle);
void reset (Model::Session& session);
void reset (StemCacheTable& table);

// "Shift+Spacebar" inside REAPER, whose own transport takes the space bar; "Spacebar" elsewhere.
void reset (Model::StopKey& stopKey, bool hostIsReaper);
} // namespace SessionDefaults
