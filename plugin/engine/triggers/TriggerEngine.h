#pragma once

#include <cstdint>

class RealtimeManager;
struct TrackEngineState;

// What sounds when a chop, saved chop, chop frame or the gap span is triggered: the main
// playback's monophonic start, the polyphonic start of a voice slot, the trigger lists, the
// switch of the active track and the publication of the voices. Audio thread.
class TriggerEngine
{
public:
    explicit TriggerEngine (RealtimeManager& owner) noexcept : engine (owner) {}

    bool getSegmentBounds (const TrackEngineState& track, bool isSaved, int index, std::int32_t& start,
                           std::int32_t& end, int frameIndex) const noexcept;
    int findSavedChopForChop (const TrackEngineState& track, int chop) const noexcept;

    void startVoice (int track, bool isSaved, int index, int note, float gain, int frameIndex, int sampleOffset) noexcept;
    void startPolyVoice (int track, bool isSaved, int index, int note, float gain, int frameIndex, int sampleOffset) noexcept;
    void enqueueTrigger (std::int32_t code, int note, float gain, int sampleOffset) noexcept;
    void drainTriggers() noexcept;

    // The end of the per-block synchronisation: the block's monophonic trigger, the pending
    // list, then the block's releases and release marks.
    void runBlockTriggers() noexcept;

    void switchActiveTrack (int track) noexcept;

    void applyPrimaryEditPreview (int track, int savedChop, float& speed, float& pitch, float& tempo) const noexcept;
    void applySecondaryEditPreview (int track, int savedChop, float& speed, float& pitch, float& tempo) const noexcept;
    float applySecondaryVolumePreview (int track, int savedChop, float volumeDb) const noexcept;

    void publishVoiceStatus() noexcept;

    // Where a start of the chop or saved chop as a voice would play and whether it would loop,
    // without starting it; false when such a start would be ignored. A chop that a saved chop
    // covers turns into that saved chop.
    bool predictVoiceStart (int track, bool& isSaved, int& index, std::int32_t& start, std::int32_t& end,
                            bool& loop) const noexcept;

private:
    struct ModeFlags
    {
        int mode = 2;
        bool savedLoop = false;  // the saved chop's own loop
        bool loop = false;       // what the playback does: the saved loop, or a chop frame
        bool forcedHold = false;
        bool hold = false;
    };

    // False when the trigger must be ignored; on success isSaved and index may name the saved
    // chop that a chop stands for, and start and end hold its bounds.
    bool prepareTrigger (int track, bool& isSaved, int& index, int frameIndex, bool polyphonic,
                         std::int32_t& start, std::int32_t& end) const noexcept;
    bool chopPercentBounds (const TrackEngineState& state, int chop, double& start, double& end) const noexcept;
    ModeFlags modeFlags (int track, bool isSaved, int index) const noexcept;
    int allocateVoiceSlot() const noexcept;
    void publishPlayedChopPoint (int track, bool isSaved, int index) noexcept;

    RealtimeManager& engine;
};
