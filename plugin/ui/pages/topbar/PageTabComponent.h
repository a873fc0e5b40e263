#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class TopBarSection;

// One page selector of the top bar: the REC tab (page 0) or a track tab (pages 1..9) with the
// track's letter on its colour, its name, key and tempo and a strip of level bars. A click shows
// the page; a right click on a track tab opens the track tab menu. The top bar sets its flags.
class PageTabComponent : public juce::Component
{
public:
    static constexpr std::array<juce::uint32, 9> trackTabColours { 0xFF0088C7, 0xFFC77F00, 0xFF9147C7, 0xFF00C77E, 0xFFC700A6,
                                                                   0xFF8BC700, 0xFF484CC7, 0xFFC74C6B, 0xFF2DC728 };
    static constexpr juce::uint32 recColour = 0xFFFA3E2D;
    static constexpr juce::uint32 recActiveColour = 0xFFD64541;

    PageTabComponent (TopBarSection& owner, int pageIndex);

    void setTrackName (const juce::String&);
    void setDetailText (const juce::String&);
    void setPeaks (const std::vector<float>&);
    void updateDimming (bool active);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int getPageIndex() const noexcept { return pageIndex; }
    float getRestingAlpha() const noexcept { return restingAlpha; }
    const juce::String& getTrackName() const noexcept { return trackName; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    const std::vector<float>& getPeaks() const noexcept { return peaks; }
    int getPeakUpdates() const noexcept { return peakUpdates; }

    // The strip's geometry on a tab of this size: x of its first bar, bar step and width.
    struct Strip
    {
        float x0 = 0.0f, step = 0.0f, barWidth = 0.0f, base = 0.0f, tallest = 0.0f;
        juce::Rectangle<float> name, detail;
    };
    Strip stripGeometry() const;

    bool isEmptyTrack = false;
    bool isLocked = false;
    bool isActive = false;

private:
    void paintRecTab (juce::Graphics&);
    void paintTrackTab (juce::Graphics&);

    TopBarSection& owner;
    const int pageIndex;
    const bool isRecTab;
    const juce::String tabLabel;
    const juce::Colour tabColour;
    float restingAlpha = 1.0f;
    bool isHovered = false;
    juce::String trackName, detailText;
    std::vector<float> peaks;
    int peakUpdates = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabComponent)
};
