#pragma once

#include "plugin/dsp/stretch/StretchSnapshot.h"
#include "plugin/engine/priming/PrimedStateKey.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class MessageThreadCallbackFifo;
class RealtimeManager;
class TrackStretcher;
class RuntimeStatus;

// Stretcher states captured right after a start, keyed by everything that determined them, so that
// a later start with an equal key restores the state instead of seeking and pre-rolling. The
// message thread reserves every slot's storage beforehand; the audio thread looks up, adopts and
// stores states without allocating, locking or waiting.
class PrimedStatePool
{
public:
    // Room for the likely starts of a producer's session (the record page offers every track's
    // saved chops); a slot's storage is reserved only once the pool needs it.
    static constexpr int numSlots = 64;
    static constexpr int preparedPerRate = 4;
    // One claim per stretcher: the nine track stretchers, then the eight voice stretchers.
    static constexpr int numClaims = 17;
    static constexpr int firstVoiceClaim = 9;
    static constexpr std::uint32_t buildSeed = 1592612839u;

    static constexpr std::int32_t free = 0, prepared = 1, ready = 2, building = 3;

    struct Slot
    {
        // Hands the slot between the threads: the message thread touches only free slots.
        std::atomic<std::int32_t> state { free };
        float sampleRate = 0.0f;
        PrimedStateKey key;
        PrimedStartState start;
        StretchSnapshot snapshot;
        std::uint64_t sequence = 0;
        std::int32_t track = -1;
        std::int32_t sourceGeneration = 0;
        std::uint64_t generation = 0;
        std::int32_t users = 0;
    };

    explicit PrimedStatePool (RuntimeStatus& status) noexcept;

    // Audio thread or any thread: asks the message thread to reserve storage when a slot could
    // take it; at most one such request waits at a time.
    void requestPreparation (MessageThreadCallbackFifo& callbacks, std::weak_ptr<RealtimeManager> engine,
                             float sampleRate) noexcept;
    // Message thread: reserves up to four slots' storage for the rate.
    void prepare (float sampleRate);
    void preparationDone() noexcept { preparationRequested.store (false); }

    // Audio thread. The matching ready slot, or -1; counts a miss when there is none. Always -1
    // while the pool is bypassed.
    int lookUp (const PrimedStateKey& key) noexcept;
    // Loads the slot's state into the stretcher, spread over the coming blocks when it was taken
    // with split computation; false (nothing changed) when its layout does not fit.
    bool adopt (TrackStretcher& stretcher, int claim, int slot) noexcept;
    // After a start that did not adopt: with a matched slot (verify mode) compares and counts;
    // otherwise stores the stretcher's state under the key in a prepared or the oldest unused slot.
    // A state built ahead of its start (built) evicts only ready slots that no pass has confirmed
    // for two passes; a live start's own state evicts the oldest slot without users.
    void save (const TrackStretcher& stretcher, const PrimedStateKey& key, const PrimedStartState& start,
               int matchedSlot, int track, int sourceGeneration, float sampleRate, bool built = false) noexcept;

    // For the scan of likely starts (audio thread). A ready slot stored from the same track and
    // audio with an equal key, confirmed for this pass; -1 when none.
    int confirmStored (const PrimedStateKey& key, int track, int sourceGeneration) noexcept;
    // A ready slot with an equal key and hash, taken over by the track and audio; -1 when none.
    int adoptForTrack (const PrimedStateKey& key, int track, int sourceGeneration) noexcept;
    // Whether a built state would find a slot.
    bool hasRoomForBuild (float sampleRate) const noexcept;
    void endPass() noexcept { ++generation; }
    // Once a block per stretcher: moves the spread load of one that did no work this block on by
    // the block's length (all of it without one), or drops it when nothing plays the stretcher
    // any more, and releases the claim of one whose load is complete.
    void advanceClaim (int claim, TrackStretcher* stretcher, bool processed, bool played = true, int blockLength = 0) noexcept;
    // Finishes every pending load and drops every claim.
    void releaseAllClaims (const std::array<TrackStretcher*, numClaims>& stretchers) noexcept;
    // On a change of sample rate: prepared and ready slots become free.
    void reset() noexcept;

    bool verifying() const noexcept;
    bool bypassed() const noexcept;
    int heldCount() const noexcept;
    const Slot& slot (int index) const noexcept { return slots[(size_t) index]; }
    int claimedSlot (int claim) const noexcept { return claims[(size_t) claim]; }

private:
    int claimSlotForSave (float sampleRate, bool built) noexcept;
    bool evictable (const Slot& slot, float sampleRate, bool built) const noexcept;
    void releaseClaim (int claim) noexcept;
    void publishHeld() noexcept;

    RuntimeStatus& status;
    std::array<Slot, numSlots> slots;
    std::array<std::int32_t, numClaims> claims;
    std::uint64_t sequenceCounter = 0;
    std::uint64_t generation = 2;
    std::atomic<bool> preparationRequested { false };
};
