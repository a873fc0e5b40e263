/*
 * Checks the companion from the outside, with a real process, a shared PulseAudio server and
 * separate player processes, while the test acts as the plug-in. Control goes by messages; audio
 * comes through a shared memory ring named in the companion's sharedMemoryReady message. A capture
 * test opens that ring, selects the player, starts reading, lets the sound go on and then compares
 * the take with what was played. Reading has to start before the sound does, because whatever the
 * ring held earlier is discarded.
 */
#include "CompanionHarness.h"
#include "shared/ipc/SharedMemoryRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace korvo::test;
namespace ids = KorvoCaptureIpc::ids;
using namespace KorvoCaptureIpc;

// The companion closes a connection that has not said hello within this time.
constexpr int helloDeadlineMs = 5000;
// How long a state the test waits for may take on a loaded machine before the test gives up.
constexpr int stateWaitMs = 30000;

struct ProcessTreeForTests
{
    static std::vector<pid_t> children (pid_t parent)
    {
        std::vector<pid_t> result;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            // The command name stands in brackets and may itself hold spaces or brackets, so the
            // split starts after the last closing one. From "12 (sh) S 7 ..." the rest is " S 7
            // ...", whose leading space gives an empty first token: index 1 is the state and index
            // 2 the parent, 7. Entries without a stat file give too few tokens and are passed
            // over.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 2 && fields[2].getIntValue() == parent)
                result.push_back ((pid_t) entry.getFileName().getIntValue());
        }
        return result;
    }
};

juce::File testFolder (const juce::String& name)
{
    auto f = PulseTestServer::shared().folder().getChildFile (name + juce::String (juce::Random::getSystemRandom().nextInt64()));
    f.createDirectory();
    return f;
}

juce::File testPlayer() { return juce::File (KORVO_TEST_PLAYER_EXECUTABLE); }

// A copy of the player under another executable name, so that it is a different application.
juce::File otherPlayer()
{
    auto copy = PulseTestServer::shared().folder().getChildFile ("otherplayer");
    if (! copy.exists())
    {
        testPlayer().copyFileTo (copy);
        copy.setExecutePermission (true);
    }
    return copy;
}

// Collects what the ring receives until every player has ended (or, in a hung run, for a
// minute), then until the last blocks on their way have come.
template <typename Ring>
void collectUntilEnded (Ring& ring, std::initializer_list<pid_t> players)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    const auto playing = [&] { return std::any_of (players.begin(), players.end(), [] (pid_t p) { return processExists (p); }); };
    while (playing() && juce::Time::getMillisecondCounter() < end)
        ring.collectFor (50);
    ring.collectPastTheLastSound();
}

// The selected application's audio as the ring holds it from the moment reading starts.
struct RingReader
{
    // The size told in the message serves both for the mapping and for the check of the header.
    // The header pointer is set only after that check, so begin() and drain() must not be called
    // when this returns false.
    bool open (const juce::ValueTree& ready)
    {
        const auto name = ready.getProperty (ids::sharedMemoryName).toString().toStdString();
        const auto bytes = (std::uint64_t) (int) ready.getProperty (ids::sharedMemoryBytes);
        if (! region.openExisting (name, bytes) || ! ringHeaderAcceptable (region.getView(), bytes))
            return false;
        header = static_cast<CaptureRingHeader*> (region.getView());
        return true;
    }
    void begin()
    {
        // Moving the read position up to the write position discards what was written earlier, and
        // the drop count restarts at 0 so that a later check covers this reading alone. The active
        // flag goes up last, when both are set.
        ringStore (header->readIndex, ringLoad (header->writeIndex));
        ringExchange (header->droppedBlocks, 0);
        ringStore (header->consumerActive, 1);
    }
    void drain()
    {
        // Positions count frames of two floats: with w = 1480 and r = 1000, 480 frames or 960
        // floats are copied. The read position then moves to the same w that sized the copy, so
        // frames written meanwhile wait for the next call. It moves only after the copy, as that
        // gives the space back to the writer.
        const auto w = ringLoad (header->writeIndex), r = ringLoad (header->readIndex);
        std::vector<float> frames ((size_t) (w - r) * 2);
        copyRingFrames (header, r, w - r, frames.data());
        ringStore (header->readIndex, w);
        interleaved.insert (interleaved.end(), frames.begin(), frames.end());
    }
    juce::AudioBuffer<float> take() const
    {
        juce::AudioBuffer<float> b (2, (int) interleaved.size() / 2);
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, interleaved[(size_t) i * 2 + (size_t) c]);
        return b;
    }
    // The capture goes on with silence once its application has ended: 300 ms more of it hold the
    // last sound, however late it was delivered.
    void collectPastTheLastSound()
    {
        // 14400 frames are the 300 ms at 48000 a second. The goal is counted in frames received
        // and not in time, so a late delivery prolongs the wait, up to stateWaitMs if nothing
        // comes.
        const auto wanted = interleaved.size() / 2 + 14400;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) stateWaitMs;
        while (interleaved.size() / 2 < wanted && juce::Time::getMillisecondCounter() < end)
            collectFor (20);
    }
    void collectFor (int ms)
    {
        // The message loop runs between the drains, so the companion's messages are received
        // during a collection too and can be counted afterwards. The last drain fetches what came
        // during the final 5 ms.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            drain();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        drain();
    }
    SharedMemoryRegion region;
    CaptureRingHeader* header = nullptr;
    std::vector<float> interleaved;
};

