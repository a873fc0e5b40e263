/*
 * Checks how the effects rack is read from and written to its tree: order, visible effects,
 * selection and parameter values. Most tests pass a few properties to a helper that reads them
 * into a fresh rack, so every field not named shows what an absent property gives. Order lists are
 * compared as joined key text, which makes a failure readable.
 */
#include "plugin/state/effects/EffectsRackTree.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using korvo::test::makeTree;

namespace
{
juce::String orderText (const Model::EffectsRack::EffectOrder& order)
{
    juce::StringArray keys;
    for (const auto type : order)
        keys.add (effectKey (type));
    return keys.joinIntoString (",");
}

Model::EffectsRack readRack (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    Model::EffectsRack rack;
    EXPECT_TRUE (readEffectsRackTree (makeTree ("EffectsRackTree", properties), rack));
    return rack;
}
} // namespace

TEST (EffectsRackTree, defaultsComeBackAsDefaults)
{
    Model::EffectsRack rack;
    Model::EffectsRack back;
    // This makes the target differ from the source, so a read that does nothing cannot pass.
    back.FilterCutoffHz = 1.0f;
    // The writer has to store the cut filters even at their defaults: a fresh rack has a delay low
    // cut of 150, but an absent one reads as 20, and the racks would differ.
    ASSERT_TRUE (readEffectsRackTree (korvo::test::throughXmlText (writeEffectsRackTree (rack)), back));
    EXPECT_TRUE (back == rack);
}

TEST (EffectsRackTree, orderKeysKeepEveryTypeOnce)
{
    // Keys are trimmed but case-sensitive, so "Reverb,Delay" names nothing. Repeated and unknown
    // keys are dropped, and missing types are placed around the named ones, not just added at the
    // end. The swapped case relies on delay and reverb being neighbours in the default order;
    // otherwise its replace would change nothing.
    const auto defaultText = orderText (Model::EffectsRack::defaultOrder);
    struct Case
    {
        const char* keys;
        juce::String expected;
    };
    for (const auto& c : { Case { "", defaultText },
                           Case { "Reverb,Delay", defaultText },
                           Case { "reverb, delay", defaultText.replace ("delay,reverb", "reverb,delay") },
                           Case { "noise,filter", "formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,noise,delay,reverb,filter,phaser,flanger,chorus,freqshift,tremolo,autopan" },
                           Case { "delay,delay,bogus,filter", "formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,delay,reverb,filter,phaser,flanger,chorus,freqshift,tremolo,autopan,noise" } })
        EXPECT_EQ (orderText (parseEffectOrderKeys (c.keys)), c.expected) << c.keys;
}

TEST (EffectsRackTree, shownKeysAndSelection)
{
    // An empty list means that no effect is shown, while an absent property, checked below, gives
    // the default set.
    const auto none = readRack ({ { "ShownKeys", "" } });
    EXPECT_EQ (std::count (none.shown.begin(), none.shown.end(), true), 0);

    const auto two = readRack ({ { "ShownKeys", " eq ,air,Chorus" } });
    // "Chorus" does not match because of its capital; " eq " does, because it is trimmed.
    EXPECT_EQ (std::count (two.shown.begin(), two.shown.end(), true), 2);
    EXPECT_TRUE (two.shown[EffectTypes::eq] && two.shown[EffectTypes::air]);

    EXPECT_EQ (readRack ({}).shown, Model::EffectsRack::defaultShown());
    // Unlike the lists, the selected key is not trimmed, so " delay" is unknown and falls back to
    // filter.
    EXPECT_EQ (readRack ({ { "SelectedEffectKey", " delay" } }).selectedEffect, EffectTypes::filter);
    EXPECT_EQ (readRack ({ { "SelectedEffectKey", "delay" } }).selectedEffect, EffectTypes::delay);

    Model::EffectsRack outOfRange;
    // The order holds 18 types, so with indices from 0 this is one past the last and has no key to
    // write.
    outOfRange.selectedEffect = 18;
    EXPECT_EQ (writeEffectsRackTree (outOfRange)["SelectedEffectKey"].toString(), "");
}

TEST (EffectsRackTree, returnsWithoutStoredCutsPlayOpen)
{
    const auto open = readRack ({});
    EXPECT_EQ (open.DelayLowCutHz, 20.0f);
    EXPECT_EQ (open.DelayHighCutHz, 20000.0f);
    EXPECT_EQ (open.ReverbLowCutHz, 20.0f);
    EXPECT_EQ (open.ReverbHighCutHz, 20000.0f);
    // A new rack starts at 150, so the 20 above comes from reading a tree without the property.
    EXPECT_EQ (Model::EffectsRack().DelayLowCutHz, 150.0f);

    EXPECT_EQ (readRack ({ { "DelayLowCutHz", 5.0 } }).DelayLowCutHz, 20.0f);
    EXPECT_EQ (readRack ({ { "DelayLowCutHz", 3000.0 } }).DelayLowCutHz, 1500.0f);
}

TEST (EffectsRackTree, clampsAndSkipsNonFiniteValues)
{
    const auto rack = readRack ({ { "EqBand3Q", 0.1 },
                                  { "EqBand3GainDb", 40.0 },
                                  { "FilterCutoffHz", std::numeric_limits<double>::infinity() },
                                  { "ReverbShimmerShift", 30 },
                                  { "ReverbSpringCount", 0 },
                                  { "FilterMode", 7 },
                                  { "TailMode", "5" },
                                  { "ChorusRate", "1e99999999999" } });
    // Band names count from 0, so "EqBand3Q" is index 3, with no shift by one.
    EXPECT_EQ (rack.EqBandQ[3], 0.3f);
    EXPECT_EQ (rack.EqBandGainDb[3], 15.0f);
    // Infinity is skipped, not clamped to the top of the range.
    EXPECT_EQ (rack.FilterCutoffHz, 3000.0f);
    EXPECT_EQ (rack.ReverbShimmerShift, 24);
    EXPECT_EQ (rack.ReverbSpringCount, 1);
    EXPECT_EQ (rack.FilterMode, 2);
    // Numbers stored as text are converted first and then clamped, here from 5 to 1.
    EXPECT_EQ (rack.tail.TailMode, 1);
    EXPECT_EQ (rack.ChorusRate, 1.0f);

    Model::EffectsRack untouched;
    untouched.FilterMode = 1;
    EXPECT_FALSE (readEffectsRackTree (makeTree ("EffectsRackTree", {}, false), untouched));
    EXPECT_FALSE (readEffectsRackTree (makeTree ("ChopFramesTree", {}), untouched));
    EXPECT_EQ (untouched.FilterMode, 1);
}
