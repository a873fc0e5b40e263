/*
 * Shows one page's saved chops as a centred row of tiles and keeps it current by polling on a
 * timer that runs only while the strip is visible. Each tick compares the pool's revision and the
 * track's audio generation with those last seen, rebuilds the tiles when something differs, then
 * moves the playheads. Setters that affect the layout only mark it stale, so several changes
 * between ticks cost one rebuild. Highlights go straight to the tiles and are applied again after
 * a rebuild, which replaces every tile. Tile callbacks hold a weak reference to the strip and the
 * index they were built with.
 */
#include "plugin/ui/screen/pool/ChopPoolStrip.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/triggers/ChopPositions.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/chops/SavedChopSoundCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"

namespace
{
const char* const syncedExplanation = "Playback Synced To DAW is on, so only your DAW plays this page: clicks and computer keys "
                                      "play nothing. Turn Playback Synced To DAW off to play samples freely.";

// Reel takes precedence over performance; page 2 and index 5 on a performance strip give
// "performanceTile2_5".
juce::String tileIdentifier (bool performance, bool reel, int page, int index)
{
    const auto* kind = reel ? "reelTile" : (performance ? "performanceTile" : "chopPoolTile");
    return juce::String (kind) + juce::String (page) + "_" + juce::String (index);
}
} // namespace

ChopPoolStrip::ChopPoolStrip (EditorCommands& root, int pageIndex, bool isPerformance)
    : commands (root), page (pageIndex), performance (isPerformance)
{
    setInterceptsMouseClicks (true, true);
    visibilityChanged();
}

ChopPoolStrip::~ChopPoolStrip() { stopTimer(); }

ChopPoolTile* ChopPoolStrip::getTile (int index) const noexcept
{
    // An index outside the row, such as -1 for none, gives null, so callers need no range check of
    // their own.
    return index >= 0 && index < (int) tiles.size() ? tiles[(size_t) index].get() : nullptr;
}

// A click on the strip beside the tiles drops the selection.
void ChopPoolStrip::mouseDown (const juce::MouseEvent&) { setSelectedIndex (-1); }

// The tile widths depend on the strip's width, so the next tick has to lay them out again.
void ChopPoolStrip::resized() { revisionSeen = -1; }

void ChopPoolStrip::visibilityChanged()
{
    if (! isVisible())
    {
        stopTimer();
        return;
    }
    if (! isTimerRunning())
    {
        startTimer (intervalMs);
        // Run at once so that the strip does not show old tiles for one interval after it appears.
        timerCallback();
    }
}

void ChopPoolStrip::timerCallback()
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    // While a track is being duplicated or cleared the tiles stay as they are. The seen values are
    // not updated either, so the change is picked up on the first tick afterwards.
    if (! status.trackDuplicateActive.load() && ! status.trackClearActive.load())
    {
        const auto revision = commands.savedChops().getSavedChopsRevision (page);
        const auto generation = commands.savedChops().getTrackAudioGeneration (page);
        if (revision != revisionSeen || generation != audioGenerationSeen || dirty)
        {
            // Stored before the rebuild, because the rebuild may call onSelectionChanged; if a
            // listener marks the layout stale there, the mark survives for the next tick.
            revisionSeen = revision;
            audioGenerationSeen = generation;
            dirty = false;
            rebuildTiles();
        }
    }
    updatePlayback();
}

