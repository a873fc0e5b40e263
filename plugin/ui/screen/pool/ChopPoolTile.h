/*
 * Declares the mouse-driven tile component and the state it draws from. The owner pushes content,
 * playback and highlight flags in through the setters, reads them back through the getters, and
 * receives user actions through the public std::function members. Layout queries such as barArea()
 * and playArea() are const, so they can be asked at any time without changing the tile.
 */
#pragma once

#include "plugin/ui/screen/pool/ChopPoolStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// One tile of a chop pool row: a saved chop (number, mini waveform with its playhead, name) or the
// row's save tile. Paints and takes the mouse; every action leaves through a callback.
class ChopPoolTile : public juce::Component
{
public:
    using MiniWaveform = std::vector<std::pair<float, float>>;

    // Ids must be unique within one menu, so items added through onAddMenuItems have to avoid 5
    // and 6. Zero is out too, because JUCE reports it when a menu is dismissed without a choice.
    static constexpr int deleteItemId = 5;
    static constexpr int duplicateItemId = 6;

    ChopPoolTile (int page, int index);
    ~ChopPoolTile() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The waveform comes by value, so a caller that no longer needs its list can move it in.
    void setContent (const juce::String& title, const juce::String& name, MiniWaveform waveform, bool reversed, bool canDuplicate);
    void setPlayback (float progress, bool playing);
    void setSaveArmed (bool);

    void setPerformance (bool);
    void setReel (bool);
    // Only stores the flag and asks for no repaint, as does setStyle() below.
    void setMenuAllowed (bool allowed) noexcept { menuAllowed = allowed; }
    void setSaveTile (bool);
    void setSaveArmedHighlight (bool);
    void setSelected (bool);
    void setKeyHover (bool);
    void setWaveformHover (bool);
    void setStyle (const ChopPoolStyle& newStyle) { style = newStyle; }

    int barIndexForProgress (float progress) const noexcept;
    juce::Rectangle<int> barArea (int bar) const noexcept;
    juce::Rectangle<int> playArea() const noexcept;
    juce::PopupMenu buildContextMenu();

    int getPage() const noexcept { return page; }
    int getIndex() const noexcept { return index; }
    bool isSaveTile() const noexcept { return saveTile; }
    bool isSelected() const noexcept { return selected; }
    bool isKeyHover() const noexcept { return keyHover; }
    bool isSaveArmed() const noexcept { return saveArmed; }
    bool isPlaying() const noexcept { return playing; }
    bool isReversed() const noexcept { return reversed; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getName() const noexcept { return name; }
    const MiniWaveform& getWaveform() const noexcept { return waveform; }
    // Which bars the last full paint coloured as played or hovered.
    bool isBarColoured (int bar) const noexcept;

    // These are empty until the owner assigns them, and calling an empty std::function throws, so
    // each needs a test before the call.
    std::function<void()> onPlay, onSelect, onRelease, onDelete, onDuplicate;
    std::function<void (juce::PopupMenu&)> onAddMenuItems;
    std::function<void (bool over)> onHover;
    std::function<void()> onSaveClicked;

private:
    struct Geometry
    {
        int waveTop = 0, band = 0, waveHeight = 0, waveLeft = 0, waveWidth = 0;
    };
    Geometry geometry() const noexcept;
    // Takes the flag by reference, so one body can serve the many bool members.
    void setFlag (bool& flag, bool value);
    void followPointer (juce::Point<int>);

    int page = 0, index = -1;
    juce::String title, name;
    bool canDuplicate = true;
    MiniWaveform waveform;
    bool reversed = false;
    float progress = 0.0f;
    bool playing = false;
    int currentBar = -1;
    bool overPlayArea = false, mouseInside = false;
    bool selected = false, keyHover = false, waveformHover = false;
    bool reel = false;
    ChopPoolStyle style;
    bool performance = false, menuAllowed = true, pressedToPlay = false, saveTile = false, saveArmedHighlight = false;
    bool saveArmed = false;

    // Lets a callback that may run after the tile is gone hold a reference that turns null.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ChopPoolTile)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopPoolTile)
};
