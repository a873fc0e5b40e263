/*
 * Maps the capture ring that another process fills and records takes from it into WAV files.
 * mapRing() opens the shared section and hands it to the monitor; startTake() then launches the
 * capture thread, whose run() calls beginSession(), drainRing() in a loop and finishSession(). The
 * threads meet in atomics: takeState tells how far a take has come, stopAt with stopRequested ends
 * it at a chosen frame, and shutdownRequested throws it away. The ring must stay mapped until the
 * capture thread has ended, since that thread reads it without a lock.
 */
#include "plugin/capture/CaptureManager.h"
#include "plugin/capture/CaptureMonitor.h"
#include "plugin/core/ProductNames.h"
#include "plugin/core/RuntimeStatus.h"
#include "shared/capture-protocol/CaptureProtocol.h"
#include "shared/platform/FolderRoots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace KorvoCaptureIpc;

namespace
{
constexpr const char* takeComment = "Korvo Sampler External Record capture";
}

class CaptureThread : public juce::Thread
{
public:
    explicit CaptureThread (CaptureManager& m) : juce::Thread ("Browser Capture Thread"), manager (m) {}
    void run() override;
    CaptureManager& manager;
};

CaptureManager::CaptureManager (RuntimeStatus& s, CaptureMonitor& m) : status (s), monitor (m) {}

CaptureManager::~CaptureManager()
{
    shutdown();
    region.release();
}

// Ends the thread and waits for it. The exit signal also makes run() leave keep false, so a take
// still recording is thrown away; a caller that wants it kept must set stopAt and stopRequested
// and let the thread end by itself first, as mapRing() does.
void CaptureManager::stopThread()
{
    if (captureThread != nullptr)
    {
        captureThread->signalThreadShouldExit();
        captureThread->notify();
        // The writer owns a file: the thread is never killed, it leaves between two drains.
        while (captureThread->isThreadRunning())
            juce::Thread::sleep (2);
        captureThread.reset();
    }
}

bool CaptureManager::mapRing (const juce::String& name, std::uint64_t bytes)
{
    // A take on the old ring is closed at the frame written last. Waiting until its thread has
    // ended brings takeState back to 0, so detachRing() below unmaps at once instead of deferring.
    if (captureThread != nullptr && takeState.load() != 0)
    {
        if (takeState.load() == 2)
            status.captureTakeRendering.exchange (true);
        if (ring != nullptr)
            stopAt = ringLoad (ring->writeIndex);
        // stopAt is stored before stopRequested, because drainRing() uses stopAt as soon as it
        // sees the flag.
        stopRequested = true;
        captureThread->notify();
        while (captureThread->isThreadRunning())
            juce::Thread::sleep (2);
    }
    deferredRelease = false;
    detachRing();

    // The section must have exactly the announced size and belong to this user before a byte of
    // it is touched; the header is checked after that.
    if (! region.openExisting (name.toStdString(), bytes) || ! ringHeaderAcceptable (region.getView(), bytes))
    {
        region.release();
        status.captureErrorCode.exchange ((int) CaptureError::sharedMemoryFailed);
        return false;
    }
    ring = static_cast<CaptureRingHeader*> (region.getView());
    capacityFrames = ringLoad (ring->capacityFrames);
    channelCount = ringLoad (ring->channelCount);
    dataOffset = ringLoad (ring->dataOffset);
    status.captureErrorCode.exchange (0);
    meterIndex = ringLoad (ring->writeIndex);

    monitor.stop();
    monitor.attach (ring, capacityFrames, channelCount, dataOffset);
    // The follower polls every 3 ms; it runs only when the monitor is heard at all.
    if (status.captureMonitorEnabled.load())
        monitor.beginThread();
    return true;
}

// With no take the ring goes at once. During a take the capture thread still reads it, and
// unmapRing() would throw the take away through stopThread(), so the take is only asked to end at
// the current write index and deferredRelease records that the ring is still to be released.
void CaptureManager::detachRing()
{
    monitor.stop();
    const int state = takeState.load();
    if (state == 0)
    {
        unmapRing();
        return;
    }
    if (state == 2)
        status.captureTakeRendering.exchange (true);
    if (ring != nullptr)
        stopAt = ringLoad (ring->writeIndex);
    stopRequested = true;
    deferredRelease = true;
    if (captureThread != nullptr)
        captureThread->notify();
}

void CaptureManager::unmapRing()
{
    stopThread();
    monitor.stop();
    ring = nullptr;
    capacityFrames = channelCount = dataOffset = meterIndex = 0;
    deferredRelease = false;
    region.release();
}

