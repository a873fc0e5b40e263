/*
 * Separates a track by running a helper program and talking to it in lines of text, with the audio
 * passed through shared memory. runHelperJob checks the source and starts the helper, then
 * runStartedJob follows a fixed order: hello, ready, map, mapped, copy the source, run, progress,
 * done. Both waiting styles rest on readProtocolLine, which polls for a line, a cancel, an exit or
 * silence. A failure leaves its reason in lastError, while a cancel returns false and leaves that
 * text empty. The Job object owns the process and the memory, so leaving runHelperJob by any
 * return cleans up.
 */
#include "plugin/files/stems/StemHelperBackend.h"

#include "plugin/core/FileLocations.h"
#include "plugin/files/stems/HelperProcess.h"
#include "shared/platform/FileTrust.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/ipc/SharedMemoryRegion.h"
#include "shared/stem-protocol/StemJobArguments.h"
#include "shared/stem-protocol/StemProtocol.h"

#include <unistd.h>

#include <array>
#include <cstring>

namespace StemSeparation
{
namespace
{
// Samples copied between two looks at cancel: 1048576 floats of 4 bytes are 4 MiB.
constexpr int copyBlockSamples = 1048576;
// Bytes of unread text that may pile up before the buffer is thrown away.
constexpr size_t lineBufferLimit = 65536;
constexpr const char* stoppedHelper = "the helper was stopped and does not answer";
constexpr const char* identityOfTheModelA = "c53e236c91a06a3f4cee4c4cff9e4c6b256afd42";
constexpr const char* identityOfTheModelB = "1dd3f9f1ed3774f83fb79bd9aa5f606564905361cab9f16e6142fd25323ca2be";

bool isNonEmptyFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() > 0;
}

// Leaves out the keyword, so "error out of memory" is reported as "out of memory".
juce::String tokensAfterFirst (const juce::StringArray& tokens)
{
    juce::StringArray rest (tokens);
    rest.remove (0);
    return rest.joinIntoString (" ");
}
} // namespace

// What one separation owns. It lives on runHelperJob's stack, so its destructor is the one place
// where the sections and the process are given up after a success, a failure or a cancel.
struct StemHelperBackend::Job
{
    juce::String jobId;
    HelperProcess process;
    std::array<SharedMemoryRegion, StemProtocol::sectionCount> regions;
    std::string lineBuffer;
    // Set once a read reports the end of the helper's output, so that later calls do not read
    // again.
    bool helperGone = false;

    ~Job()
    {
        for (auto& region : regions)
            region.release();
        process.close();
    }
};

StemHelperSettings StemHelperSettings::fromInstallation()
{
    StemHelperSettings settings;
    settings.helperExe = FileLocations::getStemHelperExecutablePath();
    settings.runtimeLibrary = FileLocations::getOpenVinoRuntimeLibraryPath();
    settings.modelXml = FileLocations::getDemucsModelXmlPath();
    settings.modelBin = FileLocations::getDemucsModelBinPath();
    // Half the physical cores, held between 2 and 8: 12 cores give 6, 2 cores give 2 and not 1,
    // and 32 cores give 8 and not 16.
    settings.threads = juce::jlimit (2, 8, juce::SystemStats::getNumPhysicalCpus() / 2);
    settings.identityA = identityOfTheModelA;
    settings.identityB = identityOfTheModelB;
    return settings;
}

std::unique_ptr<StemHelperBackend> createStemSeparationBackend()
{
    return std::make_unique<StemHelperBackend> (StemHelperSettings::fromInstallation());
}

StemHelperBackend::StemHelperBackend (const StemHelperSettings& s)
    : settings (s)
{
}

