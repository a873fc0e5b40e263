#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "ui/pages/PagesFlowSupport.h"
#include "ui/screen/WaveformFlowFixture.h"

using namespace korvo::test;

namespace
{
// The record page of the real Standalone over a session it reopens: four tracks of saved chops
// (65 in all, so two banks), the first a long tone on a gate track.
class PerformanceFlowTest : public WaveformFlowFixture
{
protected:
    PerformanceFlowTest() : WaveformFlowFixture ("korvo-performance-home", "performance-flow") {}

    static constexpr int screenHeight = 819;

    void SetUp() override
    {
        WaveformFlowFixture::SetUp();
        if (HasFatalFailure())
            return;
        tone = home.getChildFile ("tone.wav");
        juce::AudioBuffer<float> audio (2, (int) (rate * seconds));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        ASSERT_TRUE (writeFloatWav (tone, audio));
        ASSERT_TRUE (writeSession());
    }

    // The session the Standalone reopens: written by a processor of our own and left where the
    // application keeps its state between runs.
    bool writeSession()
    {
        PluginProcessor session;
        const int counts[] = { 20, 20, 20, 5 };
        for (int t = 0; t < 4; ++t)
        {
            session.setTrackLastImportPath (t, (t == 0 ? tone : wav).getFullPathName());
            Model::SavedChops pool;
            for (int i = 0; i < counts[t]; ++i)
            {
                auto& chop = pool.chops[(size_t) i];
                chop.id = i;
                // The tone's chops last the whole file; the others hold one burst each, from a
                // little silence before it, so that the output's onset is the burst's.
                chop.startPercent = t == 0 ? 0.0 : 100.0 * (burstStarts[i % 4] - 0.05) / seconds;
                chop.endPercent = t == 0 ? 100.0 : 100.0 * (burstStarts[i % 4] + burstLength) / seconds;
                setSavedChopName (chop, "Chop " + juce::String (i + 1));
            }
            pool.count = counts[t];
            session.setSavedChops (t, pool);
        }
        session.trackTriggerMode (0).store (Model::TrackTriggerMode::gate);
        session.activePage.activePage.store (0);
        session.refreshSerializedInternalState();
        juce::MemoryBlock state;
        session.getStateInformation (state);

        juce::PropertiesFile::Options options;
        options.applicationName = "Korvo Sampler";
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile settings (options);
        settings.setValue ("filterState", state.toBase64Encoding());
        return settings.saveIfNeeded();
    }

    // The strips' rows as the page lays four of them out over the screen's height.
    juce::Rectangle<int> stripRow (int k) const
    {
        const auto fit = fitTileRow ((float) (screenHeight - 210), 4, 110.0f, 24.0f, 56.0f, 6.0f);
        const auto size = (int) fit.tile, gap = (int) fit.gap;
        const auto top = 114 + (screenHeight - 210 - 3 * gap - 4 * size) / 2;
        return { 20, top + k * (size + gap), 1484 - 40, size };
    }

    int inkedPixels (const juce::Image& shot, juce::Rectangle<int> logical) const
    {
        const auto area = onScreen (logical);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const auto pixel = shot.getPixelAt (x, y);
                n += pixel.getBrightness() > 0.15f && ! XScreen::isBackdrop (pixel) ? 1 : 0;
            }
        return n;
    }

    // The switch row: OVERLAP, FORCE MIDI HOLD, CREATE REEL / SHORT, then the bank group.
    juce::Rectangle<int> button (int index) const
    {
        const int widths[] = { 84, 130, 150, 48, 48, 48 };
        auto x = (1484 - (84 + 130 + 150 + 3 * 48 + 30)) / 2;
        for (int i = 0; i < index; ++i)
            x += widths[i] + (i < 3 ? 10 : 0);
        return { x, 84, widths[index], 30 };
    }

    // Force Midi Hold is on, so a key plays while it is held.
    void holdKey (int note, int ms = 400)
    {
        moveTo (keys.key (note));
        XScreen::xdotool ({ "mousedown", "1" });
        juce::Thread::sleep (ms);
        XScreen::xdotool ({ "mouseup", "1" });
    }

    juce::File tone;
    CanvasKeys keys;
};
} // namespace

