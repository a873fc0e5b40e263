// The stem program as the plug-in meets it: a separate process, its command line, its protocol
// lines and commands, its sections and its exit codes.
#include "shared/ipc/SharedMemoryRegion.h"
#include "shared/platform/PipedChildProcess.h"
#include "shared/stem-protocol/StemJobArguments.h"
#include "shared/stem-protocol/StemProtocol.h"
#include "stem-separation/StandInTools.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

using namespace StemSeparation;

namespace
{
// A new identifier for each job keeps the section names of runs apart, and lets
// sectionsInTheSystem find one job's names by searching for it.
juce::String freshJobId()
{
    return juce::Uuid().toString().substring (0, StemProtocol::jobIdLength);
}

// Linux shows POSIX shared memory names as files in /dev/shm, so a section counts as left over
// while a file name there contains the job's identifier. The list is also empty when the folder
// cannot be opened.
std::vector<std::string> sectionsInTheSystem (const juce::String& jobId)
{
    std::vector<std::string> found;
    if (DIR* dir = ::opendir ("/dev/shm"))
    {
        while (const dirent* entry = ::readdir (dir))
            if (juce::String (entry->d_name).contains (jobId))
                found.emplace_back (entry->d_name);
        ::closedir (dir);
    }
    return found;
}

// The job's map command: its identifier reaches the program only down its input.
std::string mapCommand (const StemJobArguments& job)
{
    return StemProtocol::mapCommandFor (job.jobId).toStdString();
}

// Fills in a job that the program accepts as it stands; tests then spoil one field or one
// argument. The parent is this test process, which outlives the run, so the program's watch on its
// parent stays quiet unless a test puts another process there.
StemJobArguments jobFor (const StandInTools& tools, int channels, std::int64_t frames, double rate)
{
    StemJobArguments job;
    job.parentPid = ::getpid();
    job.jobId = freshJobId();
    job.modelXml = tools.modelXml;
    job.modelBin = tools.modelBin;
    job.threads = 1;
    job.sourceRate = rate;
    job.sourceChannels = channels;
    job.sourceFrames = frames;
    return job;
}

// Replaces the value standing right after the option. The list is taken by value, so the caller's
// valid line-up stays intact for the next case; an option that is not there leaves the copy
// unchanged.
juce::StringArray with (juce::StringArray arguments, const juce::String& option, const juce::String& value)
{
    const int at = arguments.indexOf (option);
    if (at >= 0)
        arguments.set (at + 1, value);
    return arguments;
}

// Takes out the option together with its value. What is appended goes to the very end: removing
// "--source-frames" and appending the same word leaves an option with no value behind it.
juce::StringArray without (juce::StringArray arguments, const juce::String& option, const juce::String& appended = {})
{
    const int at = arguments.indexOf (option);
    if (at >= 0)
        arguments.removeRange (at, 2);
    if (appended.isNotEmpty())
        arguments.add (appended);
    return arguments;
}

// One run of the program, driven as the plug-in drives it.
class ProgramRun
{
public:
    ProgramRun (const StandInTools& tools, const juce::StringArray& arguments)
    {
        juce::String error;
        // A failed start is only recorded here, since googletest's ASSERT macros return from the
        // function and cannot be used in a constructor. The later line and exit code checks then
        // fail as well.
        started = process.start (tools.program, arguments, {}, error);
        EXPECT_TRUE (started) << error;
    }

    ~ProgramRun()
    {
        // Releasing the sections here means that a test which looks for leftover names has to let
        // the run go out of scope first. That is why such tests put the run in a block of its own.
        for (auto& region : regions)
            region.release();
        process.close();
    }

