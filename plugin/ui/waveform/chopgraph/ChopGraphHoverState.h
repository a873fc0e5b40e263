#pragma once

#include <juce_graphics/juce_graphics.h>

// The marker and value label that a chop graph shows for the point under the mouse or being
// dragged. An active marker is the large one of an existing point; the small "ghost" shows where
// a click would add one.
struct ChopGraphHoverState
{
    bool visible = false;
    bool active = false;
    float x = 0.0f;
    float y = 0.0f;
    juce::Colour colour { 0xFFFFFFFF };
    juce::String label;
};

inline bool operator== (const ChopGraphHoverState& a, const ChopGraphHoverState& b)
{
    return a.visible == b.visible && a.active == b.active && a.x == b.x && a.y == b.y && a.colour == b.colour
        && a.label == b.label;
}

inline bool operator!= (const ChopGraphHoverState& a, const ChopGraphHoverState& b) { return ! (a == b); }
