#include "plugin/ui/editor/web/AsyncImageFetcher.h"
#include "plugin/ui/editor/web/AsyncWebFetcher.h"
#include "ui/support/SyntheticMouse.h"
#include "ui/web/LoopbackHttpsServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using korvo::test::SyntheticMouse;

namespace
{
class WebFetcherTest : public korvo::test::WithLoopbackService
{
protected:
    // Pumps the message loop until the callback ran or the time is up.
    template <typename Done>
    static void pumpUntil (Done done, int timeoutMs)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < until)
            SyntheticMouse::pump (20);
    }

    struct TextResult
    {
        int calls = 0;
        juce::String body;
    };

    static TextResult fetchText (const juce::String& address)
    {
        auto result = std::make_shared<TextResult>();
        AsyncWebFetcher fetcher (juce::URL (address), { { "product", "korvo-sampler" }, { "client_id", "user-1" } },
                                 [result] (juce::String body) {
                                     ++result->calls;
                                     result->body = body;
                                 },
                                 AsyncWebFetcher::postMethod);
        fetcher.startThread();
        pumpUntil ([&] { return result->calls > 0; }, 15000);
        SyntheticMouse::pump (100);
        return *result;
    }

    struct ImageResult
    {
        int calls = 0;
        juce::Image image;
    };

    static ImageResult fetchPicture (const juce::String& address)
    {
        auto result = std::make_shared<ImageResult>();
        AsyncImageFetcher fetcher (juce::URL (address), [result] (juce::Image image) {
            ++result->calls;
            result->image = image;
        });
        fetcher.startThread();
        pumpUntil ([&] { return result->calls > 0; }, 15000);
        SyntheticMouse::pump (100);
        return *result;
    }

};
} // namespace

