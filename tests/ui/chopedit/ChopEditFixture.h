#pragma once

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/screen/widgets/buttons/BasicControlButton.h"
#include "plugin/ui/screen/widgets/buttons/CircleIconButton.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"
#include "plugin/ui/screen/widgets/text/TextInput.h"
#include "plugin/ui/waveform/chopedit/ChopEditArrowButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditGlyphButton.h"
#include "plugin/ui/waveform/chopedit/ChopEditPanel.h"
#include "plugin/ui/waveform/chopedit/ChopEditSettingTile.h"
#include "ui/commands/EditorCommandsFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test
{
// The chop edit panel at its size on the main screen, over a real prepared processor and the
// editor's commands, fed only by synthesised mouse and key events. Track 2 holds three saved
// chops; the panel edits none until a test chooses one.
class ChopEditFixture : public EditorCommandsFixture
{
protected:
    static constexpr int track = 2;

    void SetUp() override
    {
        EditorCommandsFixture::SetUp();
        model().setSavedChops (track, pool ({ { 0.0, 10.0 }, { 10.0, 20.0 }, { 20.0, 30.0 } }));
        model().trackTriggerMode (track).store (2);
        panel = std::make_unique<ChopEditPanel> (editor());
        panel->setBounds (0, 0, 400, 238);
        panel->setVisible (true);
    }

    void TearDown() override
    {
        panel.reset();
        EditorCommandsFixture::TearDown();
    }

    SavedChop chop (int index = 0) { return editor().savedChops().getSavedChop (track, index); }

    // Edits one chop of the pool in place, outside the undo history.
    template <typename Change>
    void changeChop (int index, Change change)
    {
        auto pool = model().copySavedChops (track);
        change (pool.chops[(size_t) index]);
        model().setSavedChops (track, pool);
    }

    void edit (int index = 0, int mode = 0)
    {
        changeChop (index, [mode] (SavedChop& c) { c.playbackMode = mode; });
        panel->setEditedChop (track, index);
    }

    ChopParameterOverride& explore() { return model().runtimeStatus.exploreOverride; }
    ChopParameterOverride& liveEdit() { return model().runtimeStatus.liveEditOverride; }

    // A press on the knob, a horizontal drag of dx pixels, and the release.
    void beginKnobDrag (int row)
    {
        auto& slider = panel->getKnob (row).getSlider();
        slider.mouseDown (SyntheticMouse::event (slider, { 44.0f, 28.0f }));
    }
    void moveKnob (int row, float dx)
    {
        auto& slider = panel->getKnob (row).getSlider();
        slider.mouseDrag (SyntheticMouse::event (slider, { 44.0f + dx, 28.0f }, SyntheticMouse::left(), true));
    }
    void endKnobDrag (int row, float dx)
    {
        auto& slider = panel->getKnob (row).getSlider();
        slider.mouseUp (SyntheticMouse::event (slider, { 44.0f + dx, 28.0f }, SyntheticMouse::left(), dx != 0.0f));
    }
    void dragKnob (int row, float dx)
    {
        beginKnobDrag (row);
        moveKnob (row, dx);
        endKnobDrag (row, dx);
    }

    // Types into a field's editor and presses Return, as the keyboard would.
    static void typeInto (TextInput& input, const juce::String& text)
    {
        input.showEditor();
        auto* ed = input.getCurrentTextEditor();
        ASSERT_NE (ed, nullptr);
        ed->setText (text, true);
        ed->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The editor hands Return on through a message: wait for it, however busy the machine.
        for (int i = 0; i < 200 && input.isBeingEdited(); ++i)
            SyntheticMouse::pump (5);
        ASSERT_FALSE (input.isBeingEdited());
    }

    std::unique_ptr<ChopEditPanel> panel;
};
} // namespace korvo::test
