/*
 * Turns the exception being handled into a sentence for the user, with one shared wording for
 * memory failures.
 */
#include "plugin/core/WorkerBoundary.h"

#include <new>
#include <stdexcept>

namespace WorkerBoundary
{
juce::String tooLargeForMemory (const juce::String& subject)
{
    return subject + " is too large for the memory available.";
}

juce::String describeCurrentException (const juce::String& subject)
{
    try
    {
        // Rethrows the current exception to sort it by type; with none being handled, this would
        // end the process.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return tooLargeForMemory (subject);
    }
    catch (const std::length_error&)
    {
        // Standard containers throw this when asked to exceed their maximum size.
        return tooLargeForMemory (subject);
    }
    catch (const std::exception& e)
    {
        return subject + " could not be processed: " + juce::String (e.what()) + ".";
    }
    catch (...)
    {
        return subject + " could not be processed.";
    }
}
} // namespace WorkerBoundary
