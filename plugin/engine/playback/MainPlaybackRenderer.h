#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class RealtimeManager;
struct PrimedStartState;
struct PrimedStateKey;
struct TrackEngineState;

// The active track's one monophonic main playback: free playback from its playhead or one chop,
// read from its source, stretched by the track's own stretcher, with loop, retrigger and
// source-switch crossfades, its release and stop, and the playhead the waveform shows. Audio
// thread; the block render enters through renderActiveTrack.
class MainPlaybackRenderer
{
public:
    explicit MainPlaybackRenderer (RealtimeManager& owner) noexcept : engine (owner) {}

    // holdBackPreroll: a start that would pre-roll whole leaves its pre-roll and first block to
    // the caller (MainPlayback::prerollDeferred), which runs them beside the voices.
    void renderActiveTrack (juce::AudioBuffer<float>& output, bool holdBackPreroll = false) noexcept;
    void renderMainPlayback (juce::AudioBuffer<float>& output, bool restarted, int startOffset) noexcept;
    bool prepareMainStretcher (int channels, juce::AudioBuffer<float>* output, int startOffset) noexcept;
    void readMainSource (int count, bool quiet, bool markEnding) noexcept;
    // A start the block render holds back (MainPlayback::prerollDeferred): its whole pre-roll and
    // settling, on any thread, touching only the active track's stretcher and the main playback's
    // own buffers; then, on the audio thread, its stored state and first block into the output.
    void runDeferredPreroll() noexcept;
    void soundDeferredStart (juce::AudioBuffer<float>& output) noexcept;
    bool pullMainStretcherOutput (juce::AudioBuffer<float>& buffer) noexcept;

    void captureRetriggerTail (int startOffset) noexcept;
    // A start on another track at startOffset: the sounding playback goes on to just past it
    // through its own chain and the output limiter, fades out there, and waits in the hand-over
    // buffer for the block render, which adds it to the new track's sound.
    void handOverToAnotherTrack (int startOffset) noexcept;
    // The tail of a retrigger at startOffset: one block longer when the new start may have to wait
    // for its pre-roll, so the old sound plays on into the block after it (and fades out there
    // when the start sounds later still).
    void captureTailForRetrigger (int startOffset) noexcept;
    // Gives up a start that waits for the rest of its pre-roll; the read position goes back to
    // where it was seeded from.
    void dropWaitingStart() noexcept;
    void mixRetriggerTail (juce::AudioBuffer<float>& buffer) noexcept;
    void clearRetriggerTail() noexcept;

    void releaseMainPlayback (int offset) noexcept;
    bool applyMainRelease (juce::AudioBuffer<float>& buffer) noexcept;
    void stopMainPlayback() noexcept;
    void applyRestartFadeIn (juce::AudioBuffer<float>& buffer, int length) noexcept;

    void mixMainSourceSwitch() noexcept;
    void clearTriggerState (TrackEngineState& track) noexcept;
    int loopCrossfadeSamples (int length) const noexcept;

    bool isActiveTrackLoaded() const noexcept;

private:
    enum class Feed
    {
        source,             // read from the source
        sourceUntilEnding,  // read until the source end was reached, then silence
        silence
    };

    struct StretchedRender
    {
        bool inputMissing = false;     // input was needed and none could be read
        bool channelByChannel = false;
    };

    // Renders count stretcher output samples into target from start on, in pieces that the work
    // buffers hold: a stretcher asked for a high speed needs many input samples per output sample.
    StretchedRender renderStretched (juce::AudioBuffer<float>& target, int start, int count, Feed feed, bool quiet,
                                     bool markEnding) noexcept;
    void renderStartOrPlayback (juce::AudioBuffer<float>& output) noexcept;
    // The output latency's worth of stretcher output, discarded, so the first sample heard is the
    // one the seek window was centred on.
    void prerollMainStretcher() noexcept;
    // The same without spending the allowance, which its caller does.
    void prerollMainChunks() noexcept;
    // One piece of a pre-roll of at most the largest block; returns the output samples it ran
    // (its caller spends them from the allowance).
    int prerollMainChunk (int remaining) noexcept;
    // Whole pieces of a waiting start's pre-roll as far as the block's allowance goes (the main
    // playback spends it first, before the voices' line); returns the output samples run.
    // atLeastOnePiece: the start moves on in every block, whatever else spent the allowance.
    int prerollMainWithinAllowance (int remaining, bool atLeastOnePiece) noexcept;
    void endMainPreroll (bool keyed, const PrimedStateKey& key, int match) noexcept;
    // What a settled pre-roll leaves: its state stored when keyed, the stretcher's own random state back.
    void storeMainPreroll (bool keyed, const PrimedStateKey& key, int match) noexcept;
    // The block's share of a waiting start's pre-roll; once it is done, the start's first block
    // from the offset it was asked at. False while it still waits.
    bool finishWaitingStart (juce::AudioBuffer<float>& output) noexcept;
    // Limiter pre-fill and the first block of a start whose stretcher is ready.
    bool soundFirstBlock (juce::AudioBuffer<float>* output, int startOffset) noexcept;
    // A block in which the start waits: only the old sound of a retrigger plays, up to its end.
    void renderWhileWaiting (juce::AudioBuffer<float>& output) noexcept;
    void prefillOutputLimiter (int limiterLatency) noexcept;
    // A chop start that restores the matched primed state instead of seeding and pre-rolling;
    // false when it does not fit and the start must seed.
    bool startFromPrimedState (int match) noexcept;
    PrimedStartState mainStartState() const noexcept;
    void seedMainStretcher (int position, bool reversed, int regionStart, int regionEnd) noexcept;
    // A looping chop, or free playback with its loop on, loops unless the transport runs.
    bool readsLooped() const noexcept;
    // Both return the read position after the read; the looped read writes count samples of
    // target from offset on, the single pass the scratch.
    int readLooped (juce::AudioBuffer<float>& target, int offset, int count, int regionStart, int regionEnd,
                    bool reversed) noexcept;
    int readSinglePass (int count, int regionStart, int regionEnd, bool reversed, bool markEnding,
                        bool& reachedEnd) noexcept;
    // Fades, envelope and gain of a chop over count samples from offset; the distances are those of
    // the first of them from the chop's two ends, in reading order.
    void shapeChopRead (juce::AudioBuffer<float>& buffer, int offset, int count, int fromStart, int toEnd) noexcept;
    void takeSourceSwitch (int regionStart, int regionEnd, bool reversed) noexcept;
    void finishGracefulStop (bool retrigger) noexcept;
    // Effects and limiter over part of a buffer, in pieces no longer than the chain was prepared for.
    void processEffectsAndLimiter (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    // The same for a pass rendered ahead of the block, which the compressor meters do not show.
    void processEffectsAndLimiterUnmetered (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;
    juce::AudioBuffer<float> scratchView (int samples) noexcept;
    // An export, import or resample owns the track's audio: the playback falls silent at once.
    bool jobHoldsTheAudio() const noexcept;
    int limiterLatency() const noexcept;
    int declickSamples() const noexcept;
    int scratchChannels() const noexcept;
    void restorePendingOutput() noexcept;
    // Samples a retrigger tail for a start at offset holds: the old sound up to it and the crossfade.
    int retriggerTailSamples (int offset) const noexcept;
    void trimRetriggerTail (int startOffset) noexcept;

    RealtimeManager& engine;
    // Samples of the last read that stretchScratch holds, and how many of them came from the source.
    int scratchSamples = 0;
    int lastReadCount = 0;
};
