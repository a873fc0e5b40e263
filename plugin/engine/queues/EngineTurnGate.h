#pragma once

#include <atomic>
#include <cstdint>

// Decides which thread runs the engine's audio-thread entries. The host's audio callback does,
// block by block. While the host runs no blocks (no output chosen, a stopped device) another
// thread may take a turn, so that the work queued for the audio thread still lands. A block and
// a turn never overlap, and the audio thread never waits: a block that finds a turn running
// renders silence instead of the engine.
class EngineTurnGate
{
public:
    // Audio thread, at the start of a block: false while another thread holds a turn.
    [[nodiscard]] bool tryBeginBlock() noexcept;
    void endBlock() noexcept;

    // Any thread but the audio thread: false while a block or another turn runs.
    [[nodiscard]] bool tryBeginTurn() noexcept;
    // Any thread but the audio thread: yields until no block or turn runs, then holds the engine.
    void beginTurn() noexcept;
    void endTurn() noexcept;

    // Blocks begun so far; a count that stays put tells that the host runs none.
    std::uint64_t getBlocksBegun() const noexcept { return blocksBegun.load (std::memory_order_relaxed); }
    // Blocks that found a turn running and stayed silent.
    std::uint64_t getBlocksSkipped() const noexcept { return blocksSkipped.load (std::memory_order_relaxed); }

private:
    enum Holder : int
    {
        nobody,
        audioBlock,
        otherThread
    };

    bool tryClaim (Holder claimant) noexcept;

    std::atomic<int> holder { nobody };
    std::atomic<std::uint64_t> blocksBegun { 0 };
    std::atomic<std::uint64_t> blocksSkipped { 0 };
};