// Each answer of the service, and what the text fetcher hands to the message thread: exactly one
// call, with the body or with nothing.
TEST_F (WebFetcherTest, DeliversTheBodyOfAGoodAnswerAndNothingForEveryFailureOnce)
{
    struct Case
    {
        const char* scenario;
        std::optional<const char*> contains; // nothing: the empty text is delivered
    } cases[] = {
        { "good", "\"ad-42\"" },
        { "status404", std::nullopt },
        { "status500", std::nullopt },
        // Not valid UTF-8, still delivered as text.
        { "nonutf8", "ad-7" },
        { "fourbytes", "{\"a\"" },
        // 50 MB is far over what an answer may be.
        { "huge", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto result = fetchText (server->addressFor (c.scenario) + "advertisement");
        EXPECT_EQ (result.calls, 1) << c.scenario;
        if (c.contains.has_value())
            EXPECT_TRUE (result.body.contains (*c.contains)) << c.scenario << ": " << result.body.substring (0, 80);
        else
            EXPECT_TRUE (result.body.isEmpty()) << c.scenario << ": " << result.body.length() << " characters";
    }

    // The form parameters went out in the POST body, over HTTPS.
    const auto served = server->requests();
    ASSERT_FALSE (served.isEmpty());
    EXPECT_EQ (served.getFirst().method, "POST");
    EXPECT_EQ (served.getFirst().fields["client_id"].toString(), "user-1");
    EXPECT_EQ (served.getFirst().fields["product"].toString(), "korvo-sampler");
}

// Nothing leaves over plain HTTP, not even a connection: the identifier travels only encrypted.
TEST_F (WebFetcherTest, RefusesPlainHttpAndOtherSchemesWithoutSendingAnything)
{
    const auto before = server->requests().size();
    const auto port = juce::String (server->getPort());
    for (const auto& address : { "http://127.0.0.1:" + port + "/good/advertisement", juce::String ("file:///etc/passwd"),
                                 juce::String ("ftp://127.0.0.1/x") })
    {
        const auto text = fetchText (address);
        EXPECT_EQ (text.calls, 1) << address;
        EXPECT_TRUE (text.body.isEmpty()) << address;
        const auto picture = fetchPicture (address);
        EXPECT_EQ (picture.calls, 1) << address;
        EXPECT_FALSE (picture.image.isValid()) << address;
    }
    EXPECT_EQ (server->requests().size(), before);
}

// Certificates are verified: without the test's authority the same server is not trusted.
TEST_F (WebFetcherTest, AServerWhoseCertificateIsNotTrustedGetsNothingThrough)
{
    const juce::String authority (std::getenv ("KORVO_TEST_CA_FILE"));
    unsetenv ("KORVO_TEST_CA_FILE");
    const auto text = fetchText (server->addressFor ("good") + "advertisement");
    const auto picture = fetchPicture (server->addressFor ("pictures") + "picture.png");
    setenv ("KORVO_TEST_CA_FILE", authority.toRawUTF8(), 1);

    EXPECT_EQ (text.calls, 1);
    EXPECT_TRUE (text.body.isEmpty());
    EXPECT_EQ (picture.calls, 1);
    EXPECT_FALSE (picture.image.isValid());
    EXPECT_TRUE (fetchText (server->addressFor ("good") + "advertisement").body.isNotEmpty());
}

TEST_F (WebFetcherTest, DecodesAPictureAndRefusesMissingTinyOrOversizedOnes)
{
    struct Case
    {
        const char* name;
        bool valid;
    } cases[] = { { "picture.png", true }, { "missing.png", false }, { "tiny.png", false }, { "big.png", false } };
    for (const auto& c : cases)
    {
        const auto result = fetchPicture (server->addressFor ("pictures") + c.name);
        EXPECT_EQ (result.calls, 1) << c.name;
        EXPECT_EQ (result.image.isValid(), c.valid) << c.name;
        if (c.valid)
        {
            EXPECT_EQ (result.image.getWidth(), 60);
            EXPECT_EQ (result.image.getHeight(), 40);
            EXPECT_EQ (result.image.getPixelAt (10, 10).getARGB(), 0xFFFF00FFu);
        }
    }
}

// A fetcher stopped while the server sits on its answer ends at once and delivers nothing.
TEST_F (WebFetcherTest, AStopDuringASlowAnswerEndsPromptlyAndDeliversNothing)
{
    const auto before = server->requests().size();
    auto calls = std::make_shared<int> (0);
    std::unique_ptr<WebFetchThread> slot = std::make_unique<AsyncWebFetcher> (
        juce::URL (server->addressFor ("slow") + "advertisement"), AsyncWebFetcher::Parameters {},
        [calls] (juce::String) { ++*calls; }, AsyncWebFetcher::postMethod);
    slot->startThread();
    ASSERT_TRUE (server->waitForRequests (before + 1, 10000));
    juce::Thread::sleep (200);

    // The server answers 20 s after the request; a fetch that ends within this limit ended
    // while it still sat on its answer, and so was not handed over.
    constexpr int stopLimitMs = 15000;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    WebFetchThread::stopAndDispose (slot, stopLimitMs);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ (slot, nullptr);
    EXPECT_LT (tookMs, (double) stopLimitMs);
    EXPECT_EQ (WebFetchThread::pendingDisposals(), 0);

    SyntheticMouse::pump (1000);
    EXPECT_EQ (*calls, 0);
}

namespace
{
// A fetch whose network call ignores the stop until the test lets it go on (or, should the
// test hang, for half a minute).
class StubbornFetch : public WebFetchThread
{
public:
    explicit StubbornFetch (std::shared_ptr<int> posts) : WebFetchThread ("Stubborn Fetch"), posted (std::move (posts)) {}
    ~StubbornFetch() override { stopThread (-1); }

    void run() override
    {
        running.signal();
        release.wait (30000);
        if (! threadShouldExit())
            juce::MessageManager::callAsync ([p = posted] { ++*p; });
    }

    juce::WaitableEvent running, release;

private:
    std::shared_ptr<int> posted;
};
} // namespace

// A thread that cannot stop within its owner's limit does not hold the message thread: it is
// handed over, deleted once it ends, and still delivers nothing.
TEST_F (WebFetcherTest, AFetchThatCannotStopInTimeIsHandedOverInsteadOfWaitedFor)
{
    auto posted = std::make_shared<int> (0);
    auto stubborn = std::make_unique<StubbornFetch> (posted);
    auto& fetch = *stubborn;
    std::unique_ptr<WebFetchThread> slot = std::move (stubborn);
    slot->startThread();
    ASSERT_TRUE (fetch.running.wait (30000));

    // The thread goes on until it is let go, after the stop returns: a stop that waited for it
    // would take the half minute the thread gives the test.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    WebFetchThread::stopAndDispose (slot, 100);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ (slot, nullptr);
    EXPECT_LT (tookMs, 20000.0);
    EXPECT_EQ (WebFetchThread::pendingDisposals(), 1);
    fetch.release.signal();

    pumpUntil ([] { return WebFetchThread::pendingDisposals() == 0; }, 5000);
    EXPECT_EQ (WebFetchThread::pendingDisposals(), 0);
    SyntheticMouse::pump (100);
    EXPECT_EQ (*posted, 0);
}
