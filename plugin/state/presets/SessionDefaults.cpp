/*
 * Puts the session's records back to their starting values. Most overloads assign a freshly
 * constructed record, so a changed default in the record's own type reaches the reset without an
 * edit here. The preset and the stop key set their fields by hand, because their reset values
 * differ from construction.
 */
#include "plugin/state/presets/SessionDefaults.h"

namespace SessionDefaults
{
void reset (Model::Preset& preset)
{
    preset.isPresetDirty = false;
    preset.presetName = Model::Preset::defaultPresetName;
}

void reset (Model::PlaybackMode& playbackMode) { playbackMode = Model::PlaybackMode(); }
void reset (Model::ProcessingEffects& processingEffects) { processingEffects = Model::ProcessingEffects(); }
void reset (Model::SamplerEngineConfig& config) { config = Model::SamplerEngineConfig(); }
void reset (Model::ClickTrack& click) { click = Model::ClickTrack(); }
void reset (Model::ActivePage& activePage) { activePage = Model::ActivePage(); }
void reset (Model::PerformancePolyphony& polyphony) { polyphony = Model::PerformancePolyphony(); }
void reset (Model::PerformanceForceMidiHold& forceMidiHold) { forceMidiHold = Model::PerformanceForceMidiHold(); }
void reset (Model::PerformancePlayWithDaw& playWithDaw) { playWithDaw = Model::PerformancePlayWithDaw(); }
void reset (Model::PerformanceBypassSpacebar& bypassSpacebar) { bypassSpacebar = Model::PerformanceBypassSpacebar(); }
// This record is replaced through storeAtomic instead of plain assignment; keep that call when
// editing the row.
void reset (Model::ReelTitle& reelTitle) { reelTitle.storeAtomic (Model::ReelTitle()); }
void reset (Model::Session& session) { session = Model::Session(); }
void reset (StemCacheTable& table) { table = StemCacheTable(); }

// The caller must find out the host first; this overload just maps the flag to a key.
void reset (Model::StopKey& stopKey, bool hostIsReaper)
{
    stopKey.key = hostIsReaper ? Model::StopKey::shiftSpacebar : Model::StopKey::spacebar;
}
} // namespace SessionDefaults
