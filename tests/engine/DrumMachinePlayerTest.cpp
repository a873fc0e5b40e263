#include "plugin/engine/DrumMachinePlayer.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

Model::DrumMachine machineWith (std::initializer_list<std::pair<int, std::vector<int>>> rows)
{
    Model::DrumMachine machine;
    for (const auto& [row, steps] : rows)
        for (const auto step : steps)
            machine.pattern[(size_t) row][(size_t) step] = true;
    return machine;
}

Model::DrumMachine metronome()
{
    auto machine = machineWith ({ { 0, { 0, 16 } }, { 1, { 4, 8, 12, 20, 24, 28 } } });
    machine.isMetronome = true;
    return machine;
}

// Drives a player block by block as the engine does and keeps every sample of its mono output.
class DrumMachinePlayerTest : public testing::Test
{
protected:
    void start (const Model::DrumMachine& machine, bool hostKnown = false, bool hostPlaying = true)
    {
        player.takeSettings (machine);
        player.updateRunState (true, hostKnown, hostPlaying, published);
    }

    // n samples in blocks of the given length; a host with a position moves on smoothly.
    void render (int n, int block = 512, float tempo = 120.0f)
    {
        for (int done = 0; done < n; done += block)
            renderBlock (std::min (block, n - done), tempo);
    }

    void renderBlock (int n, float tempo = 120.0f)
    {
        buffer.setSize (1, n, false, false, true);
        buffer.clear();
        player.render (buffer, rate, tempo, volume, host, published);
        for (int i = 0; i < n; ++i)
            samples.push_back (buffer.getSample (0, i));
        if (host.musicalPositionKnown)
            host.ppqPosition += (double) n / rate * host.bpm / 60.0;
    }

    // Where sounds start: the first audible sample after at least `gap` silent ones.
    std::vector<int> onsets (int gap) const
    {
        std::vector<int> result;
        int quiet = gap;
        for (int i = 0; i < (int) samples.size(); ++i)
        {
            if (std::abs (samples[(size_t) i]) > 1.0e-6f)
            {
                if (quiet >= gap)
                    result.push_back (i);
                quiet = 0;
            }
            else
            {
                ++quiet;
            }
        }
        return result;
    }

    float peak (int from, int to) const
    {
        float result = 0.0f;
        for (int i = std::max (0, from); i < to && i < (int) samples.size(); ++i)
            result = std::max (result, std::abs (samples[(size_t) i]));
        return result;
    }

    // A sound restarts at the sample: the level jumps there.
    bool levelJumpsAt (int sample, int window = 30) const
    {
        return peak (sample, sample + window) > 2.5f * peak (sample - window, sample);
    }

    // Frequency from the zero crossings of [from, to).
    double frequency (int from, int to) const
    {
        int crossings = 0;
        int first = -1, last = -1;
        for (int i = from + 1; i < to; ++i)
            if ((samples[(size_t) i - 1] < 0.0f) != (samples[(size_t) i] < 0.0f))
            {
                ++crossings;
                first = first < 0 ? i : first;
                last = i;
            }
        return crossings > 1 ? (crossings - 1) / 2.0 / ((last - first) / rate) : 0.0;
    }

    DrumMachinePlayer player { 12345u };
    std::atomic<std::int32_t> published { -1 };
    HostTransport host;
    float volume = 1.0f;
    juce::AudioBuffer<float> buffer { 1, 4096 };
    std::vector<float> samples;
};

// Every step of the pattern hits the cymbal, whose 55 ms decay ends before the next step.
Model::DrumMachine cymbalOnEveryStep()
{
    Model::DrumMachine machine;
    for (auto& step : machine.pattern[0])
        step = true;
    machine.stepCount = 32;
    return machine;
}

