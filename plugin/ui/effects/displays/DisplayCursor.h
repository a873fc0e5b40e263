#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sets a display's cursor. Only a display on screen has a cursor to show; off screen nothing is
// built (the framework makes its dragging hand from a picture its GIF reader decodes out of
// bounds).
inline void showDisplayCursor (juce::Component& display, juce::MouseCursor::StandardCursorType type)
{
    if (display.isShowing())
        display.setMouseCursor (type);
}
