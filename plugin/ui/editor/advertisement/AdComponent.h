#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AdManager;
class SvgButton;

// The advertisement card: a 522 x 443 card centred in the component with the logo, the wordmark,
// the advertisement's picture, its copy in three runs (the highlighted part in bold) and a close
// button, or a small close button beside the link button. Draws nothing until the manager has an
// advertisement ready. Message thread only.
class AdComponent : public juce::Component
{
public:
    static constexpr int cardWidth = 522;
    static constexpr int cardHeight = 443;

    AdComponent();
    ~AdComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void layoutButtons();

    AdManager& getManager() noexcept { return *manager; }
    bool isShowing() const noexcept { return showing; }
    SvgButton& getCloseButton() noexcept { return *closeButton; }
    SvgButton& getSmallCloseButton() noexcept { return *smallCloseButton; }
    SvgButton& getLinkButton() noexcept { return *linkButton; }

    // Top-left corner of the card inside the component.
    juce::Point<float> cardOrigin() const;

    // One run of the copy line as drawn: its text, font and box.
    struct CopyRun
    {
        juce::String text;
        bool bold = false;
        juce::Rectangle<int> box;
    };
    std::vector<CopyRun> layoutCopy() const;

    std::function<void()> onClose;
    std::function<void()> onShow;
    // Opens a checked https: address in the desktop's browser; replaceable so that tests see what
    // would be opened. Returns whether anything was started.
    std::function<bool (const juce::String&)> openLink;

private:
    void createButtons();
    void closeCard();

    std::unique_ptr<AdManager> manager;
    std::unique_ptr<juce::Drawable> closeFace, closeFaceOver, smallCloseFace, smallCloseFaceOver, linkFace, linkFaceOver;
    std::unique_ptr<juce::Drawable> logo, wordmark;
    juce::Image background;
    std::unique_ptr<SvgButton> closeButton, smallCloseButton, linkButton;
    bool showing = false;
    juce::Font highlightFont, copyFont, buttonFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdComponent)
};
