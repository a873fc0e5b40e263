#include "plugin/ui/waveform/chopgraph/ChopAutomationMiniGraph.h"

#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

ChopAutomationMiniGraph::ChopAutomationMiniGraph (EditorCommands& editorCommands) : ChopGraphComponent (editorCommands)
{
    lane.count = 0;
    dragStartLane = lane;
}

ChopAutomationMiniGraph::~ChopAutomationMiniGraph() = default;

void ChopAutomationMiniGraph::setSavedChop (int newTrack, int newSavedChopIndex) { selectChop (newTrack, newSavedChopIndex); }
void ChopAutomationMiniGraph::showLane (int newLane) { laneIndex = newLane; }
void ChopAutomationMiniGraph::reloadAndRepaint() {}
void ChopAutomationMiniGraph::mouseMove (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::mouseEnter (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::mouseExit (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::mouseDown (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::mouseDrag (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::mouseUp (const juce::MouseEvent&) {}
void ChopAutomationMiniGraph::resized() { layoutLayers(); }
juce::Rectangle<float> ChopAutomationMiniGraph::getPlotArea() const { return {}; }
float ChopAutomationMiniGraph::rangeMin() const noexcept { return 0.0f; }
float ChopAutomationMiniGraph::rangeMax() const noexcept { return 0.0f; }
float ChopAutomationMiniGraph::xOfPosition (float) const { return 0.0f; }
float ChopAutomationMiniGraph::yOfValue (float) const { return 0.0f; }
float ChopAutomationMiniGraph::positionOfX (float) const { return 0.0f; }
float ChopAutomationMiniGraph::valueOfY (float) const { return 0.0f; }
int ChopAutomationMiniGraph::hitTestPoint (juce::Point<float>) const { return -1; }
float ChopAutomationMiniGraph::gridStep() const { return 1.0f; }
juce::Colour ChopAutomationMiniGraph::laneColour (int) { return {}; }
juce::String ChopAutomationMiniGraph::laneUnit (int) { return {}; }
juce::String ChopAutomationMiniGraph::dragText (int) const { return {}; }
juce::String ChopAutomationMiniGraph::hoverLabel (float, float) const { return {}; }
juce::String ChopAutomationMiniGraph::hintText() const { return {}; }
void ChopAutomationMiniGraph::paintContent (juce::Graphics&) {}
void ChopAutomationMiniGraph::savedChopsChanged() {}
void ChopAutomationMiniGraph::updateHoverLayer() {}
void ChopAutomationMiniGraph::reloadFromModel() {}
void ChopAutomationMiniGraph::commitLane() {}
float ChopAutomationMiniGraph::snapped (float v) const { return v; }
void ChopAutomationMiniGraph::updateHoverPoint (juce::Point<float>) {}
void ChopAutomationMiniGraph::trackMouse (const juce::MouseEvent&, bool) {}
void ChopAutomationMiniGraph::showText (const juce::String&) {}
