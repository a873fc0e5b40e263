/*
 * Cuts chops out of track audio, shapes and renders each one, and writes them as separate files or
 * packs them into a zip. run calls doExport and posts its result to the message thread. doExport
 * gathers the audio, settles a file for each job and hands it to exportJob, which does the sound
 * work and the writing. A chop left out turns the result false without stopping the loop, while a
 * stop request ends it. An archive is built last, from files in a temporary folder.
 */
#include "plugin/files/export/ChopExportThread.h"

#include "plugin/core/WorkerBoundary.h"
#include "plugin/engine/ExportBitDepths.h"
#include "plugin/engine/shaping/PlaybackTransform.h"
#include "plugin/files/BufferReversal.h"
#include "plugin/files/export/ExportFolders.h"
#include "plugin/files/export/ExportNames.h"
#include "plugin/files/export/ExportZipWriter.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/PrivateTempFolder.h"

#include <algorithm>
#include <cmath>

using namespace ChopExport;

namespace
{
void applyLinearFades (juce::AudioBuffer<float>& audio, int fadeIn, int fadeOut)
{
    const int n = audio.getNumSamples();
    if (fadeIn > 0)
        audio.applyGainRamp (0, fadeIn, 0.0f, 1.0f);
    if (fadeOut > 0)
        audio.applyGainRamp (n - fadeOut, fadeOut, 1.0f, 0.0f);
}

int fadeFrames (float seconds, float rate, int length)
{
    // Half the length is the limit, so a fade in and a fade out cannot overlap: 0.5 s at 44100 Hz
    // is 22050 samples, but a chop of 1000 gets 500. Negative seconds give 0.
    return std::min (length / 2, (int) std::lround (std::max (0.0f, seconds) * rate));
}

bool channelsEqual (const juce::AudioBuffer<float>& audio)
{
    return audio.getNumChannels() == 2
        && std::equal (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples(), audio.getReadPointer (1));
}
} // namespace

ChopExportThread::ChopExportThread (ChopExportRequest request)
    : juce::Thread ("Chop Exporting Thread"), in (std::move (request))
{
}

ChopExportThread::~ChopExportThread()
{
    // run uses the members of this object, so the destructor asks it to stop and waits up to 5
    // seconds before they go.
    stopThread (5000);
}

