#pragma once

#include "plugin/files/export/FullExportZipThread.h"
#include "shared/stem-protocol/StemSeparationBackend.h"

#include <functional>
#include <memory>

// A full export's stems from the stem cache when its loader finds all four, else from a fresh
// separation backend, made for this one separation and deleted after it.
class BackendStemSource final : public FullExportStemSource
{
public:
    using BackendFactory = std::function<std::unique_ptr<StemSeparation::StemSeparationBackend>()>;
    using CacheLoader = std::function<bool (FullExportStems&, juce::Thread&)>;

    explicit BackendStemSource (BackendFactory makeBackend, CacheLoader loadCache = {});

    bool loadCachedStems (FullExportStems& stems, juce::Thread& owner) override;
    bool separate (const juce::AudioBuffer<float>& source, double sampleRate, FullExportStems& stems,
                   const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                   juce::String& error) override;

private:
    BackendFactory makeBackend;
    CacheLoader loadCache;
};