    // The next whole line (without its line feed), skipping "queued" lines unless asked for;
    // empty when none came in time or the output ended.
    juce::String nextLine (int timeoutMs = 10000, bool keepQueued = false)
    {
        // One start time serves the whole call, so skipped "queued" lines and empty reads use up
        // the same limit and cannot extend it. The unsigned subtraction below stays right when the
        // millisecond counter wraps.
        const auto start = juce::Time::getMillisecondCounter();
        for (;;)
        {
            // The buffer is searched before the clock or the pipe is looked at. One read may bring
            // several lines, say "hello" and "ready" together; the second is then returned by the
            // next call without any reading.
            const auto end = buffer.find ('\n');
            if (end != std::string::npos)
            {
                const auto line = juce::String::fromUTF8 (buffer.data(), static_cast<int> (end));
                buffer.erase (0, end + 1);
                // A run that has to wait its turn may print this line any number of times before
                // "ready". Dropping it lets the tests expect the same order of lines whether or
                // not the run had to wait.
                if (! keepQueued && line == "korvo-stems queued")
                    continue;
                return line;
            }
            const int left = timeoutMs - static_cast<int> (juce::Time::getMillisecondCounter() - start);
            if (left <= 0)
                return {};
            char bytes[1024];
            // Waits at most 50 ms at a time, and less near the deadline. A negative result adds
            // nothing and goes round again, while zero is taken as the end of the output.
            const int got = process.readOutput (bytes, sizeof (bytes), std::min (left, 50));
            if (got == 0)
            {
                outputEnded = true;
                // An unfinished last line is not returned, so a caller never mistakes part of a
                // line for a whole one.
                if (buffer.find ('\n') == std::string::npos)
                    return {};
            }
            if (got > 0)
                buffer.append (bytes, static_cast<size_t> (got));
        }
    }

    bool send (const std::string& text) { return process.writeAll (text.data(), text.size()); }

    // The exit code once the program ended; -100 - signal when a signal ended it, -1 when it runs on.
    int exitCode (int timeoutMs = 10000)
    {
        if (! process.waitForExit (timeoutMs))
            return -1;
        // Moves signals out of the range of normal exit codes: signal 9 gives -109, which no
        // expected code can equal.
        return process.getTerminatingSignal() != 0 ? -100 - process.getTerminatingSignal() : process.getExitCode();
    }

    bool createSections (const StemJobArguments& job)
    {
        // Section 0 takes the source at its own rate and channel count, 4 bytes a sample; the
        // others each take two channels of stem frames, hence 8 bytes a frame. For 9600 mono
        // frames at 48 kHz that is 38400 bytes for the source and 8820 * 8 = 70560 for each stem.
        const auto m = static_cast<std::uint64_t> (job.stemFrames());
        for (int i = 0; i < StemProtocol::sectionCount; ++i)
            if (! regions[static_cast<size_t> (i)].createNew (StemProtocol::sectionName (job.jobId, i),
                                                               i == 0 ? static_cast<std::uint64_t> (job.sourceChannels * job.sourceFrames) * 4u : m * 8u))
                return false;
        return true;
    }

    // The names stay until the program has mapped its views.
    void closeHandles()
    {
        // Only the handles go; the mapped views stay usable, so copySource and stem still work
        // afterwards.
        for (auto& region : regions)
            region.closeMappingHandle();
    }

    void copySource (const juce::AudioBuffer<float>& source)
    {
        // The channels lie one after the other, not interleaved: with two channels of 5000 frames
        // the right one begins at byte 20000. The sections must exist already, and the buffer must
        // have the channel and frame counts of the job they were made for, as nothing here checks
        // the size.
        auto* view = static_cast<char*> (regions[0].getView());
        for (int c = 0; c < source.getNumChannels(); ++c)
            std::memcpy (view + static_cast<size_t> (c * source.getNumSamples()) * 4u, source.getReadPointer (c),
                         static_cast<size_t> (source.getNumSamples()) * 4u);
    }

    juce::AudioBuffer<float> stem (int index, int frames) const
    {
        // Copies the stem out, so the result stays valid after the run has released its sections.
        // Index 0 is the source, so stems start at 1, and frames has to be the job's stem length,
        // because the right channel is found by skipping that many floats.
        juce::AudioBuffer<float> out (2, frames);
        const auto* view = static_cast<const char*> (regions[static_cast<size_t> (index)].getView());
        std::memcpy (out.getWritePointer (0), view, static_cast<size_t> (frames) * 4u);
        std::memcpy (out.getWritePointer (1), view + static_cast<size_t> (frames) * 4u, static_cast<size_t> (frames) * 4u);
        return out;
    }

