#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "StretchSpread.h"

#include <array>
#include <cstdint>

class RealtimeManager;
class TrackStretcher;
struct PrimedStateKey;
struct Voice;

// The pitch and time rate a playback of a track asks of its stretcher.
struct PitchAndRate
{
    float pitchSemitones = 0.0f;
    float timeRate = 1.0f;
};

// How a voice slot is filled, seeded at its start, read block by block from its track's source
// (forward or reversed, once or looping) and shaped, how it ends and how a stolen voice fades;
// also the pitch-and-rate rule every playback of a track uses and the per-block stretcher
// bookkeeping. Audio thread, except where noted.
class VoiceRenderer
{
public:
    explicit VoiceRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    // The scratch buffers a voice's read and stretch go through: the audio thread's, or those of
    // one of the waiting starts' sub-lines (sub-line k: lane lineLane + k), so that the sub-lines
    // can run on chain workers beside each other and the voices.
    static constexpr int audioLane = 0, lineLane = 1;
    // The waiting line splits into up to this many sub-lines when starts of several tracks wait.
    static constexpr int maxSubLines = 2;
    static constexpr int numLanes = lineLane + maxSubLines;
    // The lane's voice input and output among the engine's mix buffers.
    static int inputBufferOf (int lane) noexcept;
    static int outputBufferOf (int lane) noexcept;

    PitchAndRate computeTrackPitchAndRate (int track, float extraSpeed, float extraPitch, float extraTempo) const noexcept;
    void applyTrackStretchSettings (int track) noexcept;

    // Returns the time rate the voice's stretcher was given. startPosition -1: from the chop's
    // start (its end when reversed).
    float configureVoiceStretcher (Voice& voice, int track, int start, int end, bool isSaved, int index,
                                   int startPosition, bool seekNow) noexcept;
    // The sequence a new voice runs after it was filled: seek, seed, pre-roll, restore the seed.
    // mayDefer: the block render plays the voice, so its pre-roll may wait for the block renders.
    void startVoiceStretcher (Voice& voice, bool mayDefer = false) noexcept;
    int seekVoiceStretcher (Voice& voice, int readPosition, bool looping) noexcept;
    void prerollVoiceStretcher (Voice& voice, int lane = audioLane) noexcept;
    // One piece of a pre-roll of at most the largest block; returns the output samples it ran.
    int prerollVoiceChunk (Voice& voice, int remaining, int lane = audioLane) noexcept;
    // The line of voices that wait for their pre-roll, oldest start first, taken once per block
    // render before the voices render. It splits into sub-lines when starts of two or more tracks
    // wait and the allowances leave each sub-line at least one piece and one step unit. The rule
    // is fixed: tracks take the sub-lines in turn in the order of their oldest waiting start (a
    // track holding a start that stores its state in the primed pool takes sub-line 0, the pool's
    // only writer), and each sub-line gets its own share of what the main playback left of the
    // block's pre-roll and settling allowances. Each voice is marked as in the line, and as one
    // that may leave it in this block (it settles, or the rest of its pre-roll fits its sub-line's
    // share). Until endWaitingLine only advanceWaitingPrerolls touches a voice in the line that
    // may not leave it. Nothing here depends on the workers, so the output is the same whichever
    // thread runs which sub-line.
    void prepareWaitingLine() noexcept;
    // Runs the sub-line's pre-rolls as far as its share goes; a voice whose pre-roll is done
    // sounds from its own offset in this block. On the audio thread or a chain worker, beside the
    // other sub-lines and the voices of tracks where no start may leave the line.
    void advanceWaitingPrerolls (int subLine = 0) noexcept;
    int waitingLineLength() const noexcept { return lineLength; }
    int waitingSubLines() const noexcept { return subLineCount; }
    // The sub-line the track's waiting starts are in during this block render, or -1.
    int subLineOfTrack (int track) const noexcept;
    // Gives back to the block what the sub-lines spent of its allowances.
    void endWaitingLine() noexcept;
    // The share of an allowance that sub-line index of count gets: the pre-roll allowance in whole
    // pieces (the first sub-lines take the odd pieces, the first also what is less than a piece),
    // the settling allowance in units.
    static int prerollShare (int allowanceLeft, int piece, int count, int index) noexcept;
    static int settleShare (int allowanceLeft, int count, int index) noexcept;
    // Whether a seeking start on this stretcher waits for its pre-roll instead of running it whole
    // now: a start may run whole when it is the block's first seeking start, nothing waits and its
    // pre-roll fits the block's allowance. Shared by the voices and the main playback.
    bool splitsSeekingStart (const TrackStretcher& stretcher) noexcept;
    bool anyVoiceWaitsForPreroll() const noexcept;
    // What is left of the block's pre-roll allowance.
    int prerollAllowanceLeft() noexcept;
    // What the main playback's waiting start on this stretcher may spend of it: all that is left,
    // but in a block too short for its whole pre-roll while voice starts wait in line, the line
    // keeps all but the first of one share more than it has sub-lines (the same for settling).
    int mainPrerollAllowanceLeft (const TrackStretcher& stretcher) noexcept;
    // Runs frame steps of the main playback's waiting start's settling (settlePrimedStartInSteps)
    // as far as its part of the block's settling allowance goes, at least one while any is left;
    // true once it is settled. The main playback spends the allowance first, the line what it
    // leaves.
    bool settleWithinAllowance (TrackStretcher& stretcher, bool& primed) noexcept;
    // The steps of the frame the main playback's waiting pre-roll left running, within the same
    // allowance; true once none is left.
    bool finishFrameWithinAllowance (TrackStretcher& stretcher) noexcept;
    // Counts pre-roll samples run outside the voices' queue (the main playback's) against the block.
    void spendPrerollAllowance (int samples) noexcept;
    // A block that seeks (a voice's or the main playback's start that finds no primed state) runs
    // no pre-roll pieces and no settling of starts that wait, its own included: its seeks take
    // their place, so a retrigger block's seeks and pre-rolls land in different blocks. A block
    // right after one held back this way runs them whatever it seeks, so the line always moves.
    void countSeek() noexcept;
    bool waitingStartsMayRun() noexcept;

