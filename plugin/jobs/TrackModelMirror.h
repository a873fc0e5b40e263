#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/chops/SavedChops.h"

class PluginProcessor;

// Keeps a track's chops on the same sound when its audio is reversed: every position p becomes
// 100 - p. Mirroring twice gives back the original records.
namespace TrackModelMirror
{
void mirrorSavedChops (Model::SavedChops& saved) noexcept;
// Mirrors every list of a valid analysis; records the orientation either way.
void mirrorChopPoints (Model::ChopPoints& points, bool reversed) noexcept;
void mirrorChopFrames (Model::ChopFrames& frames) noexcept;

// Message thread: mirrors and publishes the track's saved chops, chop points and frames.
void reverseTrackModel (PluginProcessor& processor, int track, bool reversed);
} // namespace TrackModelMirror