TEST_F (DrumMachinePlayerTest, SixteenthsLastSixThousandSamplesAtOneHundredTwentyAndSwingShiftsOddSteps)
{
    struct Case
    {
        float swing;
        std::vector<int> intervals;
    };
    for (const auto& c : { Case { 0.0f, { 6000, 6000, 6000, 6000 } }, Case { 0.5f, { 7500, 4500, 7500, 4500 } },
                           Case { 1.0f, { 9000, 3000, 9000, 3000 } } })
    {
        SCOPED_TRACE (c.swing);
        samples.clear();
        player = DrumMachinePlayer { 1u };
        auto machine = cymbalOnEveryStep();
        machine.swing = c.swing;
        start (machine);
        render (30000, 700);

        const auto starts = onsets (50);
        ASSERT_GE (starts.size(), 5u);
        EXPECT_EQ (starts[0], 0);
        for (size_t k = 0; k < c.intervals.size(); ++k)
            EXPECT_EQ (starts[k + 1] - starts[k], c.intervals[k]) << k;
    }
}

TEST_F (DrumMachinePlayerTest, FreeRunningStepsCarryTheFractionOfASample)
{
    // At 130 BPM a sixteenth is 5538.46 samples: step k starts on sample floor(k x 5538.46).
    start (cymbalOnEveryStep());
    render (5539 * 13, 512, 130.0f);
    const auto starts = onsets (50);
    ASSERT_GE (starts.size(), 13u);
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ (starts[(size_t) k], (int) std::floor (k * 60.0 / 130.0 * rate * 0.25)) << k;
}

TEST_F (DrumMachinePlayerTest, MetronomeAccentsBeatOneAtFifteenHundredHertz)
{
    start (metronome());
    render (4 * 24000);

    const auto clickLength = 1920;
    for (int beat = 0; beat < 4; ++beat)
    {
        SCOPED_TRACE (beat);
        const auto begin = beat * 24000;
        EXPECT_NEAR (frequency (begin, begin + clickLength), beat == 0 ? 1500.0 : 1000.0, 15.0);
        EXPECT_NEAR (peak (begin, begin + clickLength), beat == 0 ? 1.0f : 0.7f, 0.01f);
        // 40 ms, then silence until the next beat.
        EXPECT_EQ (peak (begin + clickLength, begin + 24000), 0.0f);
    }
    // The click rises over 1 ms instead of starting with a step.
    EXPECT_LT (peak (0, 5), 0.1f);
}

TEST_F (DrumMachinePlayerTest, VolumeScalesTheSoundAndStepsCountOnWhileNothingSounds)
{
    volume = 0.25f;
    start (metronome());
    render (24000);
    EXPECT_NEAR (peak (0, 1920), 0.25f, 0.005f);

    samples.clear();
    player = DrumMachinePlayer { 2u };
    start (Model::DrumMachine {});
    render (48000);
    EXPECT_EQ (peak (0, 48000), 0.0f);
    EXPECT_EQ (published.load(), 7);
}

TEST_F (DrumMachinePlayerTest, FollowingTheHostAtQuarterThreePlaysStepTwelve)
{
    host = { true, true, 120.0, true, 3.0 };
    auto machine = cymbalOnEveryStep();
    machine.stepCount = 16;
    machine.syncToDaw = true;
    start (machine, true, true);
    ASSERT_TRUE (player.followsHost());

    renderBlock (512);
    EXPECT_EQ (published.load(), 12);
    ASSERT_FALSE (onsets (1).empty());
    EXPECT_EQ (onsets (1).front(), 0);
}

TEST_F (DrumMachinePlayerTest, AHostStepStartsWhereTheHostPositionPutsIt)
{
    // A third of a step before step 5: the step starts 2000 samples into the block.
    host = { true, true, 120.0, true, (5.0 - 1.0 / 3.0) / 4.0 };
    auto machine = cymbalOnEveryStep();
    machine.syncToDaw = true;
    start (machine, true, true);
    renderBlock (4096);
    ASSERT_FALSE (onsets (1).empty());
    EXPECT_EQ (onsets (1).front(), 2000);
    EXPECT_EQ (published.load(), 5);
}

