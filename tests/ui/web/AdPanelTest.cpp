#include "core/TemporaryRoots.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/advertisement/AdComponent.h"
#include "plugin/ui/editor/advertisement/AdManager.h"
#include "plugin/ui/editor/advertisement/AdService.h"
#include "plugin/ui/editor/web/WebFetchThread.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/support/SyntheticMouse.h"
#include "ui/web/LoopbackHttpsServer.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;
using korvo::test::TemporaryRoots;

namespace
{
// The card against the loopback service, with the settings of a fresh private tree and the
// browser replaced by a recorder.
class AdPanelTest : public korvo::test::WithLoopbackService
{
protected:
    void configure (const juce::String& address, const juce::String& identifier = "user-123")
    {
        SettingsManager settings;
        ASSERT_TRUE (settings.setValue (AdService::addressKey, address));
        ASSERT_TRUE (settings.setValue (AdService::storedIdentifierKey, identifier));
    }

    // A card that has asked the service; waits until it showed or the service answered and the
    // answer had time to arrive.
    std::unique_ptr<AdComponent> openCard()
    {
        auto card = std::make_unique<AdComponent>();
        card->setBounds (0, 0, 1484, 800);
        card->onShow = [this] { ++shows; };
        card->onClose = [this] { ++closes; };
        card->openLink = [this] (const juce::String& address) {
            opened.add (address);
            return true;
        };
        const auto before = server->requests().size();
        card->getManager().fetchAdvertisement();
        const auto until = juce::Time::getMillisecondCounter() + 15000;
        while (shows == 0 && juce::Time::getMillisecondCounter() < until)
        {
            SyntheticMouse::pump (20);
            if (server->requests().size() > before && ! card->getManager().isAdvertisementRequestRunning() && settled++ > 50)
                break;
        }
        return card;
    }

    int requestsTo (const juce::String& leaf) const
    {
        int count = 0;
        for (const auto& r : server->requests())
            if (r.path.endsWith (leaf))
                ++count;
        return count;
    }

    TemporaryRoots roots;
    int shows = 0, closes = 0, settled = 0;
    juce::StringArray opened;
};
} // namespace

TEST (AdServiceTest, ChecksAddressesStrictlyBeforeAnythingIsFetchedOrOpened)
{
    const auto service = AdService::fromAddress ("https://ads.example.net:8443/v1");
    EXPECT_EQ (service.serviceHost, "ads.example.net");
    EXPECT_EQ (service.advertisementAddress(), "https://ads.example.net:8443/v1/advertisement");

    struct Case
    {
        const char* address;
        bool picture, link;
    } cases[] = {
        { "https://ads.example.net/p.png", true, true },
        { "HTTPS://Ads.Example.Net/p.png?size=2&x=1", true, true },
        { "https://www.ambreldsp.example/offer", false, true },
        { "https://other.example/p.png", false, false },
        { "http://ads.example.net/p.png", false, false },
        { "file:///etc/passwd", false, false },
        { "javascript:alert(1)", false, false },
        { "https://ads.example.net@other.example/", false, false },
        { "https://ads.example.net/a b", false, false },
        { "https://ads.example.net/$(touch x)", false, false },
        { "https://ads.example.net/\"quoted\"", false, false },
        { "https://ads.example.net:99999/", false, false },
        { "https://ads.example.net\\@other.example/", false, false },
        { "https:///nohost", false, false },
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (service.isPictureAllowed (c.address), c.picture) << c.address;
        EXPECT_EQ (service.isLinkAllowed (c.address), c.link) << c.address;
    }

    // Only an HTTPS service is used at all.
    EXPECT_TRUE (AdService::fromAddress ("http://ads.example.net/").serviceAddress.isEmpty());
    EXPECT_TRUE (AdService::fromAddress (AdService::defaultAddress).serviceAddress.startsWith ("https://"));
}