bool ChopExportThread::exportJob (const ChopExportJob& job, int index,
                                  const juce::File& file, const std::array<std::shared_ptr<const juce::AudioBuffer<float>>, 9>& audio)
{
    const auto leaveOut = [&] (const juce::String& why) {
        problems.add (job.name + ": " + why);
        return false;
    };
    if (file == juce::File())
        return leaveOut ("no file to write");
    if (job.trackIndex < 0 || job.trackIndex > 8 || audio[(size_t) job.trackIndex] == nullptr
        || audio[(size_t) job.trackIndex]->getNumSamples() == 0)
        return leaveOut ("its track has no audio");

    const auto& source = *audio[(size_t) job.trackIndex];
    // The end is clamped first and the start against it, so the length is never negative. With
    // 1000 source samples, 900 to 1200 becomes 100 samples, while 1100 to 1200 becomes 1000 to
    // 1000 and is left out.
    const int end = std::clamp (job.endSample, 0, source.getNumSamples());
    const int start = std::clamp (job.startSample, 0, end);
    const int length = end - start;
    if (length < 1)
        return leaveOut ("its range holds no audio");

    juce::AudioBuffer<float> chop (source.getNumChannels(), length);
    for (int c = 0; c < source.getNumChannels(); ++c)
        chop.copyFrom (c, 0, source, c, start, length);
    if (job.reverse)
    {
        juce::AudioBuffer<float> reversed;
        if (! reverseAudioBuffer (chop, reversed, this))
            return false;
        chop = std::move (reversed);
    }

    if (! job.held)
    {
        const float fadeIn = job.fadeInSeconds < 0.0f ? in.defaultFadeInSeconds : job.fadeInSeconds;
        const float fadeOut = job.fadeOutSeconds < 0.0f ? in.defaultFadeOutSeconds : job.fadeOutSeconds;
        if (fadeIn > 0.0f || fadeOut > 0.0f)
            applyLinearFades (chop, fadeFrames (fadeIn, job.sampleRate, length), fadeFrames (fadeOut, job.sampleRate, length));
        applyChopEnvelope (chop, 0, length, 0, length, job.envelope, job.sampleRate);
    }
    else
    {
        applyChopEnvelopeOpenEnded (chop, 0, length, 0, job.envelope, job.sampleRate);
    }
    if (job.volumeDb != 0.0f)
        chop.applyGain (gainFromDecibels (job.volumeDb));

    OfflineRenderSettings settings;
    settings.speedSemitones = job.speedSemitones;
    settings.pitchSemitones = job.pitchSemitones;
    settings.tempoOffset = job.tempoOffset;
    settings.originalTempo = job.originalTempo;
    settings.rack = job.rack;
    settings.disableGainReduction = in.disableGainReduction;
    settings.disableLimiter = in.disableLimiter;
    settings.includeEffectTails = in.includeEffectTails;
    settings.sampleRate = job.sampleRate;

    const int count = std::max ((int) in.jobs.size(), 1);
    juce::AudioBuffer<float> rendered;
    juce::String error;
    const bool ok = renderChopOffline (chop, settings, job.tail, job.automation, in.declickSeconds, rendered, this,
                                       [&] (int p) {
                                           // Each job has an equal share of the progress: with 4
                                           // jobs, the second at 50 percent reports (100 + 50) / 4
                                           // = 37.
                                           if (in.onProgress)
                                               in.onProgress ((index * 100 + p) / count);
                                       },
                                       error);
    // Asked before the result is looked at, so a render cut off by a stop is not listed as a
    // problem.
    if (threadShouldExit())
        return false;
    if (! ok || rendered.getNumSamples() == 0)
        return leaveOut ("the render failed: " + error);

    if (! job.held)
    {
        // The ramp is measured on the rendered audio, whose length can differ from the chop's:
        // 0.005 s at 48000 Hz is 240 samples, but never more than half of what was rendered.
        const int declick = std::min (rendered.getNumSamples() / 2, (int) std::lround (in.declickSeconds * job.sampleRate));
        if (declick > 0)
            rendered.applyGainRamp (rendered.getNumSamples() - declick, declick, 1.0f, 0.0f);
    }

    double rate = job.sampleRate;
    // A requested rate wins over the imported file's: with exportSampleRate at 0, a 48000 Hz
    // source rendered at 44100 is aimed at 48000.
    const auto targetRate = in.exportSampleRate > 0 ? in.exportSampleRate : job.sourceRate;
    if (exportRateDiffers (targetRate, rate))
    {
        juce::AudioBuffer<float> resampled;
        if (! in.resampler (rendered, resampled, rate, targetRate, [this] { return threadShouldExit(); }))
            return leaveOut ("it could not be brought to " + juce::String (targetRate) + " Hz");
        rendered = std::move (resampled);
        rate = targetRate;
    }

    // Clipping follows the resampler, since resampling can overshoot the peaks it was given.
    for (int c = 0; c < rendered.getNumChannels(); ++c)
        juce::FloatVectorOperations::clip (rendered.getWritePointer (c), rendered.getReadPointer (c), -0.99f, 0.99f,
                                           rendered.getNumSamples());
    // Identical channels shrink to one before the writer is told the channel count; a single
    // differing sample keeps both.
    if (channelsEqual (rendered))
        rendered.setSize (1, rendered.getNumSamples(), true);

    ChunkedAudioWriter writer;
    writer.begin (false, file, in.formatKey, job.comment, rendered.getNumChannels(), (float) rate,
                  chooseExportBitDepth (in.formatKey, in.requestedBitDepth, job.sourceBitDepth), this);
    if (! writer.writeBufferChunked (rendered, 0) || ! writer.finish())
        return leaveOut (writer.getLastError());

    if (in.onProgress)
        in.onProgress ((index * 100 + 100) / count);
    return true;
}

