/*
 * Runs one child program through a PipedChildProcess and keeps the two flags that tell how its
 * life went. started is set by a successful start and stays set after close, so a closed record
 * cannot start a second child. terminated is set by close and from then on hides the exit code, so
 * a caller who wants the code waits for the exit before closing.
 */
#include "plugin/files/stems/HelperProcess.h"

#include "shared/platform/FileTrust.h"
#include "shared/platform/ProcessState.h"

namespace
{
constexpr int belowNormalNice = 5;
}

HelperProcess::~HelperProcess()
{
    close();
}

bool HelperProcess::start (const juce::File& exe, const juce::StringArray& arguments, juce::String& error)
{
    // A refused or failed start leaves the flag unset, so start may be tried again.
    if (started)
    {
        error = "the helper was already started";
        return false;
    }
    if (exe == juce::File() || ! exe.existsAsFile())
    {
        error = "helper not found at " + exe.getFullPathName();
        return false;
    }
    if (! FileTrust::isTrusted (exe))
    {
        error = "the helper at " + exe.getFullPathName() + " can be changed by other users, so it is not started";
        return false;
    }

    PipedChildProcess::Options options;
    options.input = PipedChildProcess::Stream::pipe;
    options.output = PipedChildProcess::Stream::pipe;
    // A pipe nobody reads could fill up and block the child.
    options.error = PipedChildProcess::Stream::nullDevice;
    options.niceIncrement = belowNormalNice;
    options.dieWithParent = true;

    juce::String reason;
    if (! process.start (exe, arguments, options, reason))
    {
        error = reason;
        return false;
    }
    started = true;
    return true;
}

bool HelperProcess::writeLine (const juce::String& text)
{
    // No line end is added; the text must bring its own.
    const auto bytes = text.toStdString();
    return process.writeAll (bytes.data(), bytes.size());
}

int HelperProcess::read (void* buffer, size_t maxBytes, int timeoutMs)
{
    return process.readOutput (buffer, maxBytes, timeoutMs);
}

bool HelperProcess::waitForExit (int timeoutMs)
{
    return process.waitForExit (timeoutMs);
}

void HelperProcess::close()
{
    if (process.isStarted() && process.close())
        terminated = true;
}

juce::String HelperProcess::exitCodeText()
{
    if (! started || terminated || ! process.hasExited() || process.getExitCode() < 0)
        return "-1";
    return juce::String (process.getExitCode());
}

bool HelperProcess::isStopped() const
{
    return process.isStarted() && ProcessState::isStopped (process.getProcessId());
}
