// The plug-in's side of a separation, through the real stem program and our runtime.
#include "plugin/files/stems/StemHelperBackend.h"
#include "shared/platform/UserLockFile.h"
#include "shared/stem-protocol/StemProtocol.h"
#include "stem-separation/StandInTools.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace StemSeparation;

namespace
{
// Settings for a job on the given tools. The timeouts are a few seconds, so that a job that gets
// stuck fails soon; a test that needs a certain timeout to strike, or not to, changes that one
// afterwards.
StemHelperSettings settingsFor (const StandInTools& tools)
{
    StemHelperSettings settings;
    settings.helperExe = tools.program;
    settings.runtimeLibrary = tools.programFolder.getChildFile ("libopenvino_c.so");
    settings.modelXml = tools.modelXml;
    settings.modelBin = tools.modelBin;
    settings.threads = 2;
    settings.helloTimeoutMs = 3000;
    settings.turnWaitTimeoutMs = 3000;
    settings.progressTimeoutMs = 3000;
    settings.exitWaitMs = 2000;
    return settings;
}

// Noise between -0.5 and 0.5. The seed is fixed, so equal arguments give equal samples in every
// run.
juce::AudioBuffer<float> noise (int channels, int frames)
{
    juce::Random random (9);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < frames; ++t)
            buffer.setSample (c, t, random.nextFloat() - 0.5f);
    return buffer;
}

// Counts the shared memory sections whose names begin with "kvt.". Other programs on the machine
// may own some, so tests compare the count with one taken beforehand instead of with zero. A
// folder that cannot be opened counts as none.
int sectionsLeft()
{
    int count = 0;
    if (DIR* dir = ::opendir ("/dev/shm"))
    {
        while (const dirent* entry = ::readdir (dir))
            count += juce::String (entry->d_name).startsWith ("kvt.") ? 1 : 0;
        ::closedir (dir);
    }
    return count;
}

// Programs still running from the given file.
int runningFrom (const juce::File& program)
{
    int count = 0;
    if (DIR* dir = ::opendir ("/proc"))
    {
        while (const dirent* entry = ::readdir (dir))
        {
            // readlink writes no terminating zero, so the returned length marks the end of the
            // path. Entries of /proc that are not processes have no exe link: readlink gives -1
            // for them and they are passed over.
            char target[4096] = {};
            const auto link = "/proc/" + std::string (entry->d_name) + "/exe";
            const auto length = ::readlink (link.c_str(), target, sizeof (target) - 1);
            if (length > 0 && program.getFullPathName() == juce::String::fromUTF8 (target, static_cast<int> (length)))
                ++count;
        }
        ::closedir (dir);
    }
    return count;
}

// Writes a shell script that plays the helper, beside the real program. The name is fixed, so a
// second call with the same tools replaces the first script.
juce::File fakeHelper (const StandInTools& tools, const juce::String& body)
{
    const auto file = tools.programFolder.getChildFile ("FakeHelper");
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    ::chmod (file.getFullPathName().toRawUTF8(), 0755);
    return file;
}

// What is left of a job once its backend is gone: runJob copies the error out before the backend
// is destroyed.
struct Outcome
{
    bool ok = false;
    juce::String error;
    std::vector<int> progress;
    StemSeparationResult result;
};

// Runs one job on a backend of its own. The source is emptied by the call even when the job fails,
// so a caller that needs the audio again must copy it first. The default cancel never asks to
// stop.
Outcome runJob (const StemHelperSettings& settings, juce::AudioBuffer<float>& source, double rate,
                std::function<bool()> cancel = [] { return false; })
{
    StemHelperBackend backend (settings);
    Outcome outcome;
    outcome.ok = backend.separateAndRelease (source, rate, outcome.result,
                                             [&outcome] (int p) { outcome.progress.push_back (p); }, cancel);
    outcome.error = backend.getLastError();
    return outcome;
}
} // namespace

