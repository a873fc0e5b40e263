/*
 * Checks the sampler settings overlay and its scale slider, the slider first on its own and the
 * overlay inside a whole screen. The slider tests feed synthetic mouse events to a ScaleSlider and
 * compare the list of percentages it reports. The overlay tests raise a request flag, tick the
 * screen so that the overlay appears, then work its controls and compare the model's values and
 * the undo history. A value stored straight into the model is followed by refresh() before a
 * control is read back, because the overlay takes such values over there.
 */
#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/pages/settings/SamplerSettingsOverlay.h"
#include "plugin/ui/pages/settings/ScaleSlider.h"
#include "plugin/ui/screen/widgets/buttons/KorvoControlButton.h"
#include "ui/screen/ScreenFixture.h"
#include "ui/support/SyntheticMouse.h"

#include <vector>

using namespace korvo::test;

namespace
{
class SamplerSettingsTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        overlay = &screen->getSamplerSettings();
        // Replaces the overlay's own limit with the fixture's. The lambda reads limit at each
        // call, so a test can change it after the overlay is open.
        overlay->largestFittingScale = [this] { return limit; };
        // The flag only asks for the overlay; the tick after it acts on the request, so the two
        // must stay in this order.
        model().runtimeStatus.uiRequests.showSamplerSettings.store (true);
        screen->tick();
    }

    // triggerClick() posts a message instead of calling the handler, so the message loop has to
    // run before a test can see what the click did.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        SyntheticMouse::pump (20);
    }

    int undoSteps() { return screenCommands().getUndoManager().getUndoDescriptions().size(); }

    SamplerSettingsOverlay* overlay = nullptr;
    // 400 is the top of the slider's range, so every scale fits until a test lowers this.
    int limit = 400;
};

// A slider without an overlay: the limit is fixed when it is built, and each scale it reports is
// added to chosen in order.
struct DraggedSlider
{
    DraggedSlider (int maxScale)
    {
        slider.setRange (50, 400, 10);
        slider.setBounds (0, 0, 234, 30);
        // Set without a notification, so the starting value is not taken for a choice.
        slider.setValue (100, juce::dontSendNotification);
        slider.getMaxScale = [maxScale] { return maxScale; };
        slider.onScaleChosen = [this] (int percent) { chosen.push_back (percent); };
    }

    // Turns a value into the slider's own x coordinate, so the tests don't depend on the width of
    // its margins.
    float xOf (double value) { return (float) slider.getPositionOfValue (value); }

    // A press at a value, then moves to each x in turn.
    void drag (double fromValue, std::initializer_list<float> xs)
    {
        const auto start = xOf (fromValue);
        slider.mouseDown (SyntheticMouse::event (slider, { start, 15.0f }));
        for (const auto x : xs)
            slider.mouseDrag (SyntheticMouse::event (slider, { x, 15.0f }, SyntheticMouse::left(), true));
        // The release is at the last x of the drag, or at the press when there were no moves, so
        // it adds no movement of its own.
        slider.mouseUp (SyntheticMouse::event (slider, { xs.size() > 0 ? *(xs.end() - 1) : start, 15.0f }));
    }

    ScaleSlider slider;
    std::vector<int> chosen;
};
} // namespace

TEST (ScaleSliderTest, StepsAreTensBetweenFiftyAndTheLargestThatFits)
{
    struct Case
    {
        double value;
        int limit, percent;
        bool over;
    };
    // 104 rounds down to 100, and the halfway value 105 rounds up to 110. A value equal to the
    // limit is not over it. With a limit of 20 the result is still 50, as the lower end of the
    // range wins over the limit.
    const Case cases[] { { 104.0, 400, 100, false }, { 105.0, 400, 110, false }, { 44.0, 400, 50, false }, { 260.0, 200, 200, true },
                         { 200.0, 200, 200, false }, { 300.0, 20, 50, true } };
    for (const auto& c : cases)
    {
        const auto step = ScaleSlider::stepFor (c.value, c.limit);
        EXPECT_EQ (step.percent, c.percent) << c.value;
        EXPECT_EQ (step.overLimit, c.over) << c.value;
    }
}

