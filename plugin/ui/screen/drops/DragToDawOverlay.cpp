/*
 * Draws a panel from which one exported file can be dragged out of the plug-in, and settles what
 * becomes of the offer afterwards. The path arrives through offer, mouseDrag starts the system's
 * drag, and dragEnded compares the release position with the plug-in's window: outside closes the
 * offer, inside leaves it open for another try. Cancelling closes it too, after deleting the file
 * if isDeletableExport allows that. Closing means lowering the showDragToDaw flag on the
 * processor; the overlay does not hide itself then.
 */
#include "plugin/ui/screen/drops/DragToDawOverlay.h"

#include "KorvoAssets.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/CircleIconButton.h"

#include <climits>
#include <cstdlib>

namespace
{
const juce::Colour gold { 0xFFEDC964 };
const juce::Colour white { 0xFFFFFFFF };

// Loads the hand symbol and recolours its pure white parts. The result may be null, which paint
// allows for.
std::unique_ptr<juce::Drawable> hand (juce::Colour colour)
{
    auto drawing = juce::Drawable::createFromImageData (KorvoAssets::DragHand_svg, (size_t) KorvoAssets::DragHand_svgSize);
    if (drawing != nullptr && colour != white)
        drawing->replaceColour (white, colour);
    return drawing;
}

// The path with every link and "." or ".." resolved; empty when it does not exist.
juce::String resolvedPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String (juce::CharPointer_UTF8 (buffer))
                                                                             : juce::String();
}
} // namespace

DragToDawOverlay::DragToDawOverlay (PluginProcessorEditor& owner)
    : editor (owner),
      font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 15.0f)),
      icon (hand (white)),
      dragIcon (hand (gold)),
      cancelButton (CircleIconButton::make (KorvoAssets::CancelCross_svg, (size_t) KorvoAssets::CancelCross_svgSize, 18.0f, 18.0f))
{
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (*cancelButton);
    cancelButton->onHoverChanged = [this] (bool over) {
        if (over)
            editor.setInfoText (cancelHoverText);
        else
            editor.clearInfoText();
    };
    cancelButton->onClick = [this] { cancelOffer(); };
    // The false argument forbids the target to move the files, so the export stays in its folder
    // after a drop.
    startExternalDrag = [this] (const juce::StringArray& files, std::function<void()> onEnded) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, std::move (onEnded));
    };
    setVisible (false);
}

DragToDawOverlay::~DragToDawOverlay() = default;

void DragToDawOverlay::offer (const juce::String& path)
{
    filePath = path;
    dragging = false;
    repaint();
}

bool DragToDawOverlay::isDeletableExport (const juce::File& file)
{
    const auto folder = FileLocations::getDragExportFolder();
    if (folder == juce::File() || ! file.existsAsFile() || file.isSymbolicLink())
        return false;
    // Compared on resolved paths, so that ".." or a linked folder cannot lead outside it.
    const auto inside = resolvedPath (folder);
    const auto target = resolvedPath (file);
    // The added slash keeps out a sibling whose name merely begins the same: /x/Drag2/a.wav does
    // not start with "/x/Drag/". An unresolved folder is ruled out first, because the slash alone
    // would begin every absolute path.
    return inside.isNotEmpty() && target.startsWith (inside + "/");
}

void DragToDawOverlay::cancelOffer()
{
    if (filePath.isNotEmpty())
    {
        const juce::File file (filePath);
        if (isDeletableExport (file))
            file.deleteFile();
    }
    // Cleared even when the file was kept, so mouseDrag has nothing left to drag.
    filePath.clear();
    editor.getProcessor().runtimeStatus.uiRequests.showDragToDaw.exchange (false);
}

void DragToDawOverlay::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    editor.setInfoText (hoverText);
}

void DragToDawOverlay::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    editor.clearInfoText();
}

void DragToDawOverlay::mouseDrag (const juce::MouseEvent&)
{
    // Drag events keep coming while the button is held; the dragging flag lets only the first one
    // start an external drag. The file is looked up again because it may have been removed since
    // the offer.
    if (dragging || filePath.isEmpty() || ! juce::File (filePath).existsAsFile())
        return;
    dragging = true;
    ++externalDrags;
    repaint();
    editor.setInfoText (filePath);
    // The drag can outlast this overlay, so the end callback holds a weak reference and does
    // nothing once the overlay is gone.
    juce::WeakReference<DragToDawOverlay> weak (this);
    startExternalDrag ({ filePath }, [weak] {
        if (weak == nullptr)
            return;
        auto position = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        if (scale != 1.0f)
            position /= scale;
        weak->dragEnded (position.roundToInt());
    });
}

void DragToDawOverlay::dragEnded (juce::Point<int> screenPosition)
{
    // This path leaves the dragging flag as it is; offer resets it for the next file.
    if (! topLevelScreenBounds().contains (screenPosition))
    {
        // Dropped elsewhere: the file stays where it was exported.
        editor.clearInfoText();
        editor.getProcessor().runtimeStatus.uiRequests.showDragToDaw.exchange (false);
        return;
    }
    dragging = false;
    repaint();
    editor.setInfoText (hoverText);
}

void DragToDawOverlay::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

juce::Rectangle<int> DragToDawOverlay::topLevelScreenBounds() const
{
    // Climbs to the outermost parent, so a release over another part of the plug-in's window also
    // counts as inside.
    const juce::Component* top = this;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();
    return top->getScreenBounds();
}

float DragToDawOverlay::contentTop() const noexcept
{
    // The block is 40 + 15 + 28 + 5 + 15 = 103 high, so at a height of 303 it begins at 151.5 -
    // 51.5 = 100.
    const auto block = iconSize + iconGap + titleHeight + textGap + subtitleHeight;
    return (float) getHeight() / 2.0f - block / 2.0f;
}

void DragToDawOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (backgroundAlpha));
    const auto top = contentTop();
    const auto width = (float) getWidth();

    if (auto* drawing = dragging ? dragIcon.get() : icon.get())
        drawing->drawWithin (g, { width / 2.0f - iconSize / 2.0f, top, iconSize, iconSize }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (dragging ? gold : white);
    g.setFont (font.withHeight (titleHeight).withExtraKerningFactor (titleKerning));
    // The fixed offsets follow from the sizes that contentTop adds up: 55 is icon plus gap, and
    // the subtitle's 88 adds title height and text gap. Changing one of those sizes means changing
    // these too.
    g.drawText ("Drag to DAW", juce::Rectangle<float> (0.0f, top + 55.0f, width, titleHeight), juce::Justification::centredTop, true);

    g.setColour ((dragging ? gold : white).withAlpha ((juce::uint8) 0xBF));
    g.setFont (font.withHeight (subtitleHeight).withExtraKerningFactor (subtitleKerning));
    g.drawText ("Drag from here into your project or a folder, then release to drop the file.",
                juce::Rectangle<float> (0.0f, top + 88.0f, width, 30.0f), juce::Justification::centredTop, true);
}

void DragToDawOverlay::resized()
{
    // Leaves 28 below the button; a width of 400 puts it at x = 180.
    cancelButton->setBounds ((getWidth() - 40) / 2, getHeight() - 68, 40, 40);
}
