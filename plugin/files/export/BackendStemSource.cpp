#include "plugin/files/export/BackendStemSource.h"

BackendStemSource::BackendStemSource (BackendFactory factory, CacheLoader loader)
    : makeBackend (std::move (factory)), loadCache (std::move (loader))
{
}

bool BackendStemSource::loadCachedStems (FullExportStems& stems, juce::Thread& owner)
{
    return loadCache != nullptr && loadCache (stems, owner);
}

bool BackendStemSource::separate (const juce::AudioBuffer<float>& source, double sampleRate, FullExportStems& stems,
                                  const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                                  juce::String& error)
{
    auto backend = makeBackend != nullptr ? makeBackend() : nullptr;
    if (backend == nullptr)
    {
        error = "No stem separation is installed";
        return false;
    }

    StemSeparation::StemSeparationResult result;
    // The backend leaves its source as it is; the export keeps the track's audio for the files
    // that follow, so it is handed over without a copy.
    auto& audio = const_cast<juce::AudioBuffer<float>&> (source);
    if (! backend->separate (audio, sampleRate, result, progress, cancel))
    {
        error = backend->getLastError();
        return false;
    }
    stems.buffers = { std::move (result.vocals), std::move (result.drums), std::move (result.bass), std::move (result.other) };
    stems.sampleRate = result.sampleRate;
    return true;
}