    PipedChildProcess process;
    // Indexed by section number, the same number that StemProtocol::sectionName takes.
    std::array<SharedMemoryRegion, StemProtocol::sectionCount> regions;
    // Output read from the program but not yet handed out as lines; it may hold several lines or
    // part of one.
    std::string buffer;
    bool started = false;
    bool outputEnded = false;
};

juce::AudioBuffer<float> noise (int channels, int frames)
{
    // The fixed seed gives the same samples on every run, so a failure can be repeated. Values lie
    // from -0.5 up to just under 0.5.
    juce::Random random (5);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < frames; ++t)
            buffer.setSample (c, t, random.nextFloat() - 0.5f);
    return buffer;
}

// The description used by tests that need a separation to succeed; its network's outputs are fixed
// fractions of the input, so the stems can be checked by arithmetic.
constexpr const char* oracle = "segment=\"4096\" mode=\"oracle\"";
} // namespace

TEST (StemProgram, CommandLinesEndWithTheirLineAndExitCode)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    // The line-up that the cases change in one place each, so the changed argument alone can be
    // the reason for a refusal.
    const auto valid = jobFor (tools, 2, 4096, 44100.0).toArguments();
    const juce::String unusable = "korvo-stems error 2 missing or unusable arguments";
    const juce::String protocol = "korvo-stems error 4 this helper speaks protocol 1";

    // An exit code of 0 marks the version case, whose line is matched by pattern and not compared
    // with the text given here.
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::String line;
        int exitCode;
    };
    // The order of the cases' rules matters. A version request wins even beside a wrong protocol,
    // and the protocol is judged before the rest: "--protocol 2" alone ends with 4, although all
    // the other options are missing too. The frame count 2147483648 is one more than a signed
    // 32-bit integer holds. For the two extreme rates, 4096 frames at 1e-300 give a stem length
    // beyond any count, and at 1e12 about 0.0002 frames, which rounds to none.
    const Case cases[] = {
        { "version among bad options", { "--protocol", "7", "--version", "--job", "x" }, "version", 0 },
        { "protocol 2, nothing else", { "--protocol", "2" }, protocol, 4 },
        { "no protocol", without (valid, "--protocol"), protocol, 4 },
        { "protocol not a number", with (valid, "--protocol", "1x"), protocol, 4 },
        { "one frame", with (valid, "--source-frames", "1"), unusable, 2 },
        { "too many frames", with (valid, "--source-frames", "2147483648"), unusable, 2 },
        { "no channels", with (valid, "--source-channels", "0"), unusable, 2 },
        { "three channels", with (valid, "--source-channels", "3"), unusable, 2 },
        { "no threads", with (valid, "--threads", "0"), unusable, 2 },
        { "threads not a number", with (valid, "--threads", "2x"), unusable, 2 },
        { "rate zero", with (valid, "--source-rate-bits", "0"), unusable, 2 },
        { "rate not a number", with (valid, "--source-rate-bits", "7ff8000000000000"), unusable, 2 },
        { "rate so small the stems overflow", with (valid, "--source-rate-bits", StemProtocol::rateToBits (1e-300)), unusable, 2 },
        { "rate so high the stems vanish", with (valid, "--source-rate-bits", StemProtocol::rateToBits (1e12)), unusable, 2 },
        { "model is a folder", with (valid, "--model-xml", tools.root.getFullPathName()), unusable, 2 },
        { "weights missing", with (valid, "--model-bin", tools.root.getChildFile ("none").getFullPathName()), unusable, 2 },
        { "no parent", with (valid, "--parent-pid", "0"), unusable, 2 },
        { "option standing last", without (valid, "--source-frames", "--source-frames"), unusable, 2 },
    };

    for (const auto& c : cases)
    {
        ProgramRun run (tools, c.arguments);
        const auto line = run.nextLine();
        if (c.exitCode == 0)
        {
            // The last word differs from build to build, so only its length and its lowercase
            // hexadecimal digits are checked.
            EXPECT_TRUE (line.matchesWildcard ("korvo-stems version 1 ????????????????", false)
                         && line.fromLastOccurrenceOf (" ", false, false).containsOnly ("0123456789abcdef"))
                << c.name << ": " << line;
        }
        else
        {
            EXPECT_EQ (line, c.line) << c.name;
        }
        // An empty result here means either silence for two seconds or the end of the output; the
        // exit code check after it makes sure that the program really ended.
        EXPECT_EQ (run.nextLine (2000), "") << c.name << ": nothing follows";
        EXPECT_EQ (run.exitCode(), c.exitCode) << c.name;
    }

    // Options in any order, the rate sent bit-exactly: a valid line-up starts the job.
    auto shuffled = valid;
    // Each move takes the first argument to the end. Doing it twice carries "--protocol" and its
    // value there in their old order, so the pair stays together.
    shuffled.move (0, shuffled.size() - 1);
    shuffled.move (0, shuffled.size() - 1);
    ProgramRun run (tools, shuffled);
    EXPECT_EQ (run.nextLine(), "korvo-stems hello 1");
}

