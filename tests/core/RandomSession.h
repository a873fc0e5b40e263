/*
 * Gives tests a session with random content in its records, and a way to tell whether two sessions
 * are equal. fillRandomSession draws its values from the caller's generator, so two new processors
 * filled from equal seeds hold equal sessions. sameSession walks the same records, first those of
 * the whole session and then those of each track. The two lists have to stay in step: a record
 * that is filled but not compared could be lost in a round trip without a test noticing.
 */
#pragma once

#include "plugin/core/PluginProcessor.h"
#include "state/RandomModel.h"

#include <gtest/gtest.h>

namespace korvo::test
{
// Fills every record of the processor's session with random in-range values.
inline void fillRandomSession (PluginProcessor& p, juce::Random& r)
{
    // Every call takes numbers from the one generator, so the order of the calls is part of the
    // result. Moving or adding a record changes the values of those after it for the same seed.
    fillRandom (r, p.preset);
    fillRandom (r, p.playbackMode);
    fillRandom (r, p.processingEffects);
    fillRandom (r, p.samplerEngineConfig);
    fillRandom (r, p.clickTrack);
    p.clickTrack.enabled = false; // a restored session never starts with the click running
    fillRandom (r, p.activePage);
    fillRandom (r, p.performancePolyphony);
    fillRandom (r, p.performanceForceMidiHold);
    fillRandom (r, p.performancePlayWithDaw);
    fillRandom (r, p.performanceBypassSpacebar);
    fillRandom (r, p.stopKey);
    fillRandom (r, p.reelTitle);
    fillRandom (r, p.session);

    // The drum machine, the MIDI mapping and the stem cache table are filled as locals and handed
    // over whole through their setters, where the records above are written in place.
    Model::DrumMachine drums;
    fillRandom (r, drums);
    p.setDrumMachine (drums);
    MidiMapping mapping;
    fillRandom (r, mapping);
    p.setMidiMapping (mapping);
    StemCacheTable stems;
    fillRandom (r, stems);
    p.setStemCacheTable (stems);

    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        auto& track = p.track (t);
        fillRandom (r, track.speed);
        fillRandom (r, track.pitch);
        fillRandom (r, track.tempo);
        fillRandom (r, track.originalTempo);
        fillRandom (r, track.key);
        fillRandom (r, track.reverb);
        fillRandom (r, track.reverse);
        fillRandom (r, track.stemMode);
        fillRandom (r, track.lastImport);
        fillRandom (r, track.displayName);
        fillRandom (r, track.chopCount);
        fillRandom (r, track.chopMode);
        fillRandom (r, track.polyphony);
        fillRandom (r, track.triggerMode);
        fillRandom (r, track.velocityToVolume);
        fillRandom (r, track.autoRoundTempo);

        // The chop records and the effects rack also go in through setters. The points have to be
        // unfrozen before they are handed over, so that a session can equal its restored copy.
        Model::ChopPoints points;
        fillRandom (r, points);
        Model::ChopPoints::unfreezeAll (points); // pins never survive a restore
        p.setChopPoints (t, points);
        Model::SavedChops saved;
        fillRandom (r, saved);
        p.setSavedChops (t, saved);
        Model::ChopFrames frames;
        fillRandom (r, frames);
        p.setChopFrames (t, frames);
        Model::EffectsRack rack;
        fillRandom (r, rack);
        p.setEffectsRack (t, rack);
    }
}

// Compares two sessions record by record; the first difference is reported by name.
inline testing::AssertionResult sameSession (PluginProcessor& a, PluginProcessor& b)
{
// The expression is pasted after a. and b., so it may be a member or a call such as
// copyDrumMachine(). The macro returns from the function around it at the first difference and
// brings its own semicolon.
#define KORVO_COMPARE(expression, name)                                  \
    if (! ((a.expression) == (b.expression)))                            \
        return testing::AssertionFailure() << name << " differs";
    KORVO_COMPARE (preset, "preset")
    KORVO_COMPARE (playbackMode, "playback mode")
    KORVO_COMPARE (processingEffects, "processing effects")
    KORVO_COMPARE (samplerEngineConfig, "sampler engine configuration")
    KORVO_COMPARE (clickTrack, "click track")
    KORVO_COMPARE (activePage, "active page")
    KORVO_COMPARE (performancePolyphony, "performance polyphony")
    KORVO_COMPARE (performanceForceMidiHold, "force MIDI hold")
    KORVO_COMPARE (performancePlayWithDaw, "play with DAW")
    KORVO_COMPARE (performanceBypassSpacebar, "bypass space bar")
    KORVO_COMPARE (stopKey, "stop key")
    KORVO_COMPARE (reelTitle, "reel title")
    KORVO_COMPARE (session, "session")
    KORVO_COMPARE (copyDrumMachine(), "drum machine")
    KORVO_COMPARE (copyMidiMapping(), "MIDI mapping")
    KORVO_COMPARE (copyStemCacheTable(), "stem cache table")
#undef KORVO_COMPARE

    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto& x = a.track (t);
        const auto& y = b.track (t);
// #field puts the member's own text into the message, so a different speed at index 4 is reported
// as "track 5 speed differs".
#define KORVO_COMPARE_TRACK(field)                                                          \
    if (! (x.field == y.field))                                                             \
        return testing::AssertionFailure() << "track " << t + 1 << " " #field " differs";
        KORVO_COMPARE_TRACK (speed)
        KORVO_COMPARE_TRACK (pitch)
        KORVO_COMPARE_TRACK (tempo)
        KORVO_COMPARE_TRACK (originalTempo)
        KORVO_COMPARE_TRACK (key)
        KORVO_COMPARE_TRACK (reverb)
        KORVO_COMPARE_TRACK (reverse)
        KORVO_COMPARE_TRACK (stemMode)
        KORVO_COMPARE_TRACK (lastImport)
        KORVO_COMPARE_TRACK (displayName)
        KORVO_COMPARE_TRACK (chopCount)
        KORVO_COMPARE_TRACK (chopMode)
        KORVO_COMPARE_TRACK (polyphony)
        KORVO_COMPARE_TRACK (triggerMode)
        KORVO_COMPARE_TRACK (velocityToVolume)
        KORVO_COMPARE_TRACK (autoRoundTempo)
        KORVO_COMPARE_TRACK (chopPoints.liveValue())
        KORVO_COMPARE_TRACK (savedChops.liveValue())
        KORVO_COMPARE_TRACK (chopFrames.liveValue())
        KORVO_COMPARE_TRACK (effectsRack.liveValue())
#undef KORVO_COMPARE_TRACK
    }
    return testing::AssertionSuccess();
}
} // namespace korvo::test
