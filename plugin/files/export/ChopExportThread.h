#pragma once

#include "plugin/engine/shaping/ChopEnvelope.h"
#include "plugin/files/export/ExportResampling.h"
#include "plugin/files/export/OfflineRender.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ChopExport
{
// Where the files go.
enum class ChopExportMode
{
    zipArchive = 0,   // one archive at the target
    folder = 1,       // the target folder
    files = 2         // each job's own path
};

// One chop to export.
struct ChopExportJob
{
    int trackIndex = 0;
    int startSample = 0;
    int endSample = 0;
    bool reverse = false;
    bool held = false;               // sustains while its key is held: no fades, no release
    ChopEnvelopeGroup envelope;
    float fadeInSeconds = -1.0f;     // negative: the export's default
    float fadeOutSeconds = -1.0f;
    float volumeDb = 0.0f;
    ChopRenderAutomation automation;
    float speedSemitones = 0.0f;
    float pitchSemitones = 0.0f;
    float tempoOffset = 0.0f;
    float originalTempo = 120.0f;
    bool useReverb = false;          // carried, not rendered
    int reverbType = 1;
    Model::EffectsRack rack;
    bool tail = false;
    float sampleRate = 44100.0f;     // of the audio the positions are samples of
    int sourceRate = 0;              // of the imported file: what an export that keeps the source's rate writes; 0 keeps sampleRate
    int sourceBitDepth = 16;
    juce::String name;
    juce::String comment;
    juce::String filePath;
};

struct ChopExportRequest
{
    std::vector<ChopExportJob> jobs;
    std::array<std::shared_ptr<const juce::AudioBuffer<float>>, 9> trackAudio;
    // Tracks whose chops are cut from a cached stem: the loader gives that stem's audio, false
    // when it is missing or does not match its record.
    std::array<bool, 9> stemWanted {};
    std::function<bool (int track, juce::AudioBuffer<float>& stem)> loadStem;
    juce::String formatKey = "wav";
    ChopExportMode mode = ChopExportMode::folder;
    juce::File target;
    bool disableGainReduction = false;
    bool disableLimiter = false;
    int exportSampleRate = 0;
    int requestedBitDepth = 24;
    bool includeEffectTails = false;
    float defaultFadeInSeconds = 0.0f;
    float defaultFadeOutSeconds = 0.0f;
    float declickSeconds = 0.005f;
    std::function<void (bool)> onComplete;
    std::function<void (int)> onProgress;
    bool revealWhenDone = false;
    ExportResampler resampler = highQualityExportResampler();
};
} // namespace ChopExport

// Exports chops, each as its own file with its envelope, fades, volume, automation and effects,
// into one zip archive, a folder, or given paths. A chop that cannot be exported is left out and
// makes the result false; the others are still written.
class ChopExportThread : public juce::Thread
{
public:
    explicit ChopExportThread (ChopExport::ChopExportRequest request);
    ~ChopExportThread() override;

    void run() override;
    bool doExport();

    // One line per chop left out, and the archive's failure.
    const juce::StringArray& getProblems() const noexcept { return problems; }

private:
    bool exportJob (const ChopExport::ChopExportJob& job, int index, const juce::File& file,
                    const std::array<std::shared_ptr<const juce::AudioBuffer<float>>, 9>& audio);

    ChopExport::ChopExportRequest in;
    juce::StringArray problems;
};