// Reports the first part found missing. The model files must also hold some bytes, so an empty one
// counts as not installed.
bool StemHelperBackend::checkInstalled (juce::String& error)
{
    if (! settings.helperExe.existsAsFile())
    {
        error = "stem separation helper not installed at " + settings.helperExe.getFullPathName();
        return false;
    }
    if (! settings.runtimeLibrary.existsAsFile())
    {
        error = "OpenVINO runtime not installed at " + settings.runtimeLibrary.getParentDirectory().getFullPathName();
        return false;
    }
    if (! isNonEmptyFile (settings.modelXml) || ! isNonEmptyFile (settings.modelBin))
    {
        error = "Demucs model files not installed at " + settings.modelXml.getParentDirectory().getFullPathName();
        return false;
    }
    return checkTrusted (error);
}

bool StemHelperBackend::checkTrusted (juce::String& error) const
{
    // The helper runs the runtime and computes what the model says: another user who could
    // change either could make it do anything. Each must be as safe as the helper itself.
    for (const auto& part : { settings.runtimeLibrary, settings.modelXml, settings.modelBin })
    {
        // The folder counts as well as the file, because whoever can write to the folder can
        // replace the file in it.
        if (! FileTrust::isTrusted (part) || ! FileTrust::isTrusted (part.getParentDirectory()))
        {
            error = "the stem separation files at " + part.getParentDirectory().getFullPathName()
                  + " can be changed by other users, so they are not used";
            return false;
        }
    }
    return true;
}

StemModelInfo StemHelperBackend::modelInfo() const
{
    return { "demucs_htdemucs_v4_openvino", settings.identityA, settings.identityB, 2, 44100 };
}

bool StemHelperBackend::separate (juce::AudioBuffer<float>& source, double sourceRate, StemSeparationResult& result,
                                  const std::function<void (int)>& progress, const std::function<bool()>& cancel)
{
    // With no buffer to release, the caller's source is left as it was.
    return runHelperJob (source, nullptr, sourceRate, result, progress, cancel);
}

bool StemHelperBackend::separateAndRelease (juce::AudioBuffer<float>& source, double sourceRate,
                                            StemSeparationResult& result, const std::function<void (int)>& progress,
                                            const std::function<bool()>& cancel)
{
    const bool ok = runHelperJob (source, &source, sourceRate, result, progress, cancel);
    // A job that ended before the copy has not emptied the source yet. Doing it here means the
    // source comes back empty whether the job succeeded, failed or was cancelled.
    if (source.getNumChannels() > 0 || source.getNumSamples() > 0)
        source = juce::AudioBuffer<float>();
    return ok;
}

bool StemHelperBackend::runHelperJob (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>* toRelease,
                                      double sourceRate, StemSeparationResult& result,
                                      const std::function<void (int)>& progress, const std::function<bool()>& cancel)
{
    // Cleared for each job, so that a cancelled one does not show the reason of an earlier
    // failure.
    lastError = {};
    waitingForTurn = false;
    // The comparison is negated so that a rate that is not a number is refused along with zero and
    // negative ones.
    if (source.getNumChannels() < 1 || source.getNumSamples() < 2 || ! (sourceRate > 0.0))
    {
        lastError = "empty separation source";
        return false;
    }
    if (cancel && cancel())
        return false;

    // Channels after the second are not sent to the helper.
    const int channels = std::min (source.getNumChannels(), 2);
    // A count of 0 or 1 is refused as too short, and a negative one is refused below together with
    // those over the limit.
    const auto m = StemProtocol::stemFrameCount (source.getNumSamples(), sourceRate);
    if (m >= 0 && m < 2)
    {
        lastError = "separation source too short";
        return false;
    }
    if (m < 0 || m > StemProtocol::maxFrames)
    {
        lastError = "separation source too long";
        return false;
    }

    // Checked again for the job, since the files may have changed after checkInstalled looked at
    // them.
    if (settings.runtimeLibrary.existsAsFile() && settings.modelXml.existsAsFile() && settings.modelBin.existsAsFile()
        && ! checkTrusted (lastError))
        return false;

    StemJobArguments arguments;
    arguments.protocol = settings.protocolVersion;
    arguments.parentPid = ::getpid();
    // The shared memory's names come from this identifier: drawn from the system's random source
    // and sent only down the helper's input, so no other user can see or guess them.
    arguments.jobId = KorvoCaptureIpc::makeRandomHexToken (StemProtocol::jobIdLength);
    // A token of any other length means that no usable identifier was drawn, and the section names
    // depend on it.
    if (arguments.jobId.length() != StemProtocol::jobIdLength)
    {
        lastError = "the system's random source failed";
        return false;
    }
    arguments.modelXml = settings.modelXml;
    arguments.modelBin = settings.modelBin;
    arguments.threads = std::max (settings.threads, 1);
    arguments.sourceRate = sourceRate;
    arguments.sourceChannels = channels;
    arguments.sourceFrames = source.getNumSamples();

    Job job;
    job.jobId = arguments.jobId;
    juce::String error;
    if (! job.process.start (settings.helperExe, arguments.toArguments(), error))
    {
        lastError = error;
        return false;
    }

    const auto reporter = [&progress] (int value)
    {
        if (progress)
            progress (value);
    };
    // Returns from inside the wait for the turn leave the flag set, so it is cleared here whatever
    // the outcome.
    const bool ok = runStartedJob (job, source, toRelease, result, reporter, cancel, channels, static_cast<int> (m));
    waitingForTurn = false;
    return ok;
}

