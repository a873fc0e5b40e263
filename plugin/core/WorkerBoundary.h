#pragma once

#include <juce_core/juce_core.h>

// A worker thread's job body runs inside this boundary. Running out of memory, or any other
// exception, then ends the job as a failure with a reason a user can read, instead of ending
// the thread unreported (or the process) and leaving the job marked busy for good.
namespace WorkerBoundary
{
// "<subject> is too large for the memory available."
juce::String tooLargeForMemory (const juce::String& subject);

// The reason for the exception being handled, told about subject. Only inside a catch block.
juce::String describeCurrentException (const juce::String& subject);

// Runs body, which answers true on success. An exception from it answers false with its reason
// in failure; a false answer of the body leaves failure as the body set it.
template <typename Body>
bool run (const juce::String& subject, juce::String& failure, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        try
        {
            failure = describeCurrentException (subject);
        }
        catch (...)
        {
            // Not even the message fits; the caller still sees the failure.
        }
        return false;
    }
}
} // namespace WorkerBoundary