// Gives each test a fresh home and with it a companion of its own, whose port and token are read
// in SetUp. The member ready stays invalid until establish() fills it, and then names the ring
// that TearDown looks for.
class CompanionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PulseTestServer::shared().isRunning())
            GTEST_SKIP() << "no PulseAudio server: " << PulseTestServer::shared().failure();
        home = testFolder ("home");
        companion = std::make_unique<CompanionProcess> (home);
        ASSERT_TRUE (companion->start());
        ASSERT_TRUE (companion->readRendezvous (port, token));
    }
    void TearDown() override
    {
        // The companion has to end first: the check for a leftover ring means something only after
        // that, and the home folder must not vanish under a running process.
        companion.reset();
        // Whatever became of its sessions, a companion that ends takes its rings along.
        if (ready.isValid())
        {
            const auto ring = ready.getProperty (ids::sharedMemoryName).toString();
            EXPECT_FALSE (juce::File ("/dev/shm" + SharedMemoryRegion::systemName (ring.toStdString())).exists()) << ring;
        }
        home.deleteRecursively();
    }

    // A peer that has said hello and received its ring and first list.
    std::unique_ptr<ProtocolPeer> establish (int hostPid = 0)
    {
        // The waits below follow the order in which the answers are expected, since waitFor skips
        // whatever lies before its match. EXPECT stands here because GoogleTest's ASSERT macros
        // need a function that returns void; after a failure the peer is returned all the same.
        auto peer = std::make_unique<ProtocolPeer>();
        EXPECT_TRUE (peer->connect (port));
        peer->hello (token, hostPid);
        EXPECT_TRUE (peer->waitFor (ids::helloOk).isValid());
        ready = peer->waitFor (ids::sharedMemoryReady);
        EXPECT_TRUE (ready.isValid());
        EXPECT_TRUE (peer->waitFor (ids::processList).isValid());
        // An empty list's report comes right after it; what follows starts afresh.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        peer->consumed = peer->received.size();
        return peer;
    }

    // Takes the next unread list. establish() has marked the first list as read, so that one is
    // not mistaken for the answer to this request.
    juce::ValueTree listProcesses (ProtocolPeer& peer)
    {
        peer.send (makeCaptureMessage (ids::listProcesses));
        return peer.waitFor (ids::processList);
    }

    static bool lists (const juce::ValueTree& list, int pid, const juce::String& name = {})
    {
        for (const auto& p : list)
            if ((int) p.getProperty (ids::processPid) == pid && (name.isEmpty() || p.getProperty (ids::processDisplayName).toString() == name))
                return true;
        return false;
    }

    juce::File home;
    std::unique_ptr<CompanionProcess> companion;
    int port = 0;
    juce::String token;
    juce::ValueTree ready;
};

TEST_F (CompanionTest, ListsThePlayingClientByNameAndPidButNeitherItselfNorTheHostTree)
{
    const auto wav = home.getChildFile ("a.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (8.0, 1)));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone"));

    // The host's own child plays too: it is the host's tree and stays hidden.
    const auto host = spawnProgram ({ "sh", "-c", "paplay --client-name=Hidden -d korvo_test '" + wav.getFullPathName().toStdString() + "'; true" });
    // The trailing "; true" keeps the shell from replacing itself with paplay, which some shells
    // do for a last command. So paplay stays a child with a pid of its own, and the host is its
    // parent.
    ASSERT_GT (host, 0);
    pumpUntil ([host] { return ! ProcessTreeForTests::children (host).empty(); }, stateWaitMs);
    ASSERT_FALSE (ProcessTreeForTests::children (host).empty());
    ASSERT_TRUE (waitForPlaybackStream (ProcessTreeForTests::children (host).front(), stateWaitMs));

    // The hidden player already has its stream by now, so its absence from the list comes from the
    // host pid given in the hello and not from a late start.
    auto peer = establish (host);
    EXPECT_EQ (ready.getProperty (ids::sharedMemoryBytes).operator int(), 4194752);
    EXPECT_TRUE (ready.getProperty (ids::sharedMemoryName).toString().matchesWildcard ("/kvb.????????????????????????", false));
    const auto list = listProcesses (*peer);
    EXPECT_TRUE (lists (list, player.pid(), "Korvo Test Tone")) << list.toXmlString();
    EXPECT_FALSE (lists (list, companion->pid()));
    for (const auto& p : list)
        EXPECT_NE (p.getProperty (ids::processDisplayName).toString(), "Hidden");
    for (const auto& p : list)
        if ((int) p.getProperty (ids::processPid) == player.pid())
        {
            EXPECT_EQ (p.getProperty (ids::processIdentifier).toString(), "pacat");
            EXPECT_TRUE ((bool) p.getProperty (ids::processIsProducingAudio));
        }
    // The children are ended first because they are found through their parent's pid, which
    // changes for them once the host is gone.
    for (const auto& p : ProcessTreeForTests::children (host))
        endProcess (p);
    endProcess (host);
}


