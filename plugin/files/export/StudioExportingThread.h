#pragma once

#include "plugin/files/export/ExportResampling.h"
#include "plugin/files/export/OfflineRender.h"

#include <juce_events/juce_events.h>

#include <functional>

// Exports one track, or a range of it, as one audio file the way it sounds: brought to the export
// rate when one is asked for, then rendered offline. Posts its success to the message thread,
// unless it was asked to stop.
class StudioExportingThread : public juce::Thread
{
public:
    struct Inputs
    {
        juce::AudioBuffer<float> audio;
        OfflineRenderSettings settings;   // settings.sampleRate is the track audio's rate
        int bitsPerSample = 24;
        juce::File target;
        juce::String formatKey;
        juce::String comment;
        int startSample = 0;
        int endSample = 0;
        bool revealWhenDone = false;
        int exportSampleRate = 0;
        std::function<void (int)> onProgress;
        std::function<void (bool)> onComplete;
        ExportResampler resampler = highQualityExportResampler();
        juce::int64 maxPartBytes = 0;     // 0: the writer's own part size
    };

    explicit StudioExportingThread (Inputs inputs);
    ~StudioExportingThread() override;

    void run() override;

    // The export itself, on the calling thread; the thread's run posts its result.
    bool doExport();

    const juce::String& getErrorText() const noexcept { return errorText; }

private:
    Inputs in;
    juce::String errorText;
};
