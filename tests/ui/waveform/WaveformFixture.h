/*
 * Drives a real WaveformComponent with made-up mouse events and turns its callbacks into text that
 * a test can compare in one assertion. The fixture fills a peak source, builds the component on it
 * and then connects the callbacks. A test sends presses, drags and releases in component pixels
 * and reads the result with takeLog, which also empties the log for the next gesture. Track
 * length, export flag and press result are plain members that the component reads through a
 * callback or pointer, so a test can change them between events. Two free helpers supply
 * predictable peaks and paint a component into an image.
 */
#pragma once

#include "plugin/ui/waveform/WaveformComponent.h"
#include "ui/support/SyntheticMouse.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace korvo::test
{
// The level cycles through 0.25, 0.5, 0.75 and 1, and the negative side is half as deep, so
// neighbouring bars differ and top and bottom cannot be mixed up unnoticed. Bar 5 gives 5 % 4 + 1
// = 2, level 0.5 and the peak { -0.25, 0.5 }. A count of zero or less gives an empty list.
inline std::vector<WaveformPeak> rampPeaks (int count)
{
    std::vector<WaveformPeak> peaks;
    for (int i = 0; i < count; ++i)
    {
        const auto level = 0.25f * static_cast<float> (i % 4 + 1);
        peaks.push_back ({ -0.5f * level, level });
    }
    return peaks;
}

// Paints a component and its children the way a display of the given scale would.
inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    // The image is sized in physical pixels and starts out cleared: a 405 x 100 component at scale
    // 2 gets 810 x 200.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (c.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (c.getHeight()) * scale), true);
    juce::Graphics g (image);
    // The component still paints in its own coordinates; without this transform a scaled image
    // would be filled only in its top left part.
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

// A waveform 405 x 100 px, so fraction f sits at x = 5 + 400 f, over a source with its full
// overview of bars; every callback writes one line into the log.
struct WaveformFixture
{
    // The last index is 1402, so bar 701 sits at exactly half of the track, which the playhead and
    // sweep expectations rely on.
    static constexpr int sourceBars = 1403;

    // The peaks go in before the component is built on the source, and the callbacks come last
    // because they need the finished component. They capture this, so the fixture has to stay
    // where it was built; the atomic member already rules out copying and moving it.
    explicit WaveformFixture (int bars = sourceBars, float lengthSeconds = 100.0f)
    {
        source.setPeaks (rampPeaks (bars));
        waveform = std::make_unique<WaveformComponent> (source, &exporting, 2);
        waveform->setBounds (0, 0, 405, 100);
        waveform->setVisible (true);
        trackLength = lengthSeconds;
        wire();
    }

    // Rounds to four decimals and lets the stream drop trailing zeros, so float noise stays out of
    // the expected strings: 0.15f becomes 1500, then "0.15", and 1.0f prints as "1". A difference
    // below 0.00005 can therefore vanish from the log.
    static std::string num (float v)
    {
        std::ostringstream s;
        s << juce::roundToInt (v * 10000.0f) / 10000.0;
        return s.str();
    }

    void log (std::string line) { calls.push_back (std::move (line)); }

    // Joins the entries with single spaces in call order, so a comparison checks order and number
    // of calls as well as their values. Clearing afterwards means the next call reports only what
    // happened since; with no calls the result is an empty string.
    std::string takeLog()
    {
        std::string joined;
        for (const auto& c : calls)
            joined += (joined.empty() ? "" : " ") + c;
        calls.clear();
        return joined;
    }

    // A test may replace a handler after construction, and its calls then no longer reach the log.
    // Hover info, range changes, zoomed peaks and the time source are left unconnected here; tests
    // that need them set them themselves.
    void wire()
    {
        auto& w = *waveform;
        // Reads the member at call time, so a later change of trackLength takes effect without
        // wiring again.
        w.getTrackLengthSeconds = [this] { return trackLength; };
        w.onChopPointMoved = [this] (int c, float p, int t) { log ("moved(" + std::to_string (c) + "," + num (p) + "," + std::to_string (t) + ")"); };
        w.onChopPointDragging = [this] (int c, float p, int t) { log ("dragging(" + std::to_string (c) + "," + num (p) + "," + std::to_string (t) + ")"); };
        w.onPressReleased = [this] (int t) { log ("released(" + std::to_string (t) + ")"); };
        w.onSavedChopResized = [this] (int id, bool s, float p) { log ("resized(" + std::to_string (id) + "," + (s ? "start" : "end") + "," + num (p) + ")"); };
        // The first position is where the edge was when the drag began and stays the same during
        // the drag; the second follows the pointer.
        w.onSavedChopResizing = [this] (int id, bool s, float from, float p) {
            log ("resizing(" + std::to_string (id) + "," + (s ? "start" : "end") + "," + num (from) + "," + num (p) + ")");
        };
        w.onSavedChopDragFinished = [this] { log ("dragFinished"); };
        w.onSavedChopMoveStarted = [this] (int id) { log ("moveStarted(" + std::to_string (id) + ")"); };
        w.onSavedChopMoving = [this] (int id, float a, float b) { log ("moving(" + std::to_string (id) + "," + num (a) + "," + num (b) + ")"); };
        w.onSavedChopMoved = [this] (int id, float a) { log ("movedChop(" + std::to_string (id) + "," + num (a) + ")"); };
        w.onAnchorDragFinished = [this] { log ("anchorFinished"); };
        w.onGapContextClick = [this] (float a, float b, int id) { log ("gapMenu(" + num (a) + "," + num (b) + "," + std::to_string (id) + ")"); };
        w.onSavedChopContextClick = [this] (int id, float p, bool split) {
            log ("chopMenu(" + std::to_string (id) + "," + num (p) + "," + (split ? "split" : "nosplit") + ")");
        };
        w.onChopPointAddRequested = [this] (float p, int id) { log ("add(" + num (p) + "," + std::to_string (id) + ")"); };
        w.onChopPointLockToggled = [this] (int c) { log ("lock(" + std::to_string (c) + ")"); };
        w.onChopPointDeleteRequested = [this] (int c) { log ("delete(" + std::to_string (c) + ")"); };
        w.onMergeRequested = [this] (float p) { log ("merge(" + num (p) + ")"); };
        w.onChopPointPlaceRequested = [this] (float p) { log ("place(" + num (p) + ")"); };
        w.onCommandClick = [this] (float a, float b, int id) { log ("command(" + num (a) + "," + num (b) + "," + std::to_string (id) + ")"); };
        w.onFrameSaveRequested = [this] (int f) { log ("frameSave(" + std::to_string (f) + ")"); };
        w.onFrameMoving = [this] (int f, float s) { log ("frameMoving(" + std::to_string (f) + "," + num (s) + ")"); };
        w.onFrameDragStarted = [this] (int f) { log ("frameGrab(" + std::to_string (f) + ")"); };
        w.onFrameDragFinished = [this] { log ("frameDropped"); };
        w.onFrameDeleteRequested = [this] (int f) { log ("frameDelete(" + std::to_string (f) + ")"); };
        w.onFramePressed = [this] (int f) { log ("framePressed(" + std::to_string (f) + ")"); };
        w.onFrameReleased = [this] { log ("frameReleased"); };
        // The returned value is what the later release reports, which ties a press to its release
        // in the log: 3 comes back as "released(3)".
        w.onWaveformPressed = [this] (float p, int id, float a, float b) {
            log ("pressed(" + num (p) + "," + std::to_string (id) + "," + num (a) + "," + num (b) + ")");
            return pressResult;
        };
    }

    static juce::ModifierKeys mods (int flags) { return juce::ModifierKeys (flags); }

    void down (int x, int y, int flags = juce::ModifierKeys::leftButtonModifier)
    {
        waveform->mouseDown (SyntheticMouse::event (*waveform, { static_cast<float> (x), static_cast<float> (y) }, mods (flags)));
    }
    void drag (int x, int y, int flags = juce::ModifierKeys::leftButtonModifier)
    {
        waveform->mouseDrag (SyntheticMouse::event (*waveform, { static_cast<float> (x), static_cast<float> (y) }, mods (flags), true));
    }
    void up (int x, int y, int flags = juce::ModifierKeys::leftButtonModifier)
    {
        waveform->mouseUp (SyntheticMouse::event (*waveform, { static_cast<float> (x), static_cast<float> (y) }, mods (flags)));
    }
    // Hover events carry no buttons or modifiers, so a test that hovers with Shift or command mode
    // held has to call setModifiers first.
    void move (int x, int y)
    {
        waveform->mouseMove (SyntheticMouse::event (*waveform, { static_cast<float> (x), static_cast<float> (y) }, mods (0)));
    }

    // The component keeps using the source and the export flag after construction. Both are
    // declared before it, so they are destroyed after it; keep that order.
    WaveformPeakSource source;
    std::atomic<bool> exporting { false };
    std::unique_ptr<WaveformComponent> waveform;
    std::vector<std::string> calls;
    float trackLength = 100.0f;
    int pressResult = 3;
};
} // namespace korvo::test
