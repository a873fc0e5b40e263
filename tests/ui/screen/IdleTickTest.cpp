#include "ui/screen/ScreenFixture.h"

#include "plugin/core/clock/PollClock.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

using namespace korvo::test;

namespace
{
// A window of its own kind: it counts every area any component inside asks to have repainted,
// and shows nothing.
class CountingPeer : public juce::ComponentPeer
{
public:
    CountingPeer (juce::Component& c, int& counter) : juce::ComponentPeer (c, 0), repaints (counter) {}

    void repaint (const juce::Rectangle<int>&) override { ++repaints; }
    void performAnyPendingRepaintsNow() override {}

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& r, bool) override { bounds = r; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

private:
    juce::Rectangle<int> bounds;
    int& repaints;
};

class CountingWindow : public juce::Component
{
public:
    int repaints = 0;

private:
    juce::ComponentPeer* createNewPeer (int, void*) override { return new CountingPeer (*this, repaints); }
};

// The editor in a window, with all nine tracks loaded, analysed and holding saved chops, on a
// track's page; ticked through the clock every poll runs on, as the window's frames tick it.
class IdleTickTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The splash has gone.
        model().runtimeStatus.startupPending.store (false);
        for (int t = 0; t < 9; ++t)
        {
            giveAudio (t);
            giveAnalysis (t);
            model().setSavedChops (t, pool ({ { 10.0, 14.0 }, { 30.0, 34.0 }, { 50.0, 54.0 }, { 70.0, 74.0 } }));
        }
        showPage (3);
        window.setSize (editorComponent->getWidth(), editorComponent->getHeight());
        window.addAndMakeVisible (*editorComponent);
        window.addToDesktop (0);
        window.setVisible (true);
        // Let the tracks' first pictures, pyramids and strips settle.
        for (int i = 0; i < 200; ++i)
            tick();
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.removeChildComponent (editorComponent.get());
        ScreenFixture::TearDown();
    }

    // One frame, 16 ms after the last: every poll whose interval has passed runs.
    void tick()
    {
        now += 16;
        clock->tick (now);
    }

    juce::SharedResourcePointer<PollClock> clock;
    CountingWindow window;
    std::uint32_t now = juce::Time::getMillisecondCounter();
};
} // namespace

// A second of frames with nothing changing repaints nothing and allocates nothing: every poll
// (the 16 ms ones and the slower 33 and 100 ms ones) ran in it.
TEST_F (IdleTickTest, FramesWithNothingChangedRepaintNothingAndAllocateNothing)
{
    ASSERT_GT (clock->getNumRunning(), 10);
    ASSERT_TRUE (screen->isShowing());
    ASSERT_TRUE (screen->getPoolStrip (2).isShowing());
    const auto repaints = window.repaints;
    AudioThreadGuard guard;
    for (int i = 0; i < 64; ++i)
        tick();
    EXPECT_EQ (guard.allocations(), 0) << "an idle tick allocates nothing";
    EXPECT_EQ (window.repaints, repaints) << "an idle tick repaints nothing";

    // The counter sees what a real change does.
    model().trackDisplayName (2).set ("renamed");
    for (int i = 0; i < 8; ++i)
        tick();
    EXPECT_GT (window.repaints, repaints);
}