// Dragging applies every 10 % step as it is reached, stops at the largest scale that fits and
// never goes below 50 %; the right button does nothing.
TEST (ScaleSliderTest, DragAppliesEachStepUpToTheLimit)
{
    DraggedSlider d (200);
    std::vector<float> xs;
    // Moves of 2.5 are finer than the 10 % steps, so no step is jumped. Several moves land on the
    // same step, yet the expected list has each step once.
    for (auto v = 100.0; v <= 300.0; v += 2.5)
        xs.push_back (d.xOf (v));
    const auto start = d.xOf (100.0);
    d.slider.mouseDown (SyntheticMouse::event (d.slider, { start, 15.0f }));
    for (const auto x : xs)
        d.slider.mouseDrag (SyntheticMouse::event (d.slider, { x, 15.0f }, SyntheticMouse::left(), true));
    // Read while the button is still held: the pointer is at 300 and the limit is 200.
    EXPECT_TRUE (d.slider.isOverLimit());
    d.slider.mouseUp (SyntheticMouse::event (d.slider, { xs.back(), 15.0f }));
    EXPECT_EQ (d.chosen, (std::vector<int> { 110, 120, 130, 140, 150, 160, 170, 180, 190, 200 }));

    d.chosen.clear();
    // A jump reports just the step it lands on: from 200 to 120 gives 120 and none of the steps
    // between. The x of -500 lies far left of the slider and ends at 50.
    d.drag (200.0, { d.xOf (120.0), -500.0f });
    EXPECT_EQ (d.chosen, (std::vector<int> { 120, 50 }));

    d.chosen.clear();
    d.slider.mouseDown (SyntheticMouse::event (d.slider, { d.xOf (300.0), 15.0f }, SyntheticMouse::right()));
    d.slider.mouseDrag (SyntheticMouse::event (d.slider, { d.xOf (350.0), 15.0f }, SyntheticMouse::right(), true));
    // A full wheel notch must leave the scale alone as well.
    d.slider.mouseWheelMove (SyntheticMouse::event (d.slider), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_TRUE (d.chosen.empty());
}

TEST_F (SamplerSettingsTest, ShowsOverTheScreenWhileRequestedAndCloses)
{
    ASSERT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), screen->getLocalBounds());
    // The panel is 420 by 270 and centred, with integer division. On a screen of 1484 by 819 that
    // is 1064 / 2 = 532 and 549 / 2 = 274, the half pixel being dropped.
    EXPECT_EQ (overlay->getPanelBounds().getPosition(), juce::Point<int> ((screen->getWidth() - 420) / 2, (screen->getHeight() - 270) / 2));
    if (screen->getHeight() == 819)
    {
        EXPECT_EQ (overlay->getPanelBounds().getPosition(), juce::Point<int> (532, 274));
    }

    // A click on the dimmed area goes nowhere.
    const auto page = model().activePage.activePage.load();
    overlay->mouseDown (SyntheticMouse::event (*overlay, { 10.0f, 10.0f }));
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (model().activePage.activePage.load(), page);

    click (overlay->getCloseButton());
    EXPECT_FALSE (model().runtimeStatus.uiRequests.showSamplerSettings.load());
    // Closing clears the request; the overlay itself goes at the next tick.
    screen->tick();
    EXPECT_FALSE (overlay->isVisible());
}

