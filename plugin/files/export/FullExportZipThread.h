#pragma once

#include "plugin/files/export/ExportResampling.h"
#include "plugin/files/export/OfflineRender.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

// The four stems of a track, in the order vocals, drums, bass, other, at one rate.
struct FullExportStems
{
    std::array<juce::AudioBuffer<float>, 4> buffers;
    double sampleRate = 0.0;
};

// Where a full export's stems come from: the stem cache when all four are there and valid,
// otherwise a separation of the source.
class FullExportStemSource
{
public:
    virtual ~FullExportStemSource() = default;

    // All four cached stems, or false when any is missing, invalid or unreadable.
    virtual bool loadCachedStems (FullExportStems& stems, juce::Thread& owner) = 0;

    // Separates source; progress in percent 0..100, cancel polled at the backend's checkpoints.
    virtual bool separate (const juce::AudioBuffer<float>& source, double sampleRate, FullExportStems& stems,
                           const std::function<void (int)>& progress, const std::function<bool()>& cancel,
                           juce::String& error) = 0;
};

enum class FullExportMode
{
    zipArchive = 0,
    folder = 1,
    files = 2
};

// Writes six files of one track (the track as heard, its source, its four stems) into one zip
// archive, a folder, or six given paths.
class FullExportZipThread : public juce::Thread
{
public:
    static constexpr int entryCount = 6;
    static const std::array<const char*, entryCount> entrySuffixes;

    struct Inputs
    {
        juce::AudioBuffer<float> sourceAudio;
        double sourceSampleRate = 44100.0;
        bool reversed = false;
        OfflineRenderSettings settings;   // its sampleRate is set from the audio being rendered
        int bitsPerSample = 24;
        FullExportMode mode = FullExportMode::zipArchive;
        juce::File target;
        juce::String baseName;
        std::array<juce::String, entryCount> paths;
        juce::String formatKey = "wav";
        juce::String comment;
        int exportSampleRate = 0;
        std::shared_ptr<FullExportStemSource> stems;
        bool revealWhenDone = true;
        std::function<void (int)> onProgress;
        std::function<void (bool)> onComplete;
        ExportResampler resampler = highQualityExportResampler();
        juce::int64 maxPartBytes = 0;
    };

    explicit FullExportZipThread (Inputs inputs);
    ~FullExportZipThread() override;

    void run() override;
    // workFolder: where zip mode writes its files before packing them; empty in the other modes.
    bool doExport (const juce::File& workFolder);

    const juce::String& getErrorText() const noexcept { return errorText; }

private:
    bool encodeBufferToFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file);
    bool fail (const juce::String& text);
    void report (int percent);

    Inputs in;
    juce::String errorText;
    std::array<juce::File, entryCount> entryFiles;
};