// Text for failure messages: the types received so far, in order, with the error code in brackets
// where there is one, so a report with code 13 ends in "(13)".
juce::String receivedTypes (const ProtocolPeer& peer)
{
    juce::String types;
    for (const auto& m : peer.received)
        types << m.getType().toString() << (m.hasProperty (ids::errorCode) ? "(" + m.getProperty (ids::errorCode).toString() + ")" : "") << " ";
    return types;
}

TEST_F (CompanionTest, TheSelectedClientIsCapturedAndASecondClientIsNot)
{
    const auto signalA = makeTestSignal (2.0, 1), signalB = makeTestSignal (2.0, 2);
    const auto wavA = home.getChildFile ("a.wav"), wavB = home.getChildFile ("b.wav");
    ASSERT_TRUE (writeFloatWav (wavA, padded (signalA)));
    ASSERT_TRUE (writeFloatWav (wavB, padded (signalB, 0.5)));

    auto peer = establish();
    RingReader ring;
    ASSERT_TRUE (ring.open (ready));
    auto mapped = makeCaptureMessage (ids::sharedMemoryMapped);
    mapped.setProperty (ids::sharedMemoryRole, 0, nullptr);
    peer->send (mapped);

    // Both play silence until the ring is being read, then their sound at the same moment.
    const auto go = home.getChildFile ("go");
    // The second player needs another executable name, since the selection goes by that name and
    // not by the client name: two processes of one executable would count as the same application.
    const auto b = spawnProgram ({ otherPlayer().getFullPathName().toStdString(), "--after", go.getFullPathName().toStdString(),
                                   "Other", wavB.getFullPathName().toStdString() });
    ASSERT_GT (b, 0);
    const auto a = spawnProgram ({ testPlayer().getFullPathName().toStdString(), "--after", go.getFullPathName().toStdString(),
                                   "Korvo Test Tone", wavA.getFullPathName().toStdString() });
    ASSERT_GT (a, 0);
    ASSERT_TRUE (waitForPlaybackStream (a, 30000));
    ASSERT_TRUE (waitForPlaybackStream (b, 30000));

    const auto target = testPlayer().getFileNameWithoutExtension();
    auto select = makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, target, nullptr);
    peer->send (select);
    const auto state = peer->waitFor (ids::captureState, 30000);
    ASSERT_TRUE (state.isValid()) << receivedTypes (*peer);
    EXPECT_TRUE ((bool) state.getProperty (ids::isTargetSelected));
    EXPECT_EQ (state.getProperty (ids::processIdentifier).toString(), target);
    EXPECT_EQ ((double) state.getProperty (ids::targetSampleRate), 48000.0);
    EXPECT_EQ ((int) state.getProperty (ids::targetChannelCount), 2);
    EXPECT_EQ (ringLoad (ring.header->sampleRate), 48000u);
    EXPECT_GE (ringLoad (ring.header->formatGeneration), 1u);

    ring.begin();
    ASSERT_TRUE (go.create());
    collectUntilEnded (ring, { a, b });
    endProcess (a);
    endProcess (b);

    int lag = 0;
    double levelDb = 0;
    const auto take = ring.take();
    EXPECT_GE (bestCorrelation (take, signalA, lag, levelDb), 0.99);
    // The level is checked before the next call overwrites it. Half a decibel either way allows a
    // gain between about 0.94 and 1.06.
    EXPECT_NEAR (levelDb, 0.0, 0.5);
    EXPECT_LT (bestCorrelation (take, signalB, lag, levelDb), 0.3);
    // begin() set this count to 0, so a drop seen here would have happened during this take.
    EXPECT_EQ (ringLoad (ring.header->droppedBlocks), 0u);
}
} // namespace