void CaptureManager::startTake()
{
    if (ring == nullptr)
        return;
    stopThread();
    formatGeneration = 0;
    sampleRate = 0;
    channels = 0;
    framesWritten = 0;
    stopRequested = false;
    shutdownRequested = false;
    stopAt = 0;

    // Moving readIndex up to writeIndex skips what is waiting in the ring, so the take begins with
    // frames that arrive from now on.
    ringStore (ring->readIndex, ringLoad (ring->writeIndex));
    ringExchange (ring->droppedBlocks, 0);
    ringStore (ring->consumerActive, 1);

    takeState = 1;
    status.captureRecording.exchange (true);
    updateRecordedSeconds();
    // The callback runs here on the caller's thread; the capture thread uses only the stored
    // result.
    folderForTakes = recordingsFolder ? recordingsFolder() : juce::File();

    captureThread = std::make_unique<CaptureThread> (*this);
    captureThread->startThread();
}

void CaptureManager::requestStop()
{
    const int state = takeState.load();
    if ((state != 1 && state != 2) || ring == nullptr)
        return;
    if (state == 2)
        status.captureTakeRendering.exchange (true);
    stopAt = ringLoad (ring->writeIndex);
    stopRequested = true;
    if (captureThread != nullptr)
        captureThread->notify();
}

void CaptureManager::updateRecordedSeconds()
{
    // Whole seconds, rounded down: 100000 frames at 48000 give 2. Until the format is known the
    // rate is 0 and must not divide.
    const int rate = sampleRate.load();
    status.captureRecordedSeconds.exchange (rate < 1 ? 0 : (std::int32_t) (framesWritten.load() / rate));
}