TEST (StemProgram, AJobRunsLineByLineAndHandsBackTheStemsThroughItsSections)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    // 48 kHz mono: the program converts the rate and makes both channels from the one.
    const auto job = jobFor (tools, 1, 9600, 48000.0);
    // 9600 * 44100 / 48000 = 8820. The loops below read that many frames from the sections, so a
    // different length has to stop the test here.
    ASSERT_EQ (job.stemFrames(), 8820);
    const auto source = noise (1, 9600);

    {
        ProgramRun run (tools, job.toArguments());
        EXPECT_EQ (run.nextLine(), "korvo-stems hello 1");
        EXPECT_EQ (run.nextLine(), "korvo-stems ready");
        // The sections have to exist before the map command goes out, since the program opens them
        // by name as soon as it reads it.
        ASSERT_TRUE (run.createSections (job));
        ASSERT_TRUE (run.send (mapCommand (job)));
        EXPECT_EQ (run.nextLine(), "korvo-stems mapped");
        run.closeHandles();
        // The source is written after both sides have mapped the memory, so it reaches the program
        // through the shared views. The "run" command must come after this copy, as it starts the
        // reading.
        run.copySource (source);
        EXPECT_TRUE (sectionsInTheSystem (job.jobId).empty()) << "the names go once both sides hold their views";
        ASSERT_TRUE (run.send ("run\n"));
        EXPECT_EQ (run.nextLine(), "korvo-stems consumed");

        juce::StringArray progress;
        juce::String line;
        // Ends at the first line that is not progress, which also covers an empty result after a
        // timeout; the line is kept for the check that follows.
        while ((line = run.nextLine()).startsWith ("korvo-stems progress "))
            progress.add (line.fromLastOccurrenceOf (" ", false, false));
        // The whole list is compared, so a step that is missing, repeated or out of order fails.
        // The numbers belong to this job's length and the network's segment, and change when
        // either does.
        EXPECT_EQ (progress.joinIntoString (","), "1,4,8,38,66,95,98,100");
        EXPECT_EQ (line, "korvo-stems done");
        EXPECT_EQ (run.exitCode(), 0);

        // The network's sources 0 to 3 are 0.1 to 0.4 of the normalised input, each with the
        // mean restored: 4 drums - vocals and 2 drums - bass are then 3 and 1 times that mean at
        // every sample.
        const auto vocals = run.stem (1, 8820);
        const auto drums = run.stem (2, 8820);
        const auto bass = run.stem (3, 8820);
        // With a normalised input of 1 and a mean of 0.02, drums are 0.12, bass 0.22 and vocals
        // 0.42. Then (4 * 0.12 - 0.42) / 3 = 0.02 and 2 * 0.12 - 0.22 = 0.02, the mean both times.
        // The first sample sets the value that all the others must meet.
        const float mean = (4.0f * drums.getSample (0, 0) - vocals.getSample (0, 0)) / 3.0f;
        // Silent stems would satisfy the equations below with a mean of 0, so the vocals must
        // first show a real signal.
        EXPECT_GT (vocals.getMagnitude (0, 0, 8820), 0.1f);
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < 8820; ++t)
            {
                ASSERT_NEAR (vocals.getSample (c, t), vocals.getSample (0, t), 1e-7f) << "both channels from the one";
                ASSERT_NEAR ((4.0f * drums.getSample (c, t) - vocals.getSample (c, t)) / 3.0f, mean, 1e-5f);
                ASSERT_NEAR (2.0f * drums.getSample (c, t) - bass.getSample (c, t), mean, 1e-5f);
            }
    }
    // Looked for only after the block has ended the run and released its sections, so a name still
    // found here was left behind by the whole exchange.
    EXPECT_TRUE (sectionsInTheSystem (job.jobId).empty());
}

