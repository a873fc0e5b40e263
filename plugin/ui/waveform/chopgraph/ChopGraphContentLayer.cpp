/*
 * Passes painting on to a callback, counts the paints and, with JUCE's image buffering on, repeats
 * them only when the image is invalidated.
 */
#include "plugin/ui/waveform/chopgraph/ChopGraphContentLayer.h"

ChopGraphContentLayer::ChopGraphContentLayer (PaintCallback callback) : paintCallback (std::move (callback))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

ChopGraphContentLayer::~ChopGraphContentLayer() = default;

void ChopGraphContentLayer::paint (juce::Graphics& g)
{
    ++paintCount;
    if (paintCallback)
        paintCallback (g);
}
