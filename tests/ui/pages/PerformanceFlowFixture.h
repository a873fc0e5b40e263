#pragma once

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "ui/pages/PagesFlowSupport.h"
#include "ui/screen/WaveformFlowFixture.h"

namespace korvo::test
{
// The record page of the real Standalone over a session it reopens: four tracks of saved chops
// (65 in all, so two banks), the first a long tone on a gate track.
class PerformanceFlowFixture : public WaveformFlowFixture
{
protected:
    PerformanceFlowFixture (const char* homePrefix, const char* flow) : WaveformFlowFixture (homePrefix, flow) {}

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
            Model::SavedChops saved;
            for (int i = 0; i < counts[t]; ++i)
            {
                auto& chop = saved.chops[(size_t) i];
                chop.id = i;
                // The tone's chops last the whole file; the others hold one burst each, from a
                // little silence before it, so that the output's onset is the burst's.
                chop.startPercent = t == 0 ? 0.0 : 100.0 * (burstStarts[i % 4] - 0.05) / seconds;
                chop.endPercent = t == 0 ? 100.0 : 100.0 * (burstStarts[i % 4] + burstLength) / seconds;
                setSavedChopName (chop, "Chop " + juce::String (i + 1));
            }
            saved.count = counts[t];
            session.setSavedChops (t, saved);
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

    // Starts the application, closes the projects card and waits until the four strips show the
    // reopened tracks' audio; the last screenshot.
    juce::Image startOnRecordPage()
    {
        juce::Image shot;
        [&] {
            ASSERT_TRUE (app.start (juce::StringArray { KORVO_STANDALONE_PATH }, 0));
            ASSERT_TRUE (checks.waitForCanvas (100)) << checks.failure;
        }();
        if (HasFatalFailure())
            return shot;
        click ({ 462 + 16 + 388 + 70, 159 + 442 + 17 }); // CLOSE on the projects card
        moveTo ({ 700, 40 });
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            shot = shoot ("reopening", 250);
            if (inkedPixels (shot, stripRow (3)) > 200)
                break;
        }
        return shot;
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
} // namespace korvo::test
