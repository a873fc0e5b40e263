#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// On X11 the framework's event loop reads the display's connection only when its socket becomes
// readable. Any other call that waits for the server (the pointer's live position, a repaint's
// completion check) reads the pending input off the socket into the client's queue, where it waits
// until something else arrives: a key release, a pointer leaving a button or a click stays unseen
// while the window is idle, so a modifier or a played key seems held. On each of the window's
// frames this hands what waits in that queue to the loop's own handler. Elsewhere it does nothing.
class QueuedInputDispatcher
{
public:
    explicit QueuedInputDispatcher (juce::Component& shown);

private:
    static void dispatchQueued();

    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (QueuedInputDispatcher)
};