TEST (StemProgram, CommandsSentEarlyAreKeptAndAnyOtherInputIsIgnored)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    const auto job = jobFor (tools, 2, 5000, 44100.0);
    ProgramRun run (tools, job.toArguments());
    ASSERT_TRUE (run.createSections (job));
    // The source goes in before any command, because both commands are sent in one piece and the
    // program may read the samples as soon as it has mapped them.
    run.copySource (noise (2, 5000));

    // Garbage, an overlong line, near-misses and both commands before "ready": only the two
    // exact lines count, and each is kept until the program waits for it.
    std::string input (1 << 20, 'm');
    // The leading line feed ends the overlong line. The near-misses differ from a command by a
    // trailing space, capitals, a missing identifier, a carriage return, one character too many,
    // and an identifier of the right length but wrong content.
    input += "\nmap \nMAP\nmap\nrun\r\nmap " + job.jobId.toStdString() + "0\nmap " + job.jobId.substring (1).toStdString() + "x\n";
    // The length is given because the text contains a zero byte, at which the string would
    // otherwise end.
    input += std::string ("\x01\xff\0zz\n", 6);
    input += mapCommand (job) + "run\n";
    ASSERT_TRUE (run.send (input));

    EXPECT_EQ (run.nextLine(), "korvo-stems hello 1");
    EXPECT_EQ (run.nextLine(), "korvo-stems ready");
    EXPECT_EQ (run.nextLine(), "korvo-stems mapped");
    run.closeHandles();
    EXPECT_EQ (run.nextLine(), "korvo-stems consumed");
    juce::String line;
    while ((line = run.nextLine()).startsWith ("korvo-stems progress "))
    {
    }
    EXPECT_EQ (line, "korvo-stems done");
    EXPECT_EQ (run.exitCode(), 0);
}

TEST (StemProgram, ANearMissCommandLeavesItWaiting)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    const auto job = jobFor (tools, 2, 5000, 44100.0);
    ProgramRun run (tools, job.toArguments());
    ASSERT_TRUE (run.createSections (job));
    EXPECT_EQ (run.nextLine(), "korvo-stems hello 1");
    EXPECT_EQ (run.nextLine(), "korvo-stems ready");
    // The last near-miss has the right length but a wrong identifier, which rules out a check of
    // the form alone.
    for (const auto& nearMiss : { std::string ("map \n"), std::string ("map\n"), "map " + job.jobId.toUpperCase().substring (1).toStdString() + "q\n" })
        ASSERT_TRUE (run.send (nearMiss));
    // Silence for 300 ms shows that no near-miss was taken as the command. The real one afterwards
    // shows that the program was still waiting and had not ended or lost its place.
    EXPECT_EQ (run.nextLine (300), "");
    ASSERT_TRUE (run.send (mapCommand (job)));
    EXPECT_EQ (run.nextLine(), "korvo-stems mapped");
}

