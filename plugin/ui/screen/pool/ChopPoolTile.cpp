/*
 * Draws a single pool tile (title, frame, waveform bars and name, or a plus sign for the save
 * tile) and turns mouse events into callbacks that its owner installs. Setters store state and ask
 * for a repaint; paint then works everything out from that state, the style and the component's
 * size. geometry is the shared source of the waveform's position, so drawing, hit testing and
 * partial repaints agree. While a chop plays, repeated setPlayback calls repaint only a strip
 * around the playhead, and paint skips the title, frame and name for such a strip.
 */
#include "plugin/ui/screen/pool/ChopPoolTile.h"

#include "plugin/core/ApproxEqual.h"
#include "plugin/core/TrackColours.h"
#include "plugin/ui/editor/SettingsMenuLookAndFeel.h"

namespace
{
const juce::Colour titleGold { 0xFFFEC67D };
const juce::Colour alertRed { 0xFFFA3E2D };
const juce::Colour frameDark { 0xFF4A3D2C };
const juce::Colour nameGrey { 0xFF7C7A73 };
const juce::Colour plusIdle { 0xFF8A8272 };

// Both ends in the first colour, then five stops; the neutral bars start their first stop sooner.
juce::ColourGradient barGradient (float x, float top, float bottom, const std::array<juce::Colour, 6>& stops, double firstStop)
{
    juce::ColourGradient gradient (stops[0], x, top, stops[0], x, bottom, false);
    const double positions[] = { firstStop, 0.265, 0.5, 0.755, 0.905 };
    for (int i = 0; i < 5; ++i)
        gradient.addColour (positions[i], stops[(size_t) i + 1]);
    return gradient;
}
} // namespace

ChopPoolTile::ChopPoolTile (int pageIndex, int chopIndex) : page (pageIndex), index (chopIndex)
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopPoolTile::~ChopPoolTile() = default;

// Style values are truncated to whole pixels and sizes stop at zero, so a tile smaller than its
// insets gives an empty waveform rather than a negative one. With the normal style, a tile 80 high
// has its waveform from y 19, 47 high, above a band of 14.
ChopPoolTile::Geometry ChopPoolTile::geometry() const noexcept
{
    Geometry g;
    const auto side = (int) style.sideInset;
    g.waveTop = (int) (style.topInset + style.titleHeight);
    g.band = (int) style.bottomBandHeight;
    g.waveHeight = juce::jmax (0, getHeight() - g.waveTop - g.band);
    g.waveLeft = side;
    g.waveWidth = juce::jmax (0, getWidth() - 2 * side);
    const auto bars = (int) waveform.size();
    // With fewer bars than pixels, the waveform shrinks to one pixel per bar and is centred: 60
    // bars in a 100 wide tile with insets of 5 start at x 20, not 5. A bar is therefore never
    // wider than one pixel.
    if (bars > 0 && bars < g.waveWidth)
    {
        g.waveLeft += (g.waveWidth - bars) / 2;
        g.waveWidth = bars;
    }
    return g;
}

// Spans the full width between the insets even when geometry has narrowed the waveform, so a press
// beside a short waveform still counts as a press to play.
juce::Rectangle<int> ChopPoolTile::playArea() const noexcept
{
    const auto side = (int) style.sideInset;
    const auto g = geometry();
    return { side, g.waveTop, juce::jmax (0, getWidth() - 2 * side), g.waveHeight };
}

// Repaints only on a real change, which lets callers set flags repeatedly, for instance on each
// mouse move, at no drawing cost.
void ChopPoolTile::setFlag (bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    repaint();
}

void ChopPoolTile::setPerformance (bool flag) { setFlag (performance, flag); }
void ChopPoolTile::setReel (bool flag) { setFlag (reel, flag); }
void ChopPoolTile::setSaveTile (bool flag) { setFlag (saveTile, flag); }
void ChopPoolTile::setSaveArmedHighlight (bool flag) { setFlag (saveArmedHighlight, flag); }
void ChopPoolTile::setSelected (bool flag) { setFlag (selected, flag); }
void ChopPoolTile::setKeyHover (bool flag) { setFlag (keyHover, flag); }
void ChopPoolTile::setWaveformHover (bool flag) { setFlag (waveformHover, flag); }

