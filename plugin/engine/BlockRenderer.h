#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class RealtimeManager;
struct VoiceSlot;

// One audio block into the host's buffer: the main playback with its chain and limiter, their
// tails, every voice through its track's voice chain into the limited voice bus, the metronome
// and drum machine, the capture monitor and the final clamp; then the per-track meters.
// Audio thread; the voice tracks' chains, the line of starts that wait for their pre-roll with the
// tracks a start may leave it on, and the whole pre-roll of the main playback's start, run on the
// engine's chain workers beside it, and every step after them in track order, so the output is the
// single-thread path's bit for bit.
class BlockRenderer
{
public:
    explicit BlockRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    void renderBlock (juce::AudioBuffer<float>& output) noexcept;
    void renderAllTracks (juce::AudioBuffer<float>& output) noexcept;
    void renderDrumMachine (juce::AudioBuffer<float>& output) noexcept;
    void clampOutput (juce::AudioBuffer<float>& output) const noexcept;
    void processActiveTrackEffects (juce::AudioBuffer<float>& buffer, bool fed) noexcept;

    // A chain worker's task (or the audio thread's): the index-th task offered this block, a
    // sub-line of the waiting line or a track's chain.
    static void runChainTask (void* renderer, int index) noexcept;
    // Sub-line passes of the waiting line that ran off the audio thread, and block renders whose
    // line split into sub-lines, since the start.
    std::int64_t getLinePassesOffAudioThread() const noexcept { return linePassesOffAudioThread.load (std::memory_order_relaxed); }
    std::int64_t getSplitLines() const noexcept { return splitLines.load (std::memory_order_relaxed); }
    // Starts of the main playback whose whole pre-roll the block render held back for its batch,
    // and of those the ones that pre-rolled off the audio thread, since the start.
    std::int64_t getHeldBackMainPrerolls() const noexcept { return heldBackMainPrerolls.load (std::memory_order_relaxed); }
    std::int64_t getMainPrerollsOffAudioThread() const noexcept { return mainPrerollsOffAudioThread.load (std::memory_order_relaxed); }

private:
    bool chainRings (int track) const noexcept;
    bool jobOwnsAudio() const noexcept;
    // The main playback's first block if its pre-roll was held back for the batch (running it here
    // when no batch did), its chain's and the limiter's ring-out and the hand-over; once a block,
    // before the voice bus reaches the output.
    void finishMainPath (juce::AudioBuffer<float>& output) noexcept;
    // Renders one voice into the track buffer through the lane's scratch buffers; true when its
    // slot became free.
    bool renderVoice (VoiceSlot& slot, juce::AudioBuffer<float>& trackBuffer, int declickSamples, int lane) noexcept;
    // Renders every voice of the track into its buffer; true when any was rendered.
    bool renderTrackVoices (int track, int lane, bool& tailGate) noexcept;
    // A sub-line's pre-rolls, then the voices of the tracks that wait for it.
    void runWaitingLine (int subLine) noexcept;
    // Whether the block's tasks (lines: the waiting line's sub-lines and the main playback's
    // held-back pre-roll; and the chains) are worth handing off: two lines, one with two tracks to
    // render beside or after it, or two chains. When not, the batch stays on the audio thread and
    // wakes no worker.
    bool workSideBySide (int lines) const noexcept;
    // Offers the chains of the tracks the sub-lines rendered, running offered tasks meanwhile.
    void offerLineTrackChains (int& tasks) noexcept;
    void prepareVoiceChain (int track, bool hasVoices, bool tailGate) noexcept;
    // Moves the track's gain toward its target across the block while adding the track buffer
    // into the voice bus; false when nothing reached the bus.
    bool addTrackToBus (int track, bool hasVoices, const juce::AudioBuffer<float>& trackBuffer,
                        juce::AudioBuffer<float>& voiceBus, int declickSamples) noexcept;
    void idleVoiceBus() noexcept;
    void clearPublishedVoices() noexcept;
    int declickSamples() const noexcept;
    juce::AudioBuffer<float> trackView (int track) noexcept;

    static constexpr int maxTracks = 9;
    static constexpr int maxSubLines = 2;
    // Task entries below zero are the waiting line's sub-lines (firstLineTask - k is sub-line k)
    // and the main playback's held-back pre-roll.
    static constexpr int firstLineTask = -1;
    static constexpr int mainPrerollTask = firstLineTask - maxSubLines;
    RealtimeManager& engine;
    // The block's tasks in the order offered (a track's chain, a sub-line or the main pre-roll),
    // the track buffers' shape and the block's declick; set before each offer.
    std::array<int, maxTracks + maxSubLines + 1> taskTracks {};
    int chainChannels = 0;
    int chainSamples = 0;
    int blockDeclick = 0;
    // Per track in this block: it sounds, its voices fed it, its buffer was left clear, it renders
    // with a sub-line of the waiting line.
    std::array<bool, maxTracks> trackSounding {}, trackFed {}, trackLeftClear {}, trackWithLine {};
    // Per sub-line, each on its own cache lines: the tracks that render with it, how many of them
    // it has rendered (each with its chain prepared) and whether it rendered a voice.
    struct alignas (64) LineTracks
    {
        std::array<int, maxTracks> tracks {};
        int count = 0;
        std::atomic<int> rendered { 0 };
        bool renderedVoice = false;
    };
    std::array<LineTracks, maxSubLines> lineTracks;
    // The block's main path is done; the main playback's held-back pre-roll was offered, and has run.
    bool mainPathDone = false;
    bool mainTaskOffered = false;
    std::atomic<bool> mainPrerollDone { false };
    // Whether the output limiter runs in this block, for the active track's voice chain.
    bool limiterRunsThisBlock = false;
    std::atomic<std::int64_t> linePassesOffAudioThread { 0 };
    std::atomic<std::int64_t> heldBackMainPrerolls { 0 };
    std::atomic<std::int64_t> mainPrerollsOffAudioThread { 0 };
    std::atomic<std::int64_t> splitLines { 0 };
};
