/*
 * Copies the source whole, then reverses each channel in place inside the destination, asking the
 * owner thread whether to stop before the copy and before each channel. A false result leaves the
 * destination in no usable state.
 */
#include "plugin/files/BufferReversal.h"

#include <algorithm>

bool reverseAudioBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, juce::Thread* owner)
{
    const auto mustStop = [owner] { return owner != nullptr && owner->threadShouldExit(); };

    try
    {
        if (source.getNumChannels() == 0 || source.getNumSamples() == 0)
        {
            // An empty source has nothing to reverse, but its shape may still matter, as with 2
            // channels of 0 samples.
            if (destination.getNumChannels() != source.getNumChannels()
                || destination.getNumSamples() != source.getNumSamples())
                destination.setSize (source.getNumChannels(), source.getNumSamples());

            return true;
        }

        if (mustStop())
            return false;

        destination.makeCopyOf (source);

        for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        {
            if (mustStop())
                return false;

            // A copy of a buffer marked as cleared is marked too. Silence reversed is silence, and
            // taking a write pointer would drop the mark.
            if (! destination.hasBeenCleared())
            {
                auto* samples = destination.getWritePointer (channel);
                std::reverse (samples, samples + destination.getNumSamples());
            }
        }

        return true;
    }
    catch (...)
    {
        // Failing to allocate the destination ends here, so false can also mean that memory ran
        // out.
        return false;
    }
}