namespace
{
TEST_F (CompanionTest, ANewStreamOfTheTargetIsFollowedMidCapture)
{
    const auto first = makeTestSignal (1.0, 3), second = makeTestSignal (1.0, 4);
    const auto wav1 = home.getChildFile ("1.wav"), wav2 = home.getChildFile ("2.wav");
    ASSERT_TRUE (writeFloatWav (wav1, padded (first, 1.0)));
    // The companion follows the new stream once the server announces it, which a loaded machine
    // can delay by tens of milliseconds: the second file's silence in front keeps all its signal
    // in the take.
    ASSERT_TRUE (writeFloatWav (wav2, padded (second, 1.0)));

    auto peer = establish();
    RingReader ring;
    ASSERT_TRUE (ring.open (ready));
    // Silence until the ring is being read, then the first sound, so none of it is missed.
    const auto go = home.getChildFile ("go");
    // One process plays both files, so the second stream has to be picked up without a second
    // selection.
    const auto player = spawnProgram ({ testPlayer().getFullPathName().toStdString(), "--after", go.getFullPathName().toStdString(),
                                        "Two Streams", wav1.getFullPathName().toStdString(), "400", wav2.getFullPathName().toStdString() });
    ASSERT_GT (player, 0);
    ASSERT_TRUE (waitForPlaybackStream (player, 30000));

    // No sharedMemoryMapped message goes out before this selection, unlike in the test above, so
    // the capture is expected to work without one.
    auto select = makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, testPlayer().getFileNameWithoutExtension(), nullptr);
    peer->send (select);
    ASSERT_TRUE (peer->waitFor (ids::captureState, 30000).isValid()) << receivedTypes (*peer);
    ring.begin();
    ASSERT_TRUE (go.create());
    int exitCode = -1;
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    // Asking with a wait of 0 returns at once, so the ring is emptied between the questions; one
    // long wait would leave it unread.
    while (! waitForProcess (player, 0, exitCode) && juce::Time::getMillisecondCounter() < end)
        ring.collectFor (50);
    ring.collectPastTheLastSound();
    EXPECT_EQ (exitCode, 0);

    const auto take = ring.take();
    int lag1 = 0, lag2 = 0;
    double level1 = 0, level2 = 0;
    EXPECT_GE (bestCorrelation (take, first, lag1, level1), 0.99);
    EXPECT_GE (bestCorrelation (take, second, lag2, level2), 0.99);
    EXPECT_NEAR (level1, 0.0, 0.5);
    EXPECT_NEAR (level2, 0.0, 0.5);
    // The second stream follows the first after the pause and its second of silence, made up with
    // silence meanwhile.
    EXPECT_GT (lag2, lag1 + first.getNumSamples() + 48000);
    // The first signal's second is 48000 frames, so with lag1 = 50000 the second signal has to
    // start after 146000 and before 194000. That leaves between one and two seconds from the end
    // of one to the start of the other. A smaller distance would mean that the silence between the
    // streams is missing from the take.
    EXPECT_LT (lag2, lag1 + first.getNumSamples() + 2 * 48000);
}

