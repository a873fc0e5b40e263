#include "support/TestOptions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace
{
std::vector<std::string>& remainingArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

std::string korvo::test::testOption (const std::string& name)
{
    const auto prefix = "--" + name + "=";
    for (const auto& argument : remainingArguments())
        if (argument.rfind (prefix, 0) == 0)
            return argument.substr (prefix.size());
    return {};
}

// Every test runs with the framework initialised and this thread as its message thread, so
// tests that need the message loop pump it with runDispatchLoopUntil instead of sleeping.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    for (int i = 1; i < argc; ++i)
        remainingArguments().emplace_back (argv[i]);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
