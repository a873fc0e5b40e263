#pragma once

#include "plugin/ui/waveform/chopgraph/ChopGraphComponent.h"

// The envelope editor of the chop edit panel: the chop's waveform with the level curve of its
// attack, decay, sustain and release, a fade-out strip under it, and four handles to drag. A drag
// previews locally and, on release, records one undoable edit from the values it started with.
class ChopEnvelopeGraph : public ChopGraphComponent
{
public:
    enum Handle
    {
        noHandle = -1,
        attackHandle = 0,
        decayHandle = 1,
        releaseHandle = 2,
        fadeOutHandle = 3
    };

    static constexpr float plotInset = 6.0f;
    static constexpr float fadeStripHeight = 14.0f;
    static constexpr float maxStageSeconds = 5.0f;
    static constexpr float maxFadeOutSeconds = 0.5f;

    explicit ChopEnvelopeGraph (EditorCommands& commands);
    ~ChopEnvelopeGraph() override;

    // The chop the panel edits now; ends any drag without recording it.
    void setSavedChop (int track, int savedChopIndex);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Rectangle<float> getPlotArea() const override;
    juce::Rectangle<float> getFadeStrip() const;
    juce::Point<float> handlePosition (int handle) const;
    int hitTestHandle (juce::Point<float> position) const;
    float effectiveFadeOutSeconds() const;
    int getDragHandle() const noexcept { return dragHandle; }
    int getHoverHandle() const noexcept { return hoverHandle; }

    juce::String handleText (int handle) const;
    // A length in seconds written in milliseconds, with " ms".
    static juce::String formatMilliseconds (float seconds);

private:
    void paintContent (juce::Graphics&) override;
    bool isDragging() const override { return dragHandle != noHandle; }
    void savedChopsChanged() override;
    void updateHoverLayer() override;

    void reloadFromModel();
    void showHint();
    float xOfTime (float seconds) const;
    float yOfLevel (float level) const;
    float displayedDecaySeconds() const;
    void setHoverHandle (int handle);

    SavedChopEnvelope dragStartEnvelope;
    int dragHandle = noHandle;
    float dragStartValue = 0.0f;
    float dragStartSustain = 1.0f;
    juce::Point<float> dragStartPosition;
    int hoverHandle = noHandle;
};
