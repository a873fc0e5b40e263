#pragma once

#include "plugin/state/chops/AutomationLane.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphComponent.h"

// Edits one automation lane (speed, pitch, tempo or volume) of the saved chop in the chop edit
// panel: a line through 2 to 16 points over the chop's enveloped waveform. Drag a point, click
// empty space to add one, right-click one to delete it; each gesture records one undoable edit.
class ChopAutomationMiniGraph : public ChopGraphComponent
{
public:
    static constexpr float plotInset = 7.0f;
    static constexpr float pointHitRadius = 7.0f;
    static constexpr float minimumPointGap = 0.1f;

    explicit ChopAutomationMiniGraph (EditorCommands& commands);
    ~ChopAutomationMiniGraph() override;

    // The chop the panel edits now; ends any drag without recording it.
    void setSavedChop (int track, int savedChopIndex);
    // 0 speed, 1 pitch, 2 tempo, 3 volume; the lane already shown does nothing.
    void showLane (int laneIndex);
    // Re-reads the lane and the automation flags after the panel changed them.
    void reloadAndRepaint();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    int getLaneIndex() const noexcept { return laneIndex; }
    const AutomationLane& getLane() const noexcept { return lane; }
    bool snapsToWholeUnits() const noexcept { return snapToWholeUnits; }
    bool showsFullRange() const noexcept { return fullRange; }
    int getDragPoint() const noexcept { return dragPoint; }
    int getHoverPoint() const noexcept { return hoverPoint; }

    juce::Rectangle<float> getPlotArea() const override;
    float rangeMin() const noexcept;
    float rangeMax() const noexcept;
    float xOfPosition (float position) const;
    float yOfValue (float value) const;
    float positionOfX (float x) const;
    float valueOfY (float y) const;
    int hitTestPoint (juce::Point<float> position) const;
    // The value step between grid lines for the current range and height.
    float gridStep() const;

    static juce::Colour laneColour (int laneIndex);
    static juce::String laneUnit (int laneIndex);
    juce::String dragText (int point) const;
    juce::String hoverLabel (float position, float value) const;
    juce::String hintText() const;

private:
    void paintContent (juce::Graphics&) override;
    bool isDragging() const override { return dragPoint >= 0; }
    void savedChopsChanged() override;
    void updateHoverLayer() override;

    void reloadFromModel();
    void commitLane();
    float snapped (float value) const;
    void updateHoverPoint (juce::Point<float> position);
    void trackMouse (const juce::MouseEvent&, bool always);
    void showText (const juce::String& text);

    juce::Font font;
    int laneIndex = 0;
    bool snapToWholeUnits = true;
    bool fullRange = false;
    AutomationLane lane;
    AutomationLane dragStartLane;
    int dragPoint = -1;
    int hoverPoint = -1;
    juce::Point<float> lastMousePosition;
};
