/*
 * Plays the companion's end of the capture protocol over a loopback socket, so that the real
 * client can be tested with no second program running. The fixture moves the application's folders
 * under a temporary one, the fake companion leaves its port and token there, and the client
 * connects and says hello. Each test then sends messages in the companion's name and looks at the
 * client, the shared status and the messages the fake got back. Both ends report through the JUCE
 * message loop, so every wait pumps it instead of sleeping.
 */
#include "plugin/capture/CaptureCompanionClient.h"
#include "plugin/capture/CaptureManager.h"
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"
#include "shared/platform/FolderRoots.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace ids = KorvoCaptureIpc::ids;
using namespace KorvoCaptureIpc;

// Checks the condition before each 2 ms slice of the loop, so one that already holds costs
// nothing. A timeout is not reported: the caller has to test the condition again afterwards.
void pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

// A companion played by the test: it listens, writes the rendezvous file, and answers as told.
struct FakeCompanion
{
    // Listening comes first because it yields the port that goes into the rendezvous file. The
    // token written here is the one acceptHello() expects back.
    FakeCompanion()
    {
        int port = 0;
        listener = CaptureConnection::listenOnLoopback (port);
        juce::String error;
        EXPECT_TRUE (CaptureRendezvous::write (CaptureRendezvous::defaultFile(), port, "feedfacefeedfacefeedfacefeedface", error));
        connection.onMessage = [this] (const juce::ValueTree& m) { received.push_back (m); };
    }
    ~FakeCompanion()
    {
        connection.disconnect();
        ::close (listener);
    }
    // Accepts the client's connection and waits for its hello.
    bool acceptHello()
    {
        // A poll with no timeout keeps the message loop turning while the client connects; a
        // blocking accept would stop it. The second poll tells an arrival from a timeout.
        pollfd p { listener, POLLIN, 0 };
        pumpUntil ([&] { return ::poll (&p, 1, 0) == 1; });
        if (::poll (&p, 1, 0) != 1)
            return false;
        const int fd = ::accept (listener, nullptr, nullptr);
        if (fd < 0)
            return false;
        connection.adopt (fd);
        // The hello has to be the first message of all: received is not cleared between
        // connections, so this works for one connection per fake.
        pumpUntil ([this] { return ! received.empty(); });
        return ! received.empty() && received[0].getType() == ids::hello
               && received[0].getProperty (ids::authToken).toString() == "feedfacefeedfacefeedfacefeedface";
    }
    // Sends one message and then pumps for the whole of messageGapMs, so the client has time to
    // handle it before the caller's next check. The properties are set after the version, so one
    // of the same name would replace it.
    void send (const juce::Identifier& type, std::initializer_list<std::pair<juce::Identifier, juce::var>> props, int version = 3)
    {
        auto m = makeCaptureMessage (type);
        m.setProperty (ids::protocolVersion, version, nullptr);
        for (const auto& [name, value] : props)
            m.setProperty (name, value, nullptr);
        connection.send (m);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (messageGapMs);
    }
    // Counts over the fake's whole life, not since the last call.
    int count (const juce::Identifier& type) const
    {
        int n = 0;
        for (const auto& m : received)
            n += m.getType() == type ? 1 : 0;
        return n;
    }

    int messageGapMs = 40;
    int listener = -1;
    CaptureConnection connection;
    std::vector<juce::ValueTree> received;
};

// Builds folders, fake and client in that order and takes them down in reverse.
struct ClientProtocol : ::testing::Test
{
    ClientProtocol()
    {
        base = juce::File::createTempFile ("capture-client");
        base.createDirectory();
        auto roots = FolderRoots::underFolder (base);
        const auto tools = roots.commonApplicationData.getChildFile ("Korvo Sampler/Korvo Audio Capture");
        tools.createDirectory();
        // A program in its place; it never needs to run because a companion answers.
        tools.getChildFile ("Korvo Audio Capture").replaceWithText ("#!/bin/sh\nexit 0\n");
        tools.getChildFile ("Korvo Audio Capture").setExecutePermission (true);
        // From here on folders looked up through FolderRoots lie under base, so this has to come
        // before the fake and the client are made.
        override = std::make_unique<FolderRoots::ScopedOverride> (roots);
        fake = std::make_unique<FakeCompanion>();
        client = std::make_unique<CaptureCompanionClient> (status, manager);
    }
    ~ClientProtocol() override
    {
        // The client goes first, while its peer, the status and the manager still exist; the
        // folder is deleted once nothing uses it.
        client.reset();
        fake.reset();
        override.reset();
        base.deleteRecursively();
    }
    // Brings the client to a connected session. It returns void because ASSERT_TRUE needs that.
    void established()
    {
        client->startSession();
        ASSERT_TRUE (fake->acceptHello());
        fake->send (ids::helloOk, { { ids::sessionId, "0123456789abcdef0123456789abcdef" }, { ids::captureAuthorization, 1 } });
        // Waits for both signs: the session is up, and the client no longer wants one because it
        // has it.
        pumpUntil ([this] { return status.captureSessionConnected.load() && ! client->isSessionWanted(); });
        ASSERT_TRUE (status.captureSessionConnected.load());
    }

