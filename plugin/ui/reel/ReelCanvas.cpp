/*
 * Draws the reel picture from cached copies of the model; paint() reads only those copies. tick()
 * compares chop counts, title, tag and track names with them and, on a difference, calls
 * resized(), which computes the layout, places the strips and marks the cached background stale.
 * The strips' bounds and the labels in paint() both rely on that one stored layout. paintInto()
 * reuses paint() to fill a frame-sized cache and draws the strips live on top, so a change to what
 * paint() shows must pass through resized() to reach the frames.
 */
#include "plugin/ui/reel/ReelCanvas.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/core/ProductNames.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/chops/SavedChopPoolCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/pool/ChopPoolStrip.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"

namespace
{
constexpr int bannerWidth = 156, bannerHeight = 23;
constexpr float stripReferenceWidth = 1444.0f;

juce::Font sized (const juce::Font& base, float height, float kerning = 0.0f)
{
    return base.withHeight (height).withExtraKerningFactor (kerning);
}
} // namespace

// The strips are built before tick(), because a tick can end in resized(), which dereferences all
// of them. A count of -1 stands for a pool not read yet.
ReelCanvas::ReelCanvas (EditorCommands& c) : commands (c), font (EmbeddedFonts::font (EmbeddedFonts::sofiaSansRegular(), 14.0f))
{
    cachedSavedChopCounts.fill (-1);
    // Clicks pass through the canvas itself but still reach its child strips.
    setInterceptsMouseClicks (false, true);
    for (int i = 0; i < numTracks; ++i)
    {
        auto strip = std::make_unique<ChopPoolStrip> (commands, i, true);
        strip->setReelMode (true);
        strip->setVirtualWidth (stripReferenceWidth);
        addChildComponent (*strip);
        strips[(size_t) i] = std::move (strip);
    }
    tick();
    startTimer (intervalMs);
}

ReelCanvas::~ReelCanvas() = default;

const juce::Image& ReelCanvas::backgroundTexture()
{
    // A dark, warm grain, drawn once: 742 x 446 tiles seamlessly because the grain is random noise.
    static const juce::Image texture = []
    {
        juce::Image image (juce::Image::RGB, 742, 446, false);
        // The fixed seed gives the same grain on each run.
        juce::Random random (20241);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // One offset from 0 to 8 goes to all three channels, so red runs from 24 to 32 and
                // the warm tint stays even.
                const int grain = random.nextInt (9);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (24 + grain), (juce::uint8) (21 + grain), (juce::uint8) (19 + grain)));
            }
        return image;
    }();
    return texture;
}

int ReelCanvas::countTracksWithSavedChops() const noexcept
{
    int count = 0;
    for (const auto n : cachedSavedChopCounts)
        count += n > 0 ? 1 : 0;
    return count;
}

juce::String ReelCanvas::captionFor (const juce::String& producerTag)
{
    // Each "@" is dropped and one is put back below, so "kay" and "@kay" both end in "by @kay". A
    // tag of "@" alone counts as empty and adds no credit.
    const auto tag = producerTag.removeCharacters ("@").trim();
    const auto base = juce::String ("Made in ") + ProductNames::pluginName;
    return tag.isEmpty() ? base : base + " by @" + tag;
}

