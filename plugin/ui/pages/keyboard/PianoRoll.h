#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

// The drawing of the chop keyboard: glossy keys over a range of MIDI notes along the bottom of its
// bounds, each key tinted for its state (lit, in or out of the playable range, hovered, labelled),
// with a shadow strip above. Holds no logic: its section writes the state and repaints what
// changed. Takes no clicks and is buffered to an image.
class PianoRoll : public juce::Component
{
public:
    static constexpr int numNotes = 128;
    using KeyFlags = std::array<std::uint8_t, numNotes>;
    using KeyLabels = std::array<juce::String, numNotes>;

    static constexpr float blackKeyWidthRatio = 0.62f;
    static constexpr float blackKeyHeightRatio = 0.6f;
    static constexpr int topShadowHeight = 14;
    static constexpr float whiteCornerRadius = 3.0f;
    static constexpr float blackCornerRadius = 2.5f;
    static constexpr float keyInset = 0.5f;
    static constexpr int blackShadowRadius = 5;
    static constexpr int blackShadowOffsetY = 2;
    static constexpr int keyMargin = 8;
    static constexpr float octaveLabelHeight = 10.0f;
    static constexpr float labelBottomGap = 5.0f;
    static constexpr float shortLabelHeight = 12.0f;
    static constexpr float longLabelHeight = 9.0f;
    static constexpr float labelMinHorizontalScale = 0.7f;

    PianoRoll (int keyHeight, int lowestNote, int highestNote);

    void paint (juce::Graphics&) override;

    // State; none of the setters repaints.
    void setLitKeys (const KeyFlags& keys) noexcept { litKeys = keys; }
    void setRangeKeys (const KeyFlags& keys) noexcept { rangeKeys = keys; }
    void setRange (int low, int high) noexcept
    {
        rangeLow = low;
        rangeHigh = high;
    }
    void setExploreMode (bool on) noexcept { exploreMode = on; }
    void setKeyLabels (const KeyLabels& labels) { keyLabels = labels; }
    void setLabelsAccented (bool accented) noexcept { labelsAccented = accented; }
    void setHoveredNote (int note) noexcept { hoveredNote = note; }
    void setStripImage (const juce::Image& image) { stripImage = image; }
    void setLabelFont (const juce::Font& font) { labelFont = font; }

    const KeyFlags& getLitKeys() const noexcept { return litKeys; }
    const KeyFlags& getRangeKeys() const noexcept { return rangeKeys; }
    const KeyLabels& getKeyLabels() const noexcept { return keyLabels; }
    int getRangeLow() const noexcept { return rangeLow; }
    int getRangeHigh() const noexcept { return rangeHigh; }
    int getHoveredNote() const noexcept { return hoveredNote; }
    bool isExploreMode() const noexcept { return exploreMode; }
    bool areLabelsAccented() const noexcept { return labelsAccented; }
    int getLowestNote() const noexcept { return lowestNote; }
    int getHighestNote() const noexcept { return highestNote; }

    // Repaints one key with its margin; a note outside the drawn range does nothing.
    void repaintKey (int note);
    // Repaints the whole roll.
    void repaintAll();
    // The key under a point of the roll (black keys first), or -1.
    int noteAtPosition (juce::Point<float>) const;

    juce::Rectangle<float> keyboardArea() const;
    juce::Rectangle<float> keyBounds (int note) const;
    // The area a repaint of the key covers: its bounds grown by the margin, in whole pixels.
    juce::Rectangle<int> keyRepaintArea (int note) const;
    bool isOutOfRange (int note) const noexcept;

    static bool isBlackKey (int note) noexcept;
    static juce::String octaveLabelForNote (int note);
    static float labelHeightFor (const juce::String& label) noexcept;

    // How many single-key and whole repaints were asked for; benchmarks and tests read them.
    int getKeyRepaintCount() const noexcept { return keyRepaints; }
    int getFullRepaintCount() const noexcept { return fullRepaints; }

private:
    double whitePosition (int note) const noexcept;
    double whiteKeyWidth() const noexcept;
    juce::Path keyOutline (juce::Rectangle<float> bounds, float corner) const;
    void paintWhiteKey (juce::Graphics&, int note) const;
    void paintBlackKey (juce::Graphics&, int note) const;
    void paintLabel (juce::Graphics&, int note, juce::Rectangle<float> bounds, bool black) const;
    bool isAccented (int note) const noexcept;

    KeyFlags litKeys {};
    KeyFlags rangeKeys {};
    juce::Image stripImage;
    int rangeHigh = 127;
    int rangeLow = -1;
    int hoveredNote = -1;
    bool exploreMode = false;
    juce::Font labelFont;
    KeyLabels keyLabels;
    bool labelsAccented = true;
    const int keyHeight;
    int lowestNote, highestNote;
    int keyRepaints = 0, fullRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
};