TEST (StemProgram, TheEndOfItsInputOrOfItsParentEndsItWithFiveAndNoLine)
{
    // The last case closes the input in the middle of the separation, so the job must still be
    // under way then; one that had finished would end with 0 and not 5.
    StandInTools tools ("segment=\"4096\" mode=\"oracle\" delay-ms=\"300\"", StandInTools::Runtime::standard, true);
    // The input closes after the given line (empty: at once).
    for (const juce::String lastLine : { "", "korvo-stems hello 1", "korvo-stems ready", "korvo-stems mapped", "korvo-stems progress 8" })
    {
        const auto job = jobFor (tools, 2, 20000, 44100.0);
        {
            ProgramRun run (tools, job.toArguments());
            ASSERT_TRUE (run.createSections (job));
            run.copySource (noise (2, 20000));
            // Commands may go out before "ready" because the program keeps them. The first three
            // cases send none, so their run is still waiting for one when the input closes.
            if (lastLine == "korvo-stems mapped")
                run.send (mapCommand (job));
            if (lastLine == "korvo-stems progress 8")
                run.send (mapCommand (job) + "run\n");
            juce::String line;
            if (lastLine.isNotEmpty())
            {
                // Passes over the lines before the wanted one. An empty result also ends the loop,
                // so a run that stops too soon fails the check below instead of hanging.
                while ((line = run.nextLine()) != lastLine && line.isNotEmpty())
                {
                }
            }
            EXPECT_EQ (line, lastLine);
            run.process.closeInput();
            // Lines already on their way when the input closed may still arrive and are accepted;
            // only an error line is not, as this ending is told by the exit code alone.
            for (juce::String rest; (rest = run.nextLine (5000)).isNotEmpty();)
                EXPECT_FALSE (rest.startsWith ("korvo-stems error")) << rest;
            EXPECT_EQ (run.exitCode(), 5) << "input closed after '" << lastLine << "'";
        }
        EXPECT_TRUE (sectionsInTheSystem (job.jobId).empty());
    }

    // A parent that is gone at the start, and one that goes while the job waits.
    PipedChildProcess parent;
    juce::String error;
    // A sleeping process plays the parent, since the test process itself cannot go away. Its 30
    // seconds only have to outlast the start of the waiting run.
    ASSERT_TRUE (parent.start (juce::File ("/bin/sleep"), { "30" }, {}, error)) << error;
    auto job = jobFor (tools, 2, 20000, 44100.0);
    job.parentPid = parent.getProcessId();
    ProgramRun waiting (tools, job.toArguments());
    EXPECT_EQ (waiting.nextLine(), "korvo-stems hello 1");
    EXPECT_EQ (waiting.nextLine(), "korvo-stems ready");
    // The waiting run's input stays open here, so the end of the parent is the only thing that can
    // make it stop.
    parent.close();
    EXPECT_EQ (waiting.nextLine (5000), "");
    EXPECT_EQ (waiting.exitCode(), 5);

    // The same arguments again, now naming a process that has already gone. Only the exit code is
    // checked.
    ProgramRun orphan (tools, job.toArguments());
    EXPECT_EQ (orphan.exitCode(), 5);
}

TEST (StemProgram, RefusesSectionsOfTheWrongSizeOrOwner)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    // For a foreign owner the sizes are all left correct, so the ownership alone can cause the
    // refusal.
    struct Case
    {
        const char* name;
        int wrongSection;
        bool foreignOwner;
    };
    const Case cases[] = { { "input too small", 0, false }, { "a stem too large", 3, false }, { "foreign input", 0, true } };
    for (const auto& c : cases)
    {
        if (c.foreignOwner && ::geteuid() != 0)
            continue;   // a section of another user needs the superuser to make

        const auto job = jobFor (tools, 2, 5000, 44100.0);
        {
            ProgramRun run (tools, job.toArguments());
            // The job's rate is already 44100, so the stems have the source's 5000 frames and each
            // section needs 40000 bytes.
            const std::uint64_t sizes[] = { 2 * 5000 * 4, 5000 * 8, 5000 * 8, 5000 * 8, 5000 * 8 };
            for (int i = 0; i < 5; ++i)
            {
                // The input is made one float short, 39996 bytes, and the stem one 4096-byte step
                // too long, 44096. The second case shows that a stem section has to fit the job
                // and not merely be large enough.
                const auto bytes = (i == c.wrongSection && ! c.foreignOwner) ? (i == 0 ? sizes[i] - 4 : sizes[i] + 4096) : sizes[i];
                ASSERT_TRUE (run.regions[static_cast<size_t> (i)].createNew (StemProtocol::sectionName (job.jobId, i), bytes));
            }
            if (c.foreignOwner)
            {
                // Gives the section to another user after it was made, through the handle that is
                // still open; it has to happen before the map command lets the program look at it.
                ASSERT_EQ (::fchown (run.regions[0].getMappingHandle(), 65534, 65534), 0);
            }
            run.send (mapCommand (job));
            EXPECT_EQ (run.nextLine(), "korvo-stems hello 1");
            EXPECT_EQ (run.nextLine(), "korvo-stems ready");
            EXPECT_EQ (run.nextLine(), "korvo-stems error 10 could not map the shared memory regions") << c.name;
            EXPECT_EQ (run.exitCode(), 10) << c.name;
        }
        EXPECT_TRUE (sectionsInTheSystem (job.jobId).empty()) << c.name;
    }
}