juce::File CaptureManager::privateFallbackFolder()
{
    auto pattern = FolderRoots::installed().temporary.getChildFile ("Korvo Sampler Recordings XXXXXX").getFullPathName().toStdString();
    // mkdtemp() creates the folder for this user only and replaces the six X in the string itself,
    // so pattern holds the real path afterwards.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}

juce::File CaptureManager::nameTakeFile() const
{
    auto folder = folderForTakes;
    if (folder == juce::File() || ! folder.createDirectory())
        folder = privateFallbackFolder();
    if (folder == juce::File())
        return {};
    const auto stamp = juce::Time::getCurrentTime().formatted (ProductNames::captureTakeTimeFormat);
    auto file = folder.getChildFile (juce::String (ProductNames::captureTakePrefix) + " " + stamp + ".wav");
    return file.exists() ? file.getNonexistentSibling (true) : file;
}

bool CaptureManager::beginSession (juce::Thread& thread)
{
    while (ringLoad (ring->sampleRate) == 0 || channelCount == 0)
    {
        if (thread.threadShouldExit() || shutdownRequested.load() || stopRequested.load())
            return false;
        thread.wait (5);
    }
    // The generation is read before the rate: if the format changes in between, run() finds a
    // different generation on its first pass and compares the format again. Read the other way
    // round, the change would go unseen.
    formatGeneration = ringLoad (ring->formatGeneration);
    sampleRate = (int) ringLoad (ring->sampleRate);
    channels = (int) channelCount;

    takeFile = nameTakeFile();
    writer.reset();
    // Without a file the first drain fails and the take ends as a failed write. An opening that
    // fails is not checked here either: it fails the first write the same way.
    if (takeFile != juce::File())
    {
        writer = std::make_unique<ChunkedAudioWriter>();
        writer->begin (false, takeFile, "wav", takeComment, channels.load(), (float) sampleRate.load(), 24, &thread);
    }
    // drainRing() takes at most capacityFrames at a time, so these buffers hold the largest drain.
    interleaved.assign ((size_t) capacityFrames * (size_t) channels.load(), 0.0f);
    planar.setSize (channels.load(), (int) capacityFrames);
    takeState = 2;
    updateRecordedSeconds();
    return true;
}

bool CaptureManager::drainRing (bool& done)
{
    done = false;
    auto limit = capacityFrames;
    const auto r = ringLoad (ring->readIndex);
    if (stopRequested.load())
    {
        if (r == stopAt.load())
        {
            done = true;
            return true;
        }
        // Frames written after the stop request stay out of the take. The unsigned difference
        // holds across the index wrap: with stopAt 5 and r 4294967290 it is 11.
        limit = std::min (stopAt.load() - r, capacityFrames);
    }
    const auto w = ringLoad (ring->writeIndex);
    if (w == r)
        return true;
    const auto n = std::min (limit, w - r);
    copyRingFrames (ring, r, n, interleaved.data());
    // readIndex moves only after the copy, because it tells the producer which frames have been
    // taken. The file write comes later, so it does not hold these frames in the ring.
    ringStore (ring->readIndex, r + n);
    if (n == 0)
        return true;

    const int ch = channels.load();
    // The writer gets the buffer without a frame count, so its length must be exactly n.
    if (planar.getNumSamples() != (int) n)
        planar.setSize (ch, (int) n, false, false, true);
    for (int c = 0; c < ch; ++c)
    {
        auto* dest = planar.getWritePointer (c);
        for (std::uint32_t j = 0; j < n; ++j)
            dest[j] = interleaved[(size_t) c + (size_t) ch * j];
    }
    if (writer == nullptr || ! writer->writeBufferChunked (planar, 0))
        return false;

    framesWritten += n;
    updateRecordedSeconds();
    if (stopRequested.load() && ringLoad (ring->readIndex) == stopAt.load())
        done = true;
    return true;
}

void CaptureThread::run()
{
    auto& m = manager;
    int code = 0;
    if (m.beginSession (*this))
    {
        while (! threadShouldExit() && ! m.shutdownRequested.load())
        {
            auto* header = m.ring;
            // A new generation with the same rate and channel count is just taken over. A real
            // change ends the take, as one WAV file has one format; frames already written are
            // kept and the error is reported.
            if (ringLoad (header->formatGeneration) != m.formatGeneration.load())
            {
                if ((int) ringLoad (header->sampleRate) != m.sampleRate.load() || (int) ringLoad (header->channelCount) != m.channels.load())
                {
                    code = (int) CaptureError::formatChanged;
                    break;
                }
                m.formatGeneration = ringLoad (header->formatGeneration);
            }
            bool done = false;
            if (! m.drainRing (done))
            {
                code = (int) CaptureError::writeFailed;
                break;
            }
            if (done)
                break;
            wait (5);
        }
    }

    ringStore (m.ring->consumerActive, 0);
    // The producer's refusals during the take, taken with the reset so that none is lost.
    m.droppedDuringTake = ringExchange (m.ring->droppedBlocks, 0);
    m.status.captureRingOverruns.exchange ((std::int32_t) m.droppedDuringTake.load());

    bool keep = false;
    // After a shutdown or exit request keep stays false, so finishSession() hands no take on.
    if (! m.shutdownRequested.load() && ! threadShouldExit())
    {
        keep = m.framesWritten.load() > 0;
        // Nothing came: an empty take, unless capture was denied, which then stays the reason.
        if (! keep && code == 0)
            code = m.status.captureAuthorization.load() == (int) KorvoCaptureIpc::CaptureAuthorizationWire::denied
                       ? (int) CaptureError::captureDenied
                       : (int) CaptureError::emptyTake;
    }
    m.finishSession (code, keep);
}

void CaptureManager::finishSession (int code, bool keep)
{
    takeState = 3;
    if (writer != nullptr)
    {
        // A failed write has already removed the file; a failed finish removes it here.
        const bool finished = writer->finish();
        writer.reset();
        if (! finished)
        {
            if (code == 0 && keep)
                code = (int) CaptureError::writeFailed;
            keep = false;
        }
    }
    if (! keep && takeFile != juce::File() && ! takeFile.isDirectory())
        takeFile.deleteFile();

    // A take cut short by a lost or silent companion is kept and stays marked by that error.
    const int current = status.captureErrorCode.load();
    // A nonzero code replaces even those two errors; only a code of 0 leaves them standing.
    if (code != 0 || (current != (int) CaptureError::connectionLost && current != (int) CaptureError::companionNotAnswering))
        status.captureErrorCode.exchange (code);
    status.captureRecording.exchange (false);
    takeState = 0;

    if (keep && onTakeFinished && takeFile.existsAsFile())
    {
        // Callback and file are captured by value: the call runs later, when a new take may have
        // replaced takeFile.
        juce::MessageManager::callAsync ([callback = onTakeFinished, file = takeFile] { callback (file); });
    }
    else
    {
        status.captureTakeRendering.exchange (false);
    }
    if (onStateChanged)
        juce::MessageManager::callAsync ([callback = onStateChanged] { callback(); });
}

void CaptureManager::shutdown()
{
    shutdownRequested = true;
    stopThread();
    writer.reset();
    takeState = 0;
    status.captureRecording.exchange (false);
    status.captureTakeRendering.exchange (false);
    monitor.stop();
}

float CaptureManager::readMeterLevel() noexcept
{
    if (ring == nullptr || capacityFrames == 0 || channelCount == 0)
        return 0.0f;
    const auto write = KorvoCaptureIpc::ringLoad (ring->writeIndex);
    if (write == meterIndex)
        return 0.0f;
    const auto frames = std::min<std::uint32_t> (capacityFrames, write - meterIndex);
    const auto* samples = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring) + dataOffset);
    float level = 0.0f;
    // The loop tests for inequality, as write may have wrapped past 0 and be smaller than i.
    for (std::uint32_t i = write - frames; i != write; ++i)
    {
        // The mask needs a capacity that is a power of two: with 1024, index 1030 lands on frame
        // 6.
        const auto* frame = samples + (size_t) (i & (capacityFrames - 1)) * channelCount;
        for (std::uint32_t c = 0; c < channelCount; ++c)
            level = std::max (level, std::abs (frame[c]));
    }
    meterIndex = write;
    // A NaN sample loses the comparison in std::max and is passed over; an infinite one makes the
    // level infinite, which is reported as 0.
    return std::isfinite (level) ? std::min (level, 1.0f) : 0.0f;
}