    juce::File base;
    std::unique_ptr<FolderRoots::ScopedOverride> override;
    // The order matters: the monitor refers to the status, and the manager to both, so they are
    // declared in that order.
    RuntimeStatus status;
    CaptureMonitor monitor { status };
    CaptureManager manager { status, monitor };
    std::unique_ptr<FakeCompanion> fake;
    std::unique_ptr<CaptureCompanionClient> client;
};

TEST_F (ClientProtocol, AHelloOkOfAnotherVersionEndsTheAttempts)
{
    client->startSession();
    ASSERT_TRUE (fake->acceptHello());
    // The client runs inside the test, so the host process it names is the test itself.
    EXPECT_EQ ((int) fake->received[0].getProperty (ids::hostProcessId), (int) ::getpid());
    fake->send (ids::helloOk, { { ids::sessionId, "x" } }, 2);
    pumpUntil ([this] { return ! client->isSessionWanted(); });
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::protocolMismatch);
    EXPECT_FALSE (status.captureSessionConnected.load());
    EXPECT_FALSE (client->isSessionWanted());
}

TEST_F (ClientProtocol, OnlyARingOfTheCompanionsMakingIsMapped)
{
    established();
    struct Case
    {
        const char* what;
        int role;
        const char* name;
        juce::int64 bytes;
        int code;
    };
    // Code 0 means the announcement was passed over, 5 that it was refused. The last row differs
    // from the first only in its role: its name and size are well formed, and it fails because no
    // such section exists.
    const Case cases[] = {
        { "another role is ignored", 1, "/kvb.0123456789abcdef01234567", 4194752, 0 },
        { "no name is ignored", 0, "", 4194752, 0 },
        { "no size is ignored", 0, "/kvb.0123456789abcdef01234567", 0, 0 },
        { "a foreign name", 0, "/dev/shm/../etc", 4194752, 5 },
        { "another size", 0, "/kvb.0123456789abcdef01234567", 1 << 30, 5 },
        { "a section nobody made", 0, "/kvb.0123456789abcdef01234567", 4194752, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the code of the row before, which would otherwise pass for this row's.
        status.captureErrorCode.exchange (0);
        fake->send (ids::sharedMemoryReady, { { ids::sharedMemoryRole, c.role }, { ids::sharedMemoryName, c.name }, { ids::sharedMemoryBytes, c.bytes } });
        EXPECT_EQ (status.captureErrorCode.load(), c.code);
        EXPECT_FALSE (manager.isRingMapped());
    }
    EXPECT_EQ (fake->count (ids::sharedMemoryMapped), 0);
}

TEST_F (ClientProtocol, ErrorReportsListsAndIcons)
{
    established();
    fake->send (ids::errorReport, { { ids::errorCode, 12 }, { ids::errorMessage, "denied" } });
    fake->send (ids::errorReport, { { ids::errorCode, 15 } });
    EXPECT_EQ (status.captureErrorCode.load(), 12) << "an empty list does not hide a denial";
    EXPECT_EQ (client->getErrorDetail(), "denied");
    fake->send (ids::errorReport, { { ids::errorCode, 14 } });
    EXPECT_EQ (status.captureErrorCode.load(), 14);
    EXPECT_EQ (client->getErrorDetail(), "");
    // Puts the empty-list error in place for the list below to clear.
    fake->send (ids::errorReport, { { ids::errorCode, 15 } });

    auto list = makeCaptureMessage (ids::processList);
    for (int i = 0; i < 70; ++i)
    {
        juce::ValueTree p (ids::process);
        p.setProperty (ids::processIdentifier, "app" + juce::String (i), nullptr);
        p.setProperty (ids::processPid, 1000 + i, nullptr);
        list.appendChild (p, nullptr);
    }
    fake->connection.send (list);
    pumpUntil ([this] { return client->getProcesses().size() == 70; });
    EXPECT_EQ (status.captureErrorCode.load(), 0) << "a list with entries clears the empty-list error";
    pumpUntil ([this] { return fake->count (ids::requestProcessIcon) == 70; });
    EXPECT_EQ (fake->count (ids::requestProcessIcon), 70);

    // Sizes that overflow or exceed the limit are no icon; a real one is kept and not replaced
    // by a later empty answer.
    const std::uint8_t tiny[16] = {};
    // 65536 x 65536 is 2^32, which is 0 in 32 bits, so a size check in that width would find 16
    // bytes enough.
    fake->send (ids::processIcon, { { ids::processIdentifier, "app0" }, { ids::processIconWidth, 65536 }, { ids::processIconHeight, 65536 },
                                        { ids::processIconPixels, juce::var (tiny, sizeof (tiny)) } });
    EXPECT_FALSE (client->iconFor ("app0").isValid());
    // At the usual 40 ms, 70 icons would take 2.8 s; at 2 ms they take 140 ms.
    fake->messageGapMs = 2;
    juce::MemoryBlock pixels (32 * 32 * 4);
    pixels.fillWith (0x80);
    for (int i = 0; i < 70; ++i)
        fake->send (ids::processIcon, { { ids::processIdentifier, "app" + juce::String (i) }, { ids::processIconWidth, 32 },
                                            { ids::processIconHeight, 32 }, { ids::processIconPixels, pixels } });
    fake->send (ids::processIcon, { { ids::processIdentifier, "app0" }, { ids::processIconWidth, 0 }, { ids::processIconHeight, 0 } });
    // The answers arrive in order, so once a last icon is in, all before it have been handled.
    fake->send (ids::processIcon, { { ids::processIdentifier, "app70" }, { ids::processIconWidth, 32 },
                                        { ids::processIconHeight, 32 }, { ids::processIconPixels, pixels } });
    pumpUntil ([this] { return client->iconFor ("app70").isValid(); });
    // The process list ended at app69, and the icon for app70 is kept all the same.
    ASSERT_TRUE (client->iconFor ("app70").isValid());
    EXPECT_TRUE (client->iconFor ("app0").isValid());
    EXPECT_EQ (client->iconFor ("app0").getWidth(), 32);
    // The companion's identifiers name the files: one session writes only so many.
    EXPECT_EQ (CaptureCompanionClient::iconCacheFolder().getNumberOfChildFiles (juce::File::findFiles, "*.png"),
               CaptureCompanionClient::maxIconFilesPerSession);
}

TEST_F (ClientProtocol, ALostConnectionIsReportedAndNotRetriedByTheClient)
{
    established();
    fake->send (ids::captureState, { { ids::isTargetSelected, true }, { ids::processIdentifier, "pacat" }, { ids::targetSampleRate, 48000.0 } });
    EXPECT_EQ (client->getSelectedIdentifier(), "pacat");

    // A frame no companion sends ends the connection like a crash would.
    const std::uint8_t head[8] = { 0x2C, 0x9E, 0xB4, 0xF2, 0xff, 0xff, 0xff, 0x7f };
    ::send (fake->connection.socketHandle(), head, sizeof (head), MSG_NOSIGNAL);
    fake->connection.disconnect();
    pumpUntil ([this] { return ! status.captureSessionConnected.load(); });
    EXPECT_EQ (status.captureErrorCode.load(), (int) CaptureError::connectionLost);
    // The selection and the process list belong to the session and go with it.
    EXPECT_EQ (client->getSelectedIdentifier(), "");
    EXPECT_TRUE (client->getProcesses().empty());
    // Nobody accepts here, so a new attempt would stay pending on the listener and poll would
    // return 1.
    pollfd p { fake->listener, POLLIN, 0 };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_EQ (::poll (&p, 1, 0), 0) << "the client connected again by itself";
}
} // namespace