TEST_F (CompanionTest, RefusedHellosAndUnknownRequests)
{
    {
        ProtocolPeer wrong;
        ASSERT_TRUE (wrong.connect (port));
        // The wrong token keeps the length and differs from the right one in the first character
        // alone: "7ab" becomes "0ab", while "0ab", which would come out unchanged, becomes "1ab".
        wrong.hello ("0" + token.substring (1) == token ? "1" + token.substring (1) : "0" + token.substring (1), 0);
        // A wrong token gets no answer, not even an error report, while the right token with
        // another version, as below, is told a code before the connection closes.
        EXPECT_TRUE (wrong.waitForLoss());
        EXPECT_TRUE (wrong.received.empty());
    }
    {
        ProtocolPeer old;
        ASSERT_TRUE (old.connect (port));
        old.hello (token, 0, 2);
        const auto report = old.waitFor (ids::errorReport);
        ASSERT_TRUE (report.isValid());
        EXPECT_EQ ((int) report.getProperty (ids::errorCode), 4);
        EXPECT_FALSE (report.hasProperty (ids::errorMessage));
        EXPECT_TRUE (old.waitForLoss());
        EXPECT_EQ (old.count (ids::helloOk), 0);
    }
    {
        // Nothing but a hello is heard before one is accepted.
        ProtocolPeer early;
        ASSERT_TRUE (early.connect (port));
        auto select = makeCaptureMessage (ids::selectProcess);
        select.setProperty (ids::processIdentifier, "pacat", nullptr);
        early.send (select);
        early.send (makeCaptureMessage (ids::listProcesses));
        // This wait is much shorter than helloDeadlineMs, so the deadline cannot be the reason why
        // nothing is answered.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_TRUE (early.received.empty());
    }

    // The refused connections did not end the companion.
    auto peer = establish();
    auto select = makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, "no-such-application", nullptr);
    peer->send (select);
    // A selection that matches nothing is answered with a code and no text, and the session goes
    // on: the requests below use the same peer.
    const auto report = peer->waitFor (ids::errorReport);
    ASSERT_TRUE (report.isValid());
    EXPECT_EQ ((int) report.getProperty (ids::errorCode), 14);
    EXPECT_FALSE (report.hasProperty (ids::errorMessage));

    auto icon = makeCaptureMessage (ids::requestProcessIcon);
    icon.setProperty (ids::processIdentifier, "pacat", nullptr);
    peer->send (icon);
    const auto answer = peer->waitFor (ids::processIcon);
    ASSERT_TRUE (answer.isValid());
    // A missing icon still gets its answer, 0 by 0 and without pixels, so the asking side is not
    // left waiting.
    EXPECT_EQ ((int) answer.getProperty (ids::processIconWidth), 0);
    EXPECT_EQ ((int) answer.getProperty (ids::processIconHeight), 0);
    EXPECT_FALSE (answer.hasProperty (ids::processIconPixels));

    peer->send (makeCaptureMessage (ids::deselectProcess));
    const auto state = peer->waitFor (ids::captureState);
    ASSERT_TRUE (state.isValid());
    EXPECT_FALSE ((bool) state.getProperty (ids::isTargetSelected));
    // count() looks at all messages since the connect, read or not. One state in all, the one for
    // the deselection, means that the failed selection sent none.
    EXPECT_EQ (peer->count (ids::captureState), 1) << "no state followed the unknown identifier";

    peer->send (makeCaptureMessage (ids::shutdownSession));
    // The wait starts after the deselection's state, so this has to be a second one, sent for the
    // shutdown.
    const auto last = peer->waitFor (ids::captureState);
    ASSERT_TRUE (last.isValid());
    EXPECT_FALSE ((bool) last.getProperty (ids::isTargetSelected));
    EXPECT_EQ (last.getProperty (ids::processIdentifier).toString(), "");
    EXPECT_TRUE (peer->waitForLoss());

    // The last session is gone: the companion ends with 0 and takes its rendezvous file along.
    int code = -1;
    EXPECT_TRUE (waitForProcess (companion->pid(), 30000, code));
    EXPECT_EQ (code, 0);
    EXPECT_FALSE (companion->rendezvousFile().exists());
}

TEST_F (CompanionTest, AConnectionThatNeverSaysHelloIsClosedAtTheDeadline)
{
    ProtocolPeer silent;
    ASSERT_TRUE (silent.connect (port));
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (silent.waitForLoss (helloDeadlineMs + stateWaitMs));
    // With a deadline of 5000 ms the loss may come from 3900 ms on. The clock here starts after
    // connect() has returned, so it can lag a little behind the companion's own.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) helloDeadlineMs - 1100);
    // Refused and silent connections never end the program.
    juce::Thread::sleep (300);
    int code = 0;
    EXPECT_FALSE (waitForProcess (companion->pid(), 0, code));
}

TEST_F (CompanionTest, OnlyOneServingInstancePerUserAndOnlyThisUsersConnections)
{
    std::string output;
    // This second instance shares the home of the first, gives way to it and ends with 0, not with
    // an error. The unchanged port below shows that the rendezvous file still belongs to the
    // first.
    EXPECT_EQ (companion->run ({}, output, 30000), 0) << output;
    EXPECT_TRUE (companion->rendezvousFile().exists());
    int port2 = 0;
    juce::String token2;
    ASSERT_TRUE (companion->readRendezvous (port2, token2));
    EXPECT_EQ (port2, port);

    // Asked to end by the system, the serving instance takes its rendezvous file along.
    const auto serving = companion->pid();
    ::kill (serving, SIGTERM);
    int code = -1;
    EXPECT_TRUE (waitForProcess (serving, 30000, code));
    EXPECT_EQ (code, 0);
    EXPECT_FALSE (companion->rendezvousFile().exists());
    ASSERT_TRUE (companion->start());
    // The values read in SetUp belong to the instance that has just ended, so the members are
    // filled again for the connection made below.
    ASSERT_TRUE (companion->readRendezvous (port, token));

    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's connection needs the superuser to make";
    // Another user who knows the token still gets nothing.
    // Everything that allocates happens before the fork: the child only makes system calls.
    auto hello = makeCaptureMessage (ids::hello);
    hello.setProperty (ids::authToken, token, nullptr);
    const auto bytes = encodeCaptureMessage (hello);
    // The payload's size follows the four fixed bytes, low byte first: 300 bytes give 0x2C, 0x01,
    // 0, 0. Only two bytes of the size are filled in, so the message has to stay below 65536
    // bytes.
    std::vector<std::uint8_t> frame { 0x2C, 0x9E, 0xB4, 0xF2, (std::uint8_t) bytes.getSize(), (std::uint8_t) (bytes.getSize() >> 8), 0, 0 };
    frame.insert (frame.end(), static_cast<const std::uint8_t*> (bytes.getData()), static_cast<const std::uint8_t*> (bytes.getData()) + bytes.getSize());
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
        // The child leaves by _exit, which skips the exit handlers and the buffered output that
        // fork copied from the test program. Code 3 stands for a failed change of user and 4 for a
        // failed connection; the raw status printed on a failure holds them times 256.
        if (::setuid (65534) != 0)
            ::_exit (3);
        const int fd = CaptureConnection::connectToLoopback (port, 1000);
        if (fd < 0)
            ::_exit (4);
        (void) ::write (fd, frame.data(), frame.size());
        char buffer[64];
        // Blocks until the companion answers or closes the connection. The parent is sent this
        // result, not the data.
        const auto n = ::read (fd, buffer, sizeof (buffer));
        (void) ::write (fds[1], &n, sizeof (n));
        ::_exit (0);
    }
    ::close (fds[1]);
    ssize_t answered = -2;
    // The parent has closed its own writing end, so a child that leaves early makes this read
    // return 0 instead of hanging. That fails the size check below, and a child that never
    // connected is not taken for a refused one.
    const auto got = ::read (fds[0], &answered, sizeof (answered));
    ::close (fds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_EQ (got, (ssize_t) sizeof (answered)) << "child status " << status;
    // 0 is a closed connection and -1 a failed read, such as after a reset; in both cases no byte
    // came back.
    EXPECT_LE (answered, 0) << "the other user's connection was answered";
}
} // namespace

