#pragma once

#include <juce_core/juce_core.h>

// Whether the operating system can run the capture companion: any system outside the Windows
// family, a Windows the framework does not recognise, or Windows 11 and later.
class CaptureSystemCheck
{
public:
    static bool passes();
    static bool passes (juce::SystemStats::OperatingSystemType type);
};
