#pragma once

#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace korvo::test
{
// The pages' sections over a real prepared processor and the editor's commands, inside a host
// unless a test asks for the standalone program before SetUp, driven by synthesised mouse events;
// the info texts the commands show are recorded.
class PagesFixture : public EditorCommandsFixture
{
protected:
    void SetUp() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        EditorCommandsFixture::SetUp();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    void showPage (int page) { model().activePage.activePage.store (page); }

    // A click on a button as the framework delivers it (a posted message); a toggle of the kit
    // also learns the modifiers held at the press.
    static void clickButton (juce::Button& button, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        if (auto* toggle = dynamic_cast<KorvoControlButton*> (&button))
            toggle->lastMouseModifiers = mods;
        button.triggerClick();
        SyntheticMouse::pump (20);
    }

    static void clickAt (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        target.mouseDown (SyntheticMouse::event (target, at, mods));
        target.mouseUp (SyntheticMouse::event (target, at, mods));
    }

    static juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    // Fills the engine's task ring until it refuses, as a stalled audio thread would leave it.
    void fillTaskRing()
    {
        for (int i = 0; i < 200 && model().seekToPercent (0.0f); ++i)
        {
        }
    }

    // Pools of the given sizes on tracks 0.., each chop a 1 % span from 60 %, out of the way of
    // the chop points.
    void givePools (std::initializer_list<int> counts)
    {
        int track = 0;
        for (auto count : counts)
        {
            Model::SavedChops pool;
            for (int i = 0; i < count; ++i)
            {
                auto& chop = pool.chops[(size_t) i];
                chop.id = i;
                chop.startPercent = 60.0 + i;
                chop.endPercent = 61.0 + i;
                setSavedChopName (chop, "Chop " + juce::String (i + 1));
            }
            pool.count = count;
            model().setSavedChops (track++, pool);
        }
    }

    static juce::MouseEvent at (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        return SyntheticMouse::event (c, p, mods);
    }

    bool standalone = false;
};
} // namespace korvo::test
