#pragma once

#include <cstdint>
#include <memory>

class EffectsChain;
class FilteredTrackReverb;
class PeakLimiter;
class TrackReverb;
class TrackStretcher;

// The engine's processing objects, built with the settings every engine starts from; the
// synchronisation prepares them for the host's rate and block size.
// A stretcher made at the layout it will run at.
std::unique_ptr<TrackStretcher> makeStretcher (std::uint32_t seed, int channels, float sampleRate);
std::unique_ptr<TrackReverb> makeTrackReverb();
std::unique_ptr<FilteredTrackReverb> makeFilteredTrackReverb();
std::unique_ptr<EffectsChain> makeEffectsChain();
std::unique_ptr<PeakLimiter> makeOutputLimiter();