namespace
{
// The function to establish a peer is passed in because it is a protected member of the fixture,
// which a test body can call and a free function cannot. The state that confirms the selection is
// already read on return, so a later wait for a state finds the next one.
std::unique_ptr<ProtocolPeer> selectPlayer (CompanionTest& test, std::function<std::unique_ptr<ProtocolPeer>()> establish)
{
    juce::ignoreUnused (test);
    auto peer = establish();
    auto select = makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, "pacat", nullptr);
    peer->send (select);
    const auto state = peer->waitFor (ids::captureState, stateWaitMs);
    EXPECT_TRUE (state.isValid() && (bool) state.getProperty (ids::isTargetSelected)) << receivedTypes (*peer);
    return peer;
}

// A player run again pass after pass, each pass a new process: when a pass ends the capture goes on
// as a steady stream of silence with no error and the plug-in is told that the application has
// ended; the next pass of the same application is followed, and that is told too.
TEST_F (CompanionTest, KeepsTheTakeWhenTheApplicationStopsAndFollowsItsNextPass)
{
    const auto first = makeTestSignal (1.0, 1), second = makeTestSignal (1.0, 2);
    const auto wav1 = home.getChildFile ("1.wav"), wav2 = home.getChildFile ("2.wav");
    // Each pass starts with silence: the companion follows a new stream only once the server
    // announces it, and what plays before then is not this test's concern.
    ASSERT_TRUE (writeFloatWav (wav1, padded (first)));
    ASSERT_TRUE (writeFloatWav (wav2, padded (second)));
    auto peer = establish();
    RingReader ring;
    ASSERT_TRUE (ring.open (ready));
    TonePlayer pass;
    ASSERT_TRUE (pass.start (wav1, "Korvo Test Tone", true));
    const auto firstPid = pass.pid();
    auto select = makeCaptureMessage (ids::selectProcess);
    select.setProperty (ids::processIdentifier, "pacat", nullptr);
    peer->send (select);
    ASSERT_TRUE (peer->waitFor (ids::captureState, stateWaitMs).isValid()) << receivedTypes (*peer);
    ring.begin();
    // The counts are taken once the capture runs, so that the checks further down see only what
    // was added after the selection.
    const auto reports = peer->count (ids::errorReport), states = peer->count (ids::captureState);
    const auto deadline = [] { return juce::Time::getMillisecondCounter() + (juce::uint32) stateWaitMs; };

    auto until = deadline();
    while (processExists (firstPid) && juce::Time::getMillisecondCounter() < until)
        ring.collectFor (50);
    ASSERT_FALSE (processExists (firstPid));
    // The session's watch runs every second: two and a half seconds of silence pass it twice.
    const auto framesAtEnd = ring.interleaved.size() / 2;
    until = deadline();
    // 120000 frames are two and a half seconds at 48000 a second. Counting frames and not time
    // shows that silence really is written to the ring after the player has ended.
    while (ring.interleaved.size() / 2 < framesAtEnd + 120000 && juce::Time::getMillisecondCounter() < until)
        ring.collectFor (50);
    EXPECT_GE (ring.interleaved.size() / 2, framesAtEnd + 120000) << "the stream goes on while nothing plays";
    EXPECT_EQ (peer->count (ids::errorReport), reports) << receivedTypes (*peer);
    EXPECT_EQ (peer->count (ids::captureState), states) << receivedTypes (*peer);
    // Target messages are read in the order they came. The first unread one has to tell the end,
    // with pid 0 but the name kept; the one awaited after the next pass has to carry the new
    // process's pid.
    const auto hasEnded = peer->waitFor (ids::targetProcess, stateWaitMs);
    EXPECT_EQ (readWireInt (hasEnded.getProperty (ids::processPid), -1), 0) << receivedTypes (*peer);
    EXPECT_EQ (hasEnded.getProperty (ids::processDisplayName).toString(), "Korvo Test Tone");

    // No message goes to the companion for the second pass: the selection made for the first has
    // to hold.
    ASSERT_TRUE (pass.start (wav2, "Korvo Test Tone", true));
    const auto secondPid = pass.pid();
    until = deadline();
    while (processExists (secondPid) && juce::Time::getMillisecondCounter() < until)
        ring.collectFor (50);
    ring.collectPastTheLastSound();
    EXPECT_EQ (peer->count (ids::errorReport), reports) << receivedTypes (*peer);
    EXPECT_EQ (readWireInt (peer->waitFor (ids::targetProcess, stateWaitMs).getProperty (ids::processPid), -1), (int) secondPid)
        << "the next pass is told";

    const auto take = ring.take();
    int lag1 = 0, lag2 = 0;
    double level1 = 0, level2 = 0;
    EXPECT_GE (bestCorrelation (take, first, lag1, level1), 0.99);
    EXPECT_GE (bestCorrelation (take, second, lag2, level2), 0.99) << "the next pass is in the capture";
    EXPECT_NEAR (level2, 0.0, 0.5);
    // With lag1 = 10000 the second signal has to lie beyond 10000 + 48000 + 120000 = 178000. The
    // silence collected between the passes is therefore part of the take and not cut out.
    EXPECT_GT (lag2, lag1 + first.getNumSamples() + 120000);
}

