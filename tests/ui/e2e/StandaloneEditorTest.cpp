#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

using korvo::test::EditorScreenChecks;
using korvo::test::XScreen;

namespace
{
// The real Standalone application on the test's X display, driven by the real pointer and keys.
class StandaloneEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::createTempFile ("korvo-ui-home");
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

    juce::File home;
    juce::ChildProcess app;
};
} // namespace

// The application opens its window after the instance has started, so no splash shows here; the
// test host's editor shows it.
TEST_F (StandaloneEditorTest, OpensAtTheStoredScaleAndChangesScaleFromTheSettingsMenu)
{
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));

    EditorScreenChecks checks ("standalone", "Korvo Sampler");
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    checks.expectLayoutAt (100);

    checks.chooseScaleFromSettingsMenu (200);
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::interfaceScaleKey), "200");
    ASSERT_TRUE (checks.waitForCanvas (200)) << checks.failure;
    checks.expectLayoutAt (200);

    checks.chooseScaleFromSettingsMenu (100);
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::interfaceScaleKey), "100");
}
