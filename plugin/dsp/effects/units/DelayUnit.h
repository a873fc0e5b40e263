#pragma once

#include "plugin/dsp/effects/modulation/ModulatedDelayLine.h"
#include "plugin/dsp/effects/filters/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// Echoes from a delay line whose feedback path passes a low cut and a high cut. Produces the
// echoes alone; the chain mixes them with the dry signal.
//
// The line holds two seconds of every channel (about 1.5 MB at 48 kHz stereo), so a unit can be
// prepared without it: it is then made by prepareLine where allocating is allowed, or by
// offerLine on another thread and taken up by the next process. Until it has one the unit echoes
// silence and remembers nothing.
class DelayUnit
{
public:
    DelayUnit() = default;
    ~DelayUnit();
    DelayUnit (const DelayUnit&) = delete;
    DelayUnit& operator= (const DelayUnit&) = delete;

    // Not beside process; keeps the line (resized to the new shape) when it had one.
    void prepare (const juce::dsp::ProcessSpec& spec, bool withLine = true);
    // Not beside process: makes the line now if there is none.
    void prepareLine();
    // Any thread beside process: makes a line of the prepared shape for the next process to take
    // up; nothing when the unit has a line or one is on offer.
    void offerLine();
    bool hasLine() const noexcept { return lineHeld.load (std::memory_order_acquire); }
    // The processing thread: takes up an offered line when the unit has none; true when it has one.
    bool takeOfferedLine() noexcept;
    void reset() noexcept;

    void setTargets (float delaySamples, float lowCutHz, float highCutHz) noexcept;
    void setFeedback (float gain) noexcept { feedback = gain; }
    void snapToTargets() noexcept;

    // Reads the dry input (which feeds the line) and writes the echo into out.
    void process (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out) noexcept;

private:
    // The delay of each sample of a span, or one delay for all of them (stride 0).
    struct Taps
    {
        const ModulatedDelayLine::Tap* first;
        int stride;
    };
    struct Cuts
    {
        bool low, high;
    };

    template <int pairWidth>
    void runChannels (const juce::dsp::AudioBlock<const float>& dry, const juce::dsp::AudioBlock<float>& out,
                      int firstChannel, int start, int numSamples, Taps taps, Cuts cuts) noexcept;

    struct Shape
    {
        int channels, length;
    };
    static std::unique_ptr<ModulatedDelayLine> makeLine (Shape shape);
    Shape lineShape() const noexcept { return { shapeChannels.load(), shapeLength.load() }; }

    std::unique_ptr<ModulatedDelayLine> line;
    // Filled by offerLine, emptied by the processing thread; an offer of an earlier shape waits in
    // staleOffer until a prepare frees it, since the processing thread frees nothing.
    std::atomic<ModulatedDelayLine*> offered { nullptr };
    std::unique_ptr<ModulatedDelayLine> staleOffer;
    std::atomic<bool> lineHeld { false };
    std::atomic<int> shapeChannels { 1 }, shapeLength { 4 };
    std::array<ModulatedDelayLine::Tap, 64> glideTaps {};
    TptFilter lowCut, highCut;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime, lowCutHz, highCutHz;
    float feedback = 0.65f;
    double sampleRate = 44100.0;
    int channels = 1;
};