TEST (StemHelperBackend, SeparatesThroughTheProgramAndLeavesNothingBehind)
{
    StandInTools tools ("segment=\"4096\" mode=\"oracle\"", StandInTools::Runtime::standard, true);
    const int sectionsBefore = sectionsLeft();

    // Six channels: only the first two travel. 8 kHz: the stems come back at 44100 Hz.
    auto source = noise (6, 8000);
    // Copied before the first job, which empties the source.
    const auto firstTwo = [&]
    {
        juce::AudioBuffer<float> b (2, 8000);
        b.copyFrom (0, 0, source, 0, 0, 8000);
        b.copyFrom (1, 0, source, 1, 0, 8000);
        return b;
    }();
    auto outcome = runJob (settingsFor (tools), source, 8000.0);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_EQ (source.getNumChannels(), 0) << "the source is given back";
    EXPECT_EQ (outcome.result.sampleRate, 44100.0);
    // One second in, one second out: 8000 frames at 8 kHz become 44100 at 44100 Hz, and six
    // channels become two.
    for (const auto* stem : { &outcome.result.vocals, &outcome.result.drums, &outcome.result.bass, &outcome.result.other })
    {
        EXPECT_EQ (stem->getNumChannels(), 2);
        EXPECT_EQ (stem->getNumSamples(), 44100);
    }
    ASSERT_GE (outcome.progress.size(), 3u);
    EXPECT_EQ (outcome.progress.front(), 1);
    EXPECT_EQ (outcome.progress.back(), 100);
    EXPECT_EQ (std::count (outcome.progress.begin(), outcome.progress.end(), 100), 1) << "the program's own 100 is not passed on";

    // The same two channels without the other four must give exactly the same vocals, which shows
    // that channels three to six had no influence. The job empties its source, so it gets a copy.
    auto twoChannels = firstTwo;
    const auto again = runJob (settingsFor (tools), twoChannels, 8000.0);
    ASSERT_TRUE (again.ok) << again.error;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 44100; t += 97)
            ASSERT_EQ (again.result.vocals.getSample (c, t), outcome.result.vocals.getSample (c, t));

    // The shortest input tried, and a mono one: 2 * 44100 / 8000 = 11.025, so 11 frames are
    // expected.
    auto tiny = noise (1, 2);
    outcome = runJob (settingsFor (tools), tiny, 8000.0);
    EXPECT_TRUE (outcome.ok) << "two samples at 8 kHz are eleven at 44100 Hz: " << outcome.error;
    EXPECT_EQ (outcome.result.bass.getNumSamples(), 11);

    EXPECT_EQ (sectionsLeft(), sectionsBefore);
    EXPECT_EQ (runningFrom (tools.program), 0);
}

