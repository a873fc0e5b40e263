#pragma once

#include "plugin/ui/dialogs/DialogFrame.h"
#include "plugin/ui/dialogs/DialogsSection.h"
#include "plugin/ui/dialogs/look/DialogTextInput.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "ui/screen/ScreenFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace korvo::test
{
// The real editor and main screen with their dialogs section; choosers are answered by the test.
class DialogsFixture : public ScreenFixture
{
protected:
    struct Launched
    {
        juce::String title;
        juce::File initial;
        juce::String patterns;
        int flags = 0;
        std::function<void (const juce::File&)> answer;
    };

    void SetUp() override
    {
        ScreenFixture::SetUp();
        dialogs().launchChooser = [this] (KorvoFileChooser& chooser, int flags, std::function<void (const juce::File&)> answer) {
            launched.push_back ({ chooser.chooserTitle, chooser.initialLocation, chooser.filePatterns, flags, std::move (answer) });
        };
    }

    void TearDown() override
    {
        launched.clear();
        ScreenFixture::TearDown();
    }

    DialogsSection& dialogs() { return screen->getDialogs(); }
    // The editor's own history and info bar, which the dialogs act through.
    int undoSteps() { return screenCommands().getUndoManager().getUndoDescriptions().size(); }
    juce::String lastUndoName() { return screenCommands().getUndoManager().getUndoDescription(); }
    juce::String lastInfoText() const { return editorComponent->getInfoText(); }
    UiRequestFlags& requests() { return model().runtimeStatus.uiRequests; }

    // Raises a request and lets the section see it.
    juce::AlertWindow* raise (DialogsSection::Request request)
    {
        DialogsSection::flagOf (requests(), request).store (true);
        dialogs().tick();
        return dialogs().getDialog (request);
    }

    DialogFrame* frame (DialogsSection::Request request) { return dynamic_cast<DialogFrame*> (dialogs().getDialog (request)); }

    // A click on a button as the pointer makes it, then the section's next poll.
    void clickAndPoll (juce::Component* button)
    {
        ASSERT_NE (button, nullptr);
        // As the window's peer does: a press outside the field being edited ends the edit first.
        if (button->isCurrentlyBlockedByAnotherModalComponent())
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->inputAttemptWhenModal();
        SyntheticMouse::click (*button);
        SyntheticMouse::pump (20);
        dialogs().tick();
    }

    // Returns pressed on a window: the posted click runs, then the section polls.
    void pressReturn (juce::Component& target, juce::ModifierKeys mods = {})
    {
        target.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, mods, 0));
        SyntheticMouse::pump (30);
        dialogs().tick();
    }

    void pressEscape (juce::Component& target)
    {
        target.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        SyntheticMouse::pump (20);
        dialogs().tick();
    }

    // Types into a field as the user does: the editor opens and its text changes.
    static void type (DialogTextInput& field, const juce::String& text)
    {
        field.showEditor();
        auto* editor = field.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->grabKeyboardFocus();
        editor->setText (text, true);
        // The editor tells its listeners of the change from the message loop.
        SyntheticMouse::pump (10);
    }

    // Return in the field: in its open editor, or on the field when the edit was committed.
    void submit (DialogTextInput& field)
    {
        if (auto* editor = field.getCurrentTextEditor())
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else
            field.getParentComponent()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        SyntheticMouse::pump (30);
        dialogs().tick();
    }

    std::vector<Launched> launched;
};
} // namespace korvo::test