void ChopPoolTile::setContent (const juce::String& newTitle, const juce::String& newName, MiniWaveform newWaveform,
                               bool isReversed, bool duplicable)
{
    title = newTitle;
    name = newName;
    waveform = std::move (newWaveform);
    reversed = isReversed;
    canDuplicate = duplicable;
    repaint();
}

void ChopPoolTile::setSaveArmed (bool armed)
{
    if (armed == saveArmed)
        return;
    // An armed tile lets clicks through to what lies behind it. Hover and press state is cleared
    // with it, so the tile stops drawing as hovered and a mouseUp from an earlier press returns
    // without calling onRelease.
    saveArmed = armed;
    setInterceptsMouseClicks (! armed, false);
    overPlayArea = mouseInside = pressedToPlay = false;
    setAlpha (armed ? 0.35f : 1.0f);
    repaint();
}

// Returns -1 without a waveform. The product is truncated, so the last bar is reached only at
// progress 1: with 60 bars, 0.5 gives 29.5 and so bar 29.
int ChopPoolTile::barIndexForProgress (float p) const noexcept
{
    const auto n = (int) waveform.size();
    if (n == 0)
        return -1;
    return juce::jlimit (0, n - 1, (int) ((float) (n - 1) * juce::jlimit (0.0f, 1.0f, p)));
}

// Covers the bar and one neighbour on each side, because isBarColoured compares bar centres and
// can disagree with barIndexForProgress by a bar. With the waveform at x 20 and one pixel per bar,
// bar 29 gives x 48 to 51. The result stays inside the waveform, which lets paint skip the rest of
// the tile.
juce::Rectangle<int> ChopPoolTile::barArea (int bar) const noexcept
{
    const auto n = (int) waveform.size();
    const auto g = geometry();
    if (bar < 0 || n == 0 || g.waveWidth == 0 || g.waveHeight == 0)
        return {};
    const auto w = (float) g.waveWidth / (float) n;
    const auto height = (float) juce::jmax (0, juce::jmax (0, getHeight() - g.waveTop) - g.band);
    const juce::Rectangle<float> area ((float) g.waveLeft + (float) bar * w - w, (float) g.waveTop, 2.0f * w + juce::jmax (w, 1.0f), height);
    return area.getSmallestIntegerContainer().getIntersection ({ g.waveLeft, g.waveTop, g.waveWidth, (int) height });
}

void ChopPoolTile::setPlayback (float p, bool nowPlaying)
{
    // A stopped tile ignores new progress values, and a playing one ignores values that are nearly
    // equal to the last.
    if (nowPlaying == playing && (! playing || approxEqualF (p, progress)))
        return;
    const auto c = juce::jlimit (0.0f, 1.0f, p);
    if (nowPlaying == playing)
    {
        const auto bar = barIndexForProgress (c);
        progress = c;
        if (bar != currentBar)
        {
            // The union is a bounding box, so a jump from bar 10 to bar 40 also repaints the bars
            // between them, whose colours change too. An empty area, as for bar -1, adds nothing
            // to it.
            const auto area = barArea (currentBar).getUnion (barArea (bar));
            if (! area.isEmpty())
                repaint (area);
            currentBar = bar;
        }
        return;
    }
    // Starting or stopping changes the colour of many bars and, in performance mode, the frame, so
    // the whole tile is repainted.
    progress = c;
    playing = nowPlaying;
    currentBar = playing ? barIndexForProgress (c) : -1;
    repaint();
}

// While stopped, hovering lights the whole waveform; while playing, only the played side is lit.
// With 10 bars at progress 0.5, bar 4 (centre 0.45) is lit and bar 5 (0.55) is not; a reversed
// chop lights bars 5 to 9 instead.
bool ChopPoolTile::isBarColoured (int bar) const noexcept
{
    const auto n = (int) waveform.size();
    if (bar < 0 || bar >= n)
        return false;
    const auto hovered = performance ? mouseInside : overPlayArea;
    const auto centre = ((float) bar + 0.5f) / (float) n;
    const auto played = reversed ? centre >= progress : centre <= progress;
    return (hovered && ! playing) || (playing && played);
}

void ChopPoolTile::followPointer (juce::Point<int> position)
{
    setFlag (overPlayArea, playArea().contains (position));
}

