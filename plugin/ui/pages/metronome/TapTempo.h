#pragma once

#include <cstdint>

// Tap tempo over a steady millisecond clock: the first tap of a count sets nothing, the second
// sets the tempo from one interval, each further tap within 3 s of the previous one refines it to
// the average over all intervals since the first tap; a longer pause starts a fresh count.
class TapTempo
{
public:
    static constexpr std::int64_t countTimeoutMs = 3000;
    static constexpr float minimumBpm = 20.0f;
    static constexpr float maximumBpm = 300.0f;

    // The tempo this tap sets, or a value of 0 or less when it sets none.
    float tap (std::int64_t nowMs) noexcept;

    int getTapCount() const noexcept { return tapCount; }
    std::int64_t getLastTapMs() const noexcept { return lastTapMs; }

private:
    std::int64_t firstTapMs = 0, lastTapMs = 0;
    int tapCount = 0;
};
