/*
 * Overloads of one function name, one per record, draw their values from a caller's juce::Random,
 * so the same seed gives the same record. Small helpers at the top turn raw draws into bounded
 * numbers and text, and larger records are built by calling the overloads of their parts. Records
 * with optional or partly used content are reset first, so whatever is not drawn holds a default
 * and not a leftover from an earlier fill. Values that depend on each other are drawn in
 * dependency order, such as a span before its start or a range flag before its lanes. Adding,
 * removing or moving a draw changes what follows it for a given seed.
 */
#pragma once

// Fills every model record with random values that lie inside the ranges its tree reader keeps,
// so that a record written to a tree (or XML text, or a host blob) and read back must come back
// equal field by field. Doubles are multiples of 1/1024, which the XML text form carries exactly.

#include "plugin/state/chops/ChopFrames.h"
#include "plugin/state/chops/ChopPoints.h"
#include "plugin/state/ClickTrack.h"
#include "plugin/state/DrumMachine.h"
#include "plugin/state/effects/EffectsRackTree.h"
#include "plugin/state/MidiMapping.h"
#include "plugin/state/SamplerEngineConfig.h"
#include "plugin/state/chops/SavedChops.h"
#include "plugin/state/ScalarRecords.h"
#include "plugin/state/StemCacheTable.h"
#include "plugin/state/StemMode.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <numeric>