void ChopPoolStrip::updatePlayback()
{
    auto& processor = commands.getProcessor();
    auto& status = processor.runtimeStatus;
    // Nothing of this page sounds and no tile shows a playhead: the tick ends here.
    auto sounding = tilesPlaying || (status.nowPlaying.load() && status.nowPlayingSaved.load() != 0 && status.nowPlayingTrack.load() == page);
    for (size_t v = 0; v < (size_t) RuntimeStatus::numVoices && ! sounding; ++v)
        sounding = status.voiceTrack[v].load() == page && status.voiceSaved[v].load() != 0;
    if (! sounding)
        return;

    tilesPlaying = false;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const auto [s, e] = spans[i];
        const auto d = e - s;
        // Several voices may play the same chop, and the tile shows the one that has advanced
        // least. The start value 2 lies above any fraction, and -1 means that no voice was found.
        auto bestEffective = 2.0f, best = -1.0f;
        if (d > 0.0f)
            for (size_t v = 0; v < (size_t) RuntimeStatus::numVoices; ++v)
            {
                if (status.voiceTrack[v].load() != page || status.voiceSaved[v].load() == 0
                    || status.voiceSavedIndex[v].load() != (int) i)
                    continue;
                const auto x = status.voicePosition[v].load();
                if (x < 0.0f)
                    continue;
                // For a chop from 20 to 60, a voice at 30 gives (30 - 20) / 40 = 0.25. In a
                // reversed chop the playhead runs downwards, so 0.9 counts as an advance of 0.1;
                // the position drawn is still 0.9.
                const auto p = juce::jlimit (0.0f, 1.0f, (x - s) / d);
                const auto effective = tiles[i]->isReversed() ? 1.0f - p : p;
                if (effective < bestEffective)
                {
                    bestEffective = effective;
                    best = p;
                }
            }

        if (best >= 0.0f)
            tiles[i]->setPlayback (best, true);
        else if (status.nowPlaying.load() && status.nowPlayingSaved.load() != 0 && status.nowPlayingTrack.load() == page
                 && status.nowPlayingSavedIndex.load() == (int) i)
            tiles[i]->setPlayback (d > 0.0f ? juce::jlimit (0.0f, 1.0f, (processor.playbackProgressPercent() - s) / d) : 0.0f, true);
        else
            tiles[i]->setPlayback (0.0f, false);
        tilesPlaying = tilesPlaying || tiles[i]->isPlaying();
    }
}

// Gives every tile the same base width, then widens tiles by the length of their chops as far as
// the room allows. The caller gets the style back as well, since the style decides the gap that
// the widths were computed with.
std::vector<int> ChopPoolStrip::layoutWidths (const std::vector<std::pair<double, double>>& chopSpans, int stripWidth, int saveWidth,
                                              float referenceWidth, ChopPoolStyle& styleOut)
{
    const auto n = (int) chopSpans.size();
    const auto m = n + (saveWidth > 0 ? 1 : 0);
    const auto room = stripWidth - saveWidth;
    // The style has to be chosen before its gap is known, so this estimate assumes gaps of 10.
    // Below 90 percent of the preferred width the narrow style is taken, and the real gap is used
    // from there on.
    const auto estimate = juce::jmax (0, room - (m > 1 ? 10 * m - 10 : 0));
    const auto average = n > 0 ? (float) estimate / (float) n : (float) preferredTileWidth;
    styleOut = average < 0.9f * (float) preferredTileWidth ? ChopPoolStyle::narrow() : ChopPoolStyle::normal();
    const auto gaps = m > 1 ? (int) styleOut.gap * (m - 1) : 0;
    const auto h = juce::jmax (0, room - gaps);
    const auto w0 = n > 0 ? juce::jmax (1, juce::jmin (h / n, preferredTileWidth)) : preferredTileWidth;

    std::vector<int> widths;
    auto excess = 0;
    for (const auto& [start, end] : chopSpans)
    {
        // The width the chop would have on a waveform of the reference width: 10 to 35 percent of
        // 800 gives 200, before the limits apply.
        const auto share = (float) ((end - start) * 0.01 * (double) referenceWidth);
        widths.push_back ((int) juce::jlimit ((float) w0, (float) maximumTileWidth, share));
        excess += widths.back() - w0;
    }
    const auto spare = juce::jmax (0, h - w0 * n);
    // When the extra widths exceed the room, they are scaled down together and the base width
    // stays. With a base of 40 and 80 to spare, widths of 40, 100 and 140 have an excess of 160
    // and become 40, 70 and 90. The 64-bit product avoids overflow, and rounding down keeps the
    // extras within the spare room.
    if (excess > spare)
        for (auto& w : widths)
            w = w0 + (int) ((std::int64_t) (w - w0) * spare / excess);
    return widths;
}

