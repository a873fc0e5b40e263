#include "plugin/core/SettingsManager.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneWithOutputFixture.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

using korvo::test::EditorScreenChecks;
using korvo::test::XScreen;

namespace
{
// The real Standalone application on the test's X display, driven by the real pointer and keys.
class StandaloneEditorTest : public korvo::test::StandaloneWithOutputFixture
{
protected:
    StandaloneEditorTest() : StandaloneWithOutputFixture ("korvo-ui-home") {}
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
