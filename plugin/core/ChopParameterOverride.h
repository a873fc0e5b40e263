#pragma once

#include <atomic>
#include <cstdint>

// A previewed value of one saved chop's parameter that voices use before the edit is committed.
// The writer stores the target and value before it sets active, and clears active before it
// changes anything else, so a reader that sees active sees the whole arming.
struct ChopParameterOverride
{
    enum Kind : std::int32_t
    {
        speedOffset = 0,
        pitchOffset = 1,
        tempoOffset = 2,
        volumeOffset = 3
    };

    std::atomic<bool> active {};
    std::atomic<std::int32_t> track {};
    std::atomic<std::int32_t> savedChop {};
    std::atomic<std::int32_t> kind {};
    std::atomic<float> value {};

    void arm (std::int32_t newTrack, std::int32_t newSavedChop, std::int32_t newKind, float newValue) noexcept
    {
        active.exchange (false);
        track.exchange (newTrack);
        savedChop.exchange (newSavedChop);
        kind.exchange (newKind);
        value.exchange (newValue);
        active.exchange (true);
    }

    void disarm() noexcept { active.exchange (false); }

    // Disarmed and pointing nowhere.
    void clear() noexcept
    {
        active.exchange (false);
        track.exchange (-1);
        savedChop.exchange (-1);
        kind.exchange (-1);
        value.exchange (0.0f);
    }

    bool appliesTo (std::int32_t voiceTrack, std::int32_t voiceSavedChop) const noexcept
    {
        return active.load() && track.load() == voiceTrack && savedChop.load() == voiceSavedChop;
    }
};
