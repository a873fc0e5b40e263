/*
 * Records a reel from start to saved video. Audio blocks pass through the ring and drawn frames
 * through a queue of images; the session thread writes them to a WAV file and numbered JPEG files
 * in a private work folder, then has the video encoder join them. acceptingAudio opens and closes
 * the recording, and closing it sends the session on to its final steps. cancelRequested turns
 * those steps into a clean-up, except that keepSoundOnCancel lets the sound survive. Every session
 * ends in endSession, which makes the manager Idle again.
 */
#include "plugin/reel/ReelRecordingManager.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/RuntimeStatus.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "plugin/reel/ReelAudioRing.h"
#include "plugin/reel/ReelFrameEncoder.h"
#include "plugin/reel/ReelVideoEncoder.h"
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/FolderRoots.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

class ReelRecordingManager::SessionThread : public juce::Thread
{
public:
    explicit SessionThread (ReelRecordingManager& m) : juce::Thread ("Reel Recording Thread"), manager (m) {}
    void run() override { manager.runSession (*this); }

private:
    ReelRecordingManager& manager;
};

namespace
{
// The folder that holds every reel's work folder: made private when missing, and refused when
// it is not a real folder of this user that only this user may change.
bool isPrivateFolderOfThisUser (const juce::File& folder)
{
    // lstat does not follow a link, so a link to a folder fails the directory test. The mask 0022
    // covers the write bits of group and others: mode 0755 passes, 0775 does not.
    struct stat info {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 0022) == 0;
}

// Creates the file only when no file of that name exists, so two recorders never share a name.
bool reserveFile (const juce::File& file)
{
    // O_EXCL makes the check and the creation one step. The empty file stays as the claim on the
    // name until the encoder writes the video there or cleanUpSession deletes it.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

} // namespace

ReelRecordingManager::ReelRecordingManager (RuntimeStatus& s)
    : status (s), ring (ringCapacity), scratch (2, ringCapacity)
{
    // scratch only ever holds the frames the ring's read just wrote into it; left untouched
    // until then, it takes no resident memory.
    batchSlots.reserve (frameQueueCapacity);
    // Room for 30 frames a second over the longest recording, plus a margin.
    frameTimes.reserve (30 * maxSeconds + 64);
    revealSavedVideo = [] (const juce::File& file) { DesktopReveal::revealInFileBrowser (file); };
}

ReelRecordingManager::~ReelRecordingManager()
{
    stop();
}

// Counts frames the ring accepted, not blocks it refused, so the result follows the sound handed
// to the writer: 96000 frames at 48000 Hz are 2 seconds.
double ReelRecordingManager::getAudioSeconds() const noexcept
{
    const auto rate = sessionSampleRate.load();
    return rate > 0.0f ? (double) framesPushed.load() / (double) rate : 0.0;
}

// Whatever can be refused is checked before the recording opens, so a failed start leaves the
// state Idle. Each refusal sets an error code, except when a reel is already under way.
bool ReelRecordingManager::start (bool wantHd)
{
    if (getState() != ReelState::Idle)
        return false;

    // The session stores Idle just before its thread returns, so the old thread may still be
    // running here and is joined before anything it uses is reset.
    if (thread != nullptr)
    {
        thread->waitForThreadToExit (-1);
        thread.reset();
    }

    encoderPath = FileLocations::getFfmpegExecutablePath();
    if (encoderPath == juce::File() || ::access (encoderPath.getFullPathName().toRawUTF8(), X_OK) != 0)
    {
        encoderPath = juce::File();
        status.reelErrorCode.exchange ((int) ReelErrorCode::EncoderMissing);
        return false;
    }

    const float rate = status.sampleRate.load();
    // Written as a negated comparison so that a NaN rate is refused as well.
    if (! (rate > 0.0f) || ! std::isfinite (rate))
    {
        status.reelErrorCode.exchange ((int) ReelErrorCode::SetupFailed);
        return false;
    }
    sessionSampleRate.store (rate);
    maxFrames.store ((int) (rate * (float) maxSeconds));

    const int width = wantHd ? 1080 : 540, height = wantHd ? 1920 : 960;
    // All images are replaced together, so the size of the first one speaks for the rest.
    if (frameImages[0].getWidth() != width || frameImages[0].getHeight() != height)
        for (auto& image : frameImages)
            image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    frameWidth = width;
    frameHeight = height;

    hd = wantHd;
    jpegQuality = hd ? 0.92f : 0.85f;
    if (hd && frameEncoder == nullptr)
        frameEncoder = std::make_unique<ReelFrameEncoder>();

    juce::String stamp;
    if (! prepareFolders (stamp))
    {
        status.reelErrorCode.exchange ((int) ReelErrorCode::SetupFailed);
        return false;
    }

    // ring.reset needs both sides at rest. The session thread was joined above; a push already
    // under way shows in inAudioPush and gets up to 20 waits of 1 ms to end.
    acceptingAudio.store (false);
    for (int wait = 0; wait < 20 && inAudioPush.load(); ++wait)
        juce::Thread::sleep (1);

    ring.reset();
    frameWrite.store (0);
    frameRead.store (0);
    framesPushed.store (0);
    lastCaptureTime = -1.0;
    status.reelErrorCode.exchange (0);
    status.reelCapturedSamples.exchange (0);
    status.reelDroppedFrames.exchange (0);
    status.reelAudioXruns.exchange (0);
    status.reelExportPercent.exchange (0);
    status.reelCapturePaintPeakMs.exchange (0.0f);
    status.reelFrameEncodePeakMs.exchange (0.0f);
    status.reelCancelRequested.exchange (false);
    status.reelStoppedSampleRateChanged.exchange (false);
    status.reelMaximumLengthReached.exchange (false);
    cancelRequested.store (false);
    keepSoundOnCancel.store (false);

    // Recording is open before the thread runs, so the thread never mistakes an early look for
    // an ended recording.
    state.store ((int) ReelState::Recording);
    status.reelRecordingActive.exchange (true);
    acceptingAudio.store (true);

    thread = std::make_unique<SessionThread> (*this);
    thread->startThread();
    return true;
}

// Succeeds with both a work folder and a reserved video name in place. When no name is free, the
// work folder is removed again.
bool ReelRecordingManager::prepareFolders (juce::String& stamp)
{
    const auto outputFolder = outputFolderProvider != nullptr ? outputFolderProvider() : juce::File();
    if (outputFolder == juce::File() || ! outputFolder.isDirectory())
        return false;

    stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S");

    const auto sessions = FolderRoots::installed().temporary.getChildFile (FileLocations::getReelSessionsFolderName());
    // The result is not read: if another recorder creates the folder first, the check below judges
    // that one just the same.
    if (! sessions.exists())
        ::mkdir (sessions.getFullPathName().toRawUTF8(), 0700);
    if (! isPrivateFolderOfThisUser (sessions))
        return false;

    // A unique, private folder per reel: two recorders starting in the same second never meet.
    auto pattern = sessions.getChildFile (stamp + ".XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the six X characters in place and creates the folder for this user alone,
    // so the pattern has to be writable and holds the real path afterwards.
    if (::mkdtemp (pattern.data()) == nullptr)
        return false;
    workFolder = juce::File (juce::String (pattern.c_str()));

    // The first try has no number, the second adds " (2)", and so on up to 999. The sound is later
    // saved under the same base name, so an existing WAV rules a name out before the video file is
    // created.
    for (int n = 1; n < 1000; ++n)
    {
        const auto base = "Reel " + stamp + (n > 1 ? " (" + juce::String (n) + ")" : juce::String());
        const auto video = outputFolder.getChildFile (base + ".mp4");
        if (outputFolder.getChildFile (base + ".wav").exists() || ! reserveFile (video))
            continue;
        outputFile = lastOutputFile = video;
        return true;
    }

    workFolder.deleteRecursively (false);
    workFolder = juce::File();
    return false;
}

void ReelRecordingManager::pushAudioBlock (const juce::AudioBuffer<float>& block) noexcept
{
    // Raised before acceptingAudio is read, so start, which closes acceptingAudio and then looks
    // at this flag, notices a push that got in before.
    inAudioPush.store (true);

    if (acceptingAudio.load())
    {
        const float hostRate = status.sampleRate.load();
        const float sessionRate = sessionSampleRate.load();
        const int n = block.getNumSamples();

        // The sound file was opened with one rate, so a change of rate ends the recording; what
        // was captured up to here still goes through the final steps.
        if (hostRate != sessionRate || std::isnan (hostRate) || std::isnan (sessionRate))
        {
            status.reelStoppedSampleRateChanged.exchange (true);
            acceptingAudio.store (false);
        }
        else if (n > 0 && block.getNumChannels() > 0)
        {
            // A block that does not fit is lost as a whole and counted, and the recording goes on.
            if (! ring.push (block))
            {
                status.reelAudioXruns.fetch_add (1);
            }
            else
            {
                // fetch_add returns the old count, hence the second n. The block that reaches the
                // limit is kept whole: with a limit of 1000, 900 frames plus a block of 512 end at
                // 1412.
                const int total = framesPushed.fetch_add (n) + n;
                status.reelCapturedSamples.exchange (total);
                if (total >= maxFrames.load())
                {
                    status.reelMaximumLengthReached.exchange (true);
                    acceptingAudio.store (false);
                }
            }
        }
    }

    inAudioPush.store (false);
}

// Closing acceptingAudio ends the session's loop; the thread then drains, encodes and returns to
// Idle by itself, so this call does not wait.
void ReelRecordingManager::requestFinish()
{
    if (getState() != ReelState::Recording)
        return;
    acceptingAudio.store (false);
    state.store ((int) ReelState::Finishing);
    status.reelRecordingActive.exchange (false);
    status.reelFinalizing.exchange (true);
}

// Works while recording and while finishing. The state is left for the session thread to set to
// Idle once it has cleaned up.
void ReelRecordingManager::requestCancel()
{
    if (getState() == ReelState::Idle)
        return;
    status.reelCancelRequested.exchange (true);
    cancelRequested.store (true);
    acceptingAudio.store (false);
    status.reelRecordingActive.exchange (false);
}

void ReelRecordingManager::stop()
{
    acceptingAudio.store (false);
    // A reel that was already being finished keeps its sound. The keep flag is set before the
    // cancel flag, so a session that sees this cancel also sees that the sound stays;
    // cancelRequested alone then ends the session, without the thread's exit flag.
    if (getState() == ReelState::Finishing && ! cancelRequested.load())
        keepSoundOnCancel.store (true);
    cancelRequested.store (true);

    if (thread == nullptr)
        return;
    // Every wait of the session polls the cancel flag at least every 100 ms and the encoder is
    // killed with its process group before the thread returns, so this join ends without ever
    // having to kill the thread (which would leave the encoder and the work folder behind).
    if (! keepSoundOnCancel.load())
        thread->signalThreadShouldExit();
    thread->waitForThreadToExit (-1);
    thread.reset();
}

// Returns the image to draw into, or null when the queue is full, which counts as a dropped frame.
// The index does not move, so a frame without a commitFrame leaves the same image for the next
// call.
juce::Image* ReelRecordingManager::beginFrame() noexcept
{
    const int write = frameWrite.load (std::memory_order_relaxed);
    const int read = frameRead.load (std::memory_order_acquire);
    const int free = read - write - 1 + (write >= read ? frameQueueCapacity : 0);
    if (free < 1)
    {
        status.reelDroppedFrames.fetch_add (1);
        return nullptr;
    }
    return &frameImages[(size_t) write];
}

void ReelRecordingManager::commitFrame (double timestampSeconds) noexcept
{
    const int write = frameWrite.load (std::memory_order_relaxed);
    // The time is stored before the index is released, so the session thread finds image and time
    // complete. This has to follow a beginFrame that returned an image.
    slotTimes[(size_t) write] = timestampSeconds;
    frameWrite.store ((write + 1) % frameQueueCapacity, std::memory_order_release);
    lastCaptureTime = timestampSeconds;
}

// Session thread -------------------------------------------------------------------------------

bool ReelRecordingManager::stopRequested (juce::Thread& t) const
{
    return cancelRequested.load() || t.threadShouldExit();
}

void ReelRecordingManager::runSession (juce::Thread& t)
{
    frameTimes.clear();
    framesWritten = 0;
    const auto audioFile = workFolder.getChildFile ("audio.wav");

    audioWriter = std::make_unique<ChunkedAudioWriter>();
    audioWriter->begin (false, audioFile, "wav", {}, 2, sessionSampleRate.load(), 24, &t);

    bool audioFailed = false, framesFailed = false;
    // The loop ends by a finish, a cancel, the length limit or a rate change, all of which close
    // acceptingAudio. A failed write leaves it early.
    while (! t.threadShouldExit() && acceptingAudio.load())
    {
        if (! drainAudioRing())
        {
            audioFailed = true;
            break;
        }
        if (! encodePendingFrames())
        {
            framesFailed = true;
            break;
        }
        juce::Thread::sleep (5);
    }

    // One last pass takes what arrived since the previous one. A plain cancel skips it, as its
    // files are deleted anyway.
    const bool keepSound = keepSoundOnCancel.load();
    if (! audioFailed && ! framesFailed && ((! cancelRequested.load() && ! t.threadShouldExit()) || keepSound))
    {
        // Gives a push or a frame that was under way when the recording closed time to land.
        juce::Thread::sleep (33);
        if (! drainAudioRing())
            audioFailed = true;
        else if (! encodePendingFrames())
            framesFailed = true;
    }

    // Finished before any branch below, since the sound file may be moved or encoded there.
    const bool finished = audioWriter->finish();
    audioWriter.reset();

    auto code = ReelErrorCode::None;
    // Tested first, so a cancel ends without an error code even if a write failed too. The sound
    // is moved out before the work folder is deleted.
    if (stopRequested (t))
    {
        if (keepSoundOnCancel.load() && finished && ! audioFailed)
            keepRecordedSound (audioFile);
        cleanUpSession (true);
    }
    // A frame that failed before any sound arrived leaves the audio writer unopened, so its
    // finish fails too; the frame is the failure that hit.
    else if (audioFailed || (! finished && ! framesFailed))
    {
        cleanUpSession (true);
        code = ReelErrorCode::AudioWriteFailed;
    }
    else if (framesFailed || framesWritten == 0 || ! writeFrameList (workFolder.getChildFile ("frames.txt")))
    {
        cleanUpSession (true);
        code = ReelErrorCode::FrameWriteFailed;
    }
    else if (! runVideoEncoder (t, workFolder.getChildFile ("frames.txt"), audioFile))
    {
        // The sound file is already complete here, so a stop during encoding can still keep it. An
        // encoder ended by a cancel is not reported as a failure.
        if (keepSoundOnCancel.load())
            keepRecordedSound (audioFile);
        cleanUpSession (true);
        code = stopRequested (t) ? ReelErrorCode::None : ReelErrorCode::EncoderFailed;
    }
    else
    {
        audioFile.moveFileTo (outputFile.withFileExtension (".wav"));
        cleanUpSession (false);
        status.reelExportPercent.exchange (100);
        if (auto reveal = revealSavedVideo)
        {
            // The callback runs later, when this manager may be gone or on another reel, so it
            // holds copies and no pointer to this.
            const auto video = outputFile;
            juce::MessageManager::callAsync ([reveal, video] { reveal (video); });
        }
    }

    endSession (code);
}

// Saves the sound beside the video's name, "Reel x.mp4" giving "Reel x.wav". cleanUpSession then
// deletes just the video file.
void ReelRecordingManager::keepRecordedSound (const juce::File& audioFile)
{
    if (audioFile.existsAsFile() && outputFile != juce::File())
        audioFile.moveFileTo (outputFile.withFileExtension (".wav"));
}

void ReelRecordingManager::endSession (ReelErrorCode code)
{
    acceptingAudio.store (false);
    status.reelErrorCode.exchange ((int) code);
    status.reelRecordingActive.exchange (false);
    status.reelFinalizing.exchange (false);
    status.reelCancelRequested.exchange (false);
    // Stored last, so whoever sees Idle also finds the error code and the flags settled.
    state.store ((int) ReelState::Idle);
}

bool ReelRecordingManager::drainAudioRing()
{
    // An empty ring counts as success; false means that the writer failed. scratch has the ring's
    // capacity, which read requires.
    if (ring.read (scratch) < 1)
        return true;
    return audioWriter->writeBufferChunked (scratch, 0);
}

bool ReelRecordingManager::encodePendingFrames()
{
    // In HD the workers and this thread make a batch of three; otherwise this thread takes one
    // frame at a time. encodeJobs[0] belongs to this thread, and job i to worker i - 1.
    const int batchSize = hd && frameEncoder != nullptr ? ReelFrameEncoder::workerCount + 1 : 1;
    auto& own = encodeJobs[0];

    for (;;)
    {
        const int read = frameRead.load (std::memory_order_relaxed);
        // Negative once the write index has wrapped: in a queue of 8, read 6 and write 1 give -5,
        // corrected to 3 waiting frames.
        int queued = frameWrite.load (std::memory_order_acquire) - read;
        if (queued < 0)
            queued += frameQueueCapacity;
        const int count = juce::jmin (queued, batchSize);
        if (count < 1)
            return true;

        batchSlots.clear();
        for (int i = 0; i < count; ++i)
            batchSlots.push_back ((read + i) % frameQueueCapacity);

        // Workers start before this thread's own job so that the batch is compressed at the same
        // time. File numbers follow queue order, whichever job ends first.
        for (int i = 1; i < count; ++i)
        {
            auto& job = encodeJobs[(size_t) i];
            job.image = &frameImages[(size_t) batchSlots[(size_t) i]];
            job.file = workFolder.getChildFile (makeReelFrameFileName (framesWritten + i));
            job.quality = jpegQuality;
            job.succeeded = false;
            job.elapsedMs = 0.0;
            frameEncoder->begin (i - 1, job);
        }

        own.image = &frameImages[(size_t) batchSlots[0]];
        own.file = workFolder.getChildFile (makeReelFrameFileName (framesWritten));
        own.quality = jpegQuality;
        ReelFrameEncoder::run (own);

        bool ok = own.succeeded;
        double peak = own.elapsedMs;
        // Every worker is waited for even after a failure, because it still reads an image that is
        // handed back below.
        for (int i = 1; i < count; ++i)
        {
            frameEncoder->wait (i - 1);
            ok = ok && encodeJobs[(size_t) i].succeeded;
            peak = juce::jmax (peak, encodeJobs[(size_t) i].elapsedMs);
        }

        // Times and count grow together and just for a complete batch, because the frame list
        // derives each file name from the position of its time.
        if (ok)
        {
            for (const int slot : batchSlots)
                frameTimes.push_back (slotTimes[(size_t) slot]);
            framesWritten += count;
        }
        if (peak > (double) status.reelFrameEncodePeakMs.load())
            status.reelFrameEncodePeakMs.exchange ((float) peak);

        // Hands the images back to beginFrame, on failure too. An earlier store would let new
        // drawing overwrite an image still being compressed.
        frameRead.store ((read + count) % frameQueueCapacity, std::memory_order_release);
        if (! ok)
            return false;
    }
}

bool ReelRecordingManager::writeFrameList (const juce::File& listFile)
{
    return listFile.replaceWithText (makeFrameListText (frameTimes, getAudioSeconds()), false, false, "\r\n");
}

// Blocks the session thread until the encoder is done, so the callbacks may refer to t and this.
// Any outcome but saved gives false; the caller tells a cancel from a failure through
// stopRequested.
bool ReelRecordingManager::runVideoEncoder (juce::Thread& t, const juce::File& listFile, const juce::File& audioFile)
{
    ReelVideoEncoder::Request request;
    request.program = encoderPath;
    request.frameList = listFile;
    request.audio = audioFile;
    request.video = outputFile;
    request.audioSeconds = getAudioSeconds();
    request.timeLimitMs = ReelVideoEncoder::timeLimitForSeconds (request.audioSeconds);
    request.shouldStop = [this, &t] { return stopRequested (t); };
    request.onProgress = [this] (int percent) { status.reelExportPercent.exchange (percent); };

    encoderError.clear();
    const auto outcome = ReelVideoEncoder::encode (request, encoderError);
    return outcome == ReelVideoEncoder::Outcome::saved;
}

// The work folder goes in either case. deleteOutput also removes the reserved video file, be it
// still empty or partly written.
void ReelRecordingManager::cleanUpSession (bool deleteOutput)
{
    if (workFolder != juce::File())
        workFolder.deleteRecursively (false);
    if (deleteOutput && outputFile.existsAsFile())
        outputFile.deleteFile();
}

juce::String ReelRecordingManager::makeReelFrameFileName (int index)
{
    // Index 42 becomes "frame000042.jpg".
    return "frame" + juce::String (index).paddedLeft ('0', 6) + ".jpg";
}

juce::String ReelRecordingManager::makeFrameListText (const std::vector<double>& times, double audioSeconds)
{
    juce::String text;
    const auto count = times.size();
    for (size_t i = 0; i < count; ++i)
    {
        // A frame lasts until the next one's time, and the last until the sound ends, but at least
        // 1/30 s. Times 0.0 and 0.04 with 0.1 s of sound give 0.04 and 0.06; with 0.05 s the last
        // would get 0.01 and is raised to 0.033333.
        const double next = i + 1 < count ? times[i + 1] : audioSeconds;
        double duration = next - times[i];
        if (i + 1 == count)
            duration = juce::jmax (duration, 1.0 / 30.0);
        text << "file '" << makeReelFrameFileName ((int) i) << "'\n"
             << "duration " << juce::String (duration, 6) << "\n";
    }
    // The last file is named once more without a duration, since ffmpeg's concat reader may
    // otherwise not honour the duration of the final entry.
    if (count > 0)
        text << "file '" << makeReelFrameFileName ((int) count - 1) << "'\n";
    return text;
}

bool ReelRecordingManager::writeJpegFile (const juce::Image& image, const juce::File& file, float quality)
{
    return ReelFrameEncoder::writeJpeg (image, file, quality);
}
