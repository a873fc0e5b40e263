#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test runs with the framework initialised and this thread as its message thread, so
// tests that need the message loop pump it with runDispatchLoopUntil instead of sleeping.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
