/*
 * Runs one separation job as a child process that talks to its parent in text lines over standard
 * input and output. After start-up the main thread only sleeps: one thread reads commands, one
 * watches the parent and one does the job. The job takes the lock, waits for the map command,
 * opens the shared regions, waits for run, copies the source out, separates it and writes the
 * stems back. Two events carry the commands to the job, and a mutex keeps output lines whole. The
 * globals are set before the threads that use them start.
 */
#include "stem-separation/StemProgram.h"

#include "shared/ipc/SharedMemoryRegion.h"
#include "shared/ipc/WellFormedUtf8.h"
#include "shared/platform/UserLockFile.h"
#include "shared/stem-protocol/StemJobArguments.h"
#include "shared/stem-protocol/StemProtocol.h"
#include "stem-separation/DemucsOpenVinoBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace StemSeparation
{
namespace
{
constexpr int belowNormalNice = 5;
constexpr int threadStartFailed = 3;

int protocolOutput = -1;
int commandInput = -1;
pid_t parentAtStart = 0;
std::mutex protocolMutex;
juce::WaitableEvent* mapRequested = nullptr;
juce::WaitableEvent* runRequested = nullptr;
// The longest command: "map " and the job's identifier.
constexpr std::size_t mapCommandLength = 4 + static_cast<std::size_t> (StemProtocol::jobIdLength);
// Set by the command reader from the first map command, before it signals mapRequested.
juce::String mappedJobId;

// The caller must hold protocolMutex. A pipe may accept only part of a line: if 12 of 20 bytes go
// out, the loop advances by 12 and writes the remaining 8.
void writeLineLocked (const juce::String& text)
{
    const auto line = StemProtocol::lineFor (text).toStdString();
    const char* bytes = line.data();
    size_t left = line.size();
    while (left > 0)
    {
        const ssize_t written = ::write (protocolOutput, bytes, left);
        // An interrupted call wrote nothing, so it is simply repeated.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ::_exit (StemProtocol::exitInputEnded);
        bytes += written;
        left -= static_cast<size_t> (written);
    }
}

void readCommandsThread()
{
    // Only the length of a command needs keeping: a longer line is no command, however long.
    std::string line;
    bool overlong = false;
    for (;;)
    {
        char byte = 0;
        const ssize_t got = ::read (commandInput, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input means the parent closed its side, which ends the process even in the middle
        // of a job. An unfinished last line is dropped.
        if (got <= 0)
            StemProgram::terminateWithCode (StemProtocol::exitInputEnded);
        if (byte != '\n')
        {
            // Once the line is full, further characters only set the flag, so a long line that
            // begins like a valid command is still rejected.
            if (line.size() < mapCommandLength)
                line += byte;
            else
                overlong = true;
            continue;
        }
        const auto mapped = overlong ? juce::String() : StemProtocol::jobIdOfMapCommand (line);
        if (mapped.isNotEmpty())
        {
            // Written before the signal, read after the wait: the event orders the two.
            if (mappedJobId.isEmpty())
                mappedJobId = mapped;
            // A repeated map command signals again but leaves the first identifier in place, so
            // the job thread can read it without a lock.
            mapRequested->signal();
        }
        else if (! overlong && line == "run")
            runRequested->signal();
        line.clear();
        overlong = false;
    }
}

// The pid comes from the job's arguments and need not be the direct parent; the getppid check
// applies only when it is.
void watchParentThread (pid_t pid)
{
    const int handle = static_cast<int> (::syscall (SYS_pidfd_open, pid, 0));
    if (handle < 0)
    {
        // ESRCH means the process has already gone. After any other error this watch just stops,
        // and the end of command input remains as the sign that the parent left.
        if (errno == ESRCH)
            StemProgram::terminateWithCode (StemProtocol::exitInputEnded);
        return;
    }
    // The handle cannot follow a reused identifier; a parent that went before it was opened
    // shows in our own parent having changed.
    if (pid == parentAtStart && ::getppid() != parentAtStart)
        StemProgram::terminateWithCode (StemProtocol::exitInputEnded);

    pollfd entry { handle, POLLIN, 0 };
    // The handle becomes readable when the process exits. Only an interrupted poll is repeated;
    // any other result leads to the end below.
    while (::poll (&entry, 1, -1) < 0 && errno == EINTR)
    {
    }
    StemProgram::terminateWithCode (StemProtocol::exitInputEnded);
}

juce::File ownFolder()
{
    char path[4096] = {};
    // readlink adds no terminator, so the returned length marks the end of the path.
    const ssize_t length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
        return {};
    return juce::File (juce::String::fromUTF8 (path, static_cast<int> (length))).getParentDirectory();
}

class JobThread final : public juce::Thread
{
public:
    // The second base argument is the stack size in bytes: 8 x 1024 x 1024. The job's values are
    // copied, so the thread does not depend on the caller's arguments.
    explicit JobThread (const StemJobArguments& arguments)
        : juce::Thread ("Stem Separation", 8388608),
          modelXml (arguments.modelXml),
          modelBin (arguments.modelBin),
          threads (arguments.threads),
          sourceRate (arguments.sourceRate),
          sourceChannels (arguments.sourceChannels),
          sourceFrames (arguments.sourceFrames)
    {
    }

    ~JobThread() override = default;

    // Both handlers end the process with an error line, so no exception leaves the thread.
    void run() override
    {
        try
        {
            runJob();
        }
        catch (const std::bad_alloc&)
        {
            StemProgram::failWithCode (StemProtocol::exitOutOfMemory, "out of memory");
        }
        catch (...)
        {
            StemProgram::failWithCode (StemProtocol::exitFailedAfterModel, "unexpected exception");
        }
    }

private:
    [[noreturn]] void runJob()
    {
        UserLockFile lock (StemProtocol::lockName);
        if (! lock.tryEnter (0))
        {
            StemProgram::sendProtocolLine ("queued");
            // Each failed try sends another line, so a closed output pipe is noticed and ends the
            // process while it queues.
            while (! lock.tryEnter (1000))
                StemProgram::sendProtocolLine ("queued");
        }

        StemProgram::sendProtocolLine ("ready");
        mapRequested->wait (-1);
        const auto jobId = mappedJobId;

        const auto m = StemProtocol::stemFrameCount (sourceFrames, sourceRate);
        std::array<SharedMemoryRegion, StemProtocol::sectionCount> regions;
        for (int index = 0; index < StemProtocol::sectionCount; ++index)
        {
            // Region 0 holds the source as 4-byte floats; the others hold two channels of m
            // frames, hence 8 bytes a frame. A stereo source of 1000 frames needs 8000 bytes.
            const auto bytes = index == 0 ? static_cast<std::uint64_t> (sourceChannels) * static_cast<std::uint64_t> (sourceFrames) * 4u
                                          : static_cast<std::uint64_t> (m) * 8u;
            if (! regions[static_cast<size_t> (index)].openExisting (StemProgram::sharedRegionName (jobId, index), bytes))
                StemProgram::failWithCode (StemProtocol::exitSharedMemory, "could not map the shared memory regions");
        }

        StemProgram::sendProtocolLine ("mapped");
        runRequested->wait (-1);

        const int frames = static_cast<int> (sourceFrames);
        juce::AudioBuffer<float> source (sourceChannels, frames);
        const auto* input = static_cast<const char*> (regions[0].getView());
        // Channels lie one after another, not interleaved: with 1000 frames, channel 1 starts at
        // byte 4000.
        for (int c = 0; c < sourceChannels; ++c)
            std::memcpy (source.getWritePointer (c), input + static_cast<size_t> (c) * static_cast<size_t> (frames) * 4u,
                         static_cast<size_t> (frames) * 4u);
        // The source now has its own copy, so the region is let go before the long separation and
        // the parent is told.
        regions[0].release();
        StemProgram::sendProtocolLine ("consumed");

        StemBackendSettings settings;
        settings.runtimeDir = ownFolder();
        settings.modelXml = modelXml;
        settings.modelBin = modelBin;
        settings.threads = threads;
        DemucsOpenVinoBackend backend (settings);

        // Keeps the highest progress seen, which picks the exit code on failure: a job that
        // reached 3 fails as before the model, one that reached 4 as after it.
        int highest = 0;
        const auto progress = [&highest] (int value)
        {
            highest = std::max (highest, value);
            StemProgram::sendProtocolLine ("progress " + juce::String (value));
        };
        // Nothing cancels a job from inside; it is stopped by ending the process.
        const auto cancel = [] { return false; };

        StemSeparationResult result;
        if (! backend.separateAndRelease (source, sourceRate, result, progress, cancel))
            StemProgram::failWithCode (highest >= 4 ? StemProtocol::exitFailedAfterModel : StemProtocol::exitFailedBeforeModel,
                                       backend.getLastError());

        // The order is part of the protocol: vocals go to region 1, drums to 2, bass to 3 and
        // other to 4.
        juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };
        for (int s = 0; s < 4; ++s)
        {
            auto& stem = *stems[s];
            // Checked before copying, because the copies below read exactly m frames from each of
            // two channels.
            if (stem.getNumChannels() != 2 || stem.getNumSamples() != m
                || ! juce::approximatelyEqual (result.sampleRate, StemProtocol::stemRate))
                StemProgram::failWithCode (StemProtocol::exitSharedMemory, "a stem does not have the geometry the plugin expects");

            auto& region = regions[static_cast<size_t> (s + 1)];
            auto* view = static_cast<char*> (region.getView());
            const auto bytes = static_cast<size_t> (m) * 4u;
            std::memcpy (view, stem.getReadPointer (0), bytes);
            std::memcpy (view + bytes, stem.getReadPointer (1), bytes);
            // Frees each stem as soon as it is copied, so memory use falls while the rest are
            // written.
            stem = juce::AudioBuffer<float>();
            region.release();
        }

        StemProgram::finishWithLine ("done", StemProtocol::exitDone);
    }

    const juce::File modelXml;
    const juce::File modelBin;
    const int threads;
    const double sourceRate;
    const int sourceChannels;
    const std::int64_t sourceFrames;
};
} // namespace

void StemProgram::sendProtocolLine (const juce::String& text)
{
    const std::lock_guard<std::mutex> hold (protocolMutex);
    writeLineLocked (text);
}

void StemProgram::finishWithLine (const juce::String& text, int code)
{
    // Must not be called with the mutex already held, since it is not recursive.
    protocolMutex.lock();   // held until the process ends, so nothing follows this line
    writeLineLocked (text);
    terminateWithCode (code);
}

void StemProgram::failWithCode (int code, const juce::String& text)
{
    // The text is put on one line so that a message with line breaks cannot be read as further
    // protocol lines.
    finishWithLine ("error " + juce::String (code) + " " + StemProtocol::onOneLine (text), code);
}

// Takes no lock, so the reader and the watcher can end the process while another thread is blocked
// writing. _exit also skips static destructors, which would otherwise run under live threads.
void StemProgram::terminateWithCode (int code)
{
    ::_exit (code);
}

std::string StemProgram::sharedRegionName (const juce::String& jobId, int index)
{
    return StemProtocol::sectionName (jobId, index);
}

juce::String StemProgram::buildIdentifier()
{
    // FNV-1a of the moment this file was built: fixed for a build, different between builds.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : std::string (__DATE__ " " __TIME__))
        hash = (hash ^ static_cast<unsigned char> (c)) * 0x100000001b3ull;
    // The hexadecimal text has no leading zeros, so it is padded: a hash of 0x1f becomes fourteen
    // zeros and "1f".
    return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 16);
}