    // Pre-roll output samples that one block may run for seeking starts beside its steady work,
    // this many block lengths (so a start that finds no primed state sounds on time from blocks
    // of 480 samples at 48 kHz), and never less than one piece of the largest block.
    static constexpr int prerollAllowanceBlocks = 9;
    static int prerollAllowance (int blockLength, int maxBlockLength) noexcept;
    // Frame-step weight (the stretcher's units) that one block may spend settling the first frames
    // of waiting starts, per sample of the block: at 64 samples a start's settling, which costs
    // about as much as its whole pre-roll, then takes a few blocks instead of most of one.
    static constexpr int settleWeightPerSampleDivisor = 2;
    static int settleAllowance (int blockLength) noexcept;
    // The blocks after its own in which a lone seeking voice start sounds, for a pre-roll of
    // prerollSamples: a start that runs whole sounds in its own block; one that waits starts its
    // pre-roll in the block after its seek, and every block runs whole pieces up to its allowance.
    static int blocksLate (int prerollSamples, int blockLength, int maxBlockLength) noexcept;

    void readVoiceSource (Voice& voice, int inputSamples, int outputSamples, int lane = audioLane) noexcept;
    void readVoiceSourceLooped (Voice& voice, int inputSamples, int lane = audioLane) noexcept;
    void mixSourceSwitchCrossfade (Voice& voice, int bufferOffset, int count, int sourcePosition, bool reversed,
                                   int lane = audioLane) noexcept;
    void applyDefaultFades (juce::AudioBuffer<float>& buffer, int offset, int count, int distanceFromStart,
                            int distanceToEnd, float fadeInSeconds, float fadeOutSeconds) const noexcept;

    void renderStolenVoiceTail (Voice& voice, int sampleOffset) noexcept;
    // True when the fade is complete and the voice's slot becomes free.
    bool applyVoiceRelease (Voice& voice, juce::AudioBuffer<float>& block, int numSamples) noexcept;
    bool applyVoiceTailFade (Voice& voice, juce::AudioBuffer<float>& block, int numSamples, int declickSamples) noexcept;

