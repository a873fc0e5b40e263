/*
 * Keeps stretcher states in a fixed set of slots that move from free to prepared to ready, and
 * back when evicted or reset. prepare reserves storage, save captures a state into a prepared or
 * evicted slot, and lookUp and adopt bring it to a later start. A slot being filled gets its new
 * state only after its other fields are written. A claim ties a stretcher to the slot it is still
 * loading from, and the slot's user count keeps it from eviction until the claim is released. The
 * generation counter tells how recently a slot was stored, adopted or confirmed.
 */
#include "plugin/engine/priming/PrimedStatePool.h"

#include "plugin/core/RuntimeStatus.h"
#include "plugin/dsp/stretch/TrackStretcher.h"
#include "plugin/engine/queues/MessageThreadCallbackFifo.h"
#include "plugin/engine/RealtimeManager.h"

PrimedStatePool::PrimedStatePool (RuntimeStatus& runtimeStatus) noexcept : status (runtimeStatus)
{
    // -1 means no slot, since 0 is a valid slot index.
    claims.fill (-1);
}

bool PrimedStatePool::verifying() const noexcept { return status.primedStateVerify.load(); }
bool PrimedStatePool::bypassed() const noexcept { return status.primedStateBypass.load(); }

int PrimedStatePool::heldCount() const noexcept
{
    int held = 0;
    for (const auto& s : slots)
        held += s.state.load() == ready ? 1 : 0;
    return held;
}

void PrimedStatePool::publishHeld() noexcept
{
    status.primedStatesHeld.exchange (heldCount());
}

// Preparation ------------------------------------------------------------------------------------

void PrimedStatePool::requestPreparation (MessageThreadCallbackFifo& callbacks, std::weak_ptr<RealtimeManager> engine,
                                          float sampleRate) noexcept
{
    if (sampleRate <= 0.0f || bypassed())
        return;

    int preparedForRate = 0;
    bool anyFree = false;
    for (const auto& s : slots)
    {
        const auto state = s.state.load();
        anyFree = anyFree || state == free;
        // The rate is read only once the state says prepared, because the message thread may be
        // writing a free slot's fields.
        preparedForRate += state == prepared && s.sampleRate == sampleRate ? 1 : 0;
    }
    // The exchange stands last, so the flag is raised only when a request will really be posted.
    if (! anyFree || preparedForRate >= preparedPerRate || preparationRequested.exchange (true))
        return;

    // The weak pointer lets the engine be destroyed while the request waits; the callback then
    // does nothing.
    const auto posted = callbacks.post ([weak = std::move (engine), sampleRate] {
        if (const auto e = weak.lock())
        {
            e->primedStates.prepare (sampleRate);
            e->primedStates.preparationDone();
        }
    });
    // Without this a refused post would leave the flag raised and block every later request.
    if (! posted)
        preparationRequested.store (false);
}

void PrimedStatePool::prepare (float sampleRate)
{
    if (sampleRate <= 0.0f)
        return;

    // Counted again, because slots may have changed between the request and this call.
    int preparedForRate = 0;
    for (const auto& s : slots)
        preparedForRate += s.state.load() == prepared && s.sampleRate == sampleRate ? 1 : 0;
    if (preparedForRate >= preparedPerRate)
        return;

    // A voice runs two channels; a track's stretcher never more, so its states fit the same storage.
    TrackStretcher sizing (buildSeed, 2, sampleRate);
    sizing.setSplitComputation (true);
    for (auto& s : slots)
    {
        if (preparedForRate >= preparedPerRate)
            break;
        if (s.state.load() != free)
            continue;
        sizing.reserveSnapshot (s.snapshot);
        s.sampleRate = sampleRate;
        s.users = 0;
        // Stored last: from here on the audio thread may take the slot.
        s.state.store (prepared);
        ++preparedForRate;
    }
}

// Lookup, adoption and storing -----------------------------------------------------------------

int PrimedStatePool::lookUp (const PrimedStateKey& key) noexcept
{
    if (bypassed())
        return -1;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& s = slots[(size_t) i];
        // The hash is a quick first test; slots that pass it must still have an equal key.
        if (s.state.load() == ready && s.key.contentHash == key.contentHash && s.key == key)
            return i;
    }
    status.primedStateMisses.fetch_add (1);
    return -1;
}

bool PrimedStatePool::adopt (TrackStretcher& stretcher, int claim, int slotIndex) noexcept
{
    if (slotIndex < 0 || slotIndex >= numSlots || claim < 0 || claim >= numClaims)
        return false;
    auto& s = slots[(size_t) slotIndex];
    if (s.state.load() != ready)
        return false;

    const auto spread = s.snapshot.snapSplitComputation && ! status.primedStateLoadWhole.load();
    if (spread ? ! stretcher.beginSpreadRestore (s.snapshot) : ! stretcher.restoreState (s.snapshot))
        return false;

    // Comes after the restore was accepted, so a refusal keeps the earlier claim, and before the
    // new claim is written, so the earlier slot's user count still drops.
    releaseClaim (claim);
    if (spread)
    {
        // The slot must outlive the load: a claimed slot is never evicted.
        ++s.users;
        claims[(size_t) claim] = slotIndex;
        status.primedStateSpreadLoads.fetch_add (1);
    }
    s.generation = generation;
    return true;
}

