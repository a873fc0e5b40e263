#pragma once

#include "plugin/state/chops/AutomationLane.h"
#include "plugin/state/effects/EffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// How a render sounds: the track's playback transform, its rack and the processing switches, at
// the material's rate (which is also the output's).
struct OfflineRenderSettings
{
    float speedSemitones = 0.0f;
    float pitchSemitones = 0.0f;
    float tempoOffset = 0.0f;
    float originalTempo = 120.0f;
    Model::EffectsRack rack;
    bool disableGainReduction = false;
    bool disableLimiter = false;
    bool includeEffectTails = false;
    float sampleRate = 44100.0f;
};

// The lanes of a chop with automation, in the order speed, pitch, tempo, volume, and the offsets
// the first three are added to.
struct ChopRenderAutomation
{
    bool active = false;
    AutomationLane speed;
    AutomationLane pitch;
    AutomationLane tempo;
    AutomationLane volume;
    float speedBase = 0.0f;
    float pitchBase = 0.0f;
    float tempoBase = 0.0f;
};

// Appends stretched blocks to a growing buffer.
struct RenderAppender
{
    juce::AudioBuffer<float>* target = nullptr;
    int* writePosition = nullptr;
    int channels = 2;

    void append (const juce::AudioBuffer<float>& source, int startSample) const;
};

// Receives each rendered block in order; false ends the render as failed.
using RenderSink = std::function<bool (const juce::AudioBuffer<float>&)>;

// The stretch rate of a transform: original tempo over the target tempo, which is held at 0.01
// BPM at least.
float offlineStretchRate (float speedSemitones, float tempoOffset, float originalTempo) noexcept;

// Renders frames startSample..endSample of the source (the whole source when that range holds no
// frame) through stretch, gain stage, rack and limiter, in blocks of a fixed size so that memory
// does not grow with the track. Latencies are removed, so the first output sample belongs to the
// first input sample. Progress in whole percent, 10 to 99. Worker thread.
bool renderTrackOfflineInto (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                             int startSample, int endSample, juce::Thread* owner,
                             const std::function<void (int)>& progress, const RenderSink& sink, juce::String& error);

// The same render written as a file, split into 1 GiB parts; a failure or a stop request leaves no
// part behind. reveal shows the last part in the file browser once it is written.
bool renderTrackOffline (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                         int bitsPerSample, const juce::File& target, const juce::String& formatKey,
                         const juce::String& comment, int startSample, int endSample, juce::Thread* owner,
                         const std::function<void (int)>& progress, bool revealWhenDone, juce::String& error,
                         juce::int64 maxPartBytes = 0);

// Reports 100 after a successful render.
bool renderTrackOfflineWithProgress (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings,
                                     int bitsPerSample, const juce::File& target, const juce::String& formatKey,
                                     const juce::String& comment, int startSample, int endSample,
                                     juce::Thread* owner, std::function<void (int)> progress, bool revealWhenDone,
                                     juce::String& error, juce::int64 maxPartBytes = 0);

// One chop into memory: always stereo, with its automation every 32 samples, a fade-in of
// declickSeconds after the stretcher's latency, and the chop's tail flag driving the rack's tail
// envelope while its audio passes. On success output holds exactly the rendered frames.
bool renderChopOffline (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings, bool chopTail,
                        const ChopRenderAutomation& automation, float declickSeconds, juce::AudioBuffer<float>& output,
                        juce::Thread* owner, const std::function<void (int)>& progress, juce::String& error);

// The smallest value among the lane's points; the fallback for a lane without points.
float automationLaneMinimum (const AutomationLane& lane, float fallback) noexcept;
