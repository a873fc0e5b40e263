/*
 * Starts records of a session from random or deliberately different values, resets them and checks
 * the fields, so a reset that skips one of those fields shows up as a stale value. The fields are
 * compared with literals, which makes a changed default fail here until the test is changed too.
 * The stop key, whose reset takes a flag, and the factory drum machine are checked separately at
 * the end.
 */
#include "plugin/state/presets/SessionDefaults.h"
#include "state/RandomModel.h"

#include <gtest/gtest.h>

TEST (SessionDefaults, resetEveryGlobalRecordToTheSessionResetValues)
{
    juce::Random random (1);
    Model::Preset preset;
    Model::PlaybackMode playbackMode;
    Model::ProcessingEffects effects;
    Model::SamplerEngineConfig config;
    Model::ClickTrack click;
    Model::ActivePage page;
    Model::PerformancePolyphony polyphony;
    Model::PerformanceForceMidiHold hold;
    Model::PerformancePlayWithDaw daw;
    Model::PerformanceBypassSpacebar bypass;
    Model::ReelTitle title;
    Model::Session session;
    Model::StopKey key;
    StemCacheTable stems;
    // The fixed seed gives the same starting values on each run, so a failure can be repeated.
    korvo::test::fillRandom (random, preset);
    korvo::test::fillRandom (random, config);
    korvo::test::fillRandom (random, title);
    korvo::test::fillRandom (random, stems);
    click.enabled = true;
    click.bpm = 90.0f;
    page.activePage = 7;
    // Hold is the one switch here that resets to on, so it starts off while the others start on.
    hold.isEnabled = false;
    session.sessionNumber = 4821;
    playbackMode.playbackMode = 3;
    effects.disableLimiter = true;
    polyphony.isPolyphonic = true;
    daw.isEnabled = true;
    bypass.isEnabled = true;

    SessionDefaults::reset (preset);
    SessionDefaults::reset (playbackMode);
    SessionDefaults::reset (effects);
    SessionDefaults::reset (config);
    SessionDefaults::reset (click);
    SessionDefaults::reset (page);
    SessionDefaults::reset (polyphony);
    SessionDefaults::reset (hold);
    SessionDefaults::reset (daw);
    SessionDefaults::reset (bypass);
    SessionDefaults::reset (title);
    SessionDefaults::reset (session);
    SessionDefaults::reset (stems);

    EXPECT_EQ (preset.presetName.get(), "Default Preset");
    EXPECT_FALSE (preset.isPresetDirty.load());
    EXPECT_EQ (playbackMode.playbackMode.load(), 1);
    EXPECT_FALSE (effects.disableGainReduction.load() || effects.disableLimiter.load());
    EXPECT_EQ (config.chopFadeOutSeconds.load(), 0.005f);
    EXPECT_EQ (config.declickFadeSeconds.load(), 0.015f);
    EXPECT_FALSE (click.enabled.load());
    EXPECT_EQ (click.bpm.load(), 120.0f);
    EXPECT_EQ (click.volume.load(), 0.6f);
    EXPECT_EQ (page.activePage.load(), 1);
    EXPECT_FALSE (polyphony.isPolyphonic.load());
    EXPECT_TRUE (hold.isEnabled.load());
    EXPECT_FALSE (daw.isEnabled.load() || bypass.isEnabled.load());
    EXPECT_EQ (title.reelTitle.get(), "Song Name");
    EXPECT_TRUE (title.producerTag.get().isEmpty());
    EXPECT_EQ (session.sessionNumber.load(), 0);
    // A reset stem table must equal a newly constructed one, whatever the random fill put into it.
    EXPECT_TRUE (stems == StemCacheTable());

    // The flag picks the result: true stores 1 and false stores 0. The second call also shows that
    // an earlier 1 is overwritten.
    SessionDefaults::reset (key, true);
    EXPECT_EQ (key.key.load(), 1);
    SessionDefaults::reset (key, false);
    EXPECT_EQ (key.key.load(), 0);

    const auto drums = Model::makeDefaultDrumMachine();
    EXPECT_EQ (drums.entries.size(), 21u);
    EXPECT_EQ (drums.activeIndex, 1);
    EXPECT_EQ (drumGenreName (drums.entries[1]), "BOOTSNCATS");
    EXPECT_FALSE (drums.isMetronome);
}
