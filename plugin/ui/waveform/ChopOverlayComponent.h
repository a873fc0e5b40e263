/*
 * Declares an overlay whose whole picture is held as plain state: view range, markers, spans,
 * hover indices and one small struct for each running preview. Setters feed that state in piece by
 * piece, the inline getters read it back, and paint() receives nothing but the graphics context,
 * so whatever it draws has to be stored first. Indices and ids default to -1 and the flags of the
 * previews to false, so a new overlay starts with no preview showing.
 */
#pragma once

#include "plugin/ui/waveform/WaveformGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

struct SavePreview
{
    bool visible = false;
    float start = 0.0f, end = 0.0f;
    int frameIndex = -1;
    int row = 0, rowCount = 1;

    // Compares each field exactly, floats included, and regardless of visibility: two hidden
    // previews with starts 0.0 and 0.2 count as different.
    bool operator== (const SavePreview& o) const noexcept
    {
        return visible == o.visible && start == o.start && end == o.end && frameIndex == o.frameIndex && row == o.row
               && rowCount == o.rowCount;
    }
};

struct SplitPreview
{
    bool active = false;
    // -1 can't be a vector index, so test active or the sign before using it to look up a chop.
    int savedChopIndex = -1;
    float position = 0.0f;
};

// Carries one position, with isStartEdge telling which end of the chop it replaces; the other end
// has to come from the stored span.
struct EdgeDragPreview
{
    bool active = false;
    int savedChopIndex = -1;
    bool isStartEdge = true;
    float position = 0.0f;
};

// Unlike an edge drag, a move changes both ends, so the pair is carried together.
struct MovePreview
{
    bool active = false;
    int savedChopIndex = -1;
    float start = 0.0f, end = 0.0f;
};

// The waveform's top layer: chop points, saved-chop outlines and numbers, chop frames with their
// handles and captions, the insert marker and the previews of every drag.
class ChopOverlayComponent : public juce::Component
{
public:
    static constexpr juce::uint32 unlockedColour = 0xFFB1905F;
    static constexpr juce::uint32 lockedColour = 0xFF4CAF50;
    // Has the same value as accentRed, as lockedColour has with green, but they are separate
    // constants: changing one leaves its twin as it was.
    static constexpr juce::uint32 frozenColour = 0xFFFA3E2D;
    static constexpr juce::uint32 accentRed = 0xFFFA3E2D;
    static constexpr juce::uint32 green = 0xFF4CAF50;
    static constexpr juce::uint32 textColour = 0xFFFEC67D;
    // The top byte is alpha: 0xB0 is 176 of 255, about 69% opaque, so what lies beneath shows
    // through.
    static constexpr juce::uint32 pillColour = 0xB0101010;
    static constexpr juce::uint32 coincidenceColour = 0xE6FFFFFF;

    ChopOverlayComponent();

    void setShowLabels (bool show);
    void setVisibleRange (float start, float end);
    void setChopMarkers (const std::vector<ChopMarker>& markers);
    void setSavedChops (const std::vector<SavedChopSpan>& spans, int revision);
    void setChopFrames (const std::vector<ChopFrameSpan>& frames);
    void setDraggedChopPoint (int index, float position, const juce::String& label);
    // Takes an id, while the hover, drag and split setters take an index; the two are both plain
    // ints, so the compiler won't catch a mix-up.
    void setEditedSavedChop (int id);
    void setSavedChopEdgeDrag (int index, bool isStartEdge, float position);
    void setMovePreview (int index, float start, float end);
    void setInsertMarker (bool visible, float position, bool insideSavedChop, bool active);
    void setSavePreview (const SavePreview& preview);
    void setSplitPreview (bool active, int index, float position);
    void setHoveredSavedChop (int index);
    void setHoveredCloseButton (int frameIndex);
    void setFramePill (int frameIndex, const juce::String& text);

    int getEditedSavedChop() const noexcept { return editedSavedChopId; }
    bool isShowingLabels() const noexcept { return showLabels; }
    int getDraggedChopIndex() const noexcept { return draggedChopIndex; }
    // Returns a reference to the live member, so a later setSplitPreview() can change what the
    // caller sees; copy it to keep old values.
    const SplitPreview& getSplitPreview() const noexcept { return split; }
    const SavePreview& getSavePreview() const noexcept { return save; }
    bool isInsertMarkerVisible() const noexcept { return insertVisible; }
    bool isInsertMarkerActive() const noexcept { return insertActive; }
    bool isInsertMarkerRed() const noexcept { return insertInsideSavedChop; }
    float getInsertPosition() const noexcept { return insertPosition; }
    int getHoveredCloseButton() const noexcept { return hoveredCloseButtonFrame; }

    // The span's bounds with the running move or edge drag applied.
    juce::Range<float> dragAdjustedBounds (int index) const noexcept;

    void paint (juce::Graphics&) override;

private:
    float toX (float f) const noexcept;
    juce::Rectangle<int> spanArea (float start, float end, float widen) const noexcept;
    void repaintSavedChop (int index);
    void repaintInsertMarker();
    bool isHidden (float position) const noexcept;
    bool insideEditedRange (float position) const noexcept;
    bool onChopPoint (float edge) const noexcept;
    void paintChopPoints (juce::Graphics& g, juce::Rectangle<int> clip);
    void paintSavedChops (juce::Graphics& g, juce::Rectangle<int> clip);
    void paintFrames (juce::Graphics& g, juce::Rectangle<int> clip);
    void paintPill (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text) const;
    void drawGlyph (juce::Graphics& g, float x, juce::Colour colour) const;
    void drawDashedVertical (juce::Graphics& g, float x, float top, float bottom, float dash, float thickness) const;
    // A saved chop's outline stroked for this display scale, made once for all the bands of rows
    // (and the paints) that draw it.
    const juce::Path& strokedOutline (juce::Rectangle<float> r, float scale);

    float viewStart = 0.0f, viewEnd = 1.0f;
    std::vector<ChopMarker> chopMarkers;
    std::vector<SavedChopSpan> savedChops;
    std::vector<int> savedChopOrder;
    std::vector<ChopFrameSpan> chopFrames;
    // Starts at -1, so a first revision of 0 or more differs from it.
    int savedChopsRevision = -1;
    bool showLabels = true;
    int editedSavedChopId = -1;
    int draggedChopIndex = -1;
    float draggedChopPosition = 0.0f;
    juce::String dragLabel;
    // Belongs to dragLabel and has to change with it, as pillTextWidth does with pillText.
    float dragLabelWidth = 0.0f;
    bool insertVisible = false;
    float insertPosition = 0.0f;
    bool insertInsideSavedChop = false;
    bool insertActive = false;
    SavePreview save;
    SplitPreview split;
    EdgeDragPreview edgeDrag;
    MovePreview move;
    int hoveredSavedChopIndex = -1;
    int hoveredCloseButtonFrame = -1;
    int pillFrame = -1;
    juce::String pillText;
    float pillTextWidth = 0.0f;
    // Keeps the two inputs of strokedOutline() beside the path made from them, since a stroke fits
    // just one area and display scale.
    struct StrokedOutline
    {
        juce::Rectangle<float> area;
        float scale = 0.0f;
        juce::Path stroke;
    };
    // Adding an entry may move the others in memory, so a reference to a stroke must not be held
    // across an insertion.
    std::vector<StrokedOutline> strokedOutlines;
};
