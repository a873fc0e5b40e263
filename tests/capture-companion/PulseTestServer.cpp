/*
 * Starts a PulseAudio daemon of its own for the tests, plays WAV files on it, and makes and
 * measures the signals used. The server's start() puts its socket into PULSE_SERVER of this
 * process, and programs spawned later inherit it, so the server has to run before a TonePlayer
 * starts or a wait for a stream begins. TonePlayer starts paplay as a child or as an orphan and
 * waits until pactl lists its stream. Children are reaped with waitForProcess, while orphans can
 * only be watched with processExists. bestCorrelation looks for a known signal in a recorded take.
 */
#include "PulseTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

extern char** environ;

namespace korvo::test
{
PulseTestServer& PulseTestServer::shared()
{
    static PulseTestServer server;
    // Runs once, so a call after stop() returns the stopped server and does not start it again.
    // The result is dropped here; callers see a failure through isRunning() and failure().
    static const bool started = server.start();
    juce::ignoreUnused (started);
    return server;
}

PulseTestServer::~PulseTestServer()
{
    stop();
    if (runtime != juce::File())
        runtime.deleteRecursively();
}

pid_t spawnProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        bool replaced = false;
        // Compares names up to and including the '=': for "HOME=/x" that is five characters, so
        // "HOMEPAGE=1" stays. Each addition needs an '='; without one the compared length is zero
        // and every entry counts as replaced.
        for (const auto& extra : extraEnvironment)
            replaced = replaced || entry.compare (0, extra.find ('=') + 1, extra, 0, extra.find ('=') + 1) == 0;
        if (! replaced)
            environment.push_back (entry);
    }
    environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    // These point into the strings of arguments and environment, which must stay unchanged until
    // exec. They are built before the fork because a child of a threaded process must not
    // allocate: another thread may have held the heap's lock.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    // The children end with the test executable, also when it crashes.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before the prctl call sends no more death signal; the changed parent
        // pid reveals that.
        if (::getppid() != parent)
            ::_exit (127);
        const int null = ::open ("/dev/null", O_RDWR);
        ::dup2 (null, 0);
        ::dup2 (null, 1);
        ::execvpe (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    return pid;
}

// Forks twice: the middle process starts the player, reports its pid through the pipe and exits,
// which hands the player to another parent. No death signal is set, so the caller has to end the
// player itself.
pid_t spawnOrphan (const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return -1;
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    const pid_t middle = ::fork();
    if (middle == 0)
    {
        ::setsid();
        const pid_t player = ::fork();
        if (player == 0)
        {
            ::close (fds[0]);
            ::close (fds[1]);
            const int null = ::open ("/dev/null", O_RDWR);
            ::dup2 (null, 0);
            ::dup2 (null, 1);
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }
        (void) ::write (fds[1], &player, sizeof (player));
        ::_exit (0);
    }
    ::close (fds[1]);
    pid_t player = -1;
    // Returns at end of file when no pid was written, which works only because this process has
    // closed its own write end.
    if (::read (fds[0], &player, sizeof (player)) != (ssize_t) sizeof (player))
        player = -1;
    ::close (fds[0]);
    int code = 0;
    waitForProcess (middle, 2000, code);
    return player;
}

bool processExists (pid_t pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;
    // A zombie waiting for its new parent has finished.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The program name stands in brackets and may hold spaces or brackets itself, so the state
    // letter is looked for after the last one: "42 (a) b) Z 1" gives Z.
    return ! stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

bool waitForProcess (pid_t pid, int timeoutMs, int& exitCode)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            // A signal becomes a negative code: exit 127 gives 127, an end by SIGTERM gives -15.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            return true;
        }
        // waitpid fails when pid is no child of this process or was reaped before, so waiting
        // longer is useless. exitCode stays untouched.
        if (r < 0 || juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (5);
    }
}

void endProcess (pid_t pid, int timeoutMs)
{
    // kill takes 0 as the own process group and -1 as every process it may signal, and -1 is what
    // an unset pid holds here.
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    int code = 0;
    if (! waitForProcess (pid, timeoutMs, code))
    {
        ::kill (pid, SIGKILL);
        waitForProcess (pid, 2000, code);
    }
}

bool PulseTestServer::start()
{
    if (isRunning())
        return true;
    error.clear();
    if (runtime == juce::File())
    {
        char pattern[] = "/tmp/korvo-pulse-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
        {
            error = "no private folder";
            return false;
        }
        runtime = juce::File (pattern);
    }
    const auto socket = runtime.getChildFile ("native").getFullPathName().toStdString();
    const auto home = runtime.getFullPathName().toStdString();
    // -n skips the default script, so only the two modules named here are loaded, and the idle
    // time of -1 keeps the server up without clients. The home and config variables lead into the
    // private folder, away from the user's settings.
    pid = spawnProgram ({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
                          "--log-level=error", "-L", "module-null-sink sink_name=korvo_test rate=48000 channels=2 format=float32le norewinds=1",
                          "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1" },
                        { "HOME=" + home, "XDG_RUNTIME_DIR=" + home, "XDG_CONFIG_HOME=" + home + "/config" });
    if (pid <= 0)
    {
        error = "pulseaudio could not be started";
        return false;
    }
    ::setenv ("PULSE_SERVER", ("unix:" + socket).c_str(), 1);

    // Ready when a client gets an answer.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (juce::File (socket).exists())
        {
            const auto probe = spawnProgram ({ "pactl", "info" });
            int code = -1;
            if (probe > 0 && waitForProcess (probe, 3000, code) && code == 0)
                return true;
        }
        juce::Thread::sleep (20);
    }
    // Also reached when the daemon ended at once. stop() resets pid, so a later start() tries
    // again in the same folder.
    stop();
    error = "pulseaudio did not answer";
    return false;
}