namespace korvo::test
{
// nextFloat gives 0 up to but not including 1, so low can come up exactly while high is at most
// reached through rounding. For -24 to 24 a draw of 0.75 gives 12.
inline float randomFloat (juce::Random& r, float low, float high)
{
    return low + r.nextFloat() * (high - low);
}

// Counts whole steps of 1/1024 between the bounds and picks one, both ends included. For 0 to 100
// there are 102400 steps, and a pick of 51200 gives 50.0. The result is a multiple of 1/1024 only
// if low is one too, so callers that pass an earlier result as a bound must have drawn it here as
// well.
inline double randomPercent (juce::Random& r, double low = 0.0, double high = 100.0)
{
    const auto steps = static_cast<int> ((high - low) * 1024.0);
    // The + 1 makes high reachable and keeps the argument of nextInt positive when low equals
    // high, in which case the result is low. A high below low would break that precondition.
    return low + r.nextInt (steps + 1) / 1024.0;
}

// Both ends are included: 0 to 2 calls nextInt (3). The width high - low + 1 must be positive and
// fit an int.
inline int randomInt (juce::Random& r, int low, int high)
{
    return low + r.nextInt (high - low + 1);
}

// Text that exercises the XML form: markup characters, quotes, non-ASCII letters.
inline juce::String randomText (juce::Random& r, int maxLength = 24, bool allowEmpty = true)
{
    static const juce::String alphabet = juce::String::fromUTF8 (u8"abcXYZ 019<>&\"'/\\:?*_-.\u00e9\u00fc\u65e5\u266b");
    // The length counts characters, not bytes, so the non-ASCII letters weigh the same as the
    // others.
    const auto length = randomInt (r, allowEmpty ? 0 : 1, maxLength);
    juce::String text;
    for (int i = 0; i < length; ++i)
        text += juce::String::charToString (alphabet[r.nextInt (alphabet.length())]);
    // The alphabet contains a space, so a text of length one or more can still be blank. The "x"
    // in front rules that out, and lets the result be one character longer than maxLength.
    if (! allowEmpty && text.trim().isEmpty())
        text = "x" + text;
    return text;
}

inline void fillRandom (juce::Random& r, Model::Speed& x) { x.speedSemitone = randomFloat (r, -24.0f, 24.0f); }
inline void fillRandom (juce::Random& r, Model::Pitch& x) { x.pitchSemitone = randomFloat (r, -24.0f, 24.0f); }
inline void fillRandom (juce::Random& r, Model::Tempo& x) { x.bpmPlusMinus = randomFloat (r, -120.0f, 120.0f); }
inline void fillRandom (juce::Random& r, Model::Reverb& x)
{
    // The type is drawn even when the switch is off, so a round trip also has to keep the setting
    // of an unused reverb.
    x.UseReverb = r.nextBool();
    x.ReverbType = randomInt (r, 1, 2);
}
inline void fillRandom (juce::Random& r, Model::Key& x)
{
    // Twelve values, 0 to 11; major or minor is kept apart in isMinor.
    x.originalKey = randomInt (r, 0, 11);
    x.isMinor = r.nextBool();
}
inline void fillRandom (juce::Random& r, Model::OriginalTempo& x) { x.originalTempo = randomFloat (r, 40.0f, 240.0f); }
// The fixed prefix keeps the path from being empty even when the random text is.
inline void fillRandom (juce::Random& r, Model::LastImport& x) { x.lastImportPath = "/music/" + randomText (r); }
inline void fillRandom (juce::Random& r, Model::TrackDisplayName& x) { x.displayName = randomText (r); }
inline void fillRandom (juce::Random& r, Model::Reverse& x) { x.isReversed = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::ChopCount& x) { x.chopCount = randomInt (r, 1, 64); }
inline void fillRandom (juce::Random& r, Model::ChopMode& x) { x.chopMode = randomInt (r, 0, 1); }
inline void fillRandom (juce::Random& r, Model::TrackPolyphony& x) { x.isPolyphonic = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::TrackTriggerMode& x) { x.mode = randomInt (r, 0, 2); }
inline void fillRandom (juce::Random& r, Model::TrackVelocityToVolume& x) { x.enabled = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::TrackAutoRoundTempo& x) { x.enabled = r.nextBool(); }

inline void fillRandom (juce::Random& r, Model::Preset& x)
{
    x.isPresetDirty = r.nextBool();
    x.presetName = randomText (r);
}
inline void fillRandom (juce::Random& r, Model::PlaybackMode& x) { x.playbackMode = randomInt (r, 0, 3); }
inline void fillRandom (juce::Random& r, Model::ProcessingEffects& x)
{
    x.disableGainReduction = r.nextBool();
    x.disableLimiter = r.nextBool();
}
inline void fillRandom (juce::Random& r, Model::ActivePage& x) { x.activePage = randomInt (r, 0, 9); }
inline void fillRandom (juce::Random& r, Model::PerformancePolyphony& x) { x.isPolyphonic = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::PerformanceForceMidiHold& x) { x.isEnabled = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::PerformancePlayWithDaw& x) { x.isEnabled = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::PerformanceBypassSpacebar& x) { x.isEnabled = r.nextBool(); }
inline void fillRandom (juce::Random& r, Model::StopKey& x) { x.key = randomInt (r, 0, 1); }
inline void fillRandom (juce::Random& r, Model::ReelTitle& x)
{
    x.reelTitle = randomText (r);
    x.producerTag = randomText (r);
}
inline void fillRandom (juce::Random& r, Model::Session& x) { x.sessionNumber = randomInt (r, 0, 99999); }

inline void fillRandom (juce::Random& r, Model::SamplerEngineConfig& x)
{
    x.chopFadeInSeconds = randomFloat (r, 0.0f, 0.5f);
    x.chopFadeOutSeconds = randomFloat (r, 0.0f, 0.5f);
    x.declickFadeSeconds = randomFloat (r, 0.0f, 0.1f);
    x.loopCrossfadeSeconds = randomFloat (r, 0.0f, 0.1f);
    x.retriggerCrossfadeSeconds = randomFloat (r, 0.0f, 0.05f);
}

inline void fillRandom (juce::Random& r, Model::ClickTrack& x)
{
    x.enabled = r.nextBool();
    x.bpm = randomFloat (r, 20.0f, 300.0f);
    x.volume = randomFloat (r, 0.0f, 1.0f);
}

// Draws each binding on its own, so two bindings may end up with the same source, number and
// channel.
inline void fillRandom (juce::Random& r, MidiMapping& x)
{
    for (auto& binding : x.bindings)
    {
        // The reset has to come before the draw: a binding without a source leaves the loop early
        // and must then hold the default number, channel and flags, not those of an earlier fill.
        binding = MidiBinding();
        binding.source = randomInt (r, 0, 2);
        if (binding.source == MidiBinding::sourceNone)
            continue;
        // Only a controller binding gets a number from 0 to 127; another source stores -1 here.
        binding.cc = binding.source == MidiBinding::sourceController ? randomInt (r, 0, 127) : -1;
        binding.channel = randomInt (r, 1, 16);
        // Half of the bindings have no flags; the others get 1 to 7, which is any non-empty
        // combination of the three lowest bits.
        binding.flags = r.nextBool() ? 0 : randomInt (r, 1, 7);
    }
}

inline void fillRandom (juce::Random& r, Model::StemMode& x)
{
    // The accepted modes have gaps, so they are listed and picked by index. A plain range would
    // also produce numbers between them, and problemsOfScalars rejects a mode that
    // sanitiseStemMode would change.
    static const int modes[] { 0, 1, 2, 3, 4, 19, 21, 22, 25, 26, 28, 23, 27, 29, 30 };
    x.stemMode = modes[r.nextInt (static_cast<int> (std::size (modes)))];
}

// The current and the original position are drawn independently, so the record does not depend on
// one being derived from the other.
inline void fillRandom (juce::Random& r, ChopPoint& p)
{
    p.positionPercent = randomPercent (r);
    p.priority = randomInt (r, 0, 64);
    p.originalPositionPercent = randomPercent (r);
    p.locked = r.nextBool();
    p.frozen = r.nextBool();
    // Constant on purpose of comparison: two filled points cannot differ in this field.
    p.lastPlayedStamp = 0.0;
}

// Fills the whole list, also the entries beyond the "real" counts that the caller draws
// separately.
inline void fillRandom (juce::Random& r, ChopPointList& list)
{
    for (auto& p : list)
        fillRandom (r, p);
}

inline void fillRandom (juce::Random& r, Model::ChopPoints& x)
{
    // Needed because stems without a valid ranking and combination slots past the filled ones are
    // skipped below and must be in their cleared state.
    Model::ChopPoints::clear (x);
    fillRandom (r, x.points);
    fillRandom (r, x.transientRanking);
    fillRandom (r, x.spaceyRanking);
    x.numRealTransients = randomInt (r, 0, 64);
    x.numRealSpaceyPoints = randomInt (r, 0, 64);
    x.analysisValid = r.nextBool();
    for (size_t s = 0; s < numStemSlots; ++s)
    {
        x.stemRankingValid[s] = r.nextBool();
        // The ranking and its counts are drawn only for a stem marked valid; otherwise they stay
        // as clear left them.
        if (! x.stemRankingValid[s])
            continue;
        fillRandom (r, x.stemTransientRankings[s]);
        fillRandom (r, x.stemSpaceyRankings[s]);
        x.stemNumRealTransients[s] = randomInt (r, 0, 64);
        x.stemNumRealSpacey[s] = randomInt (r, 0, 64);
    }
    // The numbers from 1 to 15 with two or three of their four bits set: 3 is 0011, 14 is 1110.
    // Zero must not be listed, since problemsOf counts a slot with mask 0 as empty. Picks are
    // independent, so two slots can carry the same mask.
    static const int masks[] { 3, 5, 6, 9, 10, 12, 7, 11, 13, 14 };
    const auto filled = randomInt (r, 0, numStemComboSlots);
    for (int k = 0; k < filled; ++k)
    {
        auto& combo = x.comboRankings[static_cast<size_t> (k)];
        combo.mask = masks[r.nextInt (static_cast<int> (std::size (masks)))];
        fillRandom (r, combo.transientRanking);
        fillRandom (r, combo.spaceyRanking);
        combo.numRealTransients = randomInt (r, 0, 64);
        combo.numRealSpaceyPoints = randomInt (r, 0, 64);
        // Orders run from 1 without gaps, and comboSequence below equals the last one given. With
        // three filled slots the orders are 1, 2, 3 and the sequence is 3, which is the count that
        // problemsOf compares it with.
        combo.order = k + 1;
    }
    x.comboSequence = filled;
    x.mirroredForReverse = r.nextBool();
}

// Yields either a flat lane at 0 or a lane of 2 to maxPoints points that satisfies laneProblem for
// the same range. The range given must contain 0 for the flat case to be valid.
inline void fillRandom (juce::Random& r, AutomationLane& lane, AutomationLaneRange range)
{
    if (r.nextBool())
    {
        AutomationLane::makeFlat (lane, 0.0f);
        return;
    }
    // Clears the points past the new count, which the loop does not touch.
    clearAutomationLane (lane);
    lane.count = randomInt (r, 2, AutomationLane::maxPoints);
    for (int i = 0; i < lane.count; ++i)
    {
        auto& point = lane.points[static_cast<size_t> (i)];
        // Positions are computed, not drawn, so they ascend without sorting, and both ends are
        // exact. With five points they are 0, 20, 40, 60 and 100: inner points divide by the
        // count, and the last one is set to 100.
        point.position = i == 0 ? 0.0f : (i == lane.count - 1 ? 100.0f : 100.0f * static_cast<float> (i) / static_cast<float> (lane.count));
        point.value = randomFloat (r, range.minValue, range.maxValue);
        point.tension = randomFloat (r, -1.0f, 1.0f);
    }
}

inline void fillRandom (juce::Random& r, Model::SavedChops& x)
{
    Model::SavedChops::clear (x);
    x.count = randomInt (r, 0, Model::SavedChops::maxChops);
    // Ids must not repeat within a pool, so all possible ids are shuffled and the first count of
    // them are used. Drawing each id separately could give the same one twice.
    std::array<int, Model::SavedChops::maxChops> ids {};
    std::iota (ids.begin(), ids.end(), 0);
    // Fisher-Yates shuffle: position i swaps with one from 0 to i. The + 1 lets an id stay where
    // it is.
    for (size_t i = ids.size() - 1; i > 0; --i)
        std::swap (ids[i], ids[static_cast<size_t> (r.nextInt (static_cast<int> (i) + 1))]);

    for (int k = 0; k < x.count; ++k)
    {
        auto& c = x.chops[static_cast<size_t> (k)];
        c.id = ids[static_cast<size_t> (k)];
        c.startPercent = randomPercent (r, 0.0, 50.0);
        // Starting from the drawn start keeps the end from lying before it. A start of 50 gives an
        // end from 50 to 100, and the two may be equal.
        c.endPercent = randomPercent (r, c.startPercent, 100.0);
        c.speedSemitoneOffset = randomFloat (r, -24.0f, 24.0f);
        c.pitchSemitoneOffset = randomFloat (r, -24.0f, 24.0f);
        c.bpmPlusMinusOffset = randomFloat (r, -120.0f, 120.0f);
        c.volumeDbOffset = randomFloat (r, -24.0f, 12.0f);
        c.isReversed = r.nextBool();
        c.shouldLoop = r.nextBool();
        c.allowOverlap = r.nextBool();
        c.holdToSustain = r.nextBool();
        c.useTailFx = r.nextBool();
        c.envelopeAttackSeconds = randomFloat (r, 0.0f, 5.0f);
        c.envelopeDecaySeconds = randomFloat (r, 0.0f, 5.0f);
        c.envelopeSustainLevel = randomFloat (r, 0.0f, 1.0f);
        c.envelopeReleaseSeconds = randomFloat (r, 0.0f, 5.0f);
        // Half of the fades are -1. The check in problemsOf limits fades only from above, so a
        // negative value is valid here.
        c.chopFadeInSeconds = r.nextBool() ? -1.0f : randomFloat (r, 0.0f, 0.5f);
        c.chopFadeOutSeconds = r.nextBool() ? -1.0f : randomFloat (r, 0.0f, 0.5f);
        // The name must not be empty, hence allowEmpty is false; the chop's index follows the
        // text.
        setSavedChopName (c, randomText (r, 20, false) + juce::String (k));
        c.playbackMode = randomInt (r, 0, 2);
        c.snapAutomationPoints = r.nextBool();
        // Must be drawn before the lanes, because it selects the range their values come from and
        // are later checked against.
        c.fullRangeAutomation = r.nextBool();
        fillRandom (r, c.speedLane, speedLaneRange (c.fullRangeAutomation));
        fillRandom (r, c.pitchLane, pitchLaneRange (c.fullRangeAutomation));
        fillRandom (r, c.tempoLane, tempoLaneRange (c.fullRangeAutomation));
        fillRandom (r, c.volumeLane, volumeLaneRange (c.fullRangeAutomation));
    }
}

inline void fillRandom (juce::Random& r, Model::ChopFrames& x)
{
    Model::ChopFrames::clear (x);
    x.count = randomInt (r, 0, Model::ChopFrames::maxFrames);
    for (int i = 0; i < x.count; ++i)
    {
        auto& f = x.frames[static_cast<size_t> (i)];
        // The span comes first because it limits the start, and it begins at 1/1024 because a span
        // of zero is invalid. A span of 75 leaves 0 to 25 for the start, so the frame ends at 100
        // or before.
        f.spanPercent = randomPercent (r, 1.0 / 1024.0, 100.0);
        f.startPercent = randomPercent (r, 0.0, 100.0 - f.spanPercent);
        f.lengthId = randomInt (r, -1, 8);
        f.targetBpm = r.nextBool() ? 0.0f : randomFloat (r, 40.0f, 240.0f);
    }
}

inline void fillRandom (juce::Random& r, Model::DrumMachine& x)
{
    x = Model::DrumMachine();
    // At least one entry, so that an active index exists.
    const auto numEntries = randomInt (r, 1, 30);
    for (int i = 0; i < numEntries; ++i)
    {
        DrumPresetEntry entry;
        // The kind decides which fields are drawn: a genre entry gets an index, a custom one -1,
        // and the remaining kind an index that may be -1 plus a name and steps. Name and steps of
        // the first two keep their defaults.
        entry.kind = randomInt (r, 0, 2);
        if (entry.kind == DrumPresetEntry::kindGenre)
            entry.genreIndex = randomInt (r, 0, 19);
        else if (entry.kind == DrumPresetEntry::kindCustom)
            entry.genreIndex = -1;
        else
        {
            entry.genreIndex = randomInt (r, -1, 19);
            entry.name = randomText (r);
            for (auto& row : entry.steps)
                for (auto& step : row)
                    step = r.nextInt (4) == 0;
        }
        x.entries.push_back (entry);
    }
    x.activeIndex = randomInt (r, 0, numEntries - 1);
    x.selectionRevision = randomInt (r, 0, 1000);
    x.swing = randomFloat (r, 0.0f, 1.0f);
    x.snareIsClap = r.nextBool();
    x.stepCount = r.nextBool() ? 16 : 32;
    x.syncToDaw = r.nextBool();
    // Must stay last: the pattern is derived from the active entry, and problemsOf recomputes it
    // to compare. Changing the entries or activeIndex after this call would leave it out of date.
    x.refreshActivePattern();
}

inline void fillRandom (juce::Random& r, StemCacheTable& x)
{
    x = StemCacheTable();
    for (auto& entry : x.tracks)
    {
        // About half of the tracks keep a default entry, so empty and filled entries are mixed in
        // one table.
        if (r.nextBool())
            continue;
        entry.stemsSaved = r.nextBool();
        entry.folderPath = "/home/user/Session 12345/Stems/Track 1 - " + randomText (r);
        entry.identityKey = randomText (r);
        for (auto& file : entry.files)
        {
            // The mask keeps the low 40 bits, which also drops the sign, so the count lies between
            // 0 and 1099511627775.
            file.numSamples = r.nextInt64() & ((juce::int64 { 1 } << 40) - 1);
            // toHexString writes no leading zeros, so the text has up to 32 digits and is not of
            // fixed length.
            file.md5 = juce::String::toHexString (r.nextInt64()) + juce::String::toHexString (r.nextInt64());
            static const double rates[] { 0.0, 22050.0, 44100.0, 48000.0, 96000.0 };
            // The 5 must match the number of rates in the list.
            file.sampleRate = rates[r.nextInt (5)];
            file.peakScale = r.nextBool() ? 1.0f : randomFloat (r, 0.01f, 1.0f);
        }
    }
}
// Every stored number is drawn around its default and pulled into range by the reader, so the
// ranges live in one place; order, shown set and selection are drawn freely.
inline void fillRandom (juce::Random& r, Model::EffectsRack& x)
{
    // A default rack is written first to obtain the property names and the type of each value; the
    // loop then only replaces values, so the property count it runs on does not change.
    auto tree = writeEffectsRackTree (Model::EffectsRack());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto value = tree[name];
        // The version and text values stay as written; the numeric draws below would not suit
        // them.
        if (name == juce::Identifier ("version") || value.isString())
            continue;
        // The type picks the draw. Integers come from -2 to 30 whatever their default. Other
        // numbers are scaled and then shifted, so that a default of 0 moves too; a default of 1
        // lands between about -0.4 and 2.4.
        if (value.isBool())
            tree.setProperty (name, r.nextBool(), nullptr);
        else if (value.isInt())
            tree.setProperty (name, randomInt (r, -2, 30), nullptr);
        else
            tree.setProperty (name, static_cast<double> (static_cast<float> (value) * randomFloat (r, 0.1f, 1.9f) + randomFloat (r, -0.5f, 0.5f)), nullptr);
    }
    readEffectsRackTree (tree, x);

    // Set on the record after the read, so these values stand whatever the reader stored. The
    // order must remain a permutation of the effect types, which is why it is shuffled and not
    // drawn per place.
    std::iota (x.order.begin(), x.order.end(), 0);
    for (size_t i = x.order.size() - 1; i > 0; --i)
        std::swap (x.order[i], x.order[static_cast<size_t> (r.nextInt (static_cast<int> (i) + 1))]);
    for (auto& shown : x.shown)
        shown = r.nextBool();
    x.selectedEffect = randomInt (r, 0, numEffectTypes - 1);
    // A fixed number, so filled racks agree in it; problemsOf likewise evens out the revision
    // before it compares.
    x.revision = 0;
}
} // namespace korvo::test