// A drag of the fade-out previews it live and leaves one undo step from where it started; a
// double-click returns to 5 ms as a step of its own; a change made elsewhere shows at once.
TEST_F (SamplerSettingsTest, FadeOutDragIsOneUndoStep)
{
    auto& fade = model().samplerEngineConfig.chopFadeOutSeconds;
    auto& slider = overlay->getFadeSlider();
    ASSERT_FLOAT_EQ (fade.load(), 0.005f);
    const auto steps = undoSteps();

    // The drag callbacks are called by hand, so the values set between them count as one gesture.
    slider.onDragStart();
    slider.setValue (0.06, juce::sendNotificationSync);
    slider.setValue (0.12, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fade.load(), 0.12f);
    // The model already has the new value, but no undo step exists until the drag ends.
    EXPECT_EQ (undoSteps(), steps);
    slider.onDragEnd();
    EXPECT_FLOAT_EQ (fade.load(), 0.12f);
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (screenCommands().getUndoManager().getUndoDescription(), "Chop Fade Out Change");
    screenCommands().undo();
    // Undo goes back to the value before the drag, not to the 0.06 passed on the way.
    EXPECT_FLOAT_EQ (fade.load(), 0.005f);
    overlay->refresh();
    EXPECT_NEAR (slider.getValue(), 0.005, 1.0e-6);

    // Stored past the slider and the undo history, as a change from elsewhere would be.
    fade.store (0.3f);
    overlay->refresh();
    EXPECT_NEAR (slider.getValue(), 0.3, 1.0e-6);
    slider.mouseDoubleClick (SyntheticMouse::event (slider));
    EXPECT_FLOAT_EQ (fade.load(), 0.005f);
    EXPECT_EQ (screenCommands().getUndoManager().getUndoDescription(), "Chop Fade Out Change");
    screenCommands().undo();
    // The double-click's step starts from the stored 0.3, which shows that it records the model's
    // value and not the last one dragged to.
    EXPECT_FLOAT_EQ (fade.load(), 0.3f);
}

TEST_F (SamplerSettingsTest, SwitchesFlipTheEngineSettings)
{
    auto& effects = model().processingEffects;
    // The model's flags say "disable" while the buttons say "on", so a lit button means a false
    // flag.
    effects.disableGainReduction.store (false);
    effects.disableLimiter.store (false);
    overlay->refresh();
    EXPECT_TRUE (overlay->getGainStageButton().isActive());
    EXPECT_TRUE (overlay->getLimiterButton().isActive());
    const auto steps = undoSteps();

    click (overlay->getGainStageButton());
    EXPECT_TRUE (effects.disableGainReduction.load());
    EXPECT_FALSE (effects.disableLimiter.load());
    EXPECT_FALSE (overlay->getGainStageButton().isActive());
    click (overlay->getLimiterButton());
    EXPECT_TRUE (effects.disableLimiter.load());
    EXPECT_FALSE (overlay->getLimiterButton().isActive());
    // These switches leave no undo step, unlike the fade-out.
    EXPECT_EQ (undoSteps(), steps);

    const auto fast = model().runtimeStatus.fastResampleOnImport.load();
    click (overlay->getHdResampleButton());
    EXPECT_EQ (model().runtimeStatus.fastResampleOnImport.load(), ! fast);
    // HD is the opposite of fast. If fast was false, the click makes it true and the button goes
    // dark, so the button's state equals the old value of fast.
    EXPECT_EQ (overlay->getHdResampleButton().isActive(), fast);
}

// The part of the scale slider above the largest scale that fits is shaded, only when that is
// below 400 %.
TEST_F (SamplerSettingsTest, ShadesTheScalesThatDoNotFit)
{
    auto& slider = overlay->getScaleSlider();
    // 350 lies above the limit of 150 and below 400, so this one pixel is shaded in the second
    // picture and not in the first.
    const auto probe = slider.getX() + (int) slider.getPositionOfValue (350.0);
    const auto y = slider.getBounds().getCentreY();
    const auto brightness = [&] {
        // The new limit has to be taken over before the picture is drawn.
        overlay->refresh();
        return overlay->createComponentSnapshot (overlay->getLocalBounds()).getPixelAt (probe, y).getBrightness();
    };
    limit = 400;
    const auto open = brightness();
    limit = 150;
    const auto shaded = brightness();
    EXPECT_EQ (overlay->getShownAutoLimit(), 150);
    // Asks for a clear darkening of more than a fifth, not for an exact colour.
    EXPECT_LT (shaded, open * 0.8f);
}