TEST_F (PerformanceFlowTest, SavedChopsOfEveryTrackPlayBankByBankWithUndoableSwitches)
{
    ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
    ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
    click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 }); // CLOSE on the projects card
    moveTo ({ 700, 40 });

    // The four strips appear once the reopened tracks have their audio.
    juce::Image shot;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        shot = shoot ("reopening", 250);
        if (inkedPixels (shot, stripRow (3)) > 200)
            break;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_GT (inkedPixels (shot, stripRow (k)), 200) << "strip " << k;
    const auto gap = stripRow (1).getY() - stripRow (0).getBottom();
    EXPECT_LT (inkedPixels (shot, { 20, stripRow (0).getBottom() + 3, 1444, gap - 6 }), 20) << "the strips stand apart";
    EXPECT_LT (inkedPixels (shot, { 20, stripRow (3).getBottom() + 3, 1444, CanvasKeys::top - stripRow (3).getBottom() - 6 }), 20)
        << "no fifth strip";
    EXPECT_GT (inkedPixels (shot, button (0)), 50) << "OVERLAP shows with two tracks or more";
    EXPECT_GT (inkedPixels (shot, button (4)), 50) << "the bank group shows past 64 saved chops";
    EXPECT_LT (inkedPixels (shot, { 0, 84, button (0).getX() - 20, 30 }), 5) << "the host switches are hidden in the Standalone";

    // Saved chops of two tracks from the keys: track B's first burst, track C's second.
    auto onset = onsetWhile ("track-b", [this] { holdKey (60 + 20); });
    EXPECT_GE (onset, 0.6);
    EXPECT_LT (onset, 1.5);
    onset = onsetWhile ("track-c", [this] { holdKey (60 + 41); });
    EXPECT_GE (onset, 0.6);
    EXPECT_LT (onset, 1.5);
    shoot ("played-tracks");

    // Force Midi Hold: the tone sounds while the key is held, and stops when it is let go.
    const auto held = recordWhile ("held", [this] { holdKey (60, 500); });
    ASSERT_GT (held.getNumSamples(), 0);
    const auto loud = loudSeconds (held, rate);
    EXPECT_GT (loud, 0.3) << "the tone plays while held";
    EXPECT_LT (loud, 1.2) << "and stops on release, long before its 4 s";

    // The next bank: key 60 plays saved chop 65 (track D's fifth), key 61 has nothing to play.
    moveTo ({ 700, 40 });
    const auto firstBank = shoot ("bank-1");
    click (button (5).getCentre());
    moveTo ({ 700, 40 });
    const auto secondBank = shoot ("bank-2");
    EXPECT_LT (brightnessAround (secondBank, onScreen (keys.key (62))), brightnessAround (firstBank, onScreen (keys.key (62))) - 0.04f)
        << "keys past the last saved chop grey out";
    onset = onsetWhile ("bank-2-key", [this] { holdKey (60); });
    EXPECT_GE (onset, 0.6) << "saved chop 65 plays";
    EXPECT_LT (onset, 1.5);
    onset = onsetWhile ("bank-2-empty-key", [this] { holdKey (62); });
    EXPECT_LT (onset, 0.0) << "a key without a saved chop plays nothing";
    click (button (3).getCentre());

    // OVERLAP and FORCE MIDI HOLD switch, and undo switches them back.
    for (int b : { 0, 1 })
    {
        moveTo ({ 700, 40 });
        const auto centre = onScreen (button (b).getCentre().translated (-button (b).getWidth() / 2 + 6, 0));
        const auto offShot = shoot ("switch-" + juce::String (b) + "-before");
        click (button (b).getCentre());
        moveTo ({ 700, 40 });
        const auto onShot = shoot ("switch-" + juce::String (b) + "-clicked");
        EXPECT_GT (std::abs (brightnessAround (onShot, centre) - brightnessAround (offShot, centre)), 0.2f) << "button " << b << " changes";
        key ("ctrl+z");
        const auto undone = shoot ("switch-" + juce::String (b) + "-undone", 400);
        EXPECT_NEAR (brightnessAround (undone, centre), brightnessAround (offShot, centre), 0.05f) << "undo restores button " << b;
    }
}
