/*
 * Shows the advertisement card and turns its buttons into actions on the manager. The manager's
 * onAdReady sets the showing flag, places the buttons and repaints; until then paint draws nothing
 * and resized leaves the buttons alone. Closing registers the view, hides the card again and tells
 * the owner through onClose. Positions are computed from cardOrigin, so the card stays centred
 * when the component changes size.
 */
#include "plugin/ui/editor/advertisement/AdComponent.h"

#include "KorvoAssets.h"
#include "plugin/ui/editor/advertisement/AdManager.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "plugin/ui/screen/widgets/buttons/ButtonFaces.h"
#include "plugin/ui/screen/widgets/buttons/SvgButton.h"
#include "shared/platform/DesktopReveal.h"

namespace
{
const juce::Colour black { 0xFF000000 };
const juce::Colour amber { 0xFFF2B708 };
const juce::Colour white { 0xFFFFFFFF };
// Serves as both the height of the copy fonts and the height of the run boxes.
constexpr float copyHeight = 23.0f;
// The card's horizontal middle, measured from its left edge: half of cardWidth, 522 / 2. It has to
// change together with that width.
constexpr float centreX = 261.0f;

std::unique_ptr<juce::Drawable> face (float width, juce::Colour fill)
{
    return makeCloseGlyph (width, 26.0f, 2.0f, fill, juce::Colours::transparentBlack, 0.0f, nullptr, 0.0f, 0.0f);
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up so that the box is not narrower than its text: 41.2 becomes 42.
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

AdComponent::AdComponent()
    : manager (std::make_unique<AdManager>()),
      closeFace (face (211.0f, black)),
      closeFaceOver (face (211.0f, hoverTint (black))),
      smallCloseFace (face (127.0f, black)),
      smallCloseFaceOver (face (127.0f, hoverTint (black))),
      linkFace (face (127.0f, amber)),
      linkFaceOver (face (127.0f, hoverTint (amber))),
      logo (juce::Drawable::createFromImageData (KorvoAssets::AdLogo_svg, (size_t) KorvoAssets::AdLogo_svgSize)),
      wordmark (juce::Drawable::createFromImageData (KorvoAssets::AdWordmark_svg, (size_t) KorvoAssets::AdWordmark_svgSize)),
      // Held here rather than in the framework's image cache, whose timer would wake every 2 s for good.
      background (juce::ImageFileFormat::loadFrom (KorvoAssets::AdCardBackground_png, (size_t) KorvoAssets::AdCardBackground_pngSize)),
      highlightFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), copyHeight)),
      copyFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), copyHeight)),
      buttonFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansLight(), 14.0f))
{
    openLink = [] (const juce::String& address) { return DesktopReveal::openWebAddress (address); };
    createButtons();
    manager->onAdReady = [safe = juce::Component::SafePointer<AdComponent> (this)] {
        if (safe == nullptr)
            return;
        // The flag is set and the buttons are placed before onShow runs, so the owner's callback
        // finds the card complete.
        safe->showing = true;
        safe->layoutButtons();
        safe->repaint();
        if (safe->onShow)
            safe->onShow();
    };
    // Clicks that miss the buttons stop at this component instead of reaching what lies beneath
    // it.
    setInterceptsMouseClicks (true, true);
}

// Defined here because the header only forward-declares AdManager and SvgButton, and unique_ptr
// needs the complete types to delete them. Members go in reverse order, so the buttons are
// destroyed before the faces they were given.
AdComponent::~AdComponent() = default;

void AdComponent::createButtons()
{
    const auto make = [this] (const char* name, const juce::String& label, const juce::Drawable& normal,
                              const juce::Drawable& over, std::function<void()> click) {
        auto button = std::make_unique<SvgButton> (name, label, &normal, buttonFont, 14.0f, white, 0, 0, false, std::move (click), 0.0f);
        button->setOverDrawable (&over);
        // Added hidden; layoutButtons decides which buttons appear.
        addChildComponent (*button);
        return button;
    };
    // Shared by both close buttons. The safe pointer turns a click that outlives the component
    // into a no-op.
    const auto closing = [safe = juce::Component::SafePointer<AdComponent> (this)] {
        if (safe != nullptr)
            safe->closeCard();
    };
    closeButton = make ("Close Button", "Close", *closeFace, *closeFaceOver, closing);
    smallCloseButton = make ("Close Button Small", "Close", *smallCloseFace, *smallCloseFaceOver, closing);
    smallCloseButton->setComponentID ("adClose");
    linkButton = make ("Ad Link Button", {}, *linkFace, *linkFaceOver, [safe = juce::Component::SafePointer<AdComponent> (this)] {
        if (safe == nullptr || ! safe->openLink)
            return;
        auto& ad = *safe->manager;
        // The link is checked again at the click, against the service address configured at that
        // moment, which may have changed since the response was checked.
        if (ad.hasLink() && ad.readService().isLinkAllowed (ad.link_url))
            safe->openLink (ad.link_url);
    });
}