// Reduces part of the audio to one lowest and highest value per bar, taken over all channels.
// Without audio, bars or a span of at least one sample, the result is empty.
ChopPoolTile::MiniWaveform ChopPoolStrip::miniWaveform (const juce::AudioBuffer<float>& audio, int length, double startPercent,
                                                        double endPercent, int bars)
{
    ChopPoolTile::MiniWaveform result;
    // Never reads past the buffer, even if the given length is larger.
    length = juce::jmin (length, audio.getNumSamples());
    if (length <= 0 || bars <= 0)
        return result;
    const auto a = percentToSampleIndex (startPercent, length);
    const auto z = percentToSampleIndex (endPercent, length);
    if (z - a <= 0)
        return result;
    // Whole samples per bar, with the remainder going to the last one: 103 samples in 10 bars give
    // nine bars of 10 and one of 13. With fewer samples than bars, k is 1 and the bars past the
    // end stay flat.
    const auto k = juce::jmax (1, (z - a) / bars);
    result.reserve ((size_t) bars);
    for (int c = 0; c < bars; ++c)
    {
        const auto from = a + c * k;
        const auto to = c == bars - 1 ? z : juce::jmin (a + (c + 1) * k, z);
        // Starting from 0 makes each bar touch the centre line, even where the audio lies wholly
        // on one side of it.
        auto low = 0.0f, high = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels() && from < to; ++channel)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (channel, from), to - from);
            low = juce::jmin (low, range.getStart());
            high = juce::jmax (high, range.getEnd());
        }
        result.emplace_back (low, high);
    }
    return result;
}

// Replaces all tiles from the current pool. The sequence matters: edges are overridden first,
// widths follow from the edges, and positions and highlights need the finished tiles.
void ChopPoolStrip::rebuildTiles()
{
    ++rebuilds;
    auto pool = commands.savedChops().getSavedChops (page);
    const auto n = juce::jlimit (0, poolCapacity, (int) pool.count);
    // Shows an edge at another position without touching the stored chops, as pool is a copy.
    // Every edge close to the old value moves, so neighbours stay joined: 0 to 25 and 25 to 50
    // with 25 moved to 30 show as 0 to 30 and 30 to 50.
    if (overrideActive)
        for (int i = 0; i < n; ++i)
            for (auto* edge : { &pool.chops[(size_t) i].startPercent, &pool.chops[(size_t) i].endPercent })
                if (approxEqualF ((float) *edge, overrideFrom))
                    *edge = overrideTo;

    tiles.clear();
    saveTile.reset();
    spans.clear();

    // A full pool has no room for another chop, so the save tile goes away.
    const auto withSaveTile = ! performance && n < poolCapacity;
    std::vector<std::pair<double, double>> chopSpans;
    for (int i = 0; i < n; ++i)
        chopSpans.emplace_back (pool.chops[(size_t) i].startPercent, pool.chops[(size_t) i].endPercent);
    // A virtual width of 0 means that none is set, and the strip's own width is used.
    const auto reference = virtualWidth > 0.0f ? virtualWidth : (float) getWidth();
    const auto widths = layoutWidths (chopSpans, getWidth(), withSaveTile ? saveTileWidth : 0, reference, style);

    // The published view, never the engine's own buffer: the audio thread may swap that one.
    TrackAudioAccess::AudioView audio;
    const auto hasAudio = commands.tracks().viewTrackAudio (page, audio);
    // Wraps the channel pointers without copying samples, so the view above has to stay alive as
    // long as this buffer. The cast is there because the constructor takes writable pointers;
    // miniWaveform only reads.
    const juce::AudioBuffer<float> audioView (const_cast<float* const*> (audio.data.data()), audio.channels, audio.samples);
    for (int i = 0; i < n; ++i)
    {
        const auto& chop = pool.chops[(size_t) i];
        spans.emplace_back ((float) chop.startPercent, (float) chop.endPercent);
        const auto share = (int) ((chop.endPercent - chop.startPercent) * 0.01 * (double) reference);
        // A short chop in a widened tile gets bars for its own share, and a squeezed one gets no
        // more than fit. A share of 30 in a tile of 66 with an inset of 5 gives 20 bars; 4 is the
        // minimum.
        const auto bars = juce::jmax (4, juce::jmin (share, widths[(size_t) i]) - 2 * (int) style.sideInset);

        auto tile = std::make_unique<ChopPoolTile> (page, i);
        tile->setComponentID (tileIdentifier (performance, reel, page, i));
        // The offset continues the numbering from elsewhere: 10 makes the third tile 13. An offset
        // that brings the number below 1 leaves the label empty.
        const auto number = numberOffset + i + 1;
        ChopPoolTile::MiniWaveform waveformBars;
        if (hasAudio)
            waveformBars = miniWaveform (audioView, audio.samples, chop.startPercent, chop.endPercent, bars);
        tile->setContent (number >= 1 ? juce::String (number) : juce::String(), savedChopName (chop), std::move (waveformBars),
                          chop.isReversed, n < poolCapacity);
        tile->setPerformance (performance);
        tile->setReel (reel);
        tile->setSaveArmed (saveArmed);
        applyTileCursor (*tile);
        tile->setStyle (style);
        tile->setSize (widths[(size_t) i], getHeight());
        installTileCallbacks (*tile, i);
        tile->setMenuAllowed (! (performance && reel));
        addAndMakeVisible (*tile);
        tiles.push_back (std::move (tile));
    }

    if (withSaveTile)
    {
        saveTile = std::make_unique<ChopPoolTile> (page, -1);
        saveTile->setComponentID ("saveChopTile" + juce::String (page));
        saveTile->setSaveTile (true);
        saveTile->setContent ("Save a chop", "new chop", {}, false, true);
        saveTile->setStyle (style);
        saveTile->setSize (saveTileWidth, getHeight());
        saveTile->setSaveArmedHighlight (saveArmed);
        juce::WeakReference<ChopPoolStrip> self (this);
        saveTile->onSaveClicked = [self] {
            // Tests the handler at the time of the click, so it may be set or changed after the
            // tile was built.
            if (self != nullptr && self->onSaveTileClicked)
                self->onSaveTileClicked (self->page);
        };
        saveTile->onHover = [self] (bool over) {
            if (self == nullptr)
                return;
            if (over)
                self->commands.setInfoText ("Save a chop: click here, then click a chop on the waveform to save it");
            else if (! self->saveArmed)
                self->commands.setInfoText ({});
        };
        addAndMakeVisible (*saveTile);
    }

    auto total = 0;
    for (auto w : widths)
        total += w;
    if (withSaveTile)
        total += saveTileWidth;
    const auto gap = (int) style.gap;
    const auto items = n + (withSaveTile ? 1 : 0);
    // Centres the row, gaps included. Tiles of 60 and 60, a save tile of 40 and gaps of 10 take
    // 180, so in a strip of 300 they start at 60, 130 and 200.
    auto x = (getWidth() - (items > 1 ? total + gap * (items - 1) : total)) / 2;
    for (auto& tile : tiles)
    {
        tile->setTopLeftPosition (x, 0);
        x += tile->getWidth() + gap;
    }
    if (saveTile != nullptr)
        saveTile->setTopLeftPosition (x, 0);

    // The new tiles know nothing of the highlights, so these are set again by index. A selection
    // past the end goes through setSelectedIndex so that the listener hears of it, while the two
    // hover indices are reset silently.
    if (selectedIndex >= n)
        setSelectedIndex (-1);
    else if (auto* tile = getTile (selectedIndex))
        tile->setSelected (true);
    if (keyHoverIndex >= n)
        keyHoverIndex = -1;
    else if (auto* tile = getTile (keyHoverIndex))
        tile->setKeyHover (true);
    if (waveformHoverIndex >= n)
        waveformHoverIndex = -1;
    else if (auto* tile = getTile (waveformHoverIndex))
        tile->setWaveformHover (true);
}

