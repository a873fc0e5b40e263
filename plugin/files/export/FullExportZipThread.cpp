#include "plugin/files/export/FullExportZipThread.h"

#include "plugin/core/WorkerBoundary.h"
#include "plugin/files/export/ExportFolders.h"
#include "plugin/files/BufferReversal.h"
#include "plugin/files/ChannelResampling.h"
#include "plugin/files/export/encoders/ChunkedAudioWriter.h"
#include "plugin/files/export/ExportNames.h"
#include "plugin/files/export/ExportZipWriter.h"
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/PrivateTempFolder.h"

#include <algorithm>
#include <cmath>

const std::array<const char*, FullExportZipThread::entryCount> FullExportZipThread::entrySuffixes {
    " (Effected)", " (Original)", " (Vocals)", " (Drums)", " (Bass)", " (Other)"
};

namespace
{
// Stems as the separation gives them are at its own rate and length; the cache keeps them at
// the track's. Both are brought to the track's, so an export does not depend on whether the
// cache was warm.
void fitToTrack (FullExportStems& stems, double trackRate, int trackLength)
{
    if (stems.sampleRate == trackRate && std::all_of (stems.buffers.begin(), stems.buffers.end(), [&] (const auto& b) {
            return b.getNumSamples() == trackLength;
        }))
        return;
    for (auto& stem : stems.buffers)
    {
        juce::AudioBuffer<float> fitted (stem.getNumChannels(), trackLength);
        for (int c = 0; c < stem.getNumChannels(); ++c)
            resampleChannelLagrange (stem.getReadPointer (c), stem.getNumSamples(), stems.sampleRate,
                                     fitted.getWritePointer (c), trackLength, trackRate);
        stem = std::move (fitted);
    }
    stems.sampleRate = trackRate;
}

// The further parts of a render that was split, in order.
juce::Array<juce::File> partsOf (const juce::File& first)
{
    juce::Array<juce::File> parts { first };
    for (int n = 2;; ++n)
    {
        const auto part = first.getSiblingFile (first.getFileNameWithoutExtension() + "_p" + juce::String (n)
                                                + first.getFileExtension());
        if (! part.existsAsFile())
            return parts;
        parts.add (part);
    }
}
} // namespace

FullExportZipThread::FullExportZipThread (Inputs inputs)
    : juce::Thread ("Full Export Zip Thread"), in (std::move (inputs))
{
}

FullExportZipThread::~FullExportZipThread()
{
    stopThread (10000);
}

bool FullExportZipThread::fail (const juce::String& text)
{
    if (errorText.isEmpty())
        errorText = text;
    return false;
}

void FullExportZipThread::report (int percent)
{
    if (in.onProgress)
        in.onProgress (std::clamp (percent, 0, 100));
}

bool FullExportZipThread::encodeBufferToFile (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                              const juce::File& file)
{
    const juce::AudioBuffer<float>* audio = &buffer;
    juce::AudioBuffer<float> resampled;
    double rate = sampleRate;
    if (exportRateDiffers (in.exportSampleRate, sampleRate))
    {
        if (! in.resampler (buffer, resampled, sampleRate, in.exportSampleRate, [this] { return threadShouldExit(); })
            || threadShouldExit())
            return fail (file.getFileName() + " could not be brought to " + juce::String (in.exportSampleRate) + " Hz");
        audio = &resampled;
        rate = in.exportSampleRate;
    }

    ChunkedAudioWriter writer;
    writer.begin (false, file, in.formatKey, in.comment, audio->getNumChannels(), (float) rate, in.bitsPerSample, this);
    if (! writer.writeBufferChunked (*audio, 0) || ! writer.finish())
    {
        writer.deleteParts();
        return fail (writer.getLastError());
    }
    return true;
}