// Once the flag is false, resized no longer lays out the buttons, so they stay hidden until the
// next onAdReady. The owner is told last, when the card's state is already settled.
void AdComponent::closeCard()
{
    manager->registerAdView();
    showing = false;
    for (auto* button : { closeButton.get(), smallCloseButton.get(), linkButton.get() })
        button->setVisible (false);
    repaint();
    if (onClose)
        onClose();
}

// An 800 x 600 component puts the card at (139, 78.5). The values turn negative when the component
// is smaller than the card; callers cut the fractions off when they place images, text and
// buttons.
juce::Point<float> AdComponent::cardOrigin() const
{
    return { (float) (getWidth() - cardWidth) / 2.0f, (float) (getHeight() - cardHeight) / 2.0f };
}

// Returns three runs in reading order, some possibly empty, centred together as one line. Widths
// are measured with the font each run is painted in, so paint must choose its fonts by the same
// bold flag.
std::vector<AdComponent::CopyRun> AdComponent::layoutCopy() const
{
    const auto& copy = manager->ad_copy;
    const auto& highlight = manager->ad_copy_highlighted;
    // The first occurrence counts. With the copy "Buy one today" and the highlight "one", the
    // position is 4 and the runs are "Buy ", "one" and " today". A highlight that is empty or not
    // found leaves the whole copy in the first run.
    const auto at = highlight.isEmpty() ? -1 : copy.indexOf (highlight);

    std::vector<CopyRun> runs;
    if (at < 0)
        runs = { { copy, false, {} }, { {}, true, {} }, { {}, false, {} } };
    else
        runs = { { copy.substring (0, at), false, {} },
                 { highlight, true, {} },
                 { copy.substring (at + highlight.length()), false, {} } };

    int total = 0;
    std::vector<int> widths;
    for (const auto& run : runs)
    {
        widths.push_back (textWidth (run.bold ? highlightFont : copyFont, run.text));
        total += widths.back();
    }
    const auto origin = cardOrigin();
    // Widths of 100, 60 and 40 make 200, so with the card at 0 the runs start at 161, 261 and 321.
    auto x = origin.x + centreX - (float) total / 2.0f;
    const auto top = (int) (origin.y + 128.5f);
    for (size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].box = { (int) x, top, widths[i], (int) copyHeight };
        x += (float) widths[i];
    }
    return runs;
}

void AdComponent::paint (juce::Graphics& g)
{
    if (! showing)
        return;
    const auto origin = cardOrigin();
    g.setOpacity (1.0f);
    g.drawImageAt (background, (int) origin.x, (int) origin.y);
    if (logo != nullptr)
        logo->drawAt (g, origin.x + 40.0f, origin.y + 38.5f, 1.0f);
    if (wordmark != nullptr)
        wordmark->drawAt (g, origin.x + centreX - wordmark->getDrawableBounds().getWidth() / 2.0f, origin.y + 58.5f, 1.0f);

    const auto& picture = manager->picture;
    // An advertisement without a picture leaves this space empty. Otherwise the picture's centre
    // lies 255.5 below the card's top: a height of 100 starts at 205.5, cut to 205.
    if (picture.isValid())
        g.drawImageAt (picture, (int) (origin.x + centreX - (float) picture.getWidth() / 2.0f),
                       (int) (origin.y + 221.5f - (float) picture.getHeight() / 2.0f + 34.0f));

    g.setColour (black);
    for (const auto& run : layoutCopy())
    {
        if (run.text.isEmpty())
            continue;
        g.setFont (run.bold ? highlightFont : copyFont);
        g.drawText (run.text, run.box, juce::Justification::centredLeft, false);
    }
}

void AdComponent::resized()
{
    if (showing)
        layoutButtons();
}

// Shows either the wide close button or the pair of small close and link buttons, and sets the
// visibility of all three so that a new advertisement can switch between the layouts.
void AdComponent::layoutButtons()
{
    const auto origin = cardOrigin();
    const auto top = (int) (origin.y + 443.0f - 26.0f - 28.5f);
    if (manager->hasLink())
    {
        // The pair is 2 x 127 plus a gap of 15, 269 in all. With the card at 0 it starts at 126.5,
        // and the link button at 268.5, each cut to a whole pixel.
        const auto left = origin.x + centreX - (2.0f * 127.0f + 15.0f) / 2.0f;
        smallCloseButton->setTopLeftPosition ((int) left, top);
        linkButton->setTopLeftPosition ((int) (left + 127.0f + 15.0f), top);
        linkButton->setLabelText (manager->link_button_text);
        smallCloseButton->setVisible (true);
        linkButton->setVisible (true);
        closeButton->setVisible (false);
        return;
    }
    closeButton->setTopLeftPosition ((int) (origin.x + centreX - 211.0f / 2.0f), top);
    closeButton->setVisible (true);
    smallCloseButton->setVisible (false);
    linkButton->setVisible (false);
}