void StemProgram::helperMain (int argc, char** argv)
{
    ::signal (SIGPIPE, SIG_IGN);

    // getpriority may rightly return -1, so only errno tells an error from a value.
    errno = 0;
    const int nice = ::getpriority (PRIO_PROCESS, 0);
    // The priority is only ever lowered: nice 0 becomes 5, while 10 stays.
    if (errno == 0 && nice < belowNormalNice)
        ::setpriority (PRIO_PROCESS, 0, belowNormalNice);

    // The protocol owns the original output; everything else that writes there goes to null.
    protocolOutput = ::fcntl (1, F_DUPFD_CLOEXEC, 3);
    // Duplicates from 3 upwards stay clear of the standard descriptors and are closed on exec.
    commandInput = ::fcntl (0, F_DUPFD_CLOEXEC, 3);
    if (protocolOutput < 0 || commandInput < 0)
        terminateWithCode (StemProtocol::exitInputEnded);
    const int nullDevice = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullDevice >= 0)
    {
        ::dup2 (nullDevice, 1);
        ::close (nullDevice);
    }
    parentAtStart = ::getppid();

    // An argument that is not well-formed UTF-8 cannot name a file and would break the framework's text.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        if (! isWellFormedUtf8 (argv[i], std::strlen (argv[i])))
            failWithCode (StemProtocol::exitUnusableArguments, "missing or unusable arguments");
        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    StemJobArguments job;
    // The first three cases end the process inside their calls, so none falls through to the next.
    switch (StemJobArguments::parse (arguments, job))
    {
        case StemJobArguments::Outcome::versionAsked:
            finishWithLine ("version " + juce::String (StemProtocol::version) + " " + buildIdentifier(), StemProtocol::exitDone);
        case StemJobArguments::Outcome::wrongProtocol:
            failWithCode (StemProtocol::exitWrongProtocol, "this helper speaks protocol " + juce::String (StemProtocol::version));
        case StemJobArguments::Outcome::unusable:
            failWithCode (StemProtocol::exitUnusableArguments, "missing or unusable arguments");
        case StemJobArguments::Outcome::usable:
            break;
    }

    // Each signal is kept until one wait takes it, so a command that arrives before the job waits
    // is not lost.
    static juce::WaitableEvent mapEvent (false);
    static juce::WaitableEvent runEvent (false);
    mapRequested = &mapEvent;
    runRequested = &runEvent;

    try
    {
        std::thread (readCommandsThread).detach();
        // A larger value would be cut by the cast and could name an unrelated process.
        if (job.parentPid > std::numeric_limits<pid_t>::max())
            terminateWithCode (StemProtocol::exitInputEnded);
        std::thread (watchParentThread, static_cast<pid_t> (job.parentPid)).detach();
    }
    catch (...)
    {
        terminateWithCode (threadStartFailed);
    }

    // Sent before the job thread starts, so it comes ahead of the job's own lines.
    sendProtocolLine ("hello " + juce::String (StemProtocol::version));

    static JobThread jobThread (job);
    jobThread.startThread();

    // Never returns, because leaving main would end the process under the running job.
    for (;;)
        juce::Thread::sleep (1000);
}
} // namespace StemSeparation
