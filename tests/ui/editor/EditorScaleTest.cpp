/*
 * Checks how a requested scale becomes a stored percent, a shown percent and a transform of the
 * canvas. The stored percent is what the user asked for; the shown one is that value capped to the
 * display, so the two may differ. The tests read both from the editor and compare the setting
 * through a separate SettingsManager.
 */
#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/ScaleMath.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;
using korvo::test::SyntheticMouse;

namespace
{
juce::String storedScale() { return SettingsManager().getValue (SettingsManager::interfaceScaleKey); }
void storeScale (const juce::String& value) { SettingsManager().setValue (SettingsManager::interfaceScaleKey, value); }

class EditorScaleTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The expected percents depend on the screen's size, so another display skips the tests
        // instead of failing them.
        if (! onTheTestScreen())
            GTEST_SKIP() << "needs the 1600 x 1200 test screen";
    }
};
} // namespace

// On the 1600 x 1200 test screen the largest fit is 100 % and Auto is 90 %.
TEST_F (EditorScaleTest, OpensAtAutoOrTheStoredPercentCappedToTheDisplay)
{
    auto& automatic = makeEditor();
    // A stored percent of 0 stands for Auto. At 90 % the 1484 x 848 canvas gives 1335.6 x 763.2,
    // rounded to 1336 x 763.
    EXPECT_EQ (automatic.getStoredScalePercent(), 0);
    EXPECT_EQ (automatic.getCurrentScalePercent(), 90);
    EXPECT_EQ (automatic.getBounds().getWidth(), 1336);
    EXPECT_EQ (automatic.getBounds().getHeight(), 763);

    storeScale ("200");
    // This destroys the first editor, so the reference automatic must not be used from here on.
    auto& stored = makeEditor();
    EXPECT_EQ (stored.getStoredScalePercent(), 200);
    EXPECT_EQ (stored.getCurrentScalePercent(), 100);
    EXPECT_EQ (storedScale(), "200") << "capping never rewrites the stored value";
}

TEST_F (EditorScaleTest, RequestsAreRoundedClampedStoredAndAppliedAsATransformOfTheCanvas)
{
    auto& e = makeEditor();
    struct Case
    {
        int request, stored, current;
        const char* setting;
    };
    // Requests go to the nearest ten, then into 50 to 400: 44 gives 40 and is raised to 50, 155
    // gives 160, and 1000 is lowered to 400. The shown percent is then capped at 100 on this
    // screen.
    const Case cases[] = {
        { 44, 50, 50, "50" }, { 155, 160, 100, "160" }, { 1000, 400, 100, "400" }, { 75, 80, 80, "80" },
    };
    for (const auto& c : cases)
    {
        e.setPluginScale (c.request);
        EXPECT_EQ (e.getStoredScalePercent(), c.stored) << c.request;
        EXPECT_EQ (e.getCurrentScalePercent(), c.current) << c.request;
        EXPECT_EQ (storedScale(), c.setting) << c.request;
        EXPECT_EQ (e.getWidth(), ScaleMath::editorSize (c.current).x);

        auto& root = e.getRootInterface();
        EXPECT_EQ (root.getBounds(), juce::Rectangle<int> (0, 0, 1484, 848));
        // The canvas keeps its logical size and only its transform follows the shown percent: a
        // stored 160 shown at 100 gives a factor of 1.0.
        EXPECT_EQ (root.getTransform(), juce::AffineTransform::scale (c.current / 100.0f));
        EXPECT_EQ (root.getInfobar().getBounds(), PluginInterface::infobarBounds()) << "children keep their logical bounds";
    }

    // 77 is put in behind the editor's back as a marker: the loop left 80 stored, so any write for
    // the repeated request would replace it.
    storeScale ("77");
    e.setPluginScale (80);
    EXPECT_EQ (storedScale(), "77") << "asking for the stored percent again writes nothing";

    e.setPluginScaleAuto();
    EXPECT_EQ (storedScale(), "");
    EXPECT_EQ (e.getStoredScalePercent(), 0);
    EXPECT_EQ (e.getCurrentScalePercent(), 90);
    storeScale ("77");
    e.setPluginScaleAuto();
    EXPECT_EQ (storedScale(), "77") << "Auto again writes nothing";
}

TEST_F (EditorScaleTest, RefitsOnceItIsShownAndPostsTheCleanUpOncePerProcess)
{
    // Never put on the desktop, this editor has no window even after 400 ms of messages.
    auto& hidden = makeEditor();
    SyntheticMouse::pump (400);
    EXPECT_FALSE (hidden.isRefitDone()) << "no window, no display to fit";

    auto& shown = makeEditor();
    shown.addToDesktop (0);
    shown.setVisible (true);
    // The refit waits for the window's first layout; a sanitized build on a loaded machine takes
    // longer to get there.
    for (int waited = 0; waited < 5000 && ! shown.isRefitDone(); waited += 50)
        SyntheticMouse::pump (50);
    EXPECT_TRUE (shown.isRefitDone());
    EXPECT_EQ (shown.getCurrentScalePercent(), 90);

    // Two editors were made in this test alone, and others may have been made earlier in the
    // process, yet the count stays at one.
    EXPECT_EQ (PluginProcessorEditor::temporaryCleanUpPostCount(), 1);
    // The purge itself is held only to an upper limit; the post above is the exact check.
    EXPECT_LE (korvo::test::RecordingEditor::purges(), 1);
}
