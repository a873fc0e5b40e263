#pragma once

#include "plugin/engine/priming/PrimedStateKey.h"

class RealtimeManager;
class TrackStretcher;
struct Voice;

// The keys of the two kinds of start. Each fails (false) for a start whose stretcher state depends
// on more than its key holds: one that does not begin at its chop's edge, is mid-crossfade, ramps
// its gain, has ended or wrapped, or runs at a ratio outside the keyed range. Audio thread.
// Without withHash the content hash is left 0: enough to recognise a state stored for the same
// track and audio, and much cheaper.
bool makeVoicePrimedStateKey (const RealtimeManager& engine, const Voice& voice, PrimedStateKey& key,
                              bool withHash = true) noexcept;
// The source samples a voice start with this key reads.
PrimedStateKey::Range voicePrimedStateRange (const RealtimeManager& engine, const Voice& voice,
                                             const PrimedStateKey& key) noexcept;
bool makeMainPlaybackPrimedStateKey (const RealtimeManager& engine, int startSample, PrimedStateKey& key) noexcept;

// The last step of every start that seeks and pre-rolls, run while the pre-roll's fixed seed is
// still in place: the first output is produced and a frame the pre-roll left unfinished is
// completed, so the start's state no longer depends on the stretcher's own random state and can be
// captured, compared or restored.
void settlePrimedStart (TrackStretcher& stretcher) noexcept;
// The same settling spread over calls, for a start that waits in line: frame steps run while
// weight (in the stretcher's step weights) lasts, at least one per call; primed says whether the
// first output was asked for yet. True once the start is settled, with the state settlePrimedStart
// leaves.
bool settlePrimedStartInSteps (TrackStretcher& stretcher, bool& primed, int& weight) noexcept;

// What a voice's start leaves besides its stretcher, as a primed state holds it, and back.
PrimedStartState primedStartOf (const Voice& voice) noexcept;
void takePrimedStart (Voice& voice, const PrimedStartState& start) noexcept;
