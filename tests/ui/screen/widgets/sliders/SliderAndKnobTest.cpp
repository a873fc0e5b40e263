/*
 * Drives a linear slider and a rotary knob directly from code, with no window and no message loop.
 * The slider tests call its snapping and mouse methods themselves, with events built by
 * SyntheticMouse, and then read back the value, the drag state and callback counters. The knob
 * tests build a knob through its factory and check its layout, arc origin, text and callbacks,
 * reaching the inner slider and the look-and-feel through the knob's getters.
 */
#include "plugin/ui/screen/widgets/sliders/KorvoRotaryKnob.h"
#include "plugin/ui/screen/widgets/sliders/KorvoSlider.h"
#include "ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;

TEST (KorvoSliderTest, ContinuousValuesSnapToWholeNumbersWithinAHundredthsOfFive)
{
    struct Case
    {
        double interval, attempted, expected;
    };
    // With interval 0, a value less than 0.05 from a whole number jumps to it: 2.96 is 0.04 from 3
    // and snaps, while 2.94 is 0.06 away and stays. The negative case shows the same on the other
    // side of zero.
    const Case cases[] = {
        { 0.0, 2.96, 3.0 },
        { 0.0, 2.94, 2.94 },
        { 0.0, -4.04, -4.0 },
        { 0.0, 7.5, 7.5 },
        { 0.5, 2.96, 2.96 }, // the framework's own interval snapping takes over
    };
    for (const auto& c : cases)
    {
        KorvoSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (-10.0, 10.0, c.interval);
        EXPECT_DOUBLE_EQ (slider.snapValue (c.attempted, juce::Slider::absoluteDrag), c.expected) << c.attempted;
    }
}

TEST (KorvoSliderTest, ARightPressRunsOnlyTheMouseDownCallback)
{
    KorvoSlider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 20);
    slider.setRange (0.0, 100.0, 0.0);
    slider.setValue (50.0);
    auto downs = 0, ups = 0, drags = 0;
    slider.onMouseDown = [&downs] { ++downs; };
    slider.onMouseUp = [&ups] { ++ups; };
    slider.onMouseDrag = [&drags] { ++drags; };

    // The press is far from the thumb, which sits mid-track at value 50, and the drag crosses
    // almost the whole width. Had either reached the slider's normal handling, the value checked
    // below would have moved.
    slider.mouseDown (SyntheticMouse::event (slider, { 190, 10 }, SyntheticMouse::right()));
    slider.mouseDrag (SyntheticMouse::event (slider, { 10, 10 }, SyntheticMouse::right(), true));
    slider.mouseUp (SyntheticMouse::event (slider, { 10, 10 }, SyntheticMouse::right(), true));
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (ups + drags, 0);
    EXPECT_FALSE (slider.isDragging());
    EXPECT_DOUBLE_EQ (slider.getValue(), 50.0);
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    slider.mouseDown (SyntheticMouse::event (slider, { 100, 10 }));
    // The grabbing hand itself is not made here: the framework decodes its picture with a GIF
    // reader that reads out of bounds.
    EXPECT_TRUE (slider.isDragging());
    slider.mouseUp (SyntheticMouse::event (slider, { 100, 10 }));
    EXPECT_EQ (ups, 1);
    EXPECT_FALSE (slider.isDragging());
}

TEST (KorvoRotaryKnobTest, LaysOutSliderLabelAndValueText)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> slider, label, value;
    };
    // The first knob has room for all parts: 50 + 14 + 14 = 78 of its 80 pixels. The second has
    // none to spare, so the slider's height stops at 0 instead of going negative, and the texts
    // keep their 14 pixels although the value then ends at 28, below the knob's edge at 20.
    const Case cases[] = {
        { 60, 80, { 0, 0, 60, 50 }, { 0, 50, 60, 14 }, { 0, 64, 60, 14 } },
        { 60, 20, { 0, 0, 60, 0 }, { 0, 0, 60, 14 }, { 0, 14, 60, 14 } },
    };
    for (const auto& c : cases)
    {
        auto knob = makeKorvoRotaryKnob ("PITCH", juce::Font());
        knob->setSize (c.width, c.height);
        EXPECT_EQ (knob->getSlider().getBounds(), c.slider);
        EXPECT_EQ (knob->labelBounds(), c.label);
        EXPECT_EQ (knob->valueBounds(), c.value);
    }
}

TEST (KorvoRotaryKnobTest, ABipolarKnobsArcStartsAtZero)
{
    auto knob = makeKorvoRotaryKnob ("PAN", juce::Font());
    knob->setRange (-12.0, 12.0, 0.0);
    knob->setBipolar();
    auto& slider = knob->getSlider();
    const auto params = slider.getRotaryParameters();
    // Zero is halfway through -12 to 12, so the arc must start halfway between the two end angles.
    const auto origin = knob->getKnobLookAndFeel().originAngle (slider, params.startAngleRadians, params.endAngleRadians);
    EXPECT_NEAR (origin, juce::MathConstants<float>::twoPi, 1.0e-5f) << "twelve o'clock, where zero sits";

    auto unipolar = makeKorvoRotaryKnob ("MIX", juce::Font());
    auto& plain = unipolar->getSlider();
    EXPECT_FLOAT_EQ (unipolar->getKnobLookAndFeel().originAngle (plain, params.startAngleRadians, params.endAngleRadians),
                     params.startAngleRadians);
}

TEST (KorvoRotaryKnobTest, SetValueIsSilentAndDimmingStopsTheMouse)
{
    auto knob = makeKorvoRotaryKnob ("SPEED", juce::Font());
    knob->setRange (0.0, 10.0, 0.0);
    auto changes = 0;
    knob->onValueChange = [&changes] (double) { ++changes; };

    knob->setValue (4.0);
    knob->setValue (4.0 + 1.0e-17);
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 4.0);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (knob->valueText(), "4.00");
    knob->valueFormatter = [] (double v) { return juce::String (v, 1) + " st"; };
    EXPECT_EQ (knob->valueText(), "4.0 st");

    // A synchronous notification calls the listeners before setValue returns, so the count can be
    // read without running the message loop.
    knob->getSlider().setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1) << "the user's changes still arrive";

    knob->setDimmed (true);
    bool self = true, children = true;
    knob->getSlider().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (knob->getKnobLookAndFeel().dimmed);
    knob->setDimmed (false);
    knob->getSlider().getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}
