/*
 * Judges a JUCE operating system type by its family bit, then by enum order.
 */
#include "shared/platform/CaptureSystemCheck.h"

bool CaptureSystemCheck::passes()
{
    return passes (juce::SystemStats::getOperatingSystemType());
}

bool CaptureSystemCheck::passes (juce::SystemStats::OperatingSystemType type)
{
    using Stats = juce::SystemStats;

    if ((type & Stats::Windows) == 0)
        return true;

    // The bare family value sorts below Windows11, so it must be accepted before the comparison.
    if (type == Stats::Windows)
        return true;

    return type >= Stats::Windows11;
}
