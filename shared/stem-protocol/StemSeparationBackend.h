#pragma once

#include "shared/stem-protocol/StemModelInfo.h"
#include "shared/stem-protocol/StemSeparationResult.h"

#include <functional>

namespace StemSeparation
{
// Separates audio into vocals, drums, bass and other. The plug-in's implementation runs the stem
// program; the program's own runs the network. Calls on one backend must not overlap; the
// callbacks run on the calling thread, inside the call.
class StemSeparationBackend
{
public:
    virtual ~StemSeparationBackend() = default;

    // True when every file the backend needs is in place; else names the first missing piece.
    virtual bool checkInstalled (juce::String& error) = 0;

    virtual StemModelInfo modelInfo() const = 0;

    // Separates source (at least 1 channel and 2 samples, rate above 0; only the first two
    // channels are used) into result. Progress rises from 1 to 100 (100 only on success); cancel
    // answering true ends the call with false and an empty lastError. The source is not changed.
    virtual bool separate (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                           const std::function<void (int)>& progress, const std::function<bool()>& cancel) = 0;

    // As separate, but the source's memory is given back as soon as it is no longer needed and
    // in any case before returning: the buffer ends with 0 channels and 0 samples.
    virtual bool separateAndRelease (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                                     const std::function<void (int)>& progress,
                                     const std::function<bool()>& cancel) = 0;

    const juce::String& getLastError() const noexcept { return lastError; }

protected:
    juce::String lastError;
};
} // namespace StemSeparation
