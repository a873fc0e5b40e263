#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvo::test
{
// A private PulseAudio server for one test executable: its own runtime folder and socket, one
// null sink at 48 kHz float stereo, no system configuration. The process environment points
// every client of the executable (and the programs it starts) at it through PULSE_SERVER.
class PulseTestServer
{
public:
    // The server of this executable, started on first use and stopped when the executable ends.
    static PulseTestServer& shared();

    bool start();
    void stop();
    bool isRunning() const { return pid > 0; }
    const std::string& failure() const { return error; }
    const juce::File& folder() const { return runtime; }

    ~PulseTestServer();

private:
    juce::File runtime;
    pid_t pid = -1;
    std::string error;
};

// Starts a program with the given arguments (no shell) and environment additions; -1 on failure.
pid_t spawnProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {});
// Starts a program outside this process's tree (its parent is gone before it runs); -1 on failure.
pid_t spawnOrphan (const std::vector<std::string>& arguments);
bool processExists (pid_t pid);
// Ends the process (SIGTERM, then SIGKILL after timeoutMs) and reaps it.
void endProcess (pid_t pid, int timeoutMs = 2000);
// True when the process ended within timeoutMs; its exit code is stored.
bool waitForProcess (pid_t pid, int timeoutMs, int& exitCode);

// A known signal: a reproducible noise band plus a tone, stereo, 48 kHz, written as a float WAV.
juce::AudioBuffer<float> makeTestSignal (double seconds, int seed, float level = 0.25f);
// The signal after padSeconds of silence, so that a tap started once the player is listed sees
// all of it.
juce::AudioBuffer<float> padded (const juce::AudioBuffer<float>& signal, double padSeconds = 1.5);
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& signal);

// A real playing client of the test server: paplay of a WAV file, a child with its own pid.
class TonePlayer
{
public:
    TonePlayer() = default;
    ~TonePlayer() { stop(); }
    // An orphan player is no descendant of the test, which plays the plug-in's host.
    bool start (const juce::File& wav, const std::string& clientName, bool orphan = false);
    void stop();
    pid_t pid() const { return child; }

private:
    pid_t child = -1;
    bool orphaned = false;
};

// Best normalised cross-correlation of reference within take, searching all lags; the lag and
// the level difference in dB (take minus reference, over the matched span) are reported.
double bestCorrelation (const juce::AudioBuffer<float>& take, const juce::AudioBuffer<float>& reference, int& lag, double& levelDb);

// Waits until the server lists a playback stream of pid.
bool waitForPlaybackStream (pid_t pid, int timeoutMs);
// Waits for a recording stream of the process on the test server.
bool waitForRecordStream (pid_t pid, int timeoutMs);
} // namespace korvo::test
