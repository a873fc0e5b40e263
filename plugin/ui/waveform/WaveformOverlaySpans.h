#pragma once

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/waveform/WaveformComponent.h"

#include <array>
#include <vector>

// The plain records a track page's waveform draws, built from the session model and the engine's
// voice slots. The screen's poll calls these; the waveform never reads the model.
namespace WaveformOverlaySpans
{
// A model percent as a track fraction: clamp(p / 100, 0, 1), in double, stored as float; a value
// that is not a number reads as 0.
float percentToFraction (double percent) noexcept;

std::vector<ChopFrameSpan> chopFrameSpansOf (const Model::ChopFrames& frames);

// The pool in order, each span named by its pool index; a preview bound that is not negative
// replaces that bound of the dragged saved chop.
std::vector<SavedChopSpan> savedChopSpansOf (const Model::SavedChops& pool, int draggedSavedChop = -1,
                                             float previewStart = -1.0f, float previewEnd = -1.0f);

// Saved chops and frames share the overlap rows: a frame overlapping saved chops gets a row of
// its own.
void assignJointRows (std::vector<SavedChopSpan>& savedChops, std::vector<ChopFrameSpan>& frames);

// Entry k describes voice slot k when it plays this track, else it stays free.
std::array<VoiceSpan, 8> voiceSpansOf (int track, const std::array<VoiceSlotInfo, 8>& slots);
} // namespace WaveformOverlaySpans