TEST (StemHelperBackend, EveryFaultEndsTheJobWithAClearMessageAndNothingLeft)
{
    // One way for a job to fail. The attributes shape the model and the runtime picks the library;
    // prepare then damages the installed files or changes the settings, and is null where the
    // first two bring the fault about. Only the start of the message is compared, since some go on
    // with paths or details.
    struct Case
    {
        const char* name;
        juce::String attributes;
        StandInTools::Runtime runtime;
        std::function<void (StandInTools&, StemHelperSettings&)> prepare;
        juce::String expectedStart;
    };
    const juce::String oracle = "segment=\"4096\" mode=\"oracle\"";
    // Fake helpers end in "exec sleep", which replaces the shell: the sleep keeps the process id
    // that the job started, so ending that process leaves no sleeping child. Lines that are no
    // hello, such as "unrelated" or "korvo-stemshello 1" without its space, do not count as one,
    // so those jobs still fail as starting.
    const Case cases[] = {
        { "program missing", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings&) { t.program.deleteFile(); }, "helper not found at " },
        { "program not executable", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings&) { ::chmod (t.program.getFullPathName().toRawUTF8(), 0644); }, "could not start " },
        { "program writable by others", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings&) { ::chmod (t.program.getFullPathName().toRawUTF8(), 0777); },
          "the helper at " },
        { "crash mid-job", "segment=\"4096\" mode=\"crash\"", StandInTools::Runtime::standard, nullptr,
          "the helper exited during the separation (exit code -1)" },
        { "hanging without output", "segment=\"4096\" mode=\"hang\"", StandInTools::Runtime::standard,
          [] (StandInTools&, StemHelperSettings& s) { s.progressTimeoutMs = 400; }, "the helper stopped reporting progress" },
        { "runtime missing a symbol", oracle, StandInTools::Runtime::withoutFree, nullptr,
          "the helper reported an error during the separation: 8 OpenVINO symbol ov_free missing from " },
        { "runtime of another version", oracle, StandInTools::Runtime::version2025, nullptr,
          "the helper reported an error during the separation: 8 unexpected OpenVINO runtime version: 2025.0.0" },
        { "failing inference", "segment=\"4096\" mode=\"fail-infer\"", StandInTools::Runtime::standard, nullptr,
          "the helper reported an error during the separation: 9 ov_infer_request_infer failed" },
        { "another protocol", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) { s.helperExe = fakeHelper (t, "echo 'korvo-stems hello 2'\nexec sleep 300"); },
          "the helper speaks protocol 2, the plugin speaks 1" },
        { "no protocol in hello", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) { s.helperExe = fakeHelper (t, "echo 'korvo-stems hello'\nexec sleep 300"); },
          "the helper speaks protocol , the plugin speaks 1" },
        { "silent at the start", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) { s.helloTimeoutMs = 300; s.helperExe = fakeHelper (t, "echo unrelated\nexec sleep 300"); },
          "the helper went silent while starting" },
        { "exits at the start", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) { s.helperExe = fakeHelper (t, "echo 'korvo-stemshello 1'\nexit 3"); },
          "the helper exited while starting (exit code 3)" },
        { "stopped by a signal while it waits for its turn", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) {
              // Raised far above the usual 3 seconds, so that the job ends because the stopped
              // process is noticed and not because the wait ran out.
              s.turnWaitTimeoutMs = 60000;
              // The shell greets properly and then stops itself: it still exists but can neither
              // answer nor exit, and the sleep is not reached.
              s.helperExe = fakeHelper (t, "echo 'korvo-stems hello 1'\nkill -STOP $$\nexec sleep 300");
          },
          "the helper was stopped and does not answer" },
        { "model folder writable by others", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings&) { ::chmod (t.modelXml.getParentDirectory().getFullPathName().toRawUTF8(), 0777); },
          "the stem separation files at " },
        { "silent in the queue", oracle, StandInTools::Runtime::standard,
          [] (StandInTools& t, StemHelperSettings& s) { s.turnWaitTimeoutMs = 300; s.helperExe = fakeHelper (t, "echo 'korvo-stems hello 1'\necho 'korvo-stems queued'\nexec sleep 300"); },
          "the helper went silent while waiting for its turn" },
    };

    const int sectionsBefore = sectionsLeft();
    for (const auto& c : cases)
    {
        // New tools for each case, because prepare may delete files or change their modes, which
        // must not carry over to the next.
        StandInTools tools (c.attributes, c.runtime, true);
        auto settings = settingsFor (tools);
        // Calling an empty std::function would throw, so the cases without a prepare step are
        // skipped here.
        if (c.prepare)
            c.prepare (tools, settings);
        auto source = noise (2, 5000);
        // The counter is an unsigned 32-bit number, so the difference taken below stays right even
        // if it wraps round during the job.
        const auto started = juce::Time::getMillisecondCounter();
        const auto outcome = runJob (settings, source, 44100.0);
        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_TRUE (outcome.error.startsWith (c.expectedStart)) << c.name << ": " << outcome.error;
        // The fake helpers would run for minutes: a job that waited for one to end by itself hangs.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 60000u) << c.name;
        EXPECT_EQ (source.getNumSamples(), 0) << c.name << ": the source is given back whatever happens";
        EXPECT_EQ (sectionsLeft(), sectionsBefore) << c.name;
        EXPECT_EQ (runningFrom (tools.program), 0) << c.name;
    }
}