TEST_F (DrumMachinePlayerTest, ASmoothHostNeitherRepeatsNorSkipsAStep)
{
    for (const auto swing : { 0.0f, 0.6f })
    {
        SCOPED_TRACE (swing);
        player = DrumMachinePlayer { 3u };
        samples.clear();
        host = { true, true, 97.0, true, 0.37 };
        auto machine = cymbalOnEveryStep();
        machine.syncToDaw = true;
        machine.swing = swing;
        start (machine, true, true);

        const int lengths[] = { 512, 37, 1024, 1, 700, 2048, 333 };
        for (int b = 0; b < 400; ++b)
            renderBlock (lengths[b % 7]);

        // Step n starts at (n + its swing shift - the starting position) sixteenths; the first
        // is step 2, as step 1's swung start lies before quarter 0.37.
        const auto stepSamples = 60.0 / 97.0 * rate * 0.25;
        const auto starts = onsets (50);
        ASSERT_GT (starts.size(), 30u);
        for (size_t k = 0; k < starts.size(); ++k)
        {
            const auto n = 2 + (int) k;
            const auto shift = (n % 2) != 0 ? swing * 0.5 : 0.0;
            EXPECT_NEAR (starts[k], (n + shift - 1.48) * stepSamples, 1.0) << n;
        }
        EXPECT_LT ((double) samples.size() - starts.back(), 1.5 * stepSamples) << "no step left out at the end";
    }
}

TEST_F (DrumMachinePlayerTest, AHostJumpClearsTheStepMemory)
{
    auto machine = cymbalOnEveryStep();
    machine.syncToDaw = true;
    host = { true, true, 120.0, true, 3.0 };
    start (machine, true, true);
    renderBlock (512);
    ASSERT_EQ (published.load(), 12);

    // Back by less than a quarter step: the same stretch of the bar, so step 12, 120 samples
    // ahead, does not play again.
    host.ppqPosition = 11.98 / 4.0;
    renderBlock (512);
    EXPECT_FALSE (levelJumpsAt (512 + 120));
    EXPECT_EQ (published.load(), 12);

    // Back by more than a quarter step: a jump, so step 12 plays again, 0.24 steps ahead.
    host.ppqPosition = 11.76 / 4.0;
    renderBlock (2048);
    EXPECT_TRUE (levelJumpsAt (1024 + 1440));
    EXPECT_EQ (published.load(), 12);

    // Back to quarter 2: step 8 plays at once.
    host.ppqPosition = 2.0;
    renderBlock (512);
    EXPECT_TRUE (levelJumpsAt (3072));
    EXPECT_EQ (published.load(), 8);
}

TEST_F (DrumMachinePlayerTest, RunRuleStopsWithTheClickOrAStandingHostAndRestartsTheSteps)
{
    auto machine = machineWith ({ { 2, { 0 } } });
    start (machine);
    render (6000 * 3 + 10);
    EXPECT_EQ (published.load(), 3);

    player.updateRunState (false, false, false, published);
    EXPECT_FALSE (player.isRunning());
    EXPECT_EQ (published.load(), -1);

    // Started again, the steps count from 0.
    player.updateRunState (true, false, false, published);
    render (10);
    EXPECT_EQ (published.load(), 0);

    // Following a host whose transport stands stops the machine; a host without a position
    // leaves it free running.
    machine.syncToDaw = true;
    player.takeSettings (machine);
    player.updateRunState (true, true, false, published);
    EXPECT_FALSE (player.isRunning());
    player.updateRunState (true, false, false, published);
    EXPECT_TRUE (player.isRunning());
    EXPECT_FALSE (player.followsHost());
}

TEST_F (DrumMachinePlayerTest, ChoosingAnotherPresetRestartsTheSteps)
{
    auto machine = machineWith ({ { 2, { 0 } } });
    start (machine);
    render (6000 * 5 + 10);
    ASSERT_EQ (published.load(), 5);

    machine.selectionRevision = 1;
    start (machine);
    render (10);
    EXPECT_EQ (published.load(), 0);

    // The same selection again keeps counting.
    start (machine);
    render (6000 + 10);
    EXPECT_EQ (published.load(), 1);
}