void ChopPoolStrip::installTileCallbacks (ChopPoolTile& tile, int index)
{
    juce::WeakReference<ChopPoolStrip> self (this);
    // Triggers before selecting, so the selection listener runs after the play request.
    tile.onPlay = [self, index] {
        if (self == nullptr)
            return;
        self->commands.queries().triggerSavedChop (self->page, index);
        self->setSelectedIndex (index);
    };
    tile.onSelect = [self, index] {
        if (self != nullptr)
            self->setSelectedIndex (index);
    };
    tile.onRelease = [self, index] {
        if (self != nullptr)
            self->commands.queries().releaseSavedChop (self->page, index);
    };
    tile.onDelete = [self, index] {
        if (self != nullptr)
            self->commands.savedChops().deleteSavedChop (self->page, index);
    };
    tile.onDuplicate = [self, index] {
        if (self != nullptr)
            self->commands.savedChops().duplicateSavedChop (self->page, index);
    };
    // A reel tile gets no extra items. On a performance strip the playing switches come first and
    // the value windows after them.
    tile.onAddMenuItems = [self, index] (juce::PopupMenu& menu) {
        if (self == nullptr || self->reel)
            return;
        if (self->performance)
            self->addPerformanceChopMenuItems (menu, self->page, index);
        self->addValueWindowItems (menu, index);
    };
    tile.onHover = [self, index] (bool over) {
        if (self == nullptr)
            return;
        // While synced, the chop's name comes with the reason why a click is silent, in place of
        // the usual tooltip.
        if (over && self->synced)
            self->commands.setInfoText (savedChopName (self->commands.savedChops().getSavedChop (self->page, index)) + ". "
                                        + syncedExplanation);
        else if (over)
            self->commands.setInfoText (self->commands.savedChopSound().getSavedChopTooltip (self->page, index));
        else
            self->commands.setInfoText ({});
        if (self != nullptr && self->onTileHover)
            self->onTileHover (self->page, index, over);
    };
}

