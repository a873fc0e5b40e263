/*
 * Checks the effect type table through its lookup functions and against the defaults of the
 * effects rack. A type is an index shared by the table rows and the rack's shown flags, so moving
 * a row in one place alone shows up as a mismatch.
 */
#include "plugin/state/effects/EffectTypeTable.h"
#include "plugin/state/effects/EffectsRack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TEST (EffectTypeTable, KeysRoundTripAndCompareExactly)
{
    // The round trip also proves the keys distinct: if two types shared a key, the lookup could
    // return just one of them and the other would fail.
    for (EffectType type = 0; type < numEffectTypes; ++type)
        EXPECT_EQ (effectTypeFromKey (effectKey (type)), type) << effectKey (type);

    EXPECT_EQ (effectTypeFromKey ("Filter"), -1);
    EXPECT_EQ (effectTypeFromKey (" filter"), -1);
    EXPECT_EQ (effectTypeFromKey (""), -1);
    EXPECT_EQ (effectTypeFromKey ("filter"), 0);
    EXPECT_EQ (effectTypeFromKey ("noise"), 17);
    EXPECT_EQ (effectKey (7), "tapesat");
    // Indices just outside the table must give an empty text, not a read past its ends.
    EXPECT_TRUE (effectKey (18).isEmpty());
    EXPECT_TRUE (effectKey (-1).isEmpty());
    EXPECT_TRUE (effectDisplayName (18).isEmpty());
    EXPECT_TRUE (effectDisplayName (-1).isEmpty());
    EXPECT_EQ (effectDisplayName (10), "Frequency Shifter");
    EXPECT_EQ (effectCategoryTitle (0), "Drive & Saturation");
    EXPECT_TRUE (effectCategoryTitle (7).isEmpty());
}

TEST (EffectTypeTable, ShownAndHiddenColumnsAreDisjointAndMatchTheRackDefaults)
{
    // Sets make the comparison independent of row order. A type may be in neither.
    std::set<juce::String> shown, hidden;
    for (const auto& row : effectTypeTable)
    {
        EXPECT_FALSE (row.shownByDefault && row.hidden) << row.key;
        if (row.shownByDefault)
            shown.insert (row.key);
        if (row.hidden)
            hidden.insert (row.key);
        EXPECT_GE (row.category, 0);
        EXPECT_LT (row.category, numEffectCategories);
    }

    EXPECT_EQ (shown, (std::set<juce::String> { "filter", "distortion", "chorus", "delay", "reverb", "tapesat", "tremolo", "autopan" }));
    EXPECT_EQ (hidden, (std::set<juce::String> { "air", "formant", "noise" }));

    const Model::EffectsRack rack;
    for (EffectType type = 0; type < numEffectTypes; ++type)
        EXPECT_EQ (rack.shown[(size_t) type], effectTypeTable[(size_t) type].shownByDefault);
}

TEST (EffectsRackRecord, DefaultsAreAPermutationAndSetDefaultsRestoresThem)
{
    Model::EffectsRack rack;
    // Sorts a copy, since the original order is checked below. A duplicate or missing type would
    // leave some position i not holding i.
    auto sorted = rack.order;
    std::sort (sorted.begin(), sorted.end());
    for (int i = 0; i < numEffectTypes; ++i)
        EXPECT_EQ (sorted[(size_t) i], i);
    EXPECT_EQ (rack.order.front(), EffectTypes::formant);
    EXPECT_EQ (rack.order.back(), EffectTypes::reverb);

    const Model::EffectsRack defaults;
    // Changes a flag, an array element, the nested tail record and the revision, giving
    // setDefaults different kinds of member to restore.
    rack.FilterEnabled = true;
    rack.EqBandQ[3] = 4.0f;
    rack.tail.TailMode = 0;
    rack.revision = 12;
    EXPECT_NE (rack, defaults);
    rack.setDefaults();
    EXPECT_EQ (rack, defaults);

    EXPECT_FALSE (rack.isEnabled (EffectTypes::noise));
    // Setting by index must reach the same member that is read by name next.
    rack.setEnabled (EffectTypes::noise, true);
    EXPECT_TRUE (rack.NoiseEnabled);
    EXPECT_FALSE (rack.isEnabled (18));
}