TEST_F (DrumMachinePlayerTest, AKickRingsOutAfterTheClickIsSwitchedOff)
{
    start (machineWith ({ { 2, { 0 } } }));
    render (2400); // 50 ms
    player.updateRunState (false, false, false, published);
    render (48000 - 2400);

    // -60 dB after 0.26 s: still sounding at 0.2 s, gone soon after 0.26 s.
    EXPECT_GT (peak (9000, 10000), 0.001f);
    EXPECT_LT (peak (9000, 10000), 0.1f);
    EXPECT_EQ (peak (14000, 48000), 0.0f);
    EXPECT_FALSE (player.isSounding()) << "and no new step started";
}

TEST_F (DrumMachinePlayerTest, AClapHasThreeBurstsTenMillisecondsApart)
{
    auto machine = machineWith ({ { 1, { 0 } } });
    machine.snareIsClap = true;
    start (machine);
    render (4800);

    // Each burst is a jump of the level: compare the peak just after a burst start with the
    // peak just before it.
    EXPECT_TRUE (levelJumpsAt (480));
    EXPECT_TRUE (levelJumpsAt (960));
    for (const auto between : { 240, 720, 1440, 1920 })
        EXPECT_FALSE (levelJumpsAt (between)) << between;
    EXPECT_LT (peak (1400, 1470), 0.6f * peak (960, 1030)) << "no fourth burst";
}

TEST_F (DrumMachinePlayerTest, EveryVoiceSoundsAndTheSumGoesToEveryChannel)
{
    auto machine = machineWith ({ { 0, { 0 } }, { 1, { 0 } }, { 2, { 0 } }, { 3, { 0 } } });
    start (machine);
    juce::AudioBuffer<float> stereo (2, 4800);
    stereo.clear();
    stereo.setSample (0, 0, 0.5f);
    stereo.setSample (1, 0, 0.5f);
    player.render (stereo, rate, 120.0f, 1.0f, host, published);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i));
    EXPECT_GT (stereo.getMagnitude (0, 1, 4799), 0.3f);

    // The output is added to, not replaced.
    DrumMachinePlayer same { 12345u };
    same.takeSettings (machine);
    same.updateRunState (true, false, true, published);
    juce::AudioBuffer<float> alone (1, 4800);
    alone.clear();
    same.render (alone, rate, 120.0f, 1.0f, host, published);
    EXPECT_FLOAT_EQ (stereo.getSample (0, 0), 0.5f + alone.getSample (0, 0));
}

TEST_F (DrumMachinePlayerTest, SilentAndInvalidBlocksLeaveTheOutputUntouched)
{
    juce::AudioBuffer<float> stereo (2, 256);
    stereo.clear();
    stereo.setSample (0, 3, 0.25f);
    player.render (stereo, rate, 120.0f, 1.0f, host, published);
    EXPECT_EQ (stereo.getSample (0, 3), 0.25f);
    EXPECT_EQ (stereo.getMagnitude (1, 0, 256), 0.0f);

    start (metronome());
    player.render (stereo, 0.0, 120.0f, 1.0f, host, published);
    EXPECT_EQ (stereo.getMagnitude (1, 0, 256), 0.0f);
    EXPECT_EQ (published.load(), -1);
}

TEST_F (DrumMachinePlayerTest, RenderingAllocatesAndLocksNothing)
{
    auto machine = machineWith ({ { 0, { 0, 2 } }, { 1, { 1, 3 } }, { 2, { 0 } }, { 3, { 2 } } });
    machine.snareIsClap = true;
    start (machine);
    juce::AudioBuffer<float> stereo (2, 512);

    korvo::test::AudioThreadGuard guard;
    for (int b = 0; b < 100; ++b)
    {
        stereo.clear();
        player.takeSettings (machine);
        player.updateRunState (true, false, true, published);
        player.render (stereo, rate, 120.0f, 1.0f, host, published);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
} // namespace
