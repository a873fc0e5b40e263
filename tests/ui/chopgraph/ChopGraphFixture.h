#pragma once

#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace korvo::test
{
// A prepared processor at 48 kHz whose track 0 holds one second of a tone, and a pool whose chop
// i spans the given percents; graphs built over the editor's commands.
class ChopGraphFixture : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        giveAudio (0, 48000);
    }

    void givePool (std::initializer_list<std::pair<double, double>> spans, int track = 0)
    {
        model().setSavedChops (track, pool (spans));
    }

    template <typename Change>
    void changeChop (int index, Change change, int track = 0)
    {
        auto chops = model().copySavedChops (track);
        change (chops.chops[(size_t) index]);
        model().setSavedChops (track, chops);
    }

    SavedChop storedChop (int index, int track = 0) { return model().copySavedChops (track).chops[(size_t) index]; }

    // A voice of the engine as it publishes it: playing saved chop index of track at percent.
    void publishVoice (int slot, int track, int index, float percent)
    {
        auto& status = model().runtimeStatus;
        status.voiceTrack[(size_t) slot].store (track);
        status.voiceSaved[(size_t) slot].store (1);
        status.voiceSavedIndex[(size_t) slot].store (index);
        status.voicePosition[(size_t) slot].store (percent);
    }

    static void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        c.mouseMove (SyntheticMouse::event (c, at, {}));
        c.mouseDown (SyntheticMouse::event (c, at, mods));
    }

    static void dragTo (juce::Component& c, juce::Point<float> at)
    {
        c.mouseDrag (SyntheticMouse::event (c, at, SyntheticMouse::left(), true));
    }

    static void release (juce::Component& c, juce::Point<float> at)
    {
        c.mouseUp (SyntheticMouse::event (c, at, SyntheticMouse::left(), true));
    }

    static void gesture (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        press (c, from);
        dragTo (c, to);
        release (c, to);
    }
};

// Paints a component with its layers into an image of its size.
inline juce::Image renderGraph (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace korvo::test
