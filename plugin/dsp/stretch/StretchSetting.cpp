/*
 * Turns the outcome of a configuration call into a string literal, so the pointer stays valid for
 * the whole run and nobody frees it.
 */
#include "plugin/dsp/stretch/StretchSetting.h"

const char* describeStretchSetting (StretchSetting setting) noexcept
{
    switch (setting)
    {
        case StretchSetting::accepted: return "Time-stretch settings accepted";
        case StretchSetting::unsupportedChannelCount: return "Time-stretch supports 1 to 16 channels";
        case StretchSetting::unsupportedSampleRate: return "Time-stretch supports sample rates from 8000 Hz to 768000 Hz";
        case StretchSetting::unsupportedRate: return "Time-stretch supports rates from 1/64 to 64";
        case StretchSetting::unsupportedPitch: return "Time-stretch supports pitch shifts of up to 48 semitones either way";
    }
    // Reached only when the value matches none of the enumerators above.
    return "Unknown time-stretch setting";
}
