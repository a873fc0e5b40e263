#pragma once

#include "plugin/core/clock/PollClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Ticks the process's PollClock on the vertical blanks of the window that shows a component. The
// window already wakes the message thread for each of them to dispatch its repaints, so the
// interface's polls cost no wake-up of their own, and what they ask to repaint goes out in the same
// frame. While the component is on no screen the clock keeps its own timer.
class FramePacer
{
public:
    explicit FramePacer (juce::Component& shown);
    ~FramePacer();

private:
    juce::SharedResourcePointer<PollClock> clock;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (FramePacer)
};