bool StemHelperBackend::runStartedJob (Job& job, const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>* toRelease,
                                       StemSeparationResult& result, const std::function<void (int)>& progress,
                                       const std::function<bool()>& cancel, int channels, int stemFrames)
{
    juce::StringArray tokens;
    if (! waitForLine (job, cancel, settings.helloTimeoutMs, "hello", "starting", tokens))
        return false;
    std::int64_t announced = 0;
    // A bare "hello" has no version and is refused too. Reading tokens[1] for the message is still
    // fine then, as a StringArray gives an empty string for an index out of range.
    if (tokens.size() < 2 || ! StemProtocol::parseDecimal (tokens[1], announced) || announced != settings.protocolVersion)
    {
        lastError = "the helper speaks protocol " + tokens[1] + ", the plugin speaks " + juce::String (settings.protocolVersion);
        return false;
    }

    // The time limit applies to one line, not to the whole wait: any line other than "ready" or
    // "error" starts it afresh, so a job can queue for much longer than the limit while the helper
    // keeps speaking.
    waitingForTurn = true;
    for (bool ready = false; ! ready;)
    {
        switch (readProtocolLine (job, cancel, settings.turnWaitTimeoutMs, tokens))
        {
            case ReadResult::cancelled:
                return false;
            case ReadResult::helperGone:
                lastError = "the helper exited while waiting for its turn";
                return false;
            case ReadResult::timedOut:
                lastError = "the helper went silent while waiting for its turn";
                return false;
            case ReadResult::stopped:
                lastError = stoppedHelper;
                return false;
            case ReadResult::gotLine:
                if (tokens[0] == "ready")
                    ready = true;
                else if (tokens[0] == "error")
                {
                    lastError = "the helper reported an error while waiting for its turn: " + tokensAfterFirst (tokens);
                    return false;
                }
                break;
        }
    }
    waitingForTurn = false;

    // Taken now because the source may be emptied below, after which it would report no samples.
    const int n = source.getNumSamples();
    for (int i = 0; i < StemProtocol::sectionCount; ++i)
    {
        // Section 0 holds the source as 4-byte floats, and the others hold one stem each as two
        // channels of them, hence 8 bytes a frame. Widening before the multiplication matters: 2
        // channels of 300,000,000 samples need 2,400,000,000 bytes, more than an int holds. The
        // sections are made only once the turn has come, so a waiting job does not tie up this
        // memory.
        const auto bytes = i == 0 ? static_cast<std::uint64_t> (channels) * static_cast<std::uint64_t> (n) * 4u
                                  : static_cast<std::uint64_t> (stemFrames) * 8u;
        if (! job.regions[static_cast<size_t> (i)].createNew (StemProtocol::sectionName (job.jobId, i), bytes))
        {
            lastError = "could not create the shared memory for the audio";
            return false;
        }
    }

    if (! job.process.writeLine (StemProtocol::mapCommandFor (job.jobId)))
    {
        lastError = "the helper stopped reading before the audio was shared";
        return false;
    }
    // The handles are closed only after the helper has confirmed its mapping. The views stay in
    // use for the copy and for the stems.
    if (! waitForLine (job, cancel, settings.helloTimeoutMs, "mapped", "mapping the shared audio", tokens))
        return false;
    for (auto& region : job.regions)
        region.closeMappingHandle();

    auto* input = static_cast<float*> (job.regions[0].getView());
    // Channels lie one after another, not interleaved: with n = 1000, the second one starts at
    // index 1000. A channel of 2,500,000 samples is copied as two full blocks and one of 402,848.
    for (int c = 0; c < channels; ++c)
        for (int start = 0; start < n; start += copyBlockSamples)
        {
            if (cancel && cancel())
                return false;
            const int count = std::min (copyBlockSamples, n - start);
            std::memcpy (input + static_cast<size_t> (c) * static_cast<size_t> (n) + static_cast<size_t> (start),
                         source.getReadPointer (c, start), static_cast<size_t> (count) * sizeof (float));
        }
    // Freed before the helper starts computing, so that the source is not held twice during the
    // long step. This may be the very object that source refers to, so source must not be read
    // below.
    if (toRelease != nullptr && (toRelease->getNumChannels() > 0 || toRelease->getNumSamples() > 0))
        *toRelease = juce::AudioBuffer<float>();

    // Sent only after the whole source is in place, since the helper may read it from here on.
    if (! job.process.writeLine ("run\n"))
    {
        lastError = "the helper stopped reading before the separation started";
        return false;
    }

    for (;;)
    {
        switch (readProtocolLine (job, cancel, settings.progressTimeoutMs, tokens))
        {
            case ReadResult::cancelled:
                return false;
            case ReadResult::helperGone:
                // Gives the process a moment to finish, so that its exit code can go into the
                // message.
                job.process.waitForExit (settings.exitWaitMs);
                lastError = "the helper exited during the separation (exit code " + job.process.exitCodeText() + ")";
                return false;
            case ReadResult::timedOut:
                lastError = "the helper stopped reporting progress";
                return false;
            case ReadResult::stopped:
                lastError = stoppedHelper;
                return false;
            case ReadResult::gotLine:
                break;
        }

        if (tokens[0] == "done")
        {
            // This order must match the sections: vocals in 1, drums in 2, bass in 3 and other in
            // 4.
            juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };
            for (int s = 0; s < 4; ++s)
            {
                auto& region = job.regions[static_cast<size_t> (s + 1)];
                const auto* view = static_cast<const float*> (region.getView());
                stems[s]->setSize (2, stemFrames);
                std::memcpy (stems[s]->getWritePointer (0), view, static_cast<size_t> (stemFrames) * sizeof (float));
                // The right channel starts stemFrames floats into the section, straight after the
                // left one.
                std::memcpy (stems[s]->getWritePointer (1), view + stemFrames, static_cast<size_t> (stemFrames) * sizeof (float));
                // Released stem by stem, so that shared memory shrinks while the result's buffers
                // grow.
                region.release();
            }
            result.sampleRate = StemProtocol::stemRate;
            job.process.waitForExit (settings.exitWaitMs);
            progress (100);
            return true;
        }
        // The helper has finished with the source, so its section can go before the stems are
        // ready.
        if (tokens[0] == "consumed")
            job.regions[0].release();
        else if (tokens[0] == "progress" && tokens.size() >= 2)
        {
            std::int64_t value = 0;
            // 100 is kept for the moment when the stems have been copied out, so "progress 100"
            // from the helper is passed over, as is a value that does not parse.
            if (StemProtocol::parseDecimal (tokens[1], value) && value < 100)
                progress (static_cast<int> (value));
        }
        else if (tokens[0] == "error")
        {
            lastError = "the helper reported an error during the separation: " + tokensAfterFirst (tokens);
            return false;
        }
    }
}

