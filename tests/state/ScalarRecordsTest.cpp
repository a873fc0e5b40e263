/*
 * Feeds small hand-built trees to the record readers and pins down what each does with missing,
 * mistyped, out-of-range and non-finite properties. Two results are checked separately: the
 * returned bool, and the record's fields afterwards, since a reader can return false and still
 * have changed the record. Further tests cover what the writers put into a tree, how MIDI bindings
 * are read and learned, and the arithmetic behind stem modes. Where a record is reused within a
 * test, the value left by one read is the starting point for the next check, so the order of those
 * steps matters.
 */
#include "plugin/state/ClickTrack.h"
#include "plugin/state/MidiMapping.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/StemMode.h"
#include "plugin/state/tree/StateTreeProperties.h"
#include "state/StateTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using korvo::test::makeTree;

namespace
{
// Kept as doubles so that they enter a juce::var as numbers; the same values spelled as text are
// tested separately.
const auto notANumber = std::numeric_limits<double>::quiet_NaN();
const auto infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (ScalarRecordReaders, acceptOnlyTheirTypeWithAVersionOfAnyValue)
{
    Model::Speed speed;
    EXPECT_TRUE (readSpeedTree (makeTree ("SpeedTree", { { "version", 7 }, { "speedSemitone", 3.5 } }), speed));
    EXPECT_EQ (speed.speedSemitone.load(), 3.5f);

    // The version must be present, but its value is not judged: a text in its place still lets the
    // record be read.
    EXPECT_TRUE (readSpeedTree (makeTree ("SpeedTree", { { "version", "text" }, { "speedSemitone", -2.0 } }), speed));
    EXPECT_EQ (speed.speedSemitone.load(), -2.0f);

    // The three rejected trees lack the version, have another type, or are invalid. Speed must
    // still be -2 afterwards, so a reader that stored 9 before refusing would be caught.
    EXPECT_FALSE (readSpeedTree (makeTree ("SpeedTree", { { "speedSemitone", 9.0 } }, false), speed));
    EXPECT_FALSE (readSpeedTree (makeTree ("PitchTree", { { "pitchSemitone", 9.0 } }), speed));
    EXPECT_FALSE (readSpeedTree (juce::ValueTree(), speed));
    EXPECT_EQ (speed.speedSemitone.load(), -2.0f);
}

TEST (ScalarRecordReaders, skipNonFiniteFloatsButCountThemPresent)
{
    // 1.0e300 is finite as a double but too large for a float, so the check has to hold for the
    // narrowed value as well. The last text has an exponent beyond even the double range.
    for (const auto& bad : { juce::var (notANumber), juce::var (infinity), juce::var (1.0e300), juce::var ("inf"), juce::var ("nan"), juce::var ("1e99999999999") })
    {
        Model::Speed speed;
        // Starts at 4 and not at the default 0, which tells a value left alone from one that was
        // reset. The property still counts as found, hence the true result.
        speed.speedSemitone = 4.0f;
        EXPECT_TRUE (readSpeedTree (makeTree ("SpeedTree", { { "speedSemitone", bad } }), speed)) << bad.toString();
        EXPECT_EQ (speed.speedSemitone.load(), 4.0f) << bad.toString();
    }
}

TEST (ScalarRecordReaders, clampTheirRangesWhetherOrNotThePropertyWasFound)
{
    struct Case
    {
        juce::var stored;
        float expected;
    };

    // Tempo is held to -120 to 120: 500 becomes 120, -500 becomes -120, and 12.5 passes unchanged.
    for (const auto& c : { Case { 500.0, 120.0f }, Case { -500.0, -120.0f }, Case { 12.5, 12.5f } })
    {
        Model::Tempo tempo;
        EXPECT_TRUE (readTempoTree (makeTree ("TempoTree", { { "bpmPlusMinus", c.stored } }), tempo));
        EXPECT_EQ (tempo.bpmPlusMinus.load(), c.expected);
    }

    // With no property in the tree the reader returns false, yet it still clamps what the record
    // already held, so 300 comes out as 120. A false result therefore does not mean that the
    // record is unchanged.
    Model::Tempo given;
    given.bpmPlusMinus = 300.0f;
    EXPECT_FALSE (readTempoTree (makeTree ("TempoTree", {}), given));
    EXPECT_EQ (given.bpmPlusMinus.load(), 120.0f);

    // The lower limit is 0.001, so a stored 0 does not come through as zero; 12000 is cut to 9000.
    for (const auto& c : { Case { 0.0, 0.001f }, Case { 12000.0, 9000.0f }, Case { 93.0, 93.0f } })
    {
        Model::OriginalTempo tempo;
        readOriginalTempoTree (makeTree ("OriginalTempoTree", { { "originalTempo", c.stored } }), tempo);
        EXPECT_EQ (tempo.originalTempo.load(), c.expected);
    }

    // Integer modes are clamped to the nearest end and not replaced by the default: 7 gives 2 and
    // -1 gives 0.
    for (const auto& [stored, expected] : { std::pair { 7, 2 }, std::pair { -1, 0 }, std::pair { 1, 1 } })
    {
        Model::TrackTriggerMode mode;
        readTrackTriggerModeTree (makeTree ("TrackTriggerModeTree", { { "mode", stored } }), mode);
        EXPECT_EQ (mode.mode.load(), expected);
    }

    Model::StopKey key;
    readStopKeyTree (makeTree ("StopKeyTree", { { "key", 5 } }), key);
    EXPECT_EQ (key.key.load(), 1);
}

TEST (ScalarRecordReaders, twoFieldRecordsEitherStopOrReadOnAtAMissingProperty)
{
    // Reverb and preset stop at the first missing property. The tree offers ReverbType 2, but with
    // UseReverb absent the record keeps its default of 1; the preset name is held back in the same
    // way.
    Model::Reverb reverb;
    EXPECT_FALSE (readReverbTree (makeTree ("ReverbTree", { { "ReverbType", 2 } }), reverb));
    EXPECT_EQ (reverb.ReverbType.load(), 1);

    Model::Preset preset;
    EXPECT_FALSE (readPresetTree (makeTree ("PresetTree", { { "presetName", "Kept out" } }), preset));
    EXPECT_EQ (preset.presetName.get(), "Unnamed Preset");

    // From here on the readers carry on past a gap: the result is false because one property is
    // missing, but the one that is present is stored. Changing either style alters what a partly
    // filled tree restores.
    Model::Key key;
    EXPECT_FALSE (readKeyTree (makeTree ("KeyTree", { { "isMinor", true } }), key));
    EXPECT_TRUE (key.isMinor.load());

    Model::ProcessingEffects effects;
    EXPECT_FALSE (readProcessingEffectsTree (makeTree ("ProcessingEffectsTree", { { "disableLimiter", true } }), effects));
    EXPECT_TRUE (effects.disableLimiter.load());

    Model::ReelTitle title;
    EXPECT_FALSE (readReelTitleTree (makeTree ("ReelTitleTree", { { "producerTag", "prod. x" } }), title));
    EXPECT_EQ (title.producerTag.get(), "prod. x");
    EXPECT_EQ (title.reelTitle.get(), "Song Name");

    // An empty text that is present counts as a value: it replaces the old name and the reader
    // returns true.
    Model::TrackDisplayName name;
    name.displayName = "old";
    EXPECT_TRUE (readTrackDisplayNameTree (makeTree ("TrackDisplayNameTree", { { "displayName", "" } }), name));
    EXPECT_EQ (name.displayName.get(), "");
}

TEST (ScalarRecordReaders, convertPropertiesOfAnotherKindAndSaturateHugeNumbers)
{
    // Numbers beyond 32 bits stop at the nearest limit instead of wrapping, whether they arrive as
    // text or as a double. The count is at its maximum before the last read, so the 0 shows that
    // unreadable text overwrites the field and does not leave it alone.
    Model::ChopCount count;
    EXPECT_TRUE (readChopCountTree (makeTree ("ChopCountTree", { { "chopCount", "99999999999999999999999" } }), count));
    EXPECT_EQ (count.chopCount.load(), std::numeric_limits<std::int32_t>::max());
    readChopCountTree (makeTree ("ChopCountTree", { { "chopCount", "-2147483648" } }), count);
    EXPECT_EQ (count.chopCount.load(), std::numeric_limits<std::int32_t>::min());
    readChopCountTree (makeTree ("ChopCountTree", { { "chopCount", 1.0e40 } }), count);
    EXPECT_EQ (count.chopCount.load(), std::numeric_limits<std::int32_t>::max());
    readChopCountTree (makeTree ("ChopCountTree", { { "chopCount", "garbage" } }), count);
    EXPECT_EQ (count.chopCount.load(), 0);

    // A non-zero number reads as true, and the word is matched without regard to case or
    // surrounding spaces. The flag is true before the last read, so "no" must actively clear it.
    Model::Reverse reverse;
    readReverseTree (makeTree ("ReverseTree", { { "isReversed", 3.0 } }), reverse);
    EXPECT_TRUE (reverse.isReversed.load());
    readReverseTree (makeTree ("ReverseTree", { { "isReversed", " TRUE " } }), reverse);
    EXPECT_TRUE (reverse.isReversed.load());
    readReverseTree (makeTree ("ReverseTree", { { "isReversed", "no" } }), reverse);
    EXPECT_FALSE (reverse.isReversed.load());
}

TEST (ScalarRecordTrees, writeVersionFirstAndSurviveXmlText)
{
    Model::Key key;
    key.originalKey = 7;
    key.isMinor = true;
    const auto xml = writeKeyTree (key).createXml();
    ASSERT_NE (xml, nullptr);
    // Attributes keep the order in which the properties were set, so the writer has to set the
    // version before anything else.
    EXPECT_EQ (xml->getAttributeName (0), "version");

    Model::Tempo tempo;
    tempo.bpmPlusMinus = 0.1f; // not a short decimal: the exact double of the float must travel
    Model::Tempo tempoBack;
    // Equality is exact on purpose: 0.1f widens to about 0.10000000149, and text rounded too far
    // could come back as a neighbouring float.
    readTempoTree (korvo::test::throughXmlText (writeTempoTree (tempo)), tempoBack);
    EXPECT_EQ (tempoBack.bpmPlusMinus.load(), 0.1f);

    Model::Key keyBack;
    EXPECT_TRUE (readKeyTree (korvo::test::throughXmlText (writeKeyTree (key)), keyBack));
    EXPECT_TRUE (keyBack == key);

    Model::ReelTitle title;
    // Angle brackets, ampersand and quotes need escaping in an XML attribute, and the accented
    // letter needs the encoding to survive.
    title.reelTitle = juce::String::fromUTF8 (u8"Nacht <&> \"Caf\u00e9\"");
    Model::ReelTitle titleBack;
    EXPECT_TRUE (readReelTitleTree (korvo::test::throughXmlText (writeReelTitleTree (title)), titleBack));
    EXPECT_TRUE (titleBack == title);
}

TEST (SamplerEngineConfigTree, clampsEachFieldAndKeepsWhatIsMissing)
{
    // Each field has its own range: fade-in 2.0 becomes 0.5, declick -1.0 becomes 0, and retrigger
    // 0.2 becomes 0.05. The loop crossfade is missing, so it keeps 0.003 and makes the result
    // false, but the field after it is still read.
    Model::SamplerEngineConfig config;
    EXPECT_FALSE (readSamplerEngineConfigTree (makeTree ("SamplerEngineConfigTree", { { "chopFadeInSeconds", 2.0 },
                                                                                     { "chopFadeOutSeconds", 0.25 },
                                                                                     { "declickFadeSeconds", -1.0 },
                                                                                     { "retriggerCrossfadeSeconds", 0.2 } }),
                                               config));
    EXPECT_EQ (config.chopFadeInSeconds.load(), 0.5f);
    EXPECT_EQ (config.chopFadeOutSeconds.load(), 0.25f);
    EXPECT_EQ (config.declickFadeSeconds.load(), 0.0f);
    EXPECT_EQ (config.loopCrossfadeSeconds.load(), 0.003f);
    EXPECT_EQ (config.retriggerCrossfadeSeconds.load(), 0.05f);
}

TEST (ClickTrackTree, readsWithoutClamping)
{
    // Unlike the tempo readers, this one stores 1000 and 3.0 as they are, so code that uses the
    // record cannot count on a range.
    Model::ClickTrack click;
    EXPECT_TRUE (readClickTrackTree (makeTree ("ClickTrackTree", { { "enabled", true }, { "bpm", 1000.0 }, { "volume", 3.0 } }), click));
    EXPECT_EQ (click.bpm.load(), 1000.0f);
    EXPECT_EQ (click.volume.load(), 3.0f);
    EXPECT_FALSE (readClickTrackTree (makeTree ("ClickTrackTree", { { "bpm", 90.0 } }), click));
}

TEST (MidiMappingTree, writesOnlyBoundEntries)
{
    MidiMapping mapping;
    // The four numbers are source, cc, channel and flags, as the property checks below show. The
    // target is stored by name and not by its index.
    mapping.bindings[MidiMapping::targetPitch] = { 1, 74, 3, 0 };
    const auto tree = writeMidiMappingTree (mapping);
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto child = tree.getChild (0);
    EXPECT_EQ (child.getType().toString(), "MidiBinding");
    EXPECT_EQ (child["target"].toString(), "pitchSemitone");
    EXPECT_EQ (static_cast<int> (child["source"]), 1);
    EXPECT_EQ (static_cast<int> (child["cc"]), 74);
    EXPECT_EQ (static_cast<int> (child["channel"]), 3);
    EXPECT_EQ (static_cast<int> (child["flags"]), 0);
    EXPECT_EQ (writeMidiMappingTree (MidiMapping()).getNumChildren(), 0);
}

TEST (MidiMappingTree, readerStartsEmptyAndSkipsWhatItCannotUse)
{
    MidiMapping mapping;
    mapping.bindings[0] = { 1, 10, 1, 0 };
    // A tree without a version is refused before the mapping is touched, so the binding set above
    // survives.
    EXPECT_FALSE (readMidiMappingTree (makeTree ("MidiMappingTree", {}, false), mapping));
    EXPECT_EQ (mapping.bindings[0].cc, 10);

    // Four of the six children test one rule each: a target name in the wrong case, a binding
    // without cc or channel, one without a source, and a child of another type. The last two name
    // the same target.
    auto tree = makeTree ("MidiMappingTree", {});
    tree.appendChild (makeTree ("MidiBinding", { { "target", "SpeedSemitone" }, { "source", 1 }, { "cc", 5 } }, false), nullptr);
    tree.appendChild (makeTree ("MidiBinding", { { "target", "tempoAdjustment" }, { "source", 2 } }, false), nullptr);
    tree.appendChild (makeTree ("MidiBinding", { { "target", "pitchSemitone" } }, false), nullptr);
    tree.appendChild (makeTree ("Other", { { "target", "pitchSemitone" }, { "source", 1 } }, false), nullptr);
    tree.appendChild (makeTree ("MidiBinding", { { "target", "speedSemitone" }, { "source", 1 }, { "cc", 20 } }, false), nullptr);
    tree.appendChild (makeTree ("MidiBinding", { { "target", "speedSemitone" }, { "source", 1 }, { "cc", 21 }, { "channel", 4 } }, false), nullptr);

    // For a repeated target the later child wins, so speed ends with cc 21 on channel 4. Tempo has
    // only a source, so its cc falls back to -1 and its channel to 0, while pitch stays unbound.
    EXPECT_TRUE (readMidiMappingTree (tree, mapping));
    EXPECT_TRUE ((mapping.bindings[MidiMapping::targetSpeed] == MidiBinding { 1, 21, 4, 0 }));
    EXPECT_TRUE ((mapping.bindings[MidiMapping::targetPitch] == MidiBinding {}));
    EXPECT_TRUE ((mapping.bindings[MidiMapping::targetTempo] == MidiBinding { 2, -1, 0, 0 }));
}

TEST (MidiMapping, learningReplacesOnlyItsTarget)
{
    MidiMapping mapping;
    mapping.bindings[0] = { 1, 7, 2, 0 };
    // The last two arguments are the controller number and the channel. A pitch bend has no
    // controller number, so the 99 passed further down is dropped and stored as -1, while channel
    // 3 is kept.
    mapping.adoptLearnedBinding (MidiMapping::targetTempo, MidiBinding::sourceController, 1, 10);
    EXPECT_TRUE ((mapping.bindings[2] == MidiBinding { 1, 1, 10, 0 }));
    EXPECT_TRUE ((mapping.bindings[0] == MidiBinding { 1, 7, 2, 0 }));
    mapping.adoptLearnedBinding (MidiMapping::targetPitch, MidiBinding::sourcePitchBend, 99, 3);
    EXPECT_TRUE ((mapping.bindings[1] == MidiBinding { 2, -1, 3, 0 }));
}

TEST (StemModes, functionsOverEveryModeNearTheValidRange)
{
    // A combination is stored as 16 plus a four-bit stem mask with two or three bits set: 19 is 16
    // + 3 and 30 is 16 + 14. Masks with one bit, no bits or all four bits have no combination
    // mode, which is why 20, 24 and 31 are absent.
    const auto comboModes = juce::Array<int> { 19, 21, 22, 23, 25, 26, 27, 28, 29, 30 };
    for (int mode = -5; mode <= 40; ++mode)
    {
        const bool combo = comboModes.contains (mode);
        EXPECT_EQ (isStemComboMode (mode), combo) << mode;
        EXPECT_EQ (stemComboMask (mode), combo ? mode - 16 : 0) << mode;
        // Modes 1 to 4 stand for a single stem, so mode 3 gives mask 4; mode 28 gives 28 - 16 =
        // 12. Everything else gives 0.
        EXPECT_EQ (stemMaskForMode (mode), mode >= 1 && mode <= 4 ? 1 << (mode - 1) : (combo ? mode - 16 : 0)) << mode;

        const auto sane = sanitiseStemMode (mode);
        // Sanitising twice must change nothing more, and the result has to be 0 to 4 or one of the
        // combinations.
        EXPECT_TRUE (sane == sanitiseStemMode (sane) && (sane <= 4 ? sane >= 0 : comboModes.contains (sane))) << mode;
    }

    // A single-bit mask written in combination form folds to its plain mode: 20 is 16 + 4, the
    // third bit, so mode 3. Mode 31 would select all four stems and becomes 0.
    for (const auto& [mode, expected] : { std::pair { -5, 0 }, { 4, 4 }, { 5, 0 }, { 15, 0 }, { 16, 0 }, { 17, 1 }, { 20, 3 }, { 24, 4 }, { 23, 23 }, { 31, 0 }, { 32, 0 } })
        EXPECT_EQ (sanitiseStemMode (mode), expected) << mode;

    // This is the way back from mask to mode. Bits above the lowest four are ignored: 19 is binary
    // 10011, its low bits give 3, and 16 + 3 is 19 again.
    for (const auto& [mask, expected] : { std::pair { 0, 0 }, { 15, 0 }, { 4, 3 }, { 8, 4 }, { 12, 28 }, { 7, 23 }, { 19, 19 } })
        EXPECT_EQ (stemModeForMask (mask), expected) << mask;

    // 29 - 16 is 13, so bits 0, 2 and 3 are set, and the names come out in bit order.
    EXPECT_EQ (stemNamesForMode (29), (juce::StringArray { "Vocals", "Bass", "Other" }));
    EXPECT_TRUE (stemNamesForMode (0).isEmpty());
    EXPECT_TRUE (stemNamesForMode (31).isEmpty());
}

TEST (StemModeTree, sanitisesWhatItReads)
{
    Model::StemMode record;
    // 18 is 16 + 2, a single bit, and so is stored as mode 2. In the last case the property is
    // missing, and the mode already held stays.
    EXPECT_TRUE (readStemModeTree (makeTree ("StemModeTree", { { "stemMode", 18 } }), record));
    EXPECT_EQ (record.stemMode.load(), 2);
    EXPECT_TRUE (readStemModeTree (makeTree ("StemModeTree", { { "stemMode", 40 } }), record));
    EXPECT_EQ (record.stemMode.load(), 0);
    record.stemMode = 3;
    EXPECT_FALSE (readStemModeTree (makeTree ("StemModeTree", {}), record));
    EXPECT_EQ (record.stemMode.load(), 3);
}
