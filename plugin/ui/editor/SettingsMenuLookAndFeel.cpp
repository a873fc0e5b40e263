/*
 * Sets the colours of the pop-up menus and hands out one shared look, which the first getInstance
 * call creates and the framework's shutdown deletes.
 */
#include "plugin/ui/editor/SettingsMenuLookAndFeel.h"

SettingsMenuLookAndFeel::SettingsMenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour::fromString ("FF292A2D"));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF555555));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour::fromString ("FF4B4C4F"));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFFFFFFF));
}

namespace
{
struct SharedMenuLook : private juce::DeletedAtShutdown
{
    // Clearing the pointer lets a later getInstance build a new object instead of returning the
    // deleted one.
    ~SharedMenuLook() override { clearSingletonInstance(); }
    SettingsMenuLookAndFeel lookAndFeel;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedMenuLook)
};

JUCE_IMPLEMENT_SINGLETON (SharedMenuLook)
} // namespace

SettingsMenuLookAndFeel& SettingsMenuLookAndFeel::getInstance() { return SharedMenuLook::getInstance()->lookAndFeel; }