TEST_F (CompanionTest, TheAudioServerGoingAwayIsReportedAndItsReturnServedAgain)
{
    const auto wav = home.getChildFile ("a.wav");
    ASSERT_TRUE (writeFloatWav (wav, makeTestSignal (10.0, 1)));
    {
        TonePlayer player;
        ASSERT_TRUE (player.start (wav, "Korvo Test Tone"));
        auto peer = selectPlayer (*this, [this] { return establish(); });

        PulseTestServer::shared().stop();
        // The report has to come before the state: the wait for the state starts after the report
        // and would not find an earlier one.
        const auto report = peer->waitFor (ids::errorReport, stateWaitMs);
        ASSERT_TRUE (report.isValid()) << receivedTypes (*peer);
        EXPECT_EQ ((int) report.getProperty (ids::errorCode), 13);
        EXPECT_TRUE (report.getProperty (ids::errorMessage).toString().contains ("audio server"));
        const auto state = peer->waitFor (ids::captureState, stateWaitMs);
        ASSERT_TRUE (state.isValid());
        EXPECT_FALSE ((bool) state.getProperty (ids::isTargetSelected));

        // Without a server a new companion says why and ends with 2.
        std::string out;
        // Another instance is serving this home at the time, and with a sound server running a
        // second one would end with 0. The 2 expected here means that the missing server counts
        // first.
        EXPECT_EQ (companion->run ({}, out, stateWaitMs), 2) << out;
        EXPECT_NE (out.find ("Audio capture requires a running PulseAudio or PipeWire sound server."), std::string::npos) << out;

        // With no server the list is empty and says so.
        peer->send (makeCaptureMessage (ids::listProcesses));
        const auto empty = peer->waitFor (ids::processList, stateWaitMs);
        ASSERT_TRUE (empty.isValid());
        EXPECT_EQ (empty.getNumChildren(), 0);
        // The report for the empty list follows the list and has a code of its own, 15, where the
        // loss of the server gave 13.
        const auto none = peer->waitFor (ids::errorReport, stateWaitMs);
        ASSERT_TRUE (none.isValid());
        EXPECT_EQ ((int) none.getProperty (ids::errorCode), 15);

        // The server is shared with the other tests, whose SetUp skips them when it is not
        // running, so it has to be up again before this test ends. The player is started anew,
        // while the peer keeps its old connection: a new selection is enough to resume, without
        // another hello.
        ASSERT_TRUE (PulseTestServer::shared().start()) << PulseTestServer::shared().failure();
        ASSERT_TRUE (player.start (wav, "Korvo Test Tone"));
        auto select = makeCaptureMessage (ids::selectProcess);
        select.setProperty (ids::processIdentifier, "pacat", nullptr);
        peer->send (select);
        const auto again = peer->waitFor (ids::captureState, stateWaitMs);
        ASSERT_TRUE (again.isValid()) << receivedTypes (*peer);
        EXPECT_TRUE ((bool) again.getProperty (ids::isTargetSelected));
    }
}