// Every answer of the service and what the card does with it: shown or not, with its picture or
// not, with its link button or not, and what would have been opened.
TEST_F (AdPanelTest, ShowsOnlyWhatTheSafeFormAllows)
{
    struct Case
    {
        const char* scenario;
        bool shown, picture, link;
        int pictureRequests;
    } cases[] = {
        { "good", true, true, true, 1 },
        { "nolink", true, true, false, 1 },
        { "filelink", true, true, false, 1 },
        { "jslink", true, true, false, 1 },
        // Picture and link on another host name of the same machine: neither is touched.
        { "otherhost", true, false, false, 0 },
        { "plainpicture", true, false, true, 0 },
        { "bigpicture", true, false, true, 1 },
        { "tinypicture", true, false, true, 1 },
        { "missingpicture", true, false, true, 1 },
        { "status404", false, false, false, 0 },
        { "status500", false, false, false, 0 },
        { "fourbytes", false, false, false, 0 },
        { "huge", false, false, false, 0 },
        // Not valid UTF-8 but a JSON object once decoded: the copy shows, there is no picture.
        { "nonutf8", true, false, false, 0 },
    };
    for (const auto& c : cases)
    {
        shows = closes = settled = 0;
        opened.clear();
        configure (server->addressFor (c.scenario));
        const auto picturesBefore = requestsTo (".png");
        auto card = openCard();
        EXPECT_EQ (requestsTo (".png") - picturesBefore, c.pictureRequests) << c.scenario;
        EXPECT_EQ (shows, c.shown ? 1 : 0) << c.scenario;
        EXPECT_EQ (card->isShowing(), c.shown) << c.scenario;
        EXPECT_EQ (card->getManager().picture.isValid(), c.picture) << c.scenario;
        EXPECT_EQ (card->getLinkButton().isVisible(), c.link) << c.scenario;
        EXPECT_EQ (card->getSmallCloseButton().isVisible(), c.link) << c.scenario;
        EXPECT_EQ (card->getCloseButton().isVisible(), c.shown && ! c.link) << c.scenario;

        // Even a click that reaches the hidden link button opens nothing that was refused.
        SyntheticMouse::click (card->getLinkButton());
        SyntheticMouse::pump (50);
        if (c.link)
            EXPECT_EQ (opened, juce::StringArray (server->addressFor ("").dropLastCharacters (1) + "offer?from=korvo&x=1")) << c.scenario;
        else
            EXPECT_TRUE (opened.isEmpty()) << c.scenario << ": " << opened.joinIntoString (" ");
    }
}

TEST_F (AdPanelTest, TheCopyIsDrawnInThreeRunsCentredOnTheCard)
{
    configure (server->addressFor ("good"));
    auto card = openCard();
    ASSERT_TRUE (card->isShowing());
    const auto runs = card->layoutCopy();
    ASSERT_EQ (runs.size(), 3u);
    EXPECT_EQ (runs[0].text, "Get ");
    EXPECT_EQ (runs[1].text, "50% off");
    EXPECT_EQ (runs[2].text, " today");
    EXPECT_FALSE (runs[0].bold);
    EXPECT_TRUE (runs[1].bold);
    EXPECT_FALSE (runs[2].bold);
    // Side by side, each as wide as its text, the line centred on the card's middle (481 + 261).
    EXPECT_EQ (runs[1].box.getX(), runs[0].box.getRight());
    EXPECT_EQ (runs[2].box.getX(), runs[1].box.getRight());
    const auto middle = (runs[0].box.getX() + runs[2].box.getRight()) / 2.0;
    EXPECT_NEAR (middle, 742.0, 1.0);
    EXPECT_EQ (runs[0].box.getY(), (int) (178.5 + 128.5));
    EXPECT_EQ (runs[1].box.getHeight(), 23);

    // The buttons of a card with a link, side by side 15 apart and 28.5 above the bottom edge.
    EXPECT_EQ (card->getSmallCloseButton().getBounds(), juce::Rectangle<int> ((int) (481 + 261 - 134.5), (int) (178.5 + 443 - 26 - 28.5), 127, 26));
    EXPECT_EQ (card->getLinkButton().getX(), card->getSmallCloseButton().getRight() + 15);
    EXPECT_EQ (card->getSmallCloseButton().getComponentID(), "adClose");

    // The picture is painted centred, 60 x 40 magenta.
    juce::Image shot (juce::Image::ARGB, 1484, 800, true);
    {
        juce::Graphics g (shot);
        card->paintEntireComponent (g, false);
    }
    const int pictureLeft = (int) (481 + 261 - 30), pictureTop = (int) (178.5 + 221.5 - 20 + 34);
    EXPECT_EQ (shot.getPixelAt (pictureLeft + 5, pictureTop + 5).getARGB(), 0xFFFF00FFu);
    EXPECT_NE (shot.getPixelAt (pictureLeft - 3, pictureTop + 5).getARGB(), 0xFFFF00FFu);
}

