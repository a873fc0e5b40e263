#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/advertisement/AdService.h"
#include "ui/e2e/EditorScreenChecks.h"
#include "ui/e2e/StandaloneAppFixture.h"
#include "ui/support/XScreen.h"
#include "ui/web/LoopbackHttpsServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using korvo::test::EditorScreenChecks;
using korvo::test::LoopbackHttpsServer;
using korvo::test::XScreen;

namespace
{
const juce::Colour magenta { 0xFFFF00FF };
const juce::Colour amber { 0xFFF2B708 };

// The advertisement card in the real Standalone application at 100 %, against the loopback
// service, driven by the X pointer; the desktop's browser is a recorder of what it was asked to
// open.
class AdFlowTest : public korvo::test::StandaloneAppFixture
{
protected:
    AdFlowTest() : StandaloneAppFixture ("korvo-ad-home") {}

    void SetUp() override
    {
        StandaloneAppFixture::SetUp();
        ASSERT_TRUE (server.start()) << server.failure;

        const auto bin = home.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        const auto opener = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + openedRecord().getFullPathName() + "\"\n",
                                             false, false, "\n"));
        ::chmod (opener.getFullPathName().toRawUTF8(), 0755);
        const juce::String path (std::getenv ("PATH"));
        setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
    }

    juce::File openedRecord() const { return home.getChildFile ("opened.txt"); }

    // The opener's shell creates the record before it writes the line, and a loaded machine sends
    // the view late: a check waits for what it reads, a limit only ends a hung run.
    template <typename Condition>
    static bool eventually (Condition condition)
    {
        for (int i = 0; i < 600 && ! condition(); ++i)
            juce::Thread::sleep (50);
        return condition();
    }

    bool startWith (const juce::String& scenario)
    {
        SettingsManager settings;
        settings.setValue (AdService::storedIdentifierKey, "user-123");
        settings.setValue (AdService::addressKey, server.addressFor (scenario));
        if (app.isRunning())
            app.kill();
        setenv ("LD_PRELOAD", KORVO_CURL_TRUST_MODULE, 1);
        const auto started = app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0);
        unsetenv ("LD_PRELOAD");
        return started;
    }

    // The card's picture, 60 x 40 magenta, lies centred on the card; the canvas is found from it.
    bool waitForCard (const juce::String& step)
    {
        for (int attempt = 0; attempt < 300; ++attempt)
        {
            shot = XScreen::grab();
            const auto picture = XScreen::boxOfColour (shot, magenta, shot.getBounds());
            if (picture && picture->getWidth() == 60 && picture->getHeight() == 40)
            {
                canvas = { picture->getX() - pictureAt.x, picture->getY() - pictureAt.y, 1484, 848 };
                // Behind the card the splash covers the canvas.
                EXPECT_EQ (shot.getPixelAt (at ({ 5, 400 }).x, at ({ 5, 400 }).y), juce::Colours::white);
                save (step);
                return true;
            }
            juce::Thread::sleep (50);
        }
        save (step + "-timeout");
        return false;
    }

    juce::Point<int> at (juce::Point<int> logical) const { return canvas.getPosition() + logical; }

    void click (juce::Point<int> logical)
    {
        const auto p = at (logical);
        XScreen::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        juce::Thread::sleep (200);
        XScreen::xdotool ({ "click", "1" });
    }

    // Closes the card with the button at the point and waits for the main screen. On a loaded
    // machine a click can miss a window that has just changed; a user who sees the card still up
    // clicks again. A card that stays on screen after its view was registered is a fault of its
    // own (the window kept a picture of a closed card), never clicked away.
    ::testing::AssertionResult closeCardWith (juce::Point<int> button, const juce::String& step)
    {
        const auto viewsBefore = views();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            click (button);
            if (checks.waitForCanvas (100, 40))
            {
                shot = checks.getLastShot();
                save (step);
                return ::testing::AssertionSuccess();
            }
            shot = checks.getLastShot();
            save (step + "-missed-" + juce::String (attempt));
            if (! XScreen::boxOfColour (shot, magenta, shot.getBounds()).has_value())
                return ::testing::AssertionFailure() << step << ": the card went but no main screen showed";
            if (views() != viewsBefore)
                return ::testing::AssertionFailure() << step << ": the card's view was registered but its picture stayed on screen";
        }
        return ::testing::AssertionFailure() << step << ": the card stayed after three clicks";
    }

    void save (const juce::String& step)
    {
        XScreen::savePng (shot, EditorScreenChecks::artefactsFolder().getChildFile ("ad-flow-" + step + ".png"));
    }

    int views() const
    {
        int count = 0;
        for (const auto& r : server.requests())
            if (r.path.endsWith ("/view"))
                ++count;
        return count;
    }

    // Canvas coordinates: the card lies centred in the advertisement area (0, 24, 1484, 800).
    const juce::Point<int> pictureAt { 481 + 261 - 30, 24 + 414 };
    const juce::Point<int> smallClose { 607 + 63, 24 + 567 + 13 };
    const juce::Point<int> linkButton { 749 + 12, 24 + 567 + 13 };
    const juce::Point<int> wideClose { 481 + 261, 24 + 567 + 13 };

    LoopbackHttpsServer server;
    EditorScreenChecks checks { "ad-flow", "Korvo Sampler" };
    juce::Image shot;
    juce::Rectangle<int> canvas;
};
} // namespace