// These tests get the fixture's serving companion as well and start one-shot processes beside it
// through run().
class SelfTest : public CompanionTest
{
};

TEST_F (SelfTest, ModesGiveTheirVerdicts)
{
    const auto signal = makeTestSignal (6.0, 5);
    const auto wav = home.getChildFile ("a.wav");
    ASSERT_TRUE (writeFloatWav (wav, signal));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Korvo Test Tone"));

    std::string out;
    // run() empties the text before filling it, so each search below sees the latest run alone.
    EXPECT_EQ (companion->run ({ "--selftest", "--list" }, out), 0) << out;
    EXPECT_NE (out.find ("Korvo Test Tone  [PLAYING]"), std::string::npos) << out;
    EXPECT_NE (out.find (std::to_string (player.pid())), std::string::npos);

    const auto take = home.getChildFile ("selftest.wav");
    EXPECT_EQ (companion->run ({ "--selftest", "--target=pacat", "--seconds=1", "--out=" + take.getFullPathName().toStdString() }, out), 0) << out;
    EXPECT_NE (out.find ("Wrote:"), std::string::npos) << out;
    ASSERT_TRUE (take.existsAsFile());
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->lengthInSamples, 40000);
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    // A quarter second of what was captured is found in what was played.
    juce::AudioBuffer<float> piece (2, 12000);
    // From a file of 48000 frames this takes 35000 to 47000 and leaves the last 1000 out. In the
    // comparison the played signal comes first and the captured piece second, the reverse of the
    // capture tests, as here the captured part is the shorter one.
    for (int c = 0; c < 2; ++c)
        piece.copyFrom (c, 0, got, c, got.getNumSamples() - 13000, 12000);
    int lag = 0;
    double levelDb = 0;
    EXPECT_GE (bestCorrelation (signal, piece, lag, levelDb), 0.99);

    // A link planted at the output path is replaced, never written through.
    const auto victim = home.getChildFile ("victim.txt");
    victim.replaceWithText ("untouched");
    const auto planted = home.getChildFile ("planted.wav");
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (companion->run ({ "--selftest", "--target=pacat", "--seconds=1", "--out=" + planted.getFullPathName().toStdString() }, out), 0) << out;
    EXPECT_EQ (victim.loadFileAsString(), "untouched");
    EXPECT_FALSE (planted.isSymbolicLink());
    EXPECT_GT (planted.getSize(), 1000);

    // The exit code separates the cases that follow: 2 when no mode is given or the target is
    // unknown, 1 when there is no icon to give.
    EXPECT_EQ (companion->run ({ "--selftest" }, out), 2);
    EXPECT_NE (out.find ("Usage:"), std::string::npos);
    EXPECT_EQ (companion->run ({ "--selftest", "--target=no-such-application" }, out), 2);
    EXPECT_NE (out.find ("No capture source with identifier 'no-such-application'"), std::string::npos);
    EXPECT_EQ (companion->run ({ "--selftest", "--icon=pacat" }, out), 1);
    EXPECT_NE (out.find ("No icon for 'pacat'."), std::string::npos);
    EXPECT_EQ (companion->run ({ "--selftest", "--authorization", "--list" }, out), 0);
    EXPECT_NE (out.find ("Authorization:           Not Applicable"), std::string::npos) << out;
    EXPECT_NE (out.find ("Platform gates capture:  no"), std::string::npos);
    // The serving companion's rendezvous file outlives the self-tests.
    EXPECT_TRUE (companion->rendezvousFile().exists());
}

TEST_F (SelfTest, ASilentTargetFailsWithoutAFile)
{
    // The player has a real stream that carries zeros for 4 seconds, longer than the one second
    // captured. So the target is found and counts as playing, and the content alone makes the run
    // fail, with 1 and not with the 2 of an unknown target.
    juce::AudioBuffer<float> silence (2, 48000 * 4);
    silence.clear();
    const auto wav = home.getChildFile ("silence.wav");
    ASSERT_TRUE (writeFloatWav (wav, silence));
    TonePlayer player;
    ASSERT_TRUE (player.start (wav, "Quiet"));

    const auto take = home.getChildFile ("silent.wav");
    std::string out;
    EXPECT_EQ (companion->run ({ "--selftest", "--target=pacat", "--seconds=1", "--out=" + take.getFullPathName().toStdString() }, out), 1);
    EXPECT_NE (out.find ("FAIL: every captured frame was silent."), std::string::npos) << out;
    EXPECT_NE (out.find ("the target was playing, so this is a real capture fault"), std::string::npos) << out;
    // A failed take must leave nothing at the output path that could pass for a recording.
    EXPECT_FALSE (take.exists());
}
} // namespace
