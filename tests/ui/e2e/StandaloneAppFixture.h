#pragma once

#include "plugin/core/SettingsManager.h"
#include "shared/platform/FolderRoots.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
        // The application finds its settings under HOME; so does this test's settings object, also
        // in a later test of the same process, whose system folders were read under an older home.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        roots = std::make_unique<FolderRoots::ScopedOverride> (FolderRoots::fromSystem());
        ASSERT_TRUE (SettingsManager().setValue (SettingsManager::interfaceScaleKey, "100"));
    }

    void TearDown() override
    {
        if (app.isRunning())
            app.kill();
        roots.reset();
        home.deleteRecursively();
    }

    const char* prefix;
    juce::File home;
    juce::ChildProcess app;
    std::unique_ptr<FolderRoots::ScopedOverride> roots;
};
} // namespace korvo::test
