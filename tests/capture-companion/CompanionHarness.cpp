/*
 * Runs the companion program in a home folder of the test's own and speaks the capture protocol to
 * it from the plug-in's side. A started companion announces itself by its rendezvous file, and the
 * port and token read from there are what a peer needs to connect and say hello. The peer's
 * callbacks only store what arrives; its waits run the message loop and then look through the
 * store. One-shot runs use the same home and so meet the instance serving there.
 */
#include "CompanionHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace korvo::test
{
// The condition is checked before the clock, so something already true returns at once. Nothing
// tells the caller whether the condition or the timeout ended the wait, so it has to look at its
// own state afterwards.
void pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

juce::File CompanionProcess::executable() { return juce::File (KORVO_COMPANION_EXECUTABLE); }

juce::File CompanionProcess::rendezvousFile() const
{
    return homeFolder.getChildFile (".config").getChildFile ("Korvo Audio Capture").getChildFile ("rendezvous");
}

bool CompanionProcess::readRendezvous (int& port, juce::String& token) const
{
    return CaptureRendezvous::read (rendezvousFile(), port, token);
}

bool CompanionProcess::start()
{
    stop();
    // A file left by an earlier instance would otherwise be read below as the new one's.
    rendezvousFile().deleteFile();
    child = spawnProgram ({ executable().getFullPathName().toStdString() },
                          { "HOME=" + homeFolder.getFullPathName().toStdString() });
    if (child <= 0)
        return false;
    int port = 0;
    juce::String token;
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (readRendezvous (port, token))
            return true;
        int code = 0;
        if (waitForProcess (child, 0, code))
        {
            child = -1;
            return false;
        }
        juce::Thread::sleep (10);
    }
    return false;
}

// Negative results are the harness's own: -100 without a pipe, -101 without a process, -103 when
// the time ran out and the process was ended.
int CompanionProcess::run (const std::vector<std::string>& arguments, std::string& output, int timeoutMs)
{
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. The copies made by dup2 as
    // 1 and 2 do not carry the flag and stay open there.
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return -100;
    std::vector<std::string> args { executable().getFullPathName().toStdString() };
    args.insert (args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0)
            env.emplace_back (*e);
    env.push_back ("HOME=" + homeFolder.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int result = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);
    if (result != 0)
    {
        ::close (pipeFds[0]);
        return -101;
    }

    output.clear();
    char buffer[4096];
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    ::fcntl (pipeFds[0], F_SETFL, O_NONBLOCK);
    int code = -102;
    for (;;)
    {
        // The descriptor does not block, so an empty pipe leads on to the checks for the child's
        // end and for the deadline.
        const auto n = ::read (pipeFds[0], buffer, sizeof (buffer));
        if (n > 0)
        {
            output.append (buffer, (size_t) n);
            continue;
        }
        if (waitForProcess (pid, 0, code))
        {
            while (::read (pipeFds[0], buffer, sizeof (buffer)) > 0) {}
            break;
        }
        if (juce::Time::getMillisecondCounter() >= end)
        {
            endProcess (pid);
            code = -103;
            break;
        }
        juce::Thread::sleep (5);
    }
    ::close (pipeFds[0]);
    return code;
}

// Asked to end, the companion takes its rendezvous file and its rings along; however long that
// takes on a loaded machine, it is given the time rather than killed.
void CompanionProcess::stop()
{
    endProcess (child, 30000);
    child = -1;
}

void CompanionProcess::kill()
{
    // Without this guard a child of -1 would send the signal to every process the test may reach.
    // SIGKILL leaves the companion no chance to remove its rendezvous file, unlike stop().
    if (child > 0)
    {
        ::kill (child, SIGKILL);
        int code = 0;
        waitForProcess (child, 3000, code);
    }
    child = -1;
}

ProtocolPeer::ProtocolPeer()
{
    connection.onMessage = [this] (const juce::ValueTree& m) { received.push_back (m); };
    connection.onLost = [this] { lost = true; };
}

bool ProtocolPeer::connect (int port)
{
    const int fd = CaptureConnection::connectToLoopback (port, 1000);
    if (fd < 0)
        return false;
    connection.adopt (fd);
    return true;
}

void ProtocolPeer::hello (const juce::String& token, int hostPid, int version)
{
    auto m = KorvoCaptureIpc::makeCaptureMessage (KorvoCaptureIpc::ids::hello);
    m.setProperty (KorvoCaptureIpc::ids::authToken, token, nullptr);
    m.setProperty (KorvoCaptureIpc::ids::hostProcessId, hostPid, nullptr);
    m.setProperty (KorvoCaptureIpc::ids::protocolVersion, version, nullptr);
    send (m);
}

juce::ValueTree ProtocolPeer::waitFor (const juce::Identifier& type, int timeoutMs)
{
    // The search starts after the last match, and messages passed over on the way count as read.
    // With a list and then an error waiting, a wait for the error sets consumed to 2, and a later
    // wait for a list needs a new one. On a timeout the tree stays invalid.
    juce::ValueTree found;
    pumpUntil ([&] {
        for (size_t i = consumed; i < received.size(); ++i)
            if (received[i].getType() == type)
            {
                found = received[i];
                consumed = i + 1;
                return true;
            }
        return false;
    }, timeoutMs);
    return found;
}

bool ProtocolPeer::waitForLoss (int timeoutMs)
{
    pumpUntil ([this] { return lost; }, timeoutMs);
    return lost;
}

int ProtocolPeer::count (const juce::Identifier& type) const
{
    int n = 0;
    for (const auto& m : received)
        n += m.getType() == type ? 1 : 0;
    return n;
}
} // namespace korvo::test
