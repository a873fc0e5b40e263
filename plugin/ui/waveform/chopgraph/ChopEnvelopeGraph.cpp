#include "plugin/ui/waveform/chopgraph/ChopEnvelopeGraph.h"

#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/waveform/chopgraph/ChopGraphDrawing.h"

ChopEnvelopeGraph::ChopEnvelopeGraph (EditorCommands& editorCommands) : ChopGraphComponent (editorCommands) {}

ChopEnvelopeGraph::~ChopEnvelopeGraph() = default;

void ChopEnvelopeGraph::setSavedChop (int newTrack, int newSavedChopIndex) { selectChop (newTrack, newSavedChopIndex); }
void ChopEnvelopeGraph::mouseMove (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::mouseEnter (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::mouseExit (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::mouseDown (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::mouseDrag (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::mouseUp (const juce::MouseEvent&) {}
void ChopEnvelopeGraph::resized() { layoutLayers(); }
juce::Rectangle<float> ChopEnvelopeGraph::getPlotArea() const { return {}; }
juce::Rectangle<float> ChopEnvelopeGraph::getFadeStrip() const { return {}; }
juce::Point<float> ChopEnvelopeGraph::handlePosition (int) const { return {}; }
int ChopEnvelopeGraph::hitTestHandle (juce::Point<float>) const { return noHandle; }
float ChopEnvelopeGraph::effectiveFadeOutSeconds() const { return 0.0f; }
juce::String ChopEnvelopeGraph::handleText (int) const { return {}; }
juce::String ChopEnvelopeGraph::formatMilliseconds (float) { return {}; }
void ChopEnvelopeGraph::paintContent (juce::Graphics&) {}
void ChopEnvelopeGraph::savedChopsChanged() {}
void ChopEnvelopeGraph::updateHoverLayer() {}
