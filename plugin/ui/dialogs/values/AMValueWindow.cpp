/*
 * Runs six one-number windows from a single table: the kind picks a row, and the row supplies the
 * texts, decimals, range and field position. Each edit passes through applyText, which updates
 * chosenValue and then the preview line, and Save hands chosenValue to onSave. Only the track
 * tempo adjustment creates a preview; for the other kinds refreshPreview does nothing.
 */
#include "plugin/ui/dialogs/values/AMValueWindow.h"

#include "plugin/ui/dialogs/look/DialogNumber.h"

namespace
{
// Rows must stay in the order of Kind, because specOf uses the enum value as the index. The last
// row places its field at 143 to make room for the preview: a field 30 high then ends at h - 113,
// above the preview's top at h - 94, whereas at 115 it would end at h - 85 and overlap it.
const AMValueWindow::Spec specs[] = {
    { "Edit Chop Speed", "Speed offset in semitones added on top of the track's speed.", "Chop Speed Offset (semitones)", 1, -24.0f, 24.0f, 115 },
    { "Edit Chop Pitch", "Pitch offset in semitones added on top of the track's pitch.", "Chop Pitch Offset (semitones)", 1, -24.0f, 24.0f, 115 },
    { "Edit Chop Tempo Adjustment", "Tempo adjustment in BPM added on top of the track's tempo adjustment.",
      "Chop Tempo Adjustment (BPM +/-)", 2, -120.0f, 120.0f, 115 },
    { "Edit Track Speed", "Playback speed of this track in semitones. Speed also shifts pitch.", "Track Speed (semitones)", 1, -24.0f, 24.0f, 115 },
    { "Edit Track Pitch", "Pitch of this track in semitones, independent of speed.", "Track Pitch (semitones)", 1, -24.0f, 24.0f, 115 },
    { "Edit Track Tempo Adjustment", "Tempo adjustment of this track in BPM, without changing pitch.", "Track Tempo Adjustment (BPM +/-)", 2,
      -120.0f, 120.0f, 143 },
};
} // namespace

TempoAdjustPreviewLabel::TempoAdjustPreviewLabel (const juce::Font& labelFont) : font (labelFont) { setSize (430, 22); }

void TempoAdjustPreviewLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF000000));
    g.setFont (font.withHeight (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

const AMValueWindow::Spec& AMValueWindow::specOf (Kind kind) noexcept { return specs[(int) kind]; }

// The base class needs the title and message before any member exists, so specOf is static and
// takes the parameter. Keeping a reference in spec is sound because the table lives as long as the
// program.
AMValueWindow::AMValueWindow (Kind k, juce::Component* associated)
    : DialogFrame (specOf (k).title, specOf (k).message, associated, "Cancel", "Save", true), kind (k), spec (specOf (k))
{
    onPrimaryClicked = [this] {
        if (onSave)
            onSave (chosenValue);
    };
    onCancelClicked = [this] {
        if (onCancel)
            onCancel();
    };
}

// The base destructor runs after field and preview are gone, so the body is released here.
AMValueWindow::~AMValueWindow() { releaseBody(); }

void AMValueWindow::applyText (const juce::String& typed)
{
    const auto number = parseDialogNumber (typed);
    // For a chop speed "30" becomes 24 and "-30" becomes -24.
    if (number.ok)
        chosenValue = juce::jlimit (spec.minimum, spec.maximum, (float) number.value);
    refreshPreview();
}

void AMValueWindow::createBody()
{
    addSpacer();
    // initialValue only fills the field; Save and the preview use chosenValue, which is a separate
    // member.
    field = std::make_unique<DialogTextInput> (juce::String (initialValue, spec.decimals), 430.0f, 30.0f, 0, 0,
                                               [this] (const juce::String& typed) { applyText (typed); }, spec.caption);
    field->setOnSubmit ([this] { triggerPrimary(); });
    addCustomComponent (field.get());
    if (kind == Kind::trackTempoAdjust)
    {
        preview = std::make_unique<TempoAdjustPreviewLabel> (getButtonFont());
        addCustomComponent (preview.get());
        // Fills the line at once, so it does not wait for the first edit.
        refreshPreview();
    }
}

void AMValueWindow::refreshPreview()
{
    if (preview == nullptr)
        return;
    // Without a previewText callback the line is blank. Comparing with the shown text avoids a
    // repaint when an edit changes nothing.
    const auto line = previewText ? previewText (chosenValue) : juce::String();
    if (line != preview->text)
    {
        preview->text = line;
        preview->repaint();
    }
}

void AMValueWindow::layOutBody (int h)
{
    if (field != nullptr)
        field->setTopLeftPosition (inputX, h - spec.fieldFromBottom);
    if (preview != nullptr)
        preview->setBounds (inputX, h - 94, 430, 22);
}
