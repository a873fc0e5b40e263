#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korvo::test
{
// Mouse events made in code and handed straight to a component, as its peer would.
struct SyntheticMouse
{
    static juce::MouseEvent event (juce::Component& target, juce::Point<float> position = { 5.0f, 5.0f },
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                                 position, now, 1, dragged);
    }

    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    // A press and release at one point.
    static void click (juce::Component& target, juce::ModifierKeys mods = left())
    {
        target.mouseDown (event (target, { 5.0f, 5.0f }, mods));
        target.mouseUp (event (target, { 5.0f, 5.0f }, mods));
    }

    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Runs the message loop until the condition holds, or for a limit that only ends a hung run;
    // whether it holds.
    static bool pumpUntil (const std::function<bool()>& done, int limitMs = 30000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
        while (! done() && juce::Time::getMillisecondCounter() < until)
            pump (20);
        return done();
    }
};
} // namespace korvo::test