// The card shows over the editor with its picture; its link button hands the checked address to
// the browser and the card stays; the small close button closes it, registers the view once and
// brings back the main screen; a card without an allowed link has the one wide close button. One
// test, so that the application and this process share one home.
TEST_F (AdFlowTest, ShowsTheCardOverTheEditorOpensOnlyTheCheckedLinkAndRegistersEachViewOnce)
{
    ASSERT_TRUE (startWith ("good"));
    ASSERT_TRUE (waitForCard ("shown"));
    EXPECT_EQ (shot.getPixelAt (at (linkButton).x + 10, at (linkButton).y - 8), amber);
    click (linkButton);
    EXPECT_TRUE (eventually ([this] { return openedRecord().loadFileAsString().endsWithChar ('\n'); }));
    EXPECT_EQ (openedRecord().loadFileAsString().trim(), server.addressFor ("").dropLastCharacters (1) + "offer?from=korvo&x=1");
    ASSERT_TRUE (waitForCard ("after-link"));
    openedRecord().deleteFile();

    ASSERT_TRUE (closeCardWith (smallClose, "closed"));
    EXPECT_TRUE (eventually ([this] { return views() > 0; }));
    // A second registration would follow the first at once.
    juce::Thread::sleep (1000);
    EXPECT_EQ (views(), 1);
    const auto view = server.requests().getLast();
    EXPECT_EQ (view.fields["ad_public_id"].toString(), "ad-42");
    EXPECT_EQ (view.fields["client_id"].toString(), "user-123");

    // Without a link there is one wide close button; a link the service names with another scheme
    // never shows a button.
    for (const auto* scenario : { "nolink", "jslink" })
    {
        const auto before = views();
        ASSERT_TRUE (startWith (scenario));
        ASSERT_TRUE (waitForCard (juce::String (scenario) + "-shown")) << scenario;
        EXPECT_NE (shot.getPixelAt (at (linkButton).x + 10, at (linkButton).y - 8), amber) << scenario;

        ASSERT_TRUE (closeCardWith (wideClose, juce::String (scenario) + "-closed"));
        EXPECT_TRUE (eventually ([&] { return views() > before; })) << scenario;
        juce::Thread::sleep (800);
        EXPECT_EQ (views(), before + 1) << scenario;
    }
    // Nothing more was handed to the browser.
    EXPECT_FALSE (openedRecord().existsAsFile());
}
