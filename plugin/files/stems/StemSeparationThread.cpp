/*
 * Runs one separation in the background, from the raw source to stems that fit the track. run lets
 * the backend separate, fits the four stems, adds the mono mixes and posts one result, even when
 * the job was stopped or has become stale. isStale links the steps: it serves as the backend's
 * cancel check and decides whether the result counts as good.
 */
#include "plugin/files/stems/StemSeparationThread.h"

#include "plugin/files/stems/StemFitting.h"
#include "plugin/files/stems/StemHelperBackend.h"

StemSeparationThread::StemSeparationThread (const juce::String& name, juce::AudioBuffer<float> sourceAudio,
                                            double rate, const StemTarget& fit, const StemJobTicket& job,
                                            StemTrackCompletion completion, StemProgress progress)
    : juce::Thread (name), source (std::move (sourceAudio)), sourceRate (rate), target (fit), ticket (job),
      onComplete (std::move (completion)), onProgress (std::move (progress))
{
}

StemSeparationThread::~StemSeparationThread()
{
    // The backend calls back into this object while it works, so the thread gets up to ten seconds
    // to notice the stop.
    stopThread (10000);
}

bool StemSeparationThread::isStale() const
{
    // A job is also stale once the shared counter has moved on: a ticket of generation 7 ends when
    // the counter reads 8. Without a counter, only a stop request counts.
    return threadShouldExit() || (ticket.currentGeneration != nullptr && ticket.currentGeneration->load() != ticket.generation);
}

void StemSeparationThread::run()
{
    Result result;
    result.trackIndex = ticket.track;
    result.generation = ticket.generation;

    fillStemTrackResult (result, [&] {
        auto separated = false;
        StemSeparation::StemSeparationResult stems;
        if (! isStale())
        {
            auto backend = StemSeparation::createStemSeparationBackend();
            result.modelInfo = backend->modelInfo();
            separated = backend->separateAndRelease (
                source, sourceRate, stems,
                [this] (int p) {
                    // Held at 98 because fitting and mixing still follow when the backend reports
                    // 100.
                    if (onProgress)
                        onProgress (juce::jlimit (0, 98, p));
                },
                [this] { return isStale(); });
            // A cancelled job is not a failure, so no error is recorded for it.
            if (! separated && ! isStale())
                result.error = backend->getLastError();
            source.setSize (0, 0);
        }

        if (separated && ! isStale())
        {
            const auto rate = stems.sampleRate > 0.0 ? stems.sampleRate : 44100.0;
            for (auto [from, to] : { std::pair { &stems.vocals, &result.vocals }, std::pair { &stems.drums, &result.drums },
                                     std::pair { &stems.bass, &result.bass }, std::pair { &stems.other, &result.other } })
            {
                fitStemToTrack (*from, rate, target, *to);
                // Each raw stem is freed once fitted, so that both sets are not held in full.
                from->setSize (0, 0);
            }
            result.reversed = target.reversed;
            result.sampleRate = target.sampleRate;
            makeStemMonoMixes (result);
        }

        // Asked once more, as the job may have become stale during the fitting.
        result.ok = separated && ! isStale();
    });
    postStemTrackResult (onComplete, std::move (result));
}
