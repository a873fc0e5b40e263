#pragma once

#include "plugin/core/clock/PolledTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class EffectsRackSection;
class RuntimeStatus;

// The compressor's last seconds: the input level as a shape, the level after gain reduction,
// makeup and mix as a line, the threshold, and a held gain-reduction meter with its value. Reads
// the track's meter rings that the engine writes after every block, polling every 16 ms only
// while it is visible.
class CompressorActivityGraph : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 16;
    static constexpr int historySize = 512;
    static constexpr float releasePerRead = 0.3f;

    CompressorActivityGraph (EffectsRackSection&, RuntimeStatus&);
    ~CompressorActivityGraph() override;

    void setState (int track, float thresholdDb, float makeupDb, float mix, bool enabled);

    // One poll, as the timer runs it (also while not showing, for tests and benchmarks).
    void poll();

    int getPointCount() const noexcept { return pointCount; }
    float getHeldReduction() const noexcept { return heldReduction; }
    float inputAt (int i) const { return inputHistory[(size_t) i]; }
    float gainAt (int i) const { return gainHistory[(size_t) i]; }
    // The output level drawn for point i.
    float outputAt (int i) const;
    // dB to the plot's y.
    float yForDb (float db) const;
    int getRepaintRequests() const noexcept { return repaintRequests; }
    bool isPolling() const { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void restartHistory() noexcept;
    void requestRepaint();

    EffectsRackSection& section;
    RuntimeStatus& status;
    int track = 0;
    float thresholdDb = -18.0f, makeupDb = 0.0f, mix = 1.0f;
    bool enabled = false;
    int lastSeenWriteIndex = -1;
    std::array<float, historySize> inputHistory {}, gainHistory {};
    int pointCount = 0;
    float heldReduction = 0.0f;
    int repaintRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorActivityGraph)
};