// For a built state, a slot last confirmed in generation 5 can go from generation 7 on, not yet in
// 6.
bool PrimedStatePool::evictable (const Slot& s, float sampleRate, bool built) const noexcept
{
    return s.state.load() == ready && s.users <= 0 && s.sampleRate == sampleRate
        && (! built || s.generation + 2 <= generation);
}

int PrimedStatePool::claimSlotForSave (float sampleRate, bool built) noexcept
{
    int oldest = -1;
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        const auto state = s.state.load();
        if ((state != prepared && state != ready) || s.users > 0)
            continue;
        // Storage reserved for another rate is given up here, so that prepare can reserve the slot
        // anew.
        if (s.sampleRate != sampleRate)
        {
            s.state.store (free);
            continue;
        }
        if (state == prepared)
            return i;
        // The lowest sequence is the earliest save. Adopting a slot does not renew its sequence,
        // only its generation.
        if (evictable (s, sampleRate, built) && (oldest < 0 || s.sequence < slots[(size_t) oldest].sequence))
            oldest = i;
    }
    // No longer ready, so lookUp cannot find the slot while save overwrites it.
    if (oldest >= 0)
        slots[(size_t) oldest].state.store (prepared);
    return oldest;
}

// Applies the conditions of claimSlotForSave for a built state without changing any slot.
bool PrimedStatePool::hasRoomForBuild (float sampleRate) const noexcept
{
    for (const auto& s : slots)
        if ((s.state.load() == prepared && s.sampleRate == sampleRate) || evictable (s, sampleRate, true))
            return true;
    return false;
}

// Track and source generation stand in for the hash, so a key made without one will do. The
// renewed generation protects the slot from builds.
int PrimedStatePool::confirmStored (const PrimedStateKey& key, int track, int sourceGeneration) noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        if (s.state.load() == ready && s.track == track && s.sourceGeneration == sourceGeneration && s.key == key)
        {
            s.generation = generation;
            return i;
        }
    }
    return -1;
}

// The slot may come from another track or earlier audio, so here the content hash has to match.
int PrimedStatePool::adoptForTrack (const PrimedStateKey& key, int track, int sourceGeneration) noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        if (s.state.load() == ready && s.key.contentHash == key.contentHash && s.key == key)
        {
            s.track = track;
            s.sourceGeneration = sourceGeneration;
            s.generation = generation;
            return i;
        }
    }
    return -1;
}

void PrimedStatePool::save (const TrackStretcher& stretcher, const PrimedStateKey& key, const PrimedStartState& start,
                            int matchedSlot, int track, int sourceGeneration, float sampleRate, bool built) noexcept
{
    if (bypassed())
        return;

    // A matched slot is only compared with the fresh start; nothing is stored.
    if (matchedSlot >= 0 && matchedSlot < numSlots)
    {
        const auto& s = slots[(size_t) matchedSlot];
        if (stretcher.stateEquals (s.snapshot) && start == s.start)
            status.primedStateHits.fetch_add (1);
        else
            status.primedStateMismatches.fetch_add (1);
        return;
    }

    const auto index = claimSlotForSave (sampleRate, built);
    if (index < 0)
        return;
    auto& s = slots[(size_t) index];
    // On failure the slot stays prepared and can serve a later save.
    if (! stretcher.captureState (s.snapshot))
        return;

    s.key = key;
    s.start = start;
    s.track = track;
    s.sourceGeneration = sourceGeneration;
    s.generation = generation;
    s.sequence = ++sequenceCounter;
    // Publishes the slot, so key, start and snapshot must be complete by now.
    s.state.store (ready);
    (built ? status.primedStatesBuilt : status.primedStateSaves).fetch_add (1);
    publishHeld();
}

// Claims and reset ------------------------------------------------------------------------------

void PrimedStatePool::releaseClaim (int claim) noexcept
{
    auto& held = claims[(size_t) claim];
    if (held >= 0)
    {
        auto& users = slots[(size_t) held].users;
        users = std::max (0, users - 1);
    }
    held = -1;
}

void PrimedStatePool::advanceClaim (int claim, TrackStretcher* stretcher, bool processed, bool played, int blockLength) noexcept
{
    if (claim < 0 || claim >= numClaims || claims[(size_t) claim] < 0)
        return;
    if (stretcher != nullptr && stretcher->isRestorePending() && ! processed)
    {
        if (played)
            stretcher->continueSpreadRestore (blockLength);
        else
            stretcher->abandonSpreadRestore();
    }
    // Asked again because the lines above may have finished or dropped the load. A claim without a
    // stretcher is released too.
    if (stretcher == nullptr || ! stretcher->isRestorePending())
        releaseClaim (claim);
}

void PrimedStatePool::releaseAllClaims (const std::array<TrackStretcher*, numClaims>& stretchers) noexcept
{
    for (int c = 0; c < numClaims; ++c)
    {
        // The load has to finish before the claim goes, since it still needs the slot's snapshot.
        if (auto* stretcher = stretchers[(size_t) c]; stretcher != nullptr && stretcher->isRestorePending())
            stretcher->completeSpreadRestore();
        releaseClaim (c);
    }
}

void PrimedStatePool::reset() noexcept
{
    for (auto& s : slots)
    {
        const auto state = s.state.load();
        if (state == prepared || state == ready)
        {
            s.users = 0;
            s.state.store (free);
        }
    }
    // Cleared together with the user counts, so no old claim can later lower the count of a slot
    // it no longer holds.
    claims.fill (-1);
    ++generation;
}
