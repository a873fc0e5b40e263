/*
 * Checks the gain curve that a chop's attack, decay, sustain and release lay over its audio.
 * ChopEnvelope::fromSeconds first turns seconds into whole sample counts, and gainAt turns those
 * counts into the gain of one chop sample. The two apply functions are then compared with gainAt
 * on buffers filled with ones, where each output sample is the gain itself. The open-ended form
 * takes no chop length and therefore has no release. Further tests cover windows that miss the
 * chop or the buffer, real-time behaviour, and how the settings compare and load from a SavedChop.
 */
#include "plugin/engine/shaping/ChopEnvelope.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <limits>

using korvo::test::AudioThreadGuard;

namespace
{
    ChopEnvelopeGroup adsr (float attack, float decay, float sustain, float release)
    {
        ChopEnvelopeGroup group;
        group.attackSeconds = attack;
        group.decaySeconds = decay;
        group.sustainLevel = sustain;
        group.releaseSeconds = release;
        return group;
    }

    juce::AudioBuffer<float> ones (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);
        return buffer;
    }

    // The expected gain gets a small tolerance, but the two channels must match exactly, so one
    // channel may not drift from the other even by a rounding error.
    void expectBothChannels (const juce::AudioBuffer<float>& buffer, int index, float expected, const char* what)
    {
        EXPECT_NEAR (buffer.getSample (0, index), expected, 1.0e-5f) << what << " at " << index;
        EXPECT_EQ (buffer.getSample (0, index), buffer.getSample (1, index)) << what << " at " << index;
    }

    constexpr float rate = 1000.0f; // one sample per millisecond keeps the stages readable
}

TEST (ChopEnvelope, stagesRoundToEvenAndShrinkTogetherToFitTheChop)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { ChopEnvelopeGroup group; float rate; int length; ChopEnvelope expected; };
    // The first row asks for 144000 samples in a chop of 48000, so each stage shrinks to a third,
    // 16000. A length of 0 turns the fitting off. At rate 1, halves go to the even number: 2.5
    // gives 2, 3.5 gives 4 and 0.5 gives 0. In the row of length 7, 10 and 20 samples scale to
    // 2.33 and 4.67 and are cut to 2 and 4, so the sum cannot exceed the chop. Negative or NaN
    // times and a rate of 0 give empty stages.
    const Case cases[] = {
        { adsr (1.0f, 1.0f, 0.5f, 1.0f), 48000.0f, 48000, { 16000, 16000, 16000 } },
        { adsr (0.5f, 0.25f, 0.5f, 0.25f), 48000.0f, 96000, { 24000, 12000, 12000 } },
        { adsr (1.0f, 1.0f, 0.5f, 1.0f), 48000.0f, 0, { 48000, 48000, 48000 } },
        { adsr (2.5f, 3.5f, 0.5f, 0.5f), 1.0f, 0, { 2, 4, 0 } },
        { adsr (1.0f, 2.0f, 0.5f, 0.0f), 10.0f, 7, { 2, 4, 0 } },
        { adsr (-1.0f, nan, 0.5f, 0.002f), 1000.0f, 100, { 0, 0, 2 } },
        { adsr (1.0f, 1.0f, 0.5f, 1.0f), 0.0f, 100, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto e = ChopEnvelope::fromSeconds (c.group, c.rate, c.length);
        EXPECT_EQ (e.attackSamples, c.expected.attackSamples) << c.group.attackSeconds << " at " << c.rate;
        EXPECT_EQ (e.decaySamples, c.expected.decaySamples) << c.group.decaySeconds << " at " << c.rate;
        EXPECT_EQ (e.releaseSamples, c.expected.releaseSamples) << c.group.releaseSeconds << " at " << c.rate;
    }
}