// Returns the next message or the reason why none came. Read windows without data are counted
// instead of clock time, so the limit covers the silence within one call.
StemHelperBackend::ReadResult StemHelperBackend::readProtocolLine (Job& job, const std::function<bool()>& cancel,
                                                                   int timeoutMs, juce::StringArray& tokens)
{
    const int interval = std::max (settings.pollIntervalMs, 1);
    // With a limit of 20000 ms and windows of 25 ms, 800 silent windows are allowed.
    int windows = std::max (timeoutMs / interval, 1);
    // Asks about a stopped process roughly every 250 ms, which is 10 windows of 25 ms, not after
    // each read.
    const int stoppedCheckWindows = std::max (250 / interval, 1);
    int silentWindows = 0;
    int stoppedWindows = 0;
    for (;;)
    {
        // One read can bring several lines, so the buffer is emptied first. This also delivers
        // lines that arrived just before the helper exited.
        if (StemProtocol::takeMessage (job.lineBuffer, tokens))
            return ReadResult::gotLine;

        if (cancel && cancel())
            return ReadResult::cancelled;
        if (job.helperGone)
            return ReadResult::helperGone;

        char bytes[1024];
        // Zero means the output has ended, a positive value is a number of bytes, and a negative
        // one means that nothing came within the interval.
        const int got = job.process.read (bytes, sizeof (bytes), interval);
        if (got == 0)
            job.helperGone = true;
        else if (got > 0)
        {
            // Keeps a helper that sends text without finishing a message from growing the buffer
            // without bound.
            if (job.lineBuffer.size() > lineBufferLimit)
                job.lineBuffer.clear();
            job.lineBuffer.append (bytes, static_cast<size_t> (got));
            stoppedWindows = 0;
        }
        else if (--windows <= 0)
            return ReadResult::timedOut;
        else if (++silentWindows % stoppedCheckWindows == 0)
        {
            // A stopped helper never answers: it is given up in seconds, not at the step's limit.
            stoppedWindows = job.process.isStopped() ? stoppedWindows + stoppedCheckWindows : 0;
            if (stoppedWindows * interval >= settings.stoppedLimitMs)
                return ReadResult::stopped;
        }
    }
}

// Reads until the expected keyword comes. Other lines except "error" are skipped, and each of them
// restarts the time limit.
bool StemHelperBackend::waitForLine (Job& job, const std::function<bool()>& cancel, int timeoutMs,
                                     const juce::String& expected, const juce::String& step, juce::StringArray& tokens)
{
    for (;;)
    {
        switch (readProtocolLine (job, cancel, timeoutMs, tokens))
        {
            case ReadResult::cancelled:
                return false;
            case ReadResult::helperGone:
                job.process.waitForExit (settings.exitWaitMs);
                lastError = "the helper exited while " + step + " (exit code " + job.process.exitCodeText() + ")";
                return false;
            case ReadResult::timedOut:
                lastError = "the helper went silent while " + step;
                return false;
            case ReadResult::stopped:
                lastError = stoppedHelper;
                return false;
            case ReadResult::gotLine:
                break;
        }
        if (tokens[0] == expected)
            return true;
        if (tokens[0] == "error")
        {
            lastError = "the helper reported an error while " + step + ": " + tokensAfterFirst (tokens);
            return false;
        }
    }
}
} // namespace StemSeparation