template <typename Setter>
void ChopPoolStrip::setHighlight (int& stored, int index, Setter setter)
{
    if (index == stored)
        return;
    stored = index;
    for (size_t i = 0; i < tiles.size(); ++i)
        setter (*tiles[i], (int) i == index);
}

void ChopPoolStrip::setSelectedIndex (int index)
{
    // Tested here as well as in setHighlight, because the listener must not be called when nothing
    // changed.
    if (index == selectedIndex)
        return;
    setHighlight (selectedIndex, index, [] (ChopPoolTile& t, bool on) { t.setSelected (on); });
    if (onSelectionChanged)
        onSelectionChanged (page, index);
}

void ChopPoolStrip::setWaveformHoverIndex (int index)
{
    setHighlight (waveformHoverIndex, index, [] (ChopPoolTile& t, bool on) { t.setWaveformHover (on); });
}

void ChopPoolStrip::setKeyHoverIndex (int index)
{
    setHighlight (keyHoverIndex, index, [] (ChopPoolTile& t, bool on) { t.setKeyHover (on); });
}

void ChopPoolStrip::setSaveArmed (bool armed)
{
    // Kept as a field too, because tiles built later take their state from it.
    saveArmed = armed;
    for (auto& tile : tiles)
        tile->setSaveArmed (armed);
    if (saveTile != nullptr)
        saveTile->setSaveArmedHighlight (armed);
}

void ChopPoolStrip::setSynced (bool flag)
{
    synced = flag;
    for (auto& tile : tiles)
        applyTileCursor (*tile);
}

void ChopPoolStrip::setReelMode (bool flag)
{
    reel = flag;
    for (auto& tile : tiles)
    {
        tile->setReel (flag);
        tile->setMenuAllowed (! flag);
    }
}

void ChopPoolStrip::setVirtualWidth (float width)
{
    // An unchanged width is ignored, so repeating the same value causes no rebuild.
    if (width != virtualWidth)
    {
        virtualWidth = width;
        revisionSeen = -1;
    }
}

void ChopPoolStrip::setNumberOffset (int offset)
{
    if (offset != numberOffset)
    {
        numberOffset = offset;
        revisionSeen = -1;
    }
}

void ChopPoolStrip::setEdgeOverride (float fromPercent, float toPercent)
{
    // The same pair again changes nothing, so repeated calls do not rebuild the tiles on every
    // tick.
    if (overrideActive && overrideFrom == fromPercent && overrideTo == toPercent)
        return;
    overrideActive = true;
    overrideFrom = fromPercent;
    overrideTo = toPercent;
    dirty = true;
}

void ChopPoolStrip::clearEdgeOverride()
{
    if (! overrideActive)
        return;
    overrideActive = false;
    dirty = true;
}

// Draws a red cross with a dark, wider stroke beneath it as an outline, so that it shows on light
// and dark tiles.
juce::MouseCursor ChopPoolStrip::makeChopCursor()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        // The image has 32 pixels at a scale of 2, so the drawing works in a square of 16. The
        // arms run from 4 to 12 and meet at (8, 8), the hotspot given below.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        juce::Path cross;
        cross.startNewSubPath (4.0f, 4.0f);
        cross.lineTo (12.0f, 12.0f);
        cross.startNewSubPath (12.0f, 4.0f);
        cross.lineTo (4.0f, 12.0f);
        g.setColour (juce::Colour (0xD9000000));
        g.strokePath (cross, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colour (0xFFFC5656));
        g.strokePath (cross, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    return juce::MouseCursor (juce::ScaledImage (image, 2.0), { 8, 8 });
}

