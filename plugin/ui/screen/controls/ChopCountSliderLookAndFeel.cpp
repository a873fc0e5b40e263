/*
 * Paints the chop count slider from the look-and-feel side: the knob's SVG is parsed once on
 * construction, and each paint draws the dark rail, then its lit part, then the knob, so that
 * later layers cover earlier ones.
 */
#include "plugin/ui/screen/controls/ChopCountSliderLookAndFeel.h"

namespace
{
const char* const thumbSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="19" height="19" viewBox="0 0 19 19">
<circle cx="9.5" cy="9.5" r="9" fill="#000000" fill-opacity="0.5"/>
<circle cx="9.5" cy="9.5" r="8.5" fill="#F5D5A4"/>
<circle cx="9.5" cy="9.5" r="7" fill="#E5BD83" stroke="#E3B984" stroke-width="0.5"/>
<path d="M3.2 11.5a6.5 6.5 0 0 0 12.6 0a7 4 0 0 1-12.6 0z" fill="#A6855C"/></svg>)svg";
}

ChopCountSliderLookAndFeel::ChopCountSliderLookAndFeel()
{
    if (auto xml = juce::parseXML (juce::String (thumbSvg)))
        thumb = juce::Drawable::createFromSVG (*xml);
}

ChopCountSliderLookAndFeel::~ChopCountSliderLookAndFeel() = default;

void ChopCountSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int, float sliderPos, float, float,
                                                   juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The rail is 4 wide around the centre of the slider area: x 0 and width 20 give a centre of
    // 10 and a rail from 8 to 12.
    const auto c = (float) x + (float) width / 2.0f;
    const auto height = (float) slider.getHeight();
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (c - 2.0f, 0.0f, 4.0f, height, 2.0f);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // The lit part runs from the thumb to the bottom; the clamp keeps its height from going
    // negative when the thumb lies below the component.
    g.fillRoundedRectangle (c - 2.0f, sliderPos, 4.0f, juce::jmax (height - sliderPos, 0.0f), 2.0f);
    if (thumb != nullptr)
        thumb->drawWithin (g, { c - (float) width / 2.0f, sliderPos - (float) width / 2.0f, (float) width, (float) width },
                           juce::RectanglePlacement::centred, 1.0f);
}
