/*
 * Compresses images to JPEG files, either on the calling thread or on workers that sleep until
 * begin hands them a job. The job pointer crosses over atomically, and wait returns once the
 * worker has filled in the job's result. A worker holds one job at a time, so each begin needs its
 * wait before the next.
 */
#include "plugin/reel/ReelFrameEncoder.h"

class ReelFrameEncoder::Worker : public juce::Thread
{
public:
    Worker() : juce::Thread ("Reel Frame Encode") { startThread(); }
    ~Worker() override
    {
        // The worker sleeps without a limit, so the flag is set first and the wake follows;
        // without the wake the join would not end.
        signalThreadShouldExit();
        wake.signal();
        waitForThreadToExit (-1);
    }

    void begin (Job& next)
    {
        job = &next;
        // Reset before the wake, or a quick worker's signal could be erased and wait would block
        // for good.
        done.reset();
        wake.signal();
    }

    void wait() { done.wait (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            wake.wait (-1);
            if (threadShouldExit())
                break;
            if (auto* current = job.exchange (nullptr))
            {
                ReelFrameEncoder::run (*current);
                done.signal();
            }
        }
    }

private:
    std::atomic<Job*> job { nullptr };
    // done stays signalled until the next begin, so a wait that comes after the job has ended
    // returns at once.
    juce::WaitableEvent wake, done { true };
};

ReelFrameEncoder::ReelFrameEncoder()
{
    for (auto& worker : workers)
        worker = std::make_unique<Worker>();
}

ReelFrameEncoder::~ReelFrameEncoder() = default;

void ReelFrameEncoder::begin (int worker, Job& job) { workers[(size_t) worker]->begin (job); }

void ReelFrameEncoder::wait (int worker) { workers[(size_t) worker]->wait(); }

bool ReelFrameEncoder::writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    juce::MemoryBlock scratch;
    return writeJpeg (image, file, quality, scratch);
}

bool ReelFrameEncoder::writeJpeg (const juce::Image& image, const juce::File& file, float quality, juce::MemoryBlock& scratch)
{
    if (! image.isValid())
        return false;

    // Compressed in memory first: the framework's JPEG writer crashes when its stream fails
    // (a full disk), so only a plain file write can meet one.
    {
        // The inner scope matters: the stream trims scratch to the bytes written when it is
        // destroyed, and getSize is read after that.
        juce::MemoryOutputStream compressed (scratch, false);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (quality);
        if (! jpeg.writeImageToStream (image, compressed))
            return false;
    }

    // An output stream opens an existing file at its end, so an old image has to be deleted first.
    file.deleteFile();
    juce::FileOutputStream stream (file, 16384);
    if (! stream.openedOk() || ! stream.write (scratch.getData(), scratch.getSize()))
        return false;
    // Buffered bytes may fail only when flushed, so the status is read afterwards.
    stream.flush();
    return stream.getStatus().wasOk();
}

void ReelFrameEncoder::run (Job& job)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    job.succeeded = job.image != nullptr && writeJpeg (*job.image, job.file, job.quality, job.compressed);
    job.elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
}