void ChopPoolStrip::applyTileCursor (ChopPoolTile& tile)
{
    if (! synced)
    {
        tile.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }
    // Drawn on first need and then reused for later tiles.
    if (noPlayCursor == nullptr)
        noPlayCursor = std::make_unique<juce::MouseCursor> (makeChopCursor());
    tile.setMouseCursor (*noPlayCursor);
}

// Adds the playing switches of one chop. Those that cannot take effect in the track's present mode
// stay visible but disabled, with the reason in their text.
void ChopPoolStrip::addPerformanceChopMenuItems (juce::PopupMenu& menu, int menuPage, int index)
{
    // The pool is read afresh, because the chop may have gone since the tile was built. The ticks
    // show the state at the moment the menu opens.
    const auto pool = commands.savedChops().getSavedChops (menuPage);
    if (index < 0 || index >= pool.count)
        return;
    const auto& chop = pool.chops[(size_t) index];
    auto& processor = commands.getProcessor();
    const auto mode = processor.trackTriggerMode (menuPage).load();
    const auto forced = processor.performanceForceMidiHold.isEnabled.load();
    const auto polyphonic = processor.trackIsPolyphonic (menuPage).load();
    juce::WeakReference<ChopPoolStrip> self (this);
    // Wraps a toggle method as a menu action, so the switches share one check that the strip still
    // exists when the item is chosen.
    const auto act = [self, menuPage, index] (void (SavedChopPoolCommands::*toggle) (int, int)) {
        return [self, menuPage, index, toggle] {
            if (self != nullptr)
                (self->commands.savedChops().*toggle) (menuPage, index);
        };
    };

    menu.addItem ("Go to saved chop", onGoToSavedChop != nullptr, false, [self, menuPage, index] {
        if (self != nullptr && self->onGoToSavedChop)
            self->onGoToSavedChop (menuPage, index);
    });
    menu.addSeparator();
    menu.addItem ("Reverse", true, chop.isReversed, act (&SavedChopPoolCommands::toggleSavedChopReverse));
    // The order decides which reason is shown: mode 1 comes before the forced hold. In both cases
    // Hold appears ticked and cannot be changed; otherwise it can be switched in mode 2 alone.
    if (mode == 1)
        menu.addItem ("Hold (track's MIDI HOLD is on)", false, true, nullptr);
    else if (forced)
        menu.addItem ("Hold (force held)", false, true, nullptr);
    else
        menu.addItem (mode == 2 ? "Hold" : "Hold (needs HYBRID mode)", mode == 2, chop.holdToSustain,
                      act (&SavedChopPoolCommands::toggleSavedChopHold));
    const auto loops = mode == 1 || mode == 2;
    menu.addItem (loops ? "Loop" : "Loop (needs GATE or HYBRID mode)", loops, chop.shouldLoop,
                  act (&SavedChopPoolCommands::toggleSavedChopLoop));
    // The first reason that applies wins. The item is enabled by comparing this text with the
    // plain label, so both places have to change together if the label does.
    const juce::String overlap = mode == 1 ? "Self Overlap (track's MIDI HOLD is on)"
                                 : forced   ? "Self Overlap (force hold ignores)"
                                 : ! polyphonic ? "Self Overlap (track's overlap is disabled)"
                                                : "Self Overlap";
    menu.addItem (overlap, overlap == "Self Overlap", chop.allowOverlap, act (&SavedChopPoolCommands::toggleSavedChopOverlap));
    menu.addSeparator();
}

void ChopPoolStrip::addValueWindowItems (juce::PopupMenu& menu, int index)
{
    juce::WeakReference<ChopPoolStrip> self (this);
    // Builds the action for one lane; the items differ in nothing but the lane they open.
    const auto open = [self, index] (int lane) {
        return [self, index, lane] {
            if (self != nullptr)
                self->commands.savedChopSound().openSavedChopValueWindow (self->page, index, lane);
        };
    };
    menu.addItem ("Edit Chop Speed...", open (SavedChopSoundCommands::speedLane));
    menu.addItem ("Edit Chop Pitch...", open (SavedChopSoundCommands::pitchLane));
    menu.addItem ("Edit Chop Tempo Adjustment...", open (SavedChopSoundCommands::tempoLane));
    menu.addSeparator();
}
