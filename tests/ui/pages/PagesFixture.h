#pragma once

#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace korvo::test
{
// A real prepared processor with the editor's commands, inside a host unless a test asks for the
// standalone program before SetUp.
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
