/*
 * Runs the companion program from start to end: it checks for a sound server, then either runs the
 * self-test or becomes the one serving instance of this user. Serving needs the instance lock
 * first, then a listening server, and last the rendezvous file that tells plug-ins the port and
 * token. The program quits when the last session closes or a signal asks for it.
 */
#include "capture-companion/KorvoCaptureApplication.h"
#include "capture-companion/CaptureSelfTest.h"
#include "capture-companion/PlatformQueries.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/capture-protocol/CaptureRendezvous.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace KorvoCapture
{
namespace
{
// A signal handler may do very little, so it only sets this flag; the watcher's timer sees it
// within about 100 ms and quits from the message thread.
volatile std::sig_atomic_t quitRequested = 0;
extern "C" void noteQuitRequest (int) { quitRequested = 1; }
} // namespace

class KorvoCaptureApplication::QuitRequestWatcher : private juce::Timer
{
public:
    explicit QuitRequestWatcher (KorvoCaptureApplication& a) : app (a)
    {
        std::signal (SIGTERM, noteQuitRequest);
        std::signal (SIGINT, noteQuitRequest);
        startTimer (100);
    }
    ~QuitRequestWatcher() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (quitRequested != 0)
        {
            stopTimer();
            app.systemRequestedQuit();
        }
    }
    KorvoCaptureApplication& app;
};

KorvoCaptureApplication::KorvoCaptureApplication() = default;

// The server goes before the lock is released, so a following instance cannot start serving while
// this one still does.
KorvoCaptureApplication::~KorvoCaptureApplication()
{
    quitWatcher.reset();
    server.reset();
    if (instanceLock >= 0)
        ::close (instanceLock);
}

juce::File KorvoCaptureApplication::instanceLockFile()
{
    return CaptureRendezvous::defaultFile().getSiblingFile ("instance.lock");
}

// The lock on the open file marks the instance, not the file's existence, so a file left by a
// crash blocks nobody. The result of mkdir is ignored because the folder usually exists; a folder
// that could not be made shows up when open fails.
bool KorvoCaptureApplication::takeInstanceLock()
{
    const auto file = instanceLockFile();
    const auto folder = file.getParentDirectory();
    folder.getParentDirectory().createDirectory();
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    instanceLock = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (instanceLock < 0)
        return false;
    if (::flock (instanceLock, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (instanceLock);
        instanceLock = -1;
        return false;
    }
    return true;
}

void KorvoCaptureApplication::initialise (const juce::String& commandLine)
{
    quitWatcher = std::make_unique<QuitRequestWatcher> (*this);
    if (! isProcessLoopbackSupported())
    {
        std::fprintf (stderr, "%s\n", captureUnsupportedReason().toRawUTF8());
        setApplicationReturnValue (2);
        quit();
        return;
    }
    std::fprintf (stderr, "Korvo Audio Capture: audio capture permission is %s\n",
                  authorizationName (queryCaptureAuthorization()).toRawUTF8());

    // The self-test runs before the lock is taken, so it works beside a serving instance. Its
    // failure count becomes the exit code.
    if (commandLine.contains ("--selftest"))
    {
        const bool running = runSelfTest (commandLine, [this] (int failed) {
            setApplicationReturnValue (failed);
            quit();
        });
        if (! running)
        {
            setApplicationReturnValue (2);
            quit();
        }
        return;
    }

    // Another instance of this user already serves: hand over and end.
    if (! takeInstanceLock())
    {
        setApplicationReturnValue (0);
        quit();
        return;
    }

    if (! startIpcServer())
    {
        std::fprintf (stderr, "Korvo Audio Capture: could not start the IPC server.\n");
        setApplicationReturnValue (3);
        quit();
    }
}

// The token is set before the server listens, and the file is written only once the port is bound,
// so a plug-in never reads details that do not work yet.
bool KorvoCaptureApplication::startIpcServer()
{
    server = std::make_unique<CaptureIpcServer>();
    server->token = KorvoCaptureIpc::makeRandomHexToken (32);
    if (server->token.length() != 32 || ! server->beginWaitingForSocket() || server->getBoundPort() <= 0)
        return false;

    juce::String error;
    if (! CaptureRendezvous::write (CaptureRendezvous::defaultFile(), server->getBoundPort(), server->token, error))
        return false;

    server->onAllSessionsClosed = [this] { quit(); };
    wroteRendezvous = true;
    return true;
}

// Only the instance that wrote the rendezvous file deletes it; one that handed over must leave the
// serving instance's file alone. The instance lock is still held here, so the file cannot belong
// to a successor.
void KorvoCaptureApplication::shutdown()
{
    if (wroteRendezvous)
        CaptureRendezvous::defaultFile().deleteFile();
    server.reset();
}
} // namespace KorvoCapture