void ChopPoolTile::mouseMove (const juce::MouseEvent& e) { followPointer (e.getPosition()); }

void ChopPoolTile::mouseEnter (const juce::MouseEvent& e)
{
    mouseInside = true;
    overPlayArea = playArea().contains (e.getPosition());
    repaint();
    if (onHover)
        onHover (true);
}

void ChopPoolTile::mouseExit (const juce::MouseEvent&)
{
    mouseInside = overPlayArea = false;
    repaint();
    if (onHover)
        onHover (false);
}

void ChopPoolTile::mouseDown (const juce::MouseEvent& e)
{
    const auto right = e.mods.isPopupMenu();
    if (saveTile)
    {
        if (! right && onSaveClicked)
            onSaveClicked();
        return;
    }
    if (right)
    {
        if (menuAllowed)
        {
            // The menu answers later, when the tile may already have been destroyed, so the
            // callback holds a weak reference and checks it first.
            juce::WeakReference<ChopPoolTile> self (this);
            buildContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int result) {
                if (self == nullptr)
                    return;
                // Just one callback runs and the tile is not touched after it, which matters if
                // deleting or duplicating makes the owner replace its tiles. Other results,
                // including a dismissed menu, do nothing here, so items from onAddMenuItems need
                // their own actions.
                if (result == deleteItemId && self->onDelete)
                    self->onDelete();
                else if (result == duplicateItemId && self->onDuplicate)
                    self->onDuplicate();
            });
        }
        return;
    }
    if (performance || playArea().contains (e.getPosition()))
    {
        // Set before the callback so that mouseUp can pair this press with onRelease; a press that
        // only selects leaves it false.
        pressedToPlay = true;
        if (onPlay)
            onPlay();
    }
    else if (onSelect)
        onSelect();
}

void ChopPoolTile::mouseUp (const juce::MouseEvent&)
{
    if (! pressedToPlay)
        return;
    // Cleared before the callback, so each press to play releases at most once.
    pressedToPlay = false;
    if (onRelease)
        onRelease();
}

juce::PopupMenu ChopPoolTile::buildContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getInstance());
    if (onAddMenuItems)
        onAddMenuItems (menu);
    menu.addItem (duplicateItemId, canDuplicate ? "Duplicate" : "Duplicate (pool full)", canDuplicate);
    menu.addItem (deleteItemId, "Delete from pool", true);
    return menu;
}