ReelCanvas::Layout ReelCanvas::computeLayout() const
{
    Layout l;
    const int w = getWidth(), h = getHeight();
    l.bannerArea = juce::Rectangle<int> ((w - bannerWidth) / 2, 64, bannerWidth, bannerHeight).toFloat();
    const int b = juce::jmax (0, w - 32);

    int lines = 1;
    if (cachedTitle.isNotEmpty())
    {
        l.titleGlyphs.addFittedText (sized (font, 26.0f, 0.06f), cachedTitle, 16.0f, 107.0f, (float) b, 60.0f,
                                     juce::Justification::centredTop, 2);
        // A further line is counted wherever the baseline drops by more than half a pixel from one
        // glyph to the next.
        for (int i = 1; i < l.titleGlyphs.getNumGlyphs(); ++i)
            if (l.titleGlyphs.getGlyph (i).getBaselineY() > l.titleGlyphs.getGlyph (i - 1).getBaselineY() + 0.5f)
                ++lines;
    }

    // What follows moves down 30 pixels per title line: with one line the caption starts at 143
    // and the strips at 213, with two at 173 and 243.
    l.titleArea = { 16, 107, b, 30 * lines };
    l.captionArea = { 16, 30 * lines + 113, b, 18 };
    const int stripsTop = 30 * lines + 183;
    l.stripsArea = { 16, stripsTop, b, juce::jmax (0, h - stripsTop - 24) };

    // At least one row is reserved, which gives the "No saved chops yet" text its box.
    const int n = juce::jmax (1, countTracksWithSavedChops());
    const auto height = (float) l.stripsArea.getHeight();
    const auto fit = fitTileRow (height, n, 110.0f, 46.0f, 48.0f, 26.0f);
    l.rowHeight = fit.tile;
    l.rowGap = fit.gap;
    // If the fitted rows still overflow, the gaps stay and the rows shrink: nine rows with gaps of
    // 26 in a height of 400 leave (400 - 208) / 9, about 21. Gaps that alone exceed the height
    // give 0.
    if (n > 1 && (float) n * l.rowHeight + (float) (n - 1) * l.rowGap > height)
        l.rowHeight = juce::jmax (0.0f, (height - (float) (n - 1) * l.rowGap) / (float) n);
    return l;
}

void ReelCanvas::resized()
{
    // The layout comes first, since rowPitch() reads it.
    layout = computeLayout();
    backgroundDirty = true;
    const int pitch = rowPitch();
    int row = 0, firstNumber = 0;
    for (int i = 0; i < numTracks; ++i)
    {
        auto& strip = *strips[(size_t) i];
        const int count = cachedSavedChopCounts[(size_t) i];
        // Covers unread pools as well as empty ones. The row is not advanced, so a skipped track
        // leaves no hole.
        if (count <= 0)
        {
            strip.setVisible (false);
            continue;
        }
        strip.setBounds (layout.stripsArea.getX(), layout.stripsArea.getY() + row * pitch, layout.stripsArea.getWidth(),
                         juce::jmax (0, (int) layout.rowHeight));
        // The numbering runs on across tracks: with counts of 3, 0 and 5, the third track gets
        // offset 3.
        strip.setNumberOffset (firstNumber);
        strip.setVisible (true);
        firstNumber += count;
        ++row;
    }
}

bool ReelCanvas::tick()
{
    auto& processor = commands.getProcessor();
    bool changed = false;
    // A pool is copied only when its revision moved.
    for (int i = 0; i < numTracks; ++i)
    {
        const auto revision = commands.savedChops().getSavedChopsRevision (i);
        // The cached revisions start at 0, so a pool still at revision 0 would look already read;
        // the count test forces that first read.
        if (revision == cachedPoolRevisions[(size_t) i] && cachedSavedChopCounts[(size_t) i] >= 0)
            continue;
        cachedPoolRevisions[(size_t) i] = revision;
        const int count = processor.copySavedChops (i).count;
        // An edit that leaves the count as it was updates the stored revision but causes no new
        // layout.
        changed = changed || count != cachedSavedChopCounts[(size_t) i];
        cachedSavedChopCounts[(size_t) i] = count;
    }
    const auto title = processor.reelTitle.reelTitle.get();
    const auto tag = processor.reelTitle.producerTag.get();
    if (title != cachedTitle || tag != cachedProducerTag)
    {
        cachedTitle = title;
        cachedProducerTag = tag;
        changed = true;
    }
    // A track's name is made from its display name or its file's path: it is made again, which
    // allocates, only when one of them changed.
    for (int i = 0; i < numTracks; ++i)
    {
        auto displayName = processor.trackDisplayName (i).get();
        auto path = processor.getTrackLastImportPath (i);
        auto& seen = cachedNameSources[(size_t) i];
        // Without the valid flag, a track whose name and path are both empty would match the
        // initial strings and never get its name.
        if (seen.valid && displayName == seen.displayName && path == seen.path)
            continue;
        seen = { std::move (displayName), std::move (path), true };
        const auto name = commands.queries().getTrackDisplayName (i);
        // Different sources can still give the same name, and then nothing shown has changed.
        if (name != cachedTrackNames[(size_t) i])
        {
            cachedTrackNames[(size_t) i] = name;
            changed = true;
        }
    }
    if (changed)
    {
        // Called directly because the component's size is the same, so JUCE would not call it.
        resized();
        repaint();
    }
    return changed;
}

void ReelCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setTiledImageFill (backgroundTexture(), 0, 0, 1.0f);
    g.fillRect (getLocalBounds());

    // The wordmark: the product's name in its accent colour, fitted into the banner.
    g.setColour (juce::Colour (accent));
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::sofiaSansBold(), 20.0f).withExtraKerningFactor (0.12f));
    g.drawFittedText (juce::String (ProductNames::pluginName).toUpperCase(), layout.bannerArea.toNearestInt(),
                      juce::Justification::centred, 1, 0.5f);

    if (layout.titleArea.intersects (g.getClipBounds()))
    {
        g.setColour (juce::Colours::white);
        layout.titleGlyphs.draw (g);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
    g.setFont (sized (font, 13.0f, 0.06f));
    g.drawText (captionFor (cachedProducerTag), layout.captionArea, juce::Justification::centredTop, true);

    const int pitch = rowPitch();
    if (countTracksWithSavedChops() > 0)
    {
        g.setColour (juce::Colour (accent).withAlpha ((juce::uint8) 0xD9));
        g.setFont (sized (font, 12.0f, 0.14f));
        int row = 0;
        for (int i = 0; i < numTracks; ++i)
            if (cachedSavedChopCounts[(size_t) i] > 0)
            {
                // The label starts 26 pixels above its strip and is 16 high, leaving 10 between
                // them. Rows are counted by the same test as in resized(), which keeps each name
                // over its own strip.
                const juce::Rectangle<int> label (layout.stripsArea.getX(), layout.stripsArea.getY() + row * pitch - 26,
                                                  layout.stripsArea.getWidth(), 16);
                g.drawText (cachedTrackNames[(size_t) i], label, juce::Justification::centred, true);
                ++row;
            }
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (sized (font, 13.0f));
        g.drawText ("No saved chops yet",
                    juce::Rectangle<int> (layout.stripsArea.getX(), layout.stripsArea.getY(), layout.stripsArea.getWidth(),
                                          juce::jmax (0, (int) layout.rowHeight)),
                    juce::Justification::centred, true);
    }
}

void ReelCanvas::paintInto (juce::Image& frame)
{
    // A zero width or height would be a divisor in the scale below.
    if (getWidth() <= 0 || getHeight() <= 0 || ! frame.isValid())
        return;
    const auto scale = juce::AffineTransform::scale ((float) frame.getWidth() / (float) getWidth(),
                                                     (float) frame.getHeight() / (float) getHeight());
    // The dirty flag is set in resized() and cleared only here, so several layout changes between
    // two frames cost one redraw.
    if (backgroundDirty || backgroundCache.getBounds() != frame.getBounds())
    {
        backgroundCache = juce::Image (juce::Image::RGB, frame.getWidth(), frame.getHeight(), false, juce::SoftwareImageType());
        juce::Graphics g (backgroundCache);
        g.addTransform (scale);
        paint (g);
        backgroundDirty = false;
    }

    juce::Graphics g (frame);
    // Drawn before the scale is applied: the cache already has the frame's size and would
    // otherwise be scaled twice.
    g.drawImageAt (backgroundCache, 0, 0);
    g.addTransform (scale);
    for (const auto& strip : strips)
        if (strip->isVisible())
        {
            // Restores origin and clip after each strip, so the next position is again relative to
            // the canvas.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (strip->getPosition());
            g.reduceClipRegion (strip->getLocalBounds());
            strip->paintEntireComponent (g, true);
        }
}