TEST (StemProgram, FailuresOfTheSeparationEndWithTheirCodeAndReasonOnOneLine)
{
    struct Case
    {
        const char* name;
        juce::String attributes;
        StandInTools::Runtime runtime;
        bool newlineInPath;
        // Only the beginning of the error line, because some messages end with a path inside a
        // temporary folder that differs from run to run.
        juce::String expected;
        int exitCode;
    };
    const Case cases[] = {
        { "wrong runtime version", oracle, StandInTools::Runtime::version2025, false,
          "korvo-stems error 8 unexpected OpenVINO runtime version: 2025.0.0", 8 },
        { "runtime missing a symbol", oracle, StandInTools::Runtime::withoutFree, false,
          "korvo-stems error 8 OpenVINO symbol ov_free missing from ", 8 },
        { "model unreadable, its path on two lines", "", StandInTools::Runtime::standard, true,
          "korvo-stems error 8 ov_core_read_model failed for ", 8 },
        { "inference fails", "segment=\"4096\" mode=\"fail-infer\"", StandInTools::Runtime::standard, false,
          "korvo-stems error 9 ov_infer_request_infer failed", 9 },
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, as the attributes and the runtime are fixed when the folder is
        // built.
        StandInTools tools (c.attributes, c.runtime, true);
        auto job = jobFor (tools, 2, 5000, 44100.0);
        juce::File odd;
        if (c.newlineInPath)
        {
            // Linux allows a line feed in a folder name. Sent as it is, the path would split the
            // error line in two and its second half would look like a line of the protocol.
            odd = tools.root.getChildFile ("line\nbreak");
            odd.createDirectory();
            odd.getChildFile ("htdemucs_fwd.xml").replaceWithText ("<not-a-model/>");
            job.modelXml = odd.getChildFile ("htdemucs_fwd.xml");
        }
        ProgramRun run (tools, job.toArguments());
        ASSERT_TRUE (run.createSections (job));
        run.copySource (noise (2, 5000));
        // Both commands go out at once because the cases fail at different points; the loop below
        // then skips whatever ordinary lines come before the error.
        run.send (mapCommand (job) + "run\n");
        juce::String line;
        while ((line = run.nextLine()).startsWith ("korvo-stems ") && ! line.startsWith ("korvo-stems error"))
        {
        }
        EXPECT_TRUE (line.startsWith (c.expected)) << c.name << ": " << line;
        if (c.newlineInPath)
        {
            // The line feed in the path has become a single space, and the rest of the path is
            // still there on the same line.
            EXPECT_TRUE (line.endsWith ("line break/htdemucs_fwd.xml")) << line;
        }
        EXPECT_EQ (run.nextLine (1000), "") << "nothing after the error line";
        EXPECT_EQ (run.exitCode(), c.exitCode) << c.name;
    }
}

TEST (StemProgram, OneSeparatesAtATimeTheOthersSayTheyAreQueued)
{
    StandInTools tools (oracle, StandInTools::Runtime::standard, true);
    const auto first = jobFor (tools, 2, 5000, 44100.0);
    // Held by pointer so that the test can end this run while the other one is waiting. It never
    // gets a map command, so it keeps its turn from "ready" on without separating anything.
    auto holder = std::make_unique<ProgramRun> (tools, first.toArguments());
    EXPECT_EQ (holder->nextLine(), "korvo-stems hello 1");
    EXPECT_EQ (holder->nextLine(), "korvo-stems ready");

    const auto second = jobFor (tools, 2, 5000, 44100.0);
    ProgramRun waiting (tools, second.toArguments());
    // The "queued" lines are asked for here, as nextLine drops them otherwise and this test is
    // about them.
    EXPECT_EQ (waiting.nextLine (10000, true), "korvo-stems hello 1");
    // The limits only end a hung run: the lines' order says what happens, and a repeat is never
    // sooner than the program's pause between them.
    EXPECT_EQ (waiting.nextLine (10000, true), "korvo-stems queued") << "before anything else";
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ (waiting.nextLine (10000, true), "korvo-stems queued") << "then about every second";
    // The clock starts when the test has read the first line, which may be a little after the
    // program printed it. The measured gap can thus be shorter than the real pause, and 700 ms
    // leaves room for that.
    EXPECT_GE (juce::Time::getMillisecondCounter() - before, 700u);

    holder.reset();   // the first ends; its lock goes with it
    // Further "queued" lines may come before the lock is free, so they are skipped again here.
    EXPECT_EQ (waiting.nextLine (10000), "korvo-stems ready");
}