bool ChopExportThread::doExport()
{
    if (in.jobs.empty())
        return true;
    if (! ChunkedAudioWriter::isKnownFormatKey (in.formatKey))
    {
        problems.add ("Unknown format: " + in.formatKey);
        return false;
    }

    // Copies the pointers only. A wanted stem takes its track's place in this copy, and one that
    // fails to load leaves null there, so its chops are left out instead of being cut from the
    // full track.
    auto audio = in.trackAudio;
    for (int t = 0; t < 9; ++t)
    {
        if (! in.stemWanted[(size_t) t])
            continue;
        if (threadShouldExit())
            return false;
        auto stem = std::make_shared<juce::AudioBuffer<float>>();
        audio[(size_t) t] = in.loadStem && in.loadStem (t, *stem) ? stem : nullptr;
    }

    PrivateTempFolder work;
    // Its destructor runs on every way out and deletes folders made here that are still empty,
    // such as when no chop was written.
    ExportFolders madeFolders;
    juce::File folder = in.target;
    if (in.mode == ChopExportMode::zipArchive)
    {
        juce::String error;
        if (! work.create ("KorvoChopExport", error))
        {
            problems.add (error);
            return false;
        }
        folder = work.getFolder();
    }
    else if (in.mode == ChopExportMode::folder && ! madeFolders.create (folder))
    {
        problems.add ("The folder " + folder.getFullPathName() + " could not be created");
        return false;
    }

    bool all = true;
    juce::StringArray taken;
    juce::Array<juce::File> written;
    for (size_t i = 0; i < in.jobs.size(); ++i)
    {
        if (threadShouldExit())
            return false;
        const auto& job = in.jobs[i];
        juce::File file;
        juce::String nameError;
        if (in.mode == ChopExportMode::files)
        {
            file = juce::File::isAbsolutePath (job.filePath) ? juce::File (job.filePath) : juce::File();
            // A path that is not absolute sets no name error, so exportJob reports it as having no
            // file; a bad name is reported below and never gets that far.
            if (file != juce::File()
                && ! ExportNames::isPlainFileName (file.getFileNameWithoutExtension(), in.formatKey, nameError))
                file = juce::File();
        }
        else if (ExportNames::isPlainFileName (job.name, in.formatKey, nameError))
        {
            file = ExportNames::uniqueFileIn (folder, job.name, in.formatKey, taken);
        }
        if (nameError.isNotEmpty())
        {
            problems.add (job.name + ": " + nameError);
            all = false;
        }
        else if (exportJob (job, (int) i, file, audio))
            written.add (file);
        else
            all = false;
        if (threadShouldExit())
            return false;
    }

    if (in.mode != ChopExportMode::zipArchive)
    {
        if (in.revealWhenDone && ! written.isEmpty())
            DesktopReveal::revealInFileBrowser (written.getFirst());
        return all;
    }

    auto zip = ExportZipWriter::open (in.target);
    for (const auto& file : written)
        if (! zip->addFile (file, file.getFileName()))
            break;
    // hasFailed is asked first, so finish is not called on an archive that has already failed.
    if (zip->hasFailed() || ! zip->finish())
    {
        problems.add (zip->getErrorText());
        return false;
    }
    if (in.revealWhenDone)
        DesktopReveal::revealInFileBrowser (in.target);
    return all;
}

void ChopExportThread::run()
{
    juce::String failure;
    const bool ok = WorkerBoundary::run ("The export", failure, [this] { return doExport(); });
    if (failure.isNotEmpty())
        problems.add (failure);
    if (threadShouldExit() || ! in.onComplete)
        return;
    // The lambda holds copies of the callback and the result, not this object, which may be gone
    // by the time the message thread runs it.
    juce::MessageManager::callAsync ([done = in.onComplete, ok] { done (ok); });
}
