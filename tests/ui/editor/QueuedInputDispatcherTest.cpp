#include "plugin/ui/editor/QueuedInputDispatcher.h"
#include "ui/support/SyntheticMouse.h"
#include "ui/support/XScreen.h"

#include <gtest/gtest.h>

using korvo::test::SyntheticMouse;
using korvo::test::XScreen;

namespace
{
struct Target : juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override { ++entered; }
    int entered = 0;
};
} // namespace

// A pointer move that another call waiting for the server read off the connection reaches the
// window although nothing more arrives on the socket: the window is idle and the pointer still.
TEST (QueuedInputDispatcher, InputAlreadyReadOffTheConnectionReachesAnIdleWindow)
{
    XScreen::xdotool ({ "mousemove", "10", "10" });
    Target target;
    target.setBounds (200, 200, 200, 200);
    target.addToDesktop (0);
    target.setVisible (true);
    const QueuedInputDispatcher dispatcher (target);
    ASSERT_TRUE (SyntheticMouse::pumpUntil ([&] { return target.isShowing() && target.getPeer() != nullptr; }));
    SyntheticMouse::pump (300);
    ASSERT_EQ (target.entered, 0);

    // The live position is a round trip: once it shows the pointer inside, the enter event the
    // move made has been read into the client's queue and the socket holds nothing.
    XScreen::xdotool ({ "mousemove", "300", "300" });
    for (int i = 0; i < 400 && juce::Desktop::getMousePosition() != juce::Point<int> (300, 300); ++i)
        juce::Thread::sleep (25);
    ASSERT_EQ (juce::Desktop::getMousePosition(), juce::Point<int> (300, 300));
    EXPECT_TRUE (SyntheticMouse::pumpUntil ([&] { return target.entered > 0; })) << "the enter event stayed in the client's queue";
    XScreen::xdotool ({ "mousemove", "10", "10" });
}
