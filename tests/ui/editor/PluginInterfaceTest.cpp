/*
 * Drives an editor's root interface through the processor's runtime flags and checks which of
 * splash, advertisement, screen area and info bar are showing. A test stores startupPending or
 * uiRequests.showAdvertisement and calls tick(), or calls the card's own callbacks, and then reads
 * visibility, child order and bounds. The test of the splash component needs no editor: it paints
 * into images and reads the render count and cached scale.
 */
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/SplashComponent.h"
#include "plugin/ui/editor/advertisement/AdComponent.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;

namespace
{
class PluginInterfaceTest : public EditorFixture
{
};
} // namespace

TEST_F (PluginInterfaceTest, ShowsTheSplashWhileStartingUpOrBehindTheAdvertisementElseTheScreenAndBar)
{
    auto& root = makeEditor().getRootInterface();
    auto& status = processor->runtimeStatus;
    struct Case
    {
        bool startingUp, advertisement, screen;
    };
    // The rows run in order on one interface, so each starts from the layout the row before left.
    // The flags of the second and the last row are the same on purpose of the sequence: the screen
    // must come back after the splash alone, and again after both flags drop at once.
    const Case cases[] = {
        { true, false, false }, { false, false, true }, { false, true, false }, { true, true, false }, { false, false, true },
    };
    for (const auto& c : cases)
    {
        status.startupPending.exchange (c.startingUp);
        status.uiRequests.showAdvertisement.exchange (c.advertisement);
        root.tick();
        EXPECT_EQ (root.isScreenVisible(), c.screen) << c.startingUp << c.advertisement;
        EXPECT_EQ (root.getScreenArea().isVisible(), c.screen);
        EXPECT_EQ (root.getInfobar().isVisible(), c.screen);
        EXPECT_EQ (root.getSplash().isVisible(), ! c.screen);
        EXPECT_EQ (root.getAdvertisement().isVisible(), c.advertisement);
        if (c.advertisement)
        {
            // A child with a higher index is painted later, so the card lies directly in front of
            // the splash with nothing between them.
            EXPECT_EQ (root.getIndexOfChildComponent (&root.getSplash()) + 1,
                       root.getIndexOfChildComponent (&root.getAdvertisement()));
        }
    }
    // The last row left the card and the splash hidden, so these bounds must hold for hidden
    // components too.
    EXPECT_EQ (root.getAdvertisement().getBounds(), juce::Rectangle<int> (0, 24, 1484, 800));

    EXPECT_EQ (root.getScreenArea().getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
    EXPECT_EQ (root.getInfobar().getBounds(), juce::Rectangle<int> (0, 819, 1484, 28));
    EXPECT_EQ (root.getSplash().getBounds(), juce::Rectangle<int> (0, 0, 1484, 848));
}

// The card's own callbacks raise and lower the request flag and lay the interface out at once.
TEST_F (PluginInterfaceTest, TheCardShowsOverTheSplashAndItsCloseBringsBackTheScreen)
{
    auto& root = makeEditor().getRootInterface();
    auto& status = processor->runtimeStatus;
    // A new instance still counts as starting up. Without this the splash would stay after
    // onClose() and the screen could not return.
    status.startupPending.exchange (false);
    root.tick();
    ASSERT_TRUE (root.isScreenVisible());

    root.getAdvertisement().onShow();
    EXPECT_TRUE (status.uiRequests.showAdvertisement.load());
    EXPECT_FALSE (root.isScreenVisible());
    EXPECT_TRUE (root.getAdvertisement().isVisible());
    EXPECT_TRUE (root.getSplash().isVisible());

    root.getAdvertisement().onClose();
    EXPECT_FALSE (status.uiRequests.showAdvertisement.load());
    EXPECT_TRUE (root.isScreenVisible());
    EXPECT_FALSE (root.getAdvertisement().isVisible());
}

TEST_F (PluginInterfaceTest, TheSplashStartsWithTheInstanceAndGoesWhenItHasStarted)
{
    auto& root = makeEditor().getRootInterface();
    EXPECT_FALSE (root.isScreenVisible()) << "a new instance is starting up";
    // No tick() is called here, so the change has to come from what runs while the messages are
    // pumped.
    korvo::test::SyntheticMouse::pump (1300);
    EXPECT_TRUE (root.isScreenVisible());
    EXPECT_FALSE (root.getSplash().isVisible());
}

TEST (SplashComponentTest, RendersOncePerPixelSizeAndKeepsNoImageWhileHidden)
{
    SplashComponent splash;
    splash.setBounds (0, 0, 1484, 848);
    splash.setVisible (true);

    // The target grows with the scale while the transform keeps the splash drawing in its logical
    // 1484 x 848 space. Each call makes a new image, so only the splash itself can carry a render
    // over to the next call.
    const auto paintAt = [&splash] (float scale) {
        juce::Image target (juce::Image::RGB, juce::roundToInt (1484 * scale), juce::roundToInt (848 * scale), false);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        splash.paint (g);
        return target;
    };

    const auto first = paintAt (1.0f);
    paintAt (1.0f);
    EXPECT_EQ (splash.getRenderCount(), 1);
    EXPECT_EQ (first.getPixelAt (2, 2), juce::Colours::white);

    const auto doubled = paintAt (2.0f);
    EXPECT_EQ (splash.getRenderCount(), 2);
    EXPECT_FLOAT_EQ (splash.getCachedScale(), 2.0f);
    // The dark card of the picture sits at the same logical place at both scales.
    EXPECT_EQ (first.getPixelAt (742, 200), juce::Colour (0xFF1F1F1F));
    // Logical (742, 200) at scale 2 is pixel (1484, 400).
    EXPECT_EQ (doubled.getPixelAt (1484, 400), juce::Colour (0xFF1F1F1F));

    splash.setVisible (false);
    EXPECT_FALSE (splash.hasCachedImage());
    EXPECT_FLOAT_EQ (splash.getCachedScale(), 0.0f);
}
