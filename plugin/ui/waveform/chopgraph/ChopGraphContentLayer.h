#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The bottom layer of a chop graph: everything that changes only with the chop's data or the
// interaction state, buffered in an image so that playheads and hover markers move over it
// without redrawing it. Takes no mouse input; the graph underneath gets every event.
class ChopGraphContentLayer : public juce::Component
{
public:
    using PaintCallback = std::function<void (juce::Graphics&)>;

    explicit ChopGraphContentLayer (PaintCallback paintCallback);
    ~ChopGraphContentLayer() override;

    void paint (juce::Graphics&) override;

    // How often the cached image was drawn again; an idle graph leaves it alone.
    int getPaintCount() const noexcept { return paintCount; }

private:
    PaintCallback paintCallback;
    int paintCount = 0;
};