void ChopPoolTile::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    const auto geo = geometry();
    const juce::Rectangle<int> waveRect (geo.waveLeft, geo.waveTop, geo.waveWidth, geo.waveHeight);
    const auto clip = g.getClipBounds();
    const auto highlightedSave = saveTile && saveArmedHighlight;

    // A clip wholly inside the waveform comes from a playhead update, where the title, frame and
    // name have not changed.
    if (! waveRect.contains (clip))
    {
        g.setColour (highlightedSave ? alertRed : titleGold);
        g.setFont (saveTile ? 10.0f : style.titleFontHeight);
        const auto titleBottom = juce::jmin (height, geo.waveTop);
        g.drawText (highlightedSave ? juce::String ("Select a chop") : title, 0, (int) style.topInset, width,
                    juce::jmax (0, titleBottom - (int) style.topInset), juce::Justification::centred, true);

        const juce::Font nameFont (style.nameFontHeight);
        // Text width plus a margin on both sides, capped to leave 5 pixels at each edge of the
        // tile.
        const auto labelWidth = juce::jmin ((float) width - 10.0f, 2.0f * style.nameMargin + nameFont.getStringWidthFloat (name));
        const auto nameBox = juce::Rectangle<float> (std::floor (((float) width - labelWidth) / 2.0f),
                                                     (float) height - (float) geo.band / 2.0f - 3.0f, labelWidth, 6.0f)
                                 .getSmallestIntegerContainer();

        // The order of the colour tests below sets priority: an armed save tile first, then
        // performance playback, then key hover. In performance mode, selection and mouse hover do
        // not affect the frame.
        const auto lineWidth = (keyHover || (performance && playing) || highlightedSave || (! performance && selected)) ? 2.0f : 1.0f;
        auto frame = frameDark;
        if (highlightedSave)
            frame = alertRed;
        else if (performance && playing)
            frame = titleGold;
        else if (keyHover)
            frame = frameDark.interpolatedWith (titleGold, 0.6f);
        else if (performance)
            frame = frameDark;
        else if (selected)
            frame = frameDark.interpolatedWith (titleGold, 0.6f);
        else if (mouseInside || waveformHover)
            frame = frameDark.interpolatedWith (titleGold, 0.3f);

        {
            juce::Graphics::ScopedSaveState state (g);
            // Leaves a gap in the frame's bottom line for the name, which sits across it. In a
            // tile 80 high with a band of 14, the gap runs from y 70 to 76 and the line ends at
            // 73.
            g.excludeClipRegion (nameBox);
            g.setColour (frame);
            g.drawRoundedRectangle (lineWidth / 2.0f, lineWidth / 2.0f, juce::jmax (0.0f, (float) width - lineWidth),
                                    juce::jmax (0.0f, (float) height - (float) geo.band / 2.0f - lineWidth), 3.0f, lineWidth);
        }

        const auto margin = (int) style.nameMargin + 5;
        const auto band = juce::jmin (height, geo.band);
        g.setColour (nameGrey);
        g.setFont (nameFont);
        g.drawText (name, margin, height - band, juce::jmax (0, width - 2 * margin), band, juce::Justification::centred, true);
    }

    if (saveTile)
    {
        const auto side = (int) style.sideInset;
        const auto cx = (float) (side + juce::jmax (0, width - 2 * side) / 2);
        const auto cy = (float) (geo.waveTop + juce::jmax (0, height - geo.waveTop - geo.band) / 2);
        g.setColour (highlightedSave ? alertRed : ((mouseInside || overPlayArea) ? titleGold : plusIdle));
        g.fillRoundedRectangle (cx - 12.0f, cy - 1.5f, 24.0f, 3.0f, 1.5f);
        g.fillRoundedRectangle (cx - 1.5f, cy - 12.0f, 3.0f, 24.0f, 1.5f);
        return;
    }

    const auto n = (int) waveform.size();
    if (n == 0)
        return;

    const auto& row = reel ? TrackColours::reelTileColours : TrackColours::rowForTrack (page);
    // Entry 3 is used on both sides of entry 4, so the row must hold at least five colours.
    const std::array<juce::Colour, 6> coloured { juce::Colour (row[0]), juce::Colour (row[1]), juce::Colour (row[3]),
                                                 juce::Colour (row[4]), juce::Colour (row[3]), juce::Colour (row[2]) };
    const std::array<juce::Colour, 6> neutral { juce::Colour (0xE62A2723), juce::Colour (0x6B8A8272), juce::Colour (0xFFCEC5B6),
                                                juce::Colour (0xFFEADFD2), juce::Colour (0xFFCEC5B6), juce::Colour (0x6B8A8272) };
    const auto w = (float) geo.waveWidth / (float) n;
    const auto ym = (float) (geo.waveHeight / 2 + geo.waveTop);
    const auto hh = (float) geo.waveHeight / 2.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) geo.waveLeft + (float) i * w;
        const auto barWidth = juce::jmax (w, 1.0f);
        // Skips bars outside the clip, so a playhead update builds gradients for only a few bars.
        if (x + barWidth < (float) clip.getX() || x > (float) clip.getRight())
            continue;
        // Each pair holds (min, max) and y grows downwards, so the maximum gives the top edge.
        // With the middle at 42 and a half height of 23.5, a maximum of 0.5 puts the top at 30.25.
        auto top = ym - juce::jlimit (-1.0f, 1.0f, waveform[(size_t) i].second) * hh;
        auto bottom = ym - juce::jlimit (-1.0f, 1.0f, waveform[(size_t) i].first) * hh;
        // Keeps quiet bars visible: silence (0, 0) would have no height, and becomes a bar from
        // one pixel above the middle to one below.
        if (bottom - top < 2.0f)
        {
            const auto centre = (top + bottom) / 2.0f;
            top = centre - 1.0f;
            bottom = centre + 1.0f;
        }
        const auto lit = isBarColoured (i);
        g.setGradientFill (barGradient (x, top, bottom, lit ? coloured : neutral, lit ? 0.1 : 0.085));
        g.fillRect (x, top, barWidth, bottom - top);
    }
}
