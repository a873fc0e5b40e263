#pragma once

// Outcome of configuring a stretcher. Anything but accepted leaves the stretcher as it was.
// Plain values with static texts, so the audio thread can check and report without allocating.
enum class StretchSetting
{
    accepted,
    unsupportedChannelCount,
    unsupportedSampleRate,
    unsupportedRate,
    unsupportedPitch
};

// A sentence for the info bar or a log, e.g. "Time-stretch supports 1 to 16 channels".
const char* describeStretchSetting (StretchSetting setting) noexcept;
