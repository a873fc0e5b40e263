#pragma once

#include "plugin/core/SettingsManager.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvo::test
{
// The real Standalone application on the test's X display, in a home of its own whose settings
// open it at 100 %; it is ended with the test.
class StandaloneAppFixture : public testing::Test
{
protected:
    explicit StandaloneAppFixture (const char* homePrefix) : prefix (homePrefix) {}

    void SetUp() override
    {
        home = juce::File::createTempFile (prefix);
        ASSERT_TRUE (home.createDirectory());
        // The application finds its settings under HOME; so does this test's settings object.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::interfaceScaleKey, "100"));
    }

    void TearDown() override
    {
        if (app.isRunning())
            app.kill();
        home.deleteRecursively();
    }

    const char* prefix;
    juce::File home;
    juce::ChildProcess app;
};
} // namespace korvo::test
