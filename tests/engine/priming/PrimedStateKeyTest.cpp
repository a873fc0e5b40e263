#include "plugin/engine/priming/PrimedStateKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace
{
juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (4711);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
} // namespace

// The hash stands in for the samples a start reads: every change to them must show, nothing
// outside them may.
TEST (PrimedStateKeyHash, AnyChangeToTheHashedSamplesShowsAndNothingElseDoes)
{
    constexpr int first = 101, last = 170; // 69 samples: whole lane groups and a ragged tail
    const auto original = noise (3, 400);
    const auto reference = hashSourceRange (original, 2, first, last);

    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> change;
        bool shows;
    };
    const auto nudge = [] (int channel, int index) {
        return [=] (juce::AudioBuffer<float>& b) { b.getWritePointer (channel)[index] = std::nextafter (b.getSample (channel, index), 2.0f); };
    };
    const Case cases[] = {
        { "first sample", nudge (0, first), true },
        { "second sample", nudge (0, first + 1), true },
        { "end of the first lane group", nudge (1, first + 15), true },
        { "start of the second lane group", nudge (1, first + 16), true },
        { "in the tail", nudge (0, last - 3), true },
        { "last sample", nudge (1, last - 1), true },
        { "two neighbours swapped",
          [] (juce::AudioBuffer<float>& b) {
              auto* s = b.getWritePointer (0);
              std::swap (s[first + 20], s[first + 21]);
          },
          true },
        { "the same sample in both channels",
          [] (juce::AudioBuffer<float>& b) {
              for (int c = 0; c < 2; ++c)
                  b.getWritePointer (c)[first + 30] += 0.5f;
          },
          true },
        { "just before the range", nudge (0, first - 1), false },
        { "just after the range", nudge (1, last), false },
        { "a channel that is not hashed", nudge (2, first + 5), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto changed = original;
        c.change (changed);
        EXPECT_EQ (hashSourceRange (changed, 2, first, last) != reference, c.shows);
    }
}

TEST (PrimedStateKeyHash, TheRangeAndTheChannelsTakePart)
{
    auto silent = juce::AudioBuffer<float> (2, 300);
    silent.clear();
    const auto reference = hashSourceRange (silent, 2, 10, 200);
    // Silence reads the same everywhere: only where and how much is read tells these apart.
    EXPECT_NE (hashSourceRange (silent, 2, 11, 201), reference);
    EXPECT_NE (hashSourceRange (silent, 2, 10, 199), reference);
    EXPECT_NE (hashSourceRange (silent, 1, 10, 200), reference);
    EXPECT_EQ (hashSourceRange (silent, 2, 10, 200), reference);
    // Equal as numbers, different as stored samples.
    auto negative = silent;
    negative.setSample (1, 150, -0.0f);
    EXPECT_NE (hashSourceRange (negative, 2, 10, 200), reference);
    // A range past the end reads only what exists.
    EXPECT_EQ (hashSourceRange (silent, 2, 250, 900), hashSourceRange (silent, 2, 250, 300));
}
