#include "plugin/dsp/effects/units/DelayUnit.h"
#include "tests/dsp/effects/EffectsTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace effects_test;

// The message thread makes a delay line while the audio thread keeps processing the unit that has
// none: the audio thread takes it up at some block and echoes from then on, and the two threads
// share nothing but the offer's slot (ThreadSanitizer watches this run).
TEST (DelayLineOffer, AnOfferMadeWhileTheUnitProcessesIsTakenUpOnceAndThenEchoes)
{
    DelayUnit unit;
    unit.prepare ({ 48000.0, 256, 2 }, false);
    unit.setTargets (480.0f, 20.0f, 20000.0f);
    unit.snapToTargets();
    unit.setFeedback (0.5f);

    std::atomic<bool> started { false };
    std::thread messageThread ([&] {
        while (! started.load())
            std::this_thread::yield();
        for (int attempt = 0; attempt < 50; ++attempt)
            unit.lineStorage().offer(); // only the first makes a line; the rest find it offered or held
    });

    const auto input = whiteNoise (2, 256, 0.4f, 5);
    juce::AudioBuffer<float> echo (2, 256);
    int firstEchoBlock = -1, blocksWithoutLine = 0;
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    for (int block = 0; firstEchoBlock < 0 ? juce::Time::getMillisecondCounter() < giveUp : block < firstEchoBlock + 10; ++block)
    {
        started.store (true);
        const juce::dsp::AudioBlock<const float> dry (input);
        juce::dsp::AudioBlock<float> out (echo);
        unit.process (dry, out);
        if (! unit.hasLine())
        {
            ++blocksWithoutLine;
            EXPECT_EQ (echo.getMagnitude (0, 256), 0.0f) << "no line, no echo";
        }
        else if (firstEchoBlock < 0 && echo.getMagnitude (0, 256) > 0.0f)
            firstEchoBlock = block;
        if (! unit.hasLine())
            std::this_thread::yield();
    }
    messageThread.join();
    EXPECT_TRUE (unit.hasLine());
    EXPECT_GE (firstEchoBlock, 0) << "echoes once the line is taken up (" << blocksWithoutLine << " blocks without one)";
}
