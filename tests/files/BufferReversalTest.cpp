/*
 * Checks reverseAudioBuffer through the destination it fills and the bool it returns. One test
 * reverses a small ramp and then reverses it back; the other calls the function from a thread that
 * has been asked to exit.
 */
#include "plugin/files/BufferReversal.h"

#include "tests/files/FileTestFolder.h"

#include <gtest/gtest.h>

TEST (ReverseAudioBuffer, ReversesEveryChannel)
{
    juce::AudioBuffer<float> source (2, 5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            source.setSample (c, i, (float) (i + 1));

    // Starts at the wrong shape, so the checks below pass only if the call resizes it to 2 by 5.
    juce::AudioBuffer<float> destination (1, 1);
    ASSERT_TRUE (reverseAudioBuffer (source, destination, nullptr));
    ASSERT_EQ (destination.getNumChannels(), 2);
    ASSERT_EQ (destination.getNumSamples(), 5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (destination.getSample (c, i), (float) (5 - i));

    // A second reversal has to restore the source bit for bit, which memcmp checks without
    // tolerance.
    juce::AudioBuffer<float> back;
    ASSERT_TRUE (reverseAudioBuffer (destination, back, nullptr));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (back.getReadPointer (c), source.getReadPointer (c), 5 * sizeof (float)));
}

TEST (ReverseAudioBuffer, AnExitRequestStopsWorkButNotAnEmptySource)
{
    const auto source = korvo::test::FileTestFolder::ramp (2, 1000);
    juce::AudioBuffer<float> empty (2, 0);

    // Each flag starts at the opposite of its expected value, so a call that did not run would
    // fail the test.
    bool full = true, emptied = false;
    juce::AudioBuffer<float> fullDestination, emptyDestination (3, 7);

    korvo::test::runOnExitingThread ([&] {
        auto* self = juce::Thread::getCurrentThread();
        full = reverseAudioBuffer (source, fullDestination, self);
        emptied = reverseAudioBuffer (empty, emptyDestination, self);
    });

    EXPECT_FALSE (full);
    EXPECT_TRUE (emptied);
    EXPECT_EQ (emptyDestination.getNumChannels(), 2);
    EXPECT_EQ (emptyDestination.getNumSamples(), 0);
}