TEST (ChopEnvelope, gainRisesDecaysHoldsAndReleases)
{
    const ChopEnvelope e { 4, 4, 4 };
    struct Case { int n; float gain; };
    // In a chop of 20 the release starts at 20 - 4 = 16. Sample 18 has two of the four release
    // samples left, so its gain is 0.5 x 2/4 = 0.25. Samples before the chop get 0 while there is
    // an attack.
    const Case cases[] = {
        { -3, 0.0f }, { 0, 0.0f }, { 2, 0.5f }, { 4, 1.0f }, { 6, 0.75f }, { 8, 0.5f },
        { 15, 0.5f }, { 16, 0.5f }, { 18, 0.25f }, { 19, 0.125f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (e.gainAt (0.5f, c.n, 20), c.gain) << c.n;

    // Without attack and decay, sample 0 still gets the peak of 1.0 and the sustain level takes
    // over after it.
    const ChopEnvelope noAttack { 0, 0, 0 };
    EXPECT_EQ (noAttack.gainAt (0.5f, 0, 20), 1.0f);
    EXPECT_EQ (noAttack.gainAt (0.5f, 19, 20), 0.5f) << "without a release the sustain lasts to the end";
}

TEST (ChopEnvelope, everySampleOfTheChopGetsItsGainWhicheverWayTheChopIsCut)
{
    const int length = 60;
    const ChopEnvelopeGroup groups[] = {
        adsr (0.010f, 0.008f, 0.25f, 0.012f),
        adsr (0.0f, 0.0f, 0.5f, 0.0f),     // a bare sustain level holds from the start
        adsr (0.0f, 0.010f, 0.0f, 0.0f),
        adsr (0.0f, 0.0f, 1.0f, 0.020f),
        adsr (0.050f, 0.050f, 0.5f, 0.050f), // shrinks to fit
    };
    for (const auto& group : groups)
    {
        SCOPED_TRACE (::testing::Message() << group.attackSeconds << " " << group.decaySeconds << " "
                                           << group.sustainLevel << " " << group.releaseSeconds);
        const auto envelope = ChopEnvelope::fromSeconds (group, rate, length);

        // The chop starts 5 samples into the buffer and the buffer runs 5 samples past its end.
        auto whole = ones (length + 10);
        // The position -5 puts chop sample 0 at buffer index 5. The five samples on either side of
        // the chop must keep their 1.0 instead of being silenced.
        applyChopEnvelope (whole, 0, length + 10, -5, length, group, rate);
        for (int i = 0; i < length + 10; ++i)
        {
            const auto n = i - 5;
            expectBothChannels (whole, i, n < 0 || n >= length ? 1.0f : envelope.gainAt (group.sustainLevel, n, length),
                                "whole");
        }

        // The same chop rendered in blocks of 7 at an offset inside a larger buffer.
        auto blocks = ones (length + 20);
        // 60 samples make eight blocks of 7 and a last one of 4. Each call is given its own
        // position n in the chop, so the gain has to follow from the position and not from earlier
        // calls.
        for (int n = 0; n < length; n += 7)
            applyChopEnvelope (blocks, 10 + n, std::min (7, length - n), n, length, group, rate);
        for (int n = 0; n < length; ++n)
            EXPECT_NEAR (blocks.getSample (1, 10 + n), whole.getSample (1, n + 5), 1.0e-5f) << n;
        for (const int untouched : { 0, 9, length + 10, length + 19 })
            EXPECT_EQ (blocks.getSample (0, untouched), 1.0f) << untouched;
    }
}

TEST (ChopEnvelope, aNeutralEnvelopeAndEmptyWindowsLeaveTheAudioAlone)
{
    auto neutral = adsr (0.0f, 0.0f, 1.0f, 0.0f);
    // At this rate the fade would last 100 samples, longer than the buffer, so unchanged audio
    // shows that neither function applies it.
    neutral.fadeInSeconds = 0.1f;
    auto buffer = ones (32);
    applyChopEnvelope (buffer, 0, 32, 0, 32, neutral, rate);
    applyChopEnvelopeOpenEnded (buffer, 0, 32, 0, neutral, rate);

    const auto shaped = adsr (0.010f, 0.0f, 0.5f, 0.0f);
    applyChopEnvelope (buffer, 0, 0, 0, 32, shaped, rate);
    applyChopEnvelope (buffer, 0, 32, 0, 0, shaped, rate);
    applyChopEnvelope (buffer, 0, 16, 40, 32, shaped, rate);  // past the chop's end
    applyChopEnvelope (buffer, 0, 16, -16, 32, shaped, rate); // before its start
    // A negative buffer start drops the whole call. If it were clipped instead, buffer sample 0
    // would be chop sample 4 and get 0.4.
    applyChopEnvelope (buffer, -4, 16, 0, 32, shaped, rate);  // outside the buffer
    applyChopEnvelope (buffer, 40, 16, 0, 32, shaped, rate);
    for (int i = 0; i < 32; ++i)
        expectBothChannels (buffer, i, 1.0f, "untouched");

    // Just the samples 28 to 31 exist. Index 31 is chop sample 3 of a 10-sample attack, hence 0.3.
    applyChopEnvelope (buffer, 28, 100, 0, 100, shaped, rate);
    EXPECT_EQ (buffer.getSample (0, 28), 0.0f) << "a region running off the buffer is cut at its end";
    EXPECT_FLOAT_EQ (buffer.getSample (0, 31), 0.3f);
}

TEST (ChopEnvelope, openEndedEnvelopeHasNoReleaseAndHoldsTheSustainLevel)
{
    const auto group = adsr (0.010f, 0.020f, 0.25f, 0.5f);
    // Length 0 avoids the fitting. The release of 500 samples is cleared by hand, because the
    // open-ended form must ignore it.
    auto envelope = ChopEnvelope::fromSeconds (group, rate, 0);
    envelope.releaseSamples = 0;

    auto buffer = ones (200);
    for (int p = -5; p < 195; p += 9)
        applyChopEnvelopeOpenEnded (buffer, p + 5, std::min (9, 195 - p), p, group, rate);
    // For the first five samples gainAt gives 0, so here the audio before the start is silenced,
    // unlike in applyChopEnvelope.
    for (int i = 0; i < 200; ++i)
        expectBothChannels (buffer, i, envelope.gainAt (group.sustainLevel, i - 5, 0), "open ended");
    EXPECT_EQ (buffer.getSample (0, 199), 0.25f);

    auto noAttack = ones (4);
    applyChopEnvelopeOpenEnded (noAttack, 0, 4, -2, adsr (0.0f, 0.0f, 0.5f, 0.0f), rate);
    EXPECT_EQ (noAttack.getSample (0, 0), 1.0f) << "before the chop starts there is nothing to attack";
    EXPECT_EQ (noAttack.getSample (0, 2), 1.0f);
    EXPECT_EQ (noAttack.getSample (0, 3), 0.5f);
}

TEST (ChopEnvelope, shapingNeverAllocatesOrLocks)
{
    const auto group = adsr (0.010f, 0.020f, 0.25f, 0.030f);
    auto buffer = ones (512);

    // The guard starts after the buffer is built, since that allocation would count. The stages
    // need 2880 samples in a chop of 400 and the window runs past its end, so shrinking and
    // clipping are both exercised.
    AudioThreadGuard guard;
    applyChopEnvelope (buffer, 0, 512, 100, 400, group, 48000.0f);
    applyChopEnvelopeOpenEnded (buffer, 0, 512, 0, group, 48000.0f);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

TEST (ChopEnvelope, groupsAreEqualOnlyWhenAllSixSettingsAre)
{
    const ChopEnvelopeGroup base { 0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.06f };
    EXPECT_TRUE (base == base);
    for (int field = 0; field < 6; ++field)
    {
        auto other = base;
        // The pointers refer to the fresh copy, so each pass changes exactly one setting and a
        // comparison that forgets a field fails with that field's number.
        float* fields[] = { &other.attackSeconds, &other.decaySeconds, &other.sustainLevel,
                            &other.releaseSeconds, &other.fadeInSeconds, &other.fadeOutSeconds };
        *fields[field] += 0.5f;
        EXPECT_TRUE (base != other) << field;
        EXPECT_FALSE (base == other) << field;
    }

    SavedChop chop;
    chop.envelopeAttackSeconds = 0.1f;
    chop.envelopeDecaySeconds = 0.2f;
    chop.envelopeSustainLevel = 0.3f;
    chop.envelopeReleaseSeconds = 0.4f;
    chop.chopFadeInSeconds = 0.05f;
    chop.chopFadeOutSeconds = 0.06f;
    EXPECT_TRUE (ChopEnvelopeGroup::fromSavedChop (chop) == base);
    EXPECT_EQ (ChopEnvelopeGroup::fromSavedChop (chop).isNeutral(), isNeutralChopEnvelope (chop));
    EXPECT_TRUE (ChopEnvelopeGroup::fromSavedChop (SavedChop {}).isNeutral());
}