// Cancels a job at two points: once it reports progress, and while it queues behind a lock that
// this test holds. Both must return false with an empty error, which is how a caller tells a
// cancel from a failure.
TEST (StemHelperBackend, CancellingEndsTheJobAtOnceEvenWhileItWaitsForItsTurn)
{
    StandInTools tools ("segment=\"4096\" mode=\"oracle\" delay-ms=\"200\"", StandInTools::Runtime::standard, true);

    // During the separation.
    {
        std::atomic<bool> stop { false };
        StemHelperBackend backend (settingsFor (tools));
        StemSeparationResult result;
        auto source = noise (2, 40000);
        // The progress callback raises the flag itself at 10 percent, so the cancel falls inside
        // the separation however fast the machine is.
        const bool ok = backend.separate (source, 44100.0, result, [&stop] (int p) { if (p >= 10) stop = true; },
                                          [&stop] { return stop.load(); });
        EXPECT_FALSE (ok);
        EXPECT_TRUE (backend.getLastError().isEmpty());
        EXPECT_EQ (source.getNumSamples(), 40000) << "separate leaves the source alone";
        EXPECT_EQ (runningFrom (tools.program), 0);
    }

    // Behind another separation that holds the user's lock for as long as it likes: the wait
    // shows, and a cancel ends it.
    UserLockFile other (StemProtocol::lockName);
    // Held until the end of the test, so the helper's turn cannot come while the job below runs.
    ASSERT_TRUE (other.tryEnter (5000));
    // Only the cancel can end this wait: the turn would come in minutes, and a helper that says
    // "queued" late on a busy machine is not taken for a silent one.
    auto waitingSettings = settingsFor (tools);
    waitingSettings.turnWaitTimeoutMs = 600000;
    StemHelperBackend backend (waitingSettings);
    std::atomic<bool> stop { false };
    std::atomic<bool> finished { false };
    // A plain bool will do because it is read only after the join, while the two flags above are
    // polled as the job runs and must be atomic. It starts as true, so that the check at the end
    // needs the job to have set it.
    bool ok = true;
    // The job blocks in separate on its own thread while this one asks the same backend whether it
    // is waiting, so that question must be allowed from another thread.
    std::thread job ([&]
    {
        StemSeparationResult result;
        auto source = noise (2, 5000);
        ok = backend.separate (source, 44100.0, result, nullptr, [&stop] { return stop.load(); });
        finished = true;
    });
    const auto waitingBy = juce::Time::getMillisecondCounter() + 30000;
    // Also leaves when the job has finished, so that one that fails early does not cost the whole
    // 30 seconds.
    while (! backend.isWaitingForItsTurn() && ! finished.load() && juce::Time::getMillisecondCounter() < waitingBy)
        juce::Thread::sleep (10);
    // From here to the join the checks must be EXPECT and not ASSERT: an early return would
    // destroy a thread that can still be joined, which ends the whole test program.
    EXPECT_TRUE (backend.isWaitingForItsTurn());
    juce::Thread::sleep (1200);   // longer than one "queued" interval: still waiting
    EXPECT_FALSE (finished.load());
    stop = true;
    const auto endedBy = juce::Time::getMillisecondCounter() + 30000;
    while (! finished.load() && juce::Time::getMillisecondCounter() < endedBy)
        juce::Thread::sleep (10);
    EXPECT_TRUE (finished.load()) << "the cancel ends the wait for a turn that would not come for minutes";
    job.join();
    EXPECT_FALSE (ok);
    EXPECT_TRUE (backend.getLastError().isEmpty());
    // The waiting state must not outlive the job that waited.
    EXPECT_FALSE (backend.isWaitingForItsTurn());
    EXPECT_EQ (runningFrom (tools.program), 0);
}

// The faults pile up and none is repaired, so each new message must win over the earlier ones.
// That fixes the order of the checks: the helper first, then the runtime, then the model files.
TEST (StemHelperBackend, ChecksItsInstallationAndNamesTheModel)
{
    StandInTools tools ("segment=\"4096\"", StandInTools::Runtime::standard, true);
    auto settings = settingsFor (tools);
    juce::String error;
    EXPECT_TRUE (StemHelperBackend (settings).checkInstalled (error)) << error;

    // The file still exists but is empty, and that counts as not installed.
    tools.modelBin.replaceWithText ("");
    EXPECT_FALSE (StemHelperBackend (settings).checkInstalled (error));
    EXPECT_EQ (error, "Demucs model files not installed at " + tools.modelXml.getParentDirectory().getFullPathName());
    tools.programFolder.getChildFile ("libopenvino_c.so").deleteFile();
    EXPECT_FALSE (StemHelperBackend (settings).checkInstalled (error));
    EXPECT_EQ (error, "OpenVINO runtime not installed at " + tools.programFolder.getFullPathName());
    // A folder exists at this path, but only a file will do as the helper.
    settings.helperExe = tools.programFolder;
    EXPECT_FALSE (StemHelperBackend (settings).checkInstalled (error));
    EXPECT_EQ (error, "stem separation helper not installed at " + tools.programFolder.getFullPathName());

    // The stem cache builds its keys from modelId and the start of identityA, so a change to
    // either gives cached stems another key.
    const auto info = createStemSeparationBackend()->modelInfo();
    EXPECT_EQ (info.modelId, "demucs_htdemucs_v4_openvino");
    EXPECT_EQ (info.identityA.length(), 40);
    EXPECT_EQ (info.identityB.length(), 64);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.sampleRate, 44100);
}
