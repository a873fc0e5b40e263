#pragma once

#include "plugin/core/clock/PolledTimer.h"
#include "plugin/ui/screen/pool/ChopPoolStyle.h"
#include "plugin/ui/screen/pool/ChopPoolTile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EditorCommands;

// One page's pool of saved chops as a row of tiles, each as wide as its chop's share of the track
// (within limits), followed on the main screen by the save tile. Polls the model every 33 ms while
// it is visible (a hidden page's strip catches up when it shows again) and rebuilds its tiles only
// when the pool, the track's audio, the width or an edge override changed.
class ChopPoolStrip : public juce::Component, private PolledTimer
{
public:
    static constexpr int intervalMs = 33;
    static constexpr int poolCapacity = 20;
    static constexpr int saveTileWidth = 92;
    static constexpr int maximumTileWidth = 140;
    static constexpr int preferredTileWidth = 80;

    ChopPoolStrip (EditorCommands& commands, int page, bool performance);
    ~ChopPoolStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void visibilityChanged() override;
    bool isPolling() const noexcept { return isTimerRunning(); }

    // One poll, as the timer runs it.
    void tick() { timerCallback(); }
    void rebuildTiles();

    void setSelectedIndex (int index);
    void setWaveformHoverIndex (int index);
    void setKeyHoverIndex (int index);
    void setSaveArmed (bool);
    void setSynced (bool);
    void setReelMode (bool);
    void setVirtualWidth (float);
    void setNumberOffset (int);
    void setEdgeOverride (float fromPercent, float toPercent);
    void clearEdgeOverride();
    void applyTileCursor (ChopPoolTile&);
    void addPerformanceChopMenuItems (juce::PopupMenu&, int page, int index);
    // The saved chop's speed, pitch and tempo-adjustment windows.
    void addValueWindowItems (juce::PopupMenu&, int index);

    int getSelectedIndex() const noexcept { return selectedIndex; }
    bool isSaveArmed() const noexcept { return saveArmed; }
    int getPage() const noexcept { return page; }
    int getNumTiles() const noexcept { return (int) tiles.size(); }
    ChopPoolTile* getTile (int index) const noexcept;
    ChopPoolTile* getSaveTile() const noexcept { return saveTile.get(); }
    const ChopPoolStyle& getStyle() const noexcept { return style; }
    int getRebuildCount() const noexcept { return rebuilds; }

    // Tile widths for a row: save width is 0 without a save tile. The style that fits goes to
    // styleOut.
    static std::vector<int> layoutWidths (const std::vector<std::pair<double, double>>& spans, int stripWidth, int saveWidth,
                                          float referenceWidth, ChopPoolStyle& styleOut);
    // Bars of (min, max) over the samples of all channels between the two percents of the track.
    static ChopPoolTile::MiniWaveform miniWaveform (const juce::AudioBuffer<float>&, int length, double startPercent,
                                                    double endPercent, int bars);
    static juce::MouseCursor makeChopCursor();

    std::function<void (int page, int index)> onSelectionChanged;
    std::function<void (int page, int index, bool over)> onTileHover;
    std::function<void (int page)> onSaveTileClicked;
    std::function<void (int page, int index)> onGoToSavedChop;

private:
    void timerCallback() override;
    void updatePlayback();
    void installTileCallbacks (ChopPoolTile&, int index);
    template <typename Setter>
    void setHighlight (int& stored, int index, Setter setter);

    EditorCommands& commands;
    const int page;
    const bool performance;
    bool reel = false;
    float virtualWidth = 0.0f;
    int numberOffset = 0;
    std::vector<std::unique_ptr<ChopPoolTile>> tiles;
    std::unique_ptr<ChopPoolTile> saveTile;
    bool saveArmed = false, synced = false;
    std::unique_ptr<juce::MouseCursor> noPlayCursor;
    ChopPoolStyle style;
    int revisionSeen = -1;
    int audioGenerationSeen = -1;
    bool dirty = false;
    // Some tile showed a playhead after the last playback update.
    bool tilesPlaying = false;
    bool overrideActive = false;
    float overrideFrom = 0.0f, overrideTo = 0.0f;
    int selectedIndex = -1, keyHoverIndex = -1, waveformHoverIndex = -1;
    std::vector<std::pair<float, float>> spans;
    int rebuilds = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChopPoolStrip)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopPoolStrip)
};