void PulseTestServer::stop()
{
    if (pid > 0)
        endProcess (pid);
    pid = -1;
}

juce::AudioBuffer<float> makeTestSignal (double seconds, int seed, float level)
{
    const int frames = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> signal (2, frames);
    std::mt19937 random ((unsigned) seed);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    float low = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        // Band-limited noise keeps the correlation peak sharp and unique; the tone keeps the
        // level steady. A short fade avoids clicks at both ends.
        low += 0.2f * (noise (random) - low);
        const float tone = std::sin (2.0f * juce::MathConstants<float>::pi * (float) (330 + seed * 40) * (float) i / 48000.0f);
        // Ramps over 480 frames, 10 ms: frame 240 is at half level.
        const float fade = std::min ({ 1.0f, (float) i / 480.0f, (float) (frames - i) / 480.0f });
        const float v = level * fade * (0.6f * tone + 0.8f * low);
        signal.setSample (0, i, v);
        // The channels are opposite, so a mono mix is silent and swapped channels turn the
        // correlation at the true lag negative.
        signal.setSample (1, i, -v);
    }
    return signal;
}

juce::AudioBuffer<float> padded (const juce::AudioBuffer<float>& signal, double padSeconds)
{
    const int pad = (int) (padSeconds * 48000.0);
    juce::AudioBuffer<float> out (2, pad + signal.getNumSamples());
    out.clear();
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, pad, signal, c, 0, signal.getNumSamples());
    return out;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

bool TonePlayer::start (const juce::File& wav, const std::string& clientName, bool orphan)
{
    stop();
    // A second queued, so that a busy machine does not leave the server playing gaps.
    const std::vector<std::string> arguments { "paplay", "--client-name=" + clientName, "--latency-msec=1000", "-d", "korvo_test",
                                               wav.getFullPathName().toStdString() };
    // Set after stop(), which needs the old value to choose how the previous player is ended.
    orphaned = orphan;
    child = orphan ? spawnOrphan (arguments) : spawnProgram (arguments);
    return child > 0 && waitForPlaybackStream (child, 30000);
}

void TonePlayer::stop()
{
    // An orphan cannot be reaped with waitpid, so its end is polled for up to two seconds.
    if (orphaned && child > 0)
    {
        ::kill (child, SIGTERM);
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (processExists (child) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
    }
    else
    {
        endProcess (child);
    }
    child = -1;
}

namespace
{
// Waits for a stream of the process among the server's sink inputs or source outputs.
bool waitForStream (pid_t pid, int timeoutMs, const char* kind)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The closing quote keeps pid 123 from matching 1234.
    const auto needle = "application.process.id = \"" + std::to_string (pid) + "\"";
    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::ChildProcess pactl;
        if (pactl.start (juce::String ("pactl list ") + kind) && pactl.readAllProcessOutput().contains (needle))
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}
} // namespace

bool waitForPlaybackStream (pid_t pid, int timeoutMs) { return waitForStream (pid, timeoutMs, "sink-inputs"); }
bool waitForRecordStream (pid_t pid, int timeoutMs) { return waitForStream (pid, timeoutMs, "source-outputs"); }

double bestCorrelation (const juce::AudioBuffer<float>& take, const juce::AudioBuffer<float>& reference, int& lag, double& levelDb)
{
    const int n = reference.getNumSamples();
    const int m = take.getNumSamples();
    lag = -1;
    levelDb = 0.0;
    if (m < n || n == 0)
        return 0.0;
    const float* r = reference.getReadPointer (0);
    const float* t = take.getReadPointer (0);

    double rr = 0.0;
    for (int i = 0; i < n; ++i)
        rr += (double) r[i] * r[i];

    // Coarse search on a decimated copy, then the exact lag around the best coarse one.
    auto score = [&] (int at, int step) {
        double rt = 0.0, tt = 0.0, rs = 0.0;
        for (int i = 0; i < n; i += step)
        {
            rt += (double) r[i] * t[at + i];
            tt += (double) t[at + i] * t[at + i];
            rs += (double) r[i] * r[i];
        }
        // Dividing by the energy of both spans makes the score independent of volume: a take at
        // half level still gives 1. Silence gives 0 rather than a division by zero.
        return (tt > 0.0 && rs > 0.0) ? rt / std::sqrt (tt * rs) : 0.0;
    };
    int best = 0;
    double bestScore = -2.0;
    for (int at = 0; at <= m - n; at += 4)
    {
        const double s = score (at, 16);
        if (s > bestScore)
        {
            bestScore = s;
            best = at;
        }
    }
    bestScore = -2.0;
    // Eight lags to each side, clamped so that at + i stays inside the take: a best of 4 gives 0
    // to 12.
    const int from = std::max (0, best - 8), to = std::min (m - n, best + 8);
    for (int at = from; at <= to; ++at)
    {
        const double s = score (at, 1);
        if (s > bestScore)
        {
            bestScore = s;
            lag = at;
        }
    }
    double tt = 0.0;
    for (int i = 0; i < n; ++i)
        tt += (double) t[lag + i] * t[lag + i];
    // Energies, hence the factor 10: half the amplitude is a quarter of the energy, about -6 dB.
    // The floor keeps the logarithm finite for silence.
    levelDb = 10.0 * std::log10 (std::max (tt, 1e-30) / std::max (rr, 1e-30));
    return bestScore;
}
} // namespace korvo::test