// Both close buttons hide the card, report the view once with the identifier, over HTTPS.
TEST_F (AdPanelTest, ClosingRegistersTheViewOnce)
{
    for (const auto* scenario : { "good", "nolink" })
    {
        shows = closes = settled = 0;
        configure (server->addressFor (scenario));
        auto card = openCard();
        ASSERT_TRUE (card->isShowing()) << scenario;
        const auto viewsBefore = requestsTo ("/view");
        auto& close = card->getManager().hasLink() ? card->getSmallCloseButton() : card->getCloseButton();
        close.triggerClick();
        SyntheticMouse::pump (50);
        EXPECT_FALSE (card->isShowing()) << scenario;
        EXPECT_EQ (closes, 1) << scenario;
        EXPECT_FALSE (close.isVisible());
        ASSERT_TRUE (server->waitForRequests (server->requests().size() + (requestsTo ("/view") > viewsBefore ? 0 : 1), 10000));
        SyntheticMouse::pump (200);
        EXPECT_EQ (requestsTo ("/view"), viewsBefore + 1) << scenario;
        const auto view = server->requests().getLast();
        EXPECT_EQ (view.method, "POST");
        EXPECT_EQ (view.fields["ad_public_id"].toString(), "ad-42");
        EXPECT_EQ (view.fields["client_id"].toString(), "user-123");
    }
}

TEST_F (AdPanelTest, SendsNothingWithoutAStoredIdentifierOrWithAPlainHttpService)
{
    const auto before = server->requests().size();
    const auto plain = "http://127.0.0.1:" + juce::String (server->getPort()) + "/good/";
    for (const auto& [address, identifier] : { std::pair { server->addressFor ("good"), juce::String() },
                                               std::pair { plain, juce::String ("user-123") } })
    {
        configure (address, identifier);
        AdComponent card;
        card.onShow = [this] { ++shows; };
        card.getManager().fetchAdvertisement();
        EXPECT_FALSE (card.getManager().isAdvertisementRequestRunning()) << address;
        SyntheticMouse::pump (500);
    }
    EXPECT_EQ (shows, 0);
    EXPECT_EQ (server->requests().size(), before);
}

// Closing the editor while the service sits on its answer: the card goes at once, nothing is
// delivered afterwards.
TEST_F (AdPanelTest, ClosingTheEditorDuringASlowAnswerEndsPromptlyAndDeliversNothing)
{
    configure (server->addressFor ("slow"));
    const auto before = server->requests().size();
    auto card = std::make_unique<AdComponent>();
    card->onShow = [this] { ++shows; };
    card->getManager().fetchAdvertisement();
    ASSERT_TRUE (server->waitForRequests (before + 1, 10000));

    // The service answers 20 s after the request: a request thread that ended within the
    // manager's stop limit ended at once instead of being handed over to end later.
    const auto handedOverBefore = WebFetchThread::pendingDisposals();
    card.reset();
    EXPECT_EQ (WebFetchThread::pendingDisposals(), handedOverBefore);
    SyntheticMouse::pump (1000);
    EXPECT_EQ (shows, 0);
}