bool FullExportZipThread::doExport (const juce::File& workFolder)
{
    ExportFolders madeFolders;
    if (in.sourceAudio.getNumSamples() < 1 || in.sourceAudio.getNumChannels() < 1 || in.sourceSampleRate <= 0.0)
        return fail ("The track holds no audio to export");
    if (! ChunkedAudioWriter::isKnownFormatKey (in.formatKey))
        return fail ("Unknown format: " + in.formatKey);

    const bool zip = in.mode == FullExportMode::zipArchive;
    if (zip && ! (in.target.getParentDirectory().isDirectory() && in.target.getParentDirectory().hasWriteAccess()))
        return fail ("The zip cannot be written in " + in.target.getParentDirectory().getFullPathName());
    auto base = zip ? in.target.getFileNameWithoutExtension() : in.baseName;
    const auto nameOf = [&] (const juce::String& b, int i) { return b + entrySuffixes[(size_t) i] + "." + in.formatKey; };

    if (in.mode == FullExportMode::files)
    {
        for (int i = 0; i < entryCount; ++i)
        {
            const auto& path = in.paths[(size_t) i];
            entryFiles[(size_t) i] = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
            if (path.isNotEmpty() && ! juce::File::isAbsolutePath (path))
                return fail ("The file \"" + path + "\" is not a full path");
            if (path.isNotEmpty()
                && ! ExportNames::isPlainFileName (entryFiles[(size_t) i].getFileNameWithoutExtension(), in.formatKey, errorText))
                return false;
        }
    }
    else
    {
        if (! ExportNames::isPlainFileName (nameOf (base, 5).upToLastOccurrenceOf (".", false, false), in.formatKey, errorText))
            return false;
        if (in.mode == FullExportMode::folder)
        {
            const auto anyTaken = [&] (const juce::String& b) {
                for (int i = 0; i < entryCount; ++i)
                    if (in.target.getChildFile (nameOf (b, i)).existsAsFile())
                        return true;
                return false;
            };
            for (int n = 2; anyTaken (base); ++n)
                base = (zip ? in.target.getFileNameWithoutExtension() : in.baseName) + " " + juce::String (n);
            if (! madeFolders.create (in.target))
                return fail ("The folder " + in.target.getFullPathName() + " could not be created");
        }
        const auto folder = zip ? workFolder : in.target;
        for (int i = 0; i < entryCount; ++i)
            entryFiles[(size_t) i] = folder.getChildFile (nameOf (base, i));
    }

    const auto wanted = [&] (int i) { return entryFiles[(size_t) i] != juce::File(); };
    const bool stemsWanted = wanted (2) || wanted (3) || wanted (4) || wanted (5);

    FullExportStems stems;
    bool cached = false;
    if (stemsWanted && in.stems != nullptr)
    {
        if (threadShouldExit())
            return false;
        cached = in.stems->loadCachedStems (stems, *this);
    }
    report (cached ? 10 : 2);

    if (stemsWanted && ! cached)
    {
        if (in.stems == nullptr)
            return fail ("No stem separation is available");
        stems = {};
        juce::String error;
        const bool separated = in.stems->separate (
            in.sourceAudio, in.sourceSampleRate, stems,
            [this] (int p) { report (std::clamp (std::clamp (p, 0, 100) * 58 / 100 + 2, 0, 100)); },
            [this] { return threadShouldExit(); }, error);
        if (! separated || threadShouldExit())
            return fail ("The separation failed: " + error);
    }
    if (stemsWanted)
        fitToTrack (stems, in.sourceSampleRate, in.sourceAudio.getNumSamples());

    const int spanStart = cached ? 10 : 60, span = cached ? 55 : 20;
    if (wanted (0))
    {
        juce::AudioBuffer<float> effected;
        if (in.reversed)
        {
            if (! reverseAudioBuffer (in.sourceAudio, effected, this))
                return false;
        }
        else
        {
            effected.makeCopyOf (in.sourceAudio);
        }
        auto settings = in.settings;
        settings.sampleRate = (float) in.sourceSampleRate;
        if (exportRateDiffers (in.exportSampleRate, in.sourceSampleRate))
        {
            juce::AudioBuffer<float> resampled;
            const bool converted = in.resampler (effected, resampled, in.sourceSampleRate, in.exportSampleRate,
                                                 [this] { return threadShouldExit(); });
            if (threadShouldExit())
                return false;
            if (! converted)
                return fail ("The track could not be brought to " + juce::String (in.exportSampleRate) + " Hz");
            effected = std::move (resampled);
            settings.sampleRate = (float) in.exportSampleRate;
        }
        juce::String error;
        if (! renderTrackOfflineWithProgress (effected, settings, in.bitsPerSample, entryFiles[0], in.formatKey, in.comment,
                                              0, 0, this,
                                              [&] (int p) { report (spanStart + std::clamp (p, 0, 100) * span / 100); },
                                              false, error, in.maxPartBytes)
            || threadShouldExit())
            return fail (error);
    }

    if (wanted (1) && ! encodeBufferToFile (in.sourceAudio, in.sourceSampleRate, entryFiles[1]))
        return false;
    report (cached ? 70 : 85);

    for (int i = 2; i < entryCount; ++i)
    {
        if (threadShouldExit())
            return false;
        if (! wanted (i))
            continue;
        const auto& stem = stems.buffers[(size_t) (i - 2)];
        if (stem.getNumSamples() < 1 || stems.sampleRate <= 0.0)
            return fail ("The " + juce::String (entrySuffixes[(size_t) i]).trim().removeCharacters ("()") + " stem is missing");
        if (! encodeBufferToFile (stem, stems.sampleRate, entryFiles[(size_t) i]))
            return false;
    }
    report (95);

    if (! zip)
    {
        report (100);
        return true;
    }

    auto writer = ExportZipWriter::open (in.target);
    if (writer->hasFailed())
        return fail (writer->getErrorText());
    // Every part of a split Effected render goes into the archive, not only the first.
    for (const auto& part : partsOf (entryFiles[0]))
        if (! writer->addFile (part, part.getFileName()))
            return fail (writer->getErrorText());
    for (int i = 1; i < entryCount; ++i)
    {
        if (threadShouldExit())
            return false;
        if (! writer->addFile (entryFiles[(size_t) i], entryFiles[(size_t) i].getFileName()))
            return fail (writer->getErrorText());
    }
    if (! writer->finish())
        return fail (writer->getErrorText());
    report (100);
    return true;
}

void FullExportZipThread::run()
{
    juce::String failure;
    const bool ok = WorkerBoundary::run ("The export", failure, [this] {
        if (in.mode != FullExportMode::zipArchive)
            return doExport ({});
        PrivateTempFolder work;
        juce::String error;
        return work.create ("KorvoFullExport", error) ? doExport (work.getFolder()) : fail (error);
    });
    if (failure.isNotEmpty())
        errorText = failure;

    if (ok && in.revealWhenDone)
    {
        if (in.mode == FullExportMode::files)
        {
            for (const auto& path : in.paths)
                if (path.isNotEmpty())
                {
                    DesktopReveal::revealInFileBrowser (juce::File (path).getParentDirectory());
                    break;
                }
        }
        else
        {
            DesktopReveal::revealInFileBrowser (in.target);
        }
    }

    if (threadShouldExit() || ! in.onComplete)
        return;
    juce::MessageManager::callAsync ([done = in.onComplete, ok] { done (ok); });
}
