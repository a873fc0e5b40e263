#pragma once

#include "engine/ChopPointMaker.h"
#include "engine/EngineFixture.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/ChopCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "ui/support/ButtonHover.h"

#include <memory>
#include <vector>

namespace korvo::test
{
// Stands in for the screen: a real prepared processor with its engine, and the editor's commands
// over it, recording every text the commands show.
class EditorCommandsFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        makeCommands();
    }

    void TearDown() override
    {
        commands.reset();
        EngineFixture::TearDown();
    }

    void makeCommands()
    {
        commands.reset();
        commands = std::make_unique<EditorCommands> (*processor, [this] (const juce::String& text) { infoTexts.push_back (text); });
    }

    PluginProcessor& model() { return *processor; }
    EditorCommands& editor() { return *commands; }

    juce::String lastInfoText() const { return infoTexts.empty() ? juce::String() : infoTexts.back(); }

    // A kit button painted as the pointer over it or not, and the text hovering it showed.
    template <typename ButtonType>
    static void paintHover (ButtonType& button, bool over)
    {
        ButtonHover::paint (button, over);
    }

    template <typename ButtonType>
    juce::String hoverTextOf (ButtonType& button)
    {
        return ButtonHover::textOf (button, [this] { return lastInfoText(); });
    }
    int undoSteps() { return commands->getUndoManager().getUndoDescriptions().size(); }
    juce::String lastUndoName() { return commands->getUndoManager().getUndoDescription(); }

    // An analysed track: point i (priority i + 1) at 1.5 (i + 1) percent, and the same list as
    // every ranking, so that a ranking's place of a point is where the analysis put it.
    void giveAnalysis (int track)
    {
        Model::ChopPoints points;
        for (int i = 0; i < numChopPoints; ++i)
            points.points[(size_t) i] = chopPoint (1.5 * (i + 1), i + 1);
        points.transientRanking = points.points;
        points.spaceyRanking = points.points;
        points.analysisValid = true;
        model().setChopPoints (track, points);
    }

    // One block as the host would ask for it: the engine runs the tasks the commands queued.
    void renderBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    static Model::SavedChops pool (std::initializer_list<std::pair<double, double>> spans)
    {
        Model::SavedChops result;
        for (const auto& [start, end] : spans)
        {
            auto& chop = result.chops[(size_t) result.count];
            chop.id = result.count;
            chop.startPercent = start;
            chop.endPercent = end;
            setSavedChopName (chop, "Chop " + juce::String (result.count + 1));
            ++result.count;
        }
        return result;
    }

    std::unique_ptr<EditorCommands> commands;
    std::vector<juce::String> infoTexts;
};
} // namespace korvo::test
