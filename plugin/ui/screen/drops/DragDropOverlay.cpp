/*
 * Overlay for file drops with two states, a drag in progress and a standing prompt. Each change of
 * either flag goes through update(), which sets mouse handling and cursor, and then repaints.
 * Drops and clicks on the prompt are passed on through callbacks, and paint draws nothing when
 * both flags are off.
 */
#include "plugin/ui/screen/drops/DragDropOverlay.h"

#include "plugin/ui/screen/drops/FileDropPlan.h"

namespace
{
const char* const fileSymbolSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="148" height="162" viewBox="0 0 148 162">
<path d="M14 4h86l40 40v110a4 4 0 0 1-4 4H14a4 4 0 0 1-4-4V8a4 4 0 0 1 4-4z" fill="#ffffff" stroke="#000000" stroke-width="6"/>
<path d="M100 4v40h40" fill="#d9d9d9" stroke="#000000" stroke-width="6"/>
<rect x="34" y="78" width="8" height="40" rx="4" fill="#2f7de1"/><rect x="50" y="64" width="8" height="68" rx="4" fill="#2f7de1"/>
<rect x="66" y="86" width="8" height="24" rx="4" fill="#2f7de1"/><rect x="82" y="70" width="8" height="56" rx="4" fill="#2f7de1"/>
<rect x="98" y="82" width="8" height="32" rx="4" fill="#2f7de1"/></svg>)svg";

// The prompt's words are drawn as text by paint, over the card.
const char* const promptCardSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="649" height="99" viewBox="0 0 649 99">
<rect x="0" y="0" width="649" height="99" rx="12" fill="#484848" fill-opacity="0.9"/>
<path d="M40 30h22l10 10v30H40z" fill="none" stroke="#ffffff" stroke-width="3"/>
<path d="M56 47v14M49 54l7 7 7-7" fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/></svg>)svg";

// An arrow with a plus sign: the framework's own copying cursor on this system is decoded from a
// damaged picture that reads outside its table.
juce::MouseCursor makeCopyCursor()
{
    // The image starts fully transparent, so only the arrow and the plus sign show.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        // The block ends the Graphics before the image goes to the cursor, so all drawing is
        // finished by then.
        juce::Graphics g (image);
        // The shapes below are laid out on a 16 by 16 grid and doubled to fill the 32 pixels.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        juce::Path arrow;
        arrow.startNewSubPath (1.0f, 1.0f);
        arrow.lineTo (1.0f, 12.0f);
        arrow.lineTo (4.0f, 9.5f);
        arrow.lineTo (6.5f, 14.0f);
        arrow.lineTo (8.0f, 13.0f);
        arrow.lineTo (5.5f, 8.5f);
        arrow.lineTo (9.0f, 8.5f);
        arrow.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (arrow);
        g.setColour (juce::Colours::black);
        g.strokePath (arrow, juce::PathStrokeType (0.8f));
        g.setColour (juce::Colours::black);
        g.fillRect (9.5f, 9.0f, 6.0f, 6.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (10.5f, 11.5f, 4.0f, 1.0f);
        g.fillRect (12.0f, 10.0f, 1.0f, 4.0f);
    }
    // The scale of 2 brings the picture back to 16 units, and the hot spot (1, 1) is the arrow's
    // tip.
    return juce::MouseCursor (juce::ScaledImage (image, 2.0), { 1, 1 });
}

// Gives null when the text does not parse; paint checks for that before it uses a picture.
std::unique_ptr<juce::Drawable> parse (const char* svg)
{
    if (auto xml = juce::parseXML (juce::String (svg)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}
} // namespace

DragDropOverlay::DragDropOverlay()
    : dragImage (parse (fileSymbolSvg)), promptImage (parse (promptCardSvg)), copyingCursor (makeCopyCursor())
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

DragDropOverlay::~DragDropOverlay() = default;

void DragDropOverlay::update()
{
    // Only the prompt takes clicks. While just a drag is shown, the mouse passes through to what
    // lies beneath.
    setInterceptsMouseClicks (promptShown, promptShown);
    setMouseCursor (promptShown || dragOver ? copyingCursor : juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Refreshes the pointer at once, as it may be resting over the overlay while the state
    // changes.
    if (isVisible())
        updateMouseCursor();
}

void DragDropOverlay::setPromptShown (bool shown)
{
    if (shown == promptShown)
        return;
    promptShown = shown;
    update();
    repaint();
}

void DragDropOverlay::clearDragOver()
{
    if (! dragOver)
        return;
    dragOver = false;
    update();
    repaint();
}

bool DragDropOverlay::isInterestedInFileDrag (const juce::StringArray& files) { return FileDropPlan::acceptsAll (files); }

void DragDropOverlay::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Repeated enters during one drag change nothing, and a refused set of files never sets
    // dragOver.
    if (! isInterestedInFileDrag (files) || dragOver)
        return;
    dragOver = true;
    update();
    repaint();
}

void DragDropOverlay::fileDragExit (const juce::StringArray&) { clearDragOver(); }

void DragDropOverlay::filesDropped (const juce::StringArray& files, int x, int y)
{
    // A drop counts only after an accepted fileDragEnter, since that is what sets dragOver.
    if (! dragOver)
        return;
    // The drag state ends before the callback runs, so whatever the callback shows or asks does
    // not appear under the drag picture.
    clearDragOver();
    if (onFilesDropped)
        onFilesDropped (files, x, y);
}

void DragDropOverlay::mouseUp (const juce::MouseEvent&)
{
    // A release of the mouse opens the prompt's action only when no drag is in progress.
    if (! dragOver && promptShown && onPromptClicked)
        onPromptClicked();
}

void DragDropOverlay::paint (juce::Graphics& g)
{
    if (! dragOver && ! promptShown)
        return;
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xB2));
    // A drag takes precedence: with both flags set, the file symbol replaces the prompt card.
    auto* image = dragOver ? dragImage.get() : promptImage.get();
    if (image == nullptr)
        return;
    const auto bounds = image->getDrawableBounds();
    // Subtracting the bounds' own x and y centres the visible picture even if it does not start at
    // its origin. A picture 649 wide starting at 0 in an overlay 1000 wide lands at 175.5.
    const auto offset = juce::Point<float> ((float) getWidth() / 2.0f - bounds.getWidth() / 2.0f - bounds.getX(),
                                            (float) getHeight() / 2.0f - bounds.getHeight() / 2.0f - bounds.getY());
    image->drawAt (g, offset.x, offset.y, 1.0f);
    if (! dragOver)
    {
        g.setColour (juce::Colours::white);
        g.setFont (26.0f);
        // The text starts 100 into the card, clear of the file icon, and ends at 620 of its 649
        // units; its height of 99 is the card's, which centres the line vertically.
        g.drawText ("Drop an audio file here, or click to choose one", juce::Rectangle<float> (offset.x + 100.0f, offset.y, 520.0f, 99.0f),
                    juce::Justification::centredLeft, true);
    }
}
