// The framework's window system and its X11 entry points, which this file alone needs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "plugin/ui/editor/QueuedInputDispatcher.h"

#if JUCE_LINUX || JUCE_BSD
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

QueuedInputDispatcher::QueuedInputDispatcher (juce::Component& shown) : frames (&shown, [] { dispatchQueued(); }) {}

void QueuedInputDispatcher::dispatchQueued()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what is already queued: no round trip and no read of the socket.
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) == 0)
            return;
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
#endif
}