    // Also runs the spread frame steps due between blocks, their cost shared out evenly.
    void updateStretchStatistics (int blockLength) noexcept;
    // While the block's line runs, or the workers take its chains: the spread of every stretcher
    // the line does not render (lineTracks: the tracks it renders; busy: a stretcher another task
    // of the batch runs, or none), planned now so that the audio thread can run its steps beside
    // the batch (runOneSpreadStep); updateStretchStatistics runs the rest of that plan, and the
    // line's and the busy stretcher's own spread after it.
    void beginStretchSpread (const std::array<bool, 9>& lineTracks, int blockLength, const TrackStretcher* busy) noexcept;
    bool runOneSpreadStep() noexcept;
    // Zeroes, ahead of its next start, what a reset left to zero in one resting voice stretcher:
    // the block of a start that releases the other tracks' voices, or of the first starts after a
    // pause, would otherwise zero every one it starts. Never beside a batch of the chain workers.
    void clearOneRestingStretcher() noexcept;

private:
    // Every stretcher whose frame steps spread between blocks, with its claim on the primed pool
    // (the track stretchers, then the voice stretchers) and whether it is played.
    template <typename Visit>
    void forEachSpreadStretcher (Visit&& visit) noexcept;

    // Reads, gives headroom and stretches outputSamples of the voice into the voice output buffer.
    juce::AudioBuffer<float>& stretchVoice (Voice& voice, int outputSamples, int lane = audioLane) noexcept;

    // True for the first seeking start of a block when no start carries a split pre-roll into it.
    bool mayPrerollWhole() noexcept;
    void endPreroll (Voice& voice) noexcept;
    // What a settled pre-roll leaves: its state stored when keyed, the stretcher's own random state back.
    void storePreroll (Voice& voice) noexcept;
    // A new start on a slot whose split pre-roll never finished.
    void dropSplitPreroll (Voice& voice) noexcept;
    // The whole pre-roll and settling of a start left to the block's line, run now.
    void runWholePreroll (Voice& voice, int lane) noexcept;
    // Runs now the whole pre-rolls left to the line by earlier starts of the block that store a
    // state under key, so that start can adopt it.
    void finishWholePrerollsOf (const Voice& start, const PrimedStateKey& key) noexcept;

    // Frame steps of a settling or of a pre-roll's open frame within left, which it spends (at
    // most one step beyond it).
    static bool settleWithin (TrackStretcher& stretcher, bool& primed, int& left) noexcept;
    static bool finishFrameWithin (TrackStretcher& stretcher, int& left) noexcept;
    int settleAllowanceLeft() noexcept;
    // Whether the line keeps shares of the block's allowances from the main playback's start.
    bool lineKeepsShares (const TrackStretcher& mainStretcher) noexcept;

    // One sub-line of the waiting line in this block render: its starts, oldest first, and what
    // is left of its shares of the allowances.
    struct alignas (64) SubLine
    {
        std::array<Voice*, 16> starts {};
        int length = 0;
        int prerollLeft = 0, settleLeft = 0;
        int prerollGiven = 0, settleGiven = 0;
    };

    RealtimeManager& engine;
    std::uint64_t prerollStamp = 0;
    int prerollsThisBlock = 0;
    std::uint64_t allowanceStamp = 0;
    int allowanceSpent = 0;
    std::uint64_t settleStamp = 0;
    int settleSpent = 0;
    std::uint64_t seekStamp = 0;
    std::uint64_t heldBackStamp = 0;
    std::uint64_t prerollSequence = 0;
    std::array<Voice*, 16> line {};
    int lineLength = 0;
    std::array<SubLine, maxSubLines> subLines {};
    int subLineCount = 0;
    // Whether this block's seeks let the waiting starts run, taken once when the line is.
    bool lineMayRun = true;
    std::array<int, 9> trackSubLine {};

    // The spread of the stretchers the line does not render, planned while it runs, and of the rest.
    struct EarlyClaim
    {
        bool taken = false, processed = false;
    };
    StretchSpread earlySpread, lateSpread;
    std::array<EarlyClaim, 9 + 16> earlyClaims {};
    bool spreadBegun = false;
};
