/*
 * Paints a path with four gradients in one walk over its coverage, blending all four colours into
 * a pixel or run before going on to the next. Recorded turns the path into a list of rows and
 * coverage operations, which fillRows later replays for the rows asked for. The replay goes
 * through a StackedFiller, which needs its target first, then a row, and only then that row's
 * pixels. Lanes share the recorded list read-only, while the filler, which holds the current row
 * and colours, belongs to one lane. fill() records and replays all rows in one go.
 */
#include "plugin/ui/waveform/cache/GradientStackFill.h"

#include "plugin/ui/waveform/cache/BandWorkers.h"
#include "plugin/ui/waveform/cache/PixelBlend.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Linear = juce::RenderingHelpers::GradientPixelIterators::Linear;

// One gradient prepared as the renderer prepares a gradient fill: the transform moved half a
// pixel to sample pixel centres, folded into the end points when it is a plain translation.
struct PreparedGradient
{
    PreparedGradient (juce::ColourGradient gradient, const juce::AffineTransform& transform)
    {
        gradient.multiplyOpacity (1.0f);
        auto t = transform.translated (-0.5f, -0.5f);
        // A plain translation of (10, 20) moves the end points by (9.5, 19.5) and leaves the
        // iterator an identity transform. With any scale or rotation the points stay as they are
        // and the iterator gets the whole transform.
        if (t.isOnlyTranslation())
        {
            gradient.point1.applyTransform (t);
            gradient.point2.applyTransform (t);
            t = {};
        }
        // The iterator takes the last valid index, not the count: a table of 256 entries is passed
        // as 255.
        const auto entries = gradient.createLookupTable (t, lookupTable);
        iterator = std::make_unique<Linear> (gradient, t, lookupTable, entries - 1);
    }

    // The iterator reads its colours through a pointer into this block, so the block must not be
    // reallocated or freed while the iterator is in use.
    juce::HeapBlock<juce::PixelARGB> lookupTable;
    std::unique_ptr<Linear> iterator;
};

// The renderer's gradient filler, with every pixel operation done once per gradient in turn.
// A gradient along one axis gives the same colour down a column or along a row, so whole rows of
// each gradient's colours are laid out once and a run of fully covered pixels blends from them.
struct StackedFiller
{
    // One gradient's colours along a run: `step` 1 walks them, 0 repeats the first.
    struct Source
    {
        const juce::uint32* colours = nullptr;
        int step = 1;
    };

    // Each row of colours is sized to `columns` and later indexed by x - firstColumn without a
    // check, so no call may name a column outside that range.
    StackedFiller (std::array<PreparedGradient*, 4> g, juce::Range<int> columns)
        : gradients (g), firstColumn (columns.getStart())
    {
        for (std::size_t k = 0; k < gradients.size(); ++k)
        {
            auto& iterator = *gradients[k]->iterator;
            rows[k].resize (static_cast<std::size_t> (columns.getLength()));
            // A vertical gradient needs one new colour per row and a slanted one a whole new row
            // of colours, so both are refreshed in setEdgeTableYPos. A horizontal one does not
            // depend on y and is laid out here once. With both flags set, the gradient counts as
            // vertical.
            perRow[k] = iterator.vertical || ! iterator.horizontal;
            if (! perRow[k])
                for (int x = columns.getStart(); x < columns.getEnd(); ++x)
                    rows[k][static_cast<std::size_t> (x - firstColumn)] = iterator.getPixel (x).getNativeARGB();
        }
    }

    // Rows go to `target`, row y of the image at its line y - firstRow.
    void setTarget (const juce::Image::BitmapData& target, int firstRow) noexcept
    {
        data = &target;
        rowOffset = firstRow;
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = data->getLinePointer (y - rowOffset);
        for (std::size_t k = 0; k < gradients.size(); ++k)
        {
            auto& iterator = *gradients[k]->iterator;
            iterator.setY (y);
            if (perRow[k])
            {
                auto& row = rows[k];
                // The column passed for a vertical gradient makes no difference, so 0 stands for
                // the whole row.
                if (iterator.vertical)
                    rowColour[k] = iterator.getPixel (0).getNativeARGB();
                else
                    for (std::size_t i = 0; i < row.size(); ++i)
                        row[i] = iterator.getPixel (firstColumn + static_cast<int> (i)).getNativeARGB();
            }
        }
    }

    juce::PixelARGB* pixel (int x) const noexcept { return reinterpret_cast<juce::PixelARGB*> (line + x * data->pixelStride); }
    // A vertical gradient's colour is the same along a row: its one word stands for the run.
    bool isConstant (std::size_t k) const noexcept { return perRow[k] && gradients[k]->iterator->vertical; }
    // For a constant gradient the pointer leads to a single word, so it may only be read at offset
    // 0; Source carries that as step 0. The words behind it are replaced when a per-row gradient
    // moves to another row.
    const juce::uint32* colours (std::size_t k, int x) const noexcept { return isConstant (k) ? &rowColour[k] : rows[k].data() + (x - firstColumn); }
    Source source (std::size_t k, int x) const noexcept { return { colours (k, x), isConstant (k) ? 0 : 1 }; }
    juce::PixelARGB colour (std::size_t k, int x) const noexcept
    {
        const auto w = *colours (k, x);
        return { static_cast<juce::uint8> (w >> 24), static_cast<juce::uint8> (w >> 16), static_cast<juce::uint8> (w >> 8), static_cast<juce::uint8> (w) };
    }

    // Coverage is applied to each gradient separately, as separate fills would do. At level 128
    // two opaque gradients leave about a quarter of the destination; merging them first and
    // applying coverage once would leave about half.
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        auto* dest = pixel (x);
        for (std::size_t k = 0; k < gradients.size(); ++k)
            dest->blend (colour (k, x), static_cast<juce::uint32> (alphaLevel));
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        auto* dest = pixel (x);
        for (std::size_t k = 0; k < gradients.size(); ++k)
            dest->blend (colour (k, x));
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        // The loop tests the width after painting, so a width of zero or less still paints one
        // pixel. handleEdgeTableLineFull keeps the same rule for full coverage.
        if (alphaLevel < 0xff)
        {
            do
            {
                handleEdgeTablePixel (x++, alphaLevel);
            } while (--width > 0);
        }
        else
            handleEdgeTableLineFull (x, width);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept
    {
        if (width <= 0)
        {
            handleEdgeTablePixelFull (x);
            return;
        }
        // blendRun treats the run as adjacent 32-bit words, which only holds when pixels are four
        // bytes apart; any other stride goes pixel by pixel.
        if (data->pixelStride != static_cast<int> (sizeof (juce::uint32)))
        {
            for (int i = 0; i < width; ++i)
                handleEdgeTablePixelFull (x + i);
            return;
        }
        blendRun (reinterpret_cast<juce::uint32*> (line) + x, { source (0, x), source (1, x), source (2, x), source (3, x) }, width);
    }

#if KORVO_PIXEL_BLEND_AVX2
    // The leading multiple of eight pixels of blendRun in 256-bit lanes; returns how many.
    __attribute__ ((target ("avx2"))) static int blendRunOfEights (juce::uint32* __restrict dest, const std::array<Source, 4>& sources,
                                                                   int width) noexcept
    {
        // The lambda is a function of its own and does not take over the target of the enclosing
        // one, so it needs the attribute too for the intrinsics to compile.
        const auto load = [&sources] (std::size_t k, int at) __attribute__ ((target ("avx2"))) {
            const auto& s = sources[k];
            return s.step == 0 ? _mm256_set1_epi32 (static_cast<int> (*s.colours))
                               : _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s.colours + at));
        };
        const auto leadingConstant = sources[0].step == 0 && sources[1].step == 0;
        const auto lead = _mm256_set1_epi32 (static_cast<int> (PixelBlend::word (*sources[0].colours, *sources[1].colours)));
        int i = 0;
        for (; i + 8 <= width; i += 8)
        {
            auto v = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (dest + i));
            std::size_t k = 0;
            // The shortcut needs all eight pixels clear. A single painted one sends the whole
            // group through the four gradients, because its own colour must show through the first
            // two.
            if (leadingConstant && PixelBlend::allClear (v))
            {
                v = lead;
                k = 2;
            }
            // The gradients must be blended in index order: each goes over the result of those
            // before it, and the blend does not commute.
            for (; k < sources.size(); ++k)
                v = PixelBlend::eight (v, load (k, i));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + i), v);
        }
        return i;
    }

    // As blendRunOfEights, sixteen pixels at a time in 512-bit lanes.
    __attribute__ ((target ("avx512bw"))) static int blendRunOfSixteens (juce::uint32* __restrict dest, const std::array<Source, 4>& sources,
                                                                        int width) noexcept
    {
        const auto load = [&sources] (std::size_t k, int at) __attribute__ ((target ("avx512bw"))) {
            const auto& s = sources[k];
            return s.step == 0 ? _mm512_set1_epi32 (static_cast<int> (*s.colours)) : _mm512_loadu_si512 (s.colours + at);
        };
        const auto leadingConstant = sources[0].step == 0 && sources[1].step == 0;
        const auto lead = _mm512_set1_epi32 (static_cast<int> (PixelBlend::word (*sources[0].colours, *sources[1].colours)));
        int i = 0;
        for (; i + 16 <= width; i += 16)
        {
            auto v = _mm512_loadu_si512 (dest + i);
            std::size_t k = 0;
            // The mask has one bit for each non-zero pixel, so 0 means that all sixteen are clear.
            if (leadingConstant && _mm512_test_epi32_mask (v, v) == 0)
            {
                v = lead;
                k = 2;
            }
            for (; k < sources.size(); ++k)
                v = PixelBlend::sixteen (v, load (k, i));
            _mm512_storeu_si512 (dest + i, v);
        }
        return i;
    }
#endif

    // Works from the widest lanes down, each stage taking what the one before left. With all of
    // them available, a run of 29 goes as 16, then 8, then 4, then 1. The stages use the same
    // arithmetic, so where a run is split does not change its pixels.
    static void blendRun (juce::uint32* __restrict dest, const std::array<Source, 4>& sources, int width) noexcept
    {
        int i = 0;
#if KORVO_PIXEL_BLEND_AVX2
        if (PixelBlend::hasAvx512())
            i = blendRunOfSixteens (dest, sources, width);
        if (PixelBlend::hasAvx2())
        {
            // blendRunOfEights counts from zero, so its sources have to start at pixel i, just as
            // dest does. Step 0 keeps a constant source on its one word. The stages below index
            // from the run's start and use `sources` unshifted.
            std::array<Source, 4> rest = sources;
            for (auto& r : rest)
                r.colours += static_cast<std::ptrdiff_t> (i) * r.step;
            i += blendRunOfEights (dest + i, rest, width - i);
        }
#endif
#if defined(__SSE2__)
        const auto load = [&sources] (std::size_t k, int at) {
            const auto& s = sources[k];
            return s.step == 0 ? _mm_set1_epi32 (static_cast<int> (*s.colours))
                               : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s.colours + at));
        };
        // Blending over a clear pixel gives the source itself, so over clear pixels the first two
        // gradients, when both are the same along the row, come down to one colour for the run.
        const auto leadingConstant = sources[0].step == 0 && sources[1].step == 0;
        const auto lead = _mm_set1_epi32 (static_cast<int> (PixelBlend::word (*sources[0].colours, *sources[1].colours)));
        for (; i + 4 <= width; i += 4)
        {
            auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
            std::size_t k = 0;
            // The comparison yields one mask bit per byte, so 0xffff means that all sixteen bytes,
            // and so all four pixels, are zero.
            if (leadingConstant && _mm_movemask_epi8 (_mm_cmpeq_epi32 (v, _mm_setzero_si128())) == 0xffff)
            {
                v = lead;
                k = 2;
            }
            for (; k < sources.size(); ++k)
                v = PixelBlend::four (v, load (k, i));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), v);
        }
#endif
        // Takes the last pixels, or the whole run where no vector stage was compiled in. With step
        // 0 the index stays 0 and the same word is read each time.
        for (; i < width; ++i)
        {
            auto v = dest[i];
            for (const auto& s : sources)
                v = PixelBlend::word (v, s.colours[i * s.step]);
            dest[i] = v;
        }
    }

    // Borrowed from the caller of fillRows, which sets it anew on each call; it must not be used
    // after that call returns.
    const juce::Image::BitmapData* data = nullptr;
    int rowOffset = 0;
    std::array<PreparedGradient*, 4> gradients;
    int firstColumn = 0;
    // One word per column for each gradient, starting at firstColumn. A vertical gradient leaves
    // its row unused and keeps its colour in rowColour.
    std::array<std::vector<juce::uint32>, 4> rows;
    std::array<bool, 4> perRow {};
    std::array<juce::uint32, 4> rowColour {};
    // A byte pointer, because the bitmap's strides are counted in bytes.
    juce::uint8* line = nullptr;
};
// What the edge table asks of the filler, kept in its order so rows can be filled later in bands.
struct EdgeRecorder
{
    // One callback of the edge table. Single pixels have width 0, and full coverage is noted as
    // 0xff, though the kind alone decides how it is replayed.
    struct Op
    {
        enum Kind : juce::uint8 { pixel, pixelFull, line, lineFull };
        Kind kind;
        int x, width, alpha;
    };
    struct Row
    {
        int y;
        // Index into ops. A row's operations run up to the next row's firstOp, or to the end of
        // ops for the last row: with firstOp 0 and 4 and seven operations, the rows own 0 to 3 and
        // 4 to 6.
        std::size_t firstOp;
    };

    void setEdgeTableYPos (int y) { rows.push_back ({ y, ops.size() }); }
    void handleEdgeTablePixel (int x, int alpha) { ops.push_back ({ Op::pixel, x, 0, alpha }); }
    void handleEdgeTablePixelFull (int x) { ops.push_back ({ Op::pixelFull, x, 0, 0xff }); }
    void handleEdgeTableLine (int x, int width, int alpha) { ops.push_back ({ Op::line, x, width, alpha }); }
    void handleEdgeTableLineFull (int x, int width) { ops.push_back ({ Op::lineFull, x, width, 0xff }); }

    std::vector<Row> rows;
    std::vector<Op> ops;
};

// The gradients' iterators and the filler keep the row they are on: each lane has its own.
struct LaneFiller
{
    LaneFiller (const juce::AffineTransform& transform, const std::array<juce::ColourGradient, 4>& g, juce::Range<int> columns)
        : a (g[0], transform), b (g[1], transform), c (g[2], transform), d (g[3], transform), filler ({ &a, &b, &c, &d }, columns)
    {
    }

    // Declared before the filler because its constructor already reads their iterators. The filler
    // keeps pointers to these members, so a LaneFiller must stay where it was built; Parts holds
    // it by unique_ptr.
    PreparedGradient a, b, c, d;
    StackedFiller filler;
};
} // namespace

struct GradientStackFill::Recorded::Parts
{
    Parts (const juce::AffineTransform& t, const std::array<juce::ColourGradient, 4>& g, juce::Range<int> c)
        : transform (t), gradients (g), columns (c)
    {
        lanes[0] = std::make_unique<LaneFiller> (transform, gradients, columns);
    }

    // Made the first time its lane fills, on that lane's own thread.
    StackedFiller& fillerFor (int lane)
    {
        // Lanes touch different elements of the array, so they can create their fillers at the
        // same time without a lock. That fails if two threads use the same lane number at once.
        // The index is unchecked and must be below BandWorkers::maxLanes.
        auto& filler = lanes[static_cast<std::size_t> (lane)];
        if (filler == nullptr)
            filler = std::make_unique<LaneFiller> (transform, gradients, columns);
        return filler->filler;
    }

    juce::AffineTransform transform;
    std::array<juce::ColourGradient, 4> gradients;
    juce::Range<int> columns;
    std::array<std::unique_ptr<LaneFiller>, BandWorkers::maxLanes> lanes;
    // Written only while Recorded is constructed, then just read, so lanes can replay it together.
    EdgeRecorder edges;
};

GradientStackFill::Recorded::Recorded (juce::Rectangle<int> clip, const juce::AffineTransform& transform, const juce::Path& path,
                                       const std::array<juce::ColourGradient, 4>& gradients)
{
    // Returning early leaves parts null, which is what isEmpty, getRows and fillRows take to mean
    // that there is nothing to paint.
    if (clip.isEmpty() || path.isEmpty() || ! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (clip))
        return;
    juce::EdgeTable table (clip, path, transform);
    if (table.isEmpty())
        return;
    // The edge table spans its whole clip; the shape's own pixels are all it ever names.
    const auto columns = path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0).getIntersection (clip);
    // The range sizes the colour rows of every lane, with a spare column on each side where the
    // clip allows it. A shape from x 10.2 to 19.7 spans 10 to 20, widened to 9 to 21; a clip
    // ending at 15 leaves 9 to 15, six words per row.
    parts = std::make_unique<Parts> (transform, gradients, columns.getHorizontalRange());
    table.iterate (parts->edges);
    // getRows reads the first and last row, so parts may only exist with at least one row
    // recorded.
    if (parts->edges.rows.empty())
        parts.reset();
}

// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares it.
GradientStackFill::Recorded::~Recorded() = default;
GradientStackFill::Recorded::Recorded (Recorded&&) noexcept = default;

juce::Range<int> GradientStackFill::Recorded::getRows() const noexcept
{
    if (parts == nullptr)
        return {};
    // Rows are recorded from top to bottom, so the ends give the range. It can include rows
    // without coverage: rows 3 and 5 give 3 to 6, though nothing is recorded for 4.
    return { parts->edges.rows.front().y, parts->edges.rows.back().y + 1 };
}

void GradientStackFill::Recorded::fillRows (const juce::Image::BitmapData& target, int firstRow, juce::Range<int> rows, int lane) const
{
    if (parts == nullptr)
        return;
    auto& filler = parts->fillerFor (lane);
    const auto& recorded = parts->edges;
    filler.setTarget (target, firstRow);
    // Finds the first recorded row at or below the band's start. The binary search relies on the
    // rows being in ascending y, and a band that falls in a gap or outside the shape paints
    // nothing.
    auto row = std::lower_bound (recorded.rows.begin(), recorded.rows.end(), rows.getStart(),
                                 [] (const EdgeRecorder::Row& r, int y) { return r.y < y; });
    for (; row != recorded.rows.end() && row->y < rows.getEnd(); ++row)
    {
        filler.setEdgeTableYPos (row->y);
        const auto end = row + 1 != recorded.rows.end() ? (row + 1)->firstOp : recorded.ops.size();
        for (auto i = row->firstOp; i < end; ++i)
        {
            const auto& op = recorded.ops[i];
            switch (op.kind)
            {
                case EdgeRecorder::Op::pixel: filler.handleEdgeTablePixel (op.x, op.alpha); break;
                case EdgeRecorder::Op::pixelFull: filler.handleEdgeTablePixelFull (op.x); break;
                case EdgeRecorder::Op::line: filler.handleEdgeTableLine (op.x, op.width, op.alpha); break;
                case EdgeRecorder::Op::lineFull: filler.handleEdgeTableLineFull (op.x, op.width); break;
            }
        }
    }
}

void GradientStackFill::fill (juce::Image& image, juce::Rectangle<int> clip, const juce::AffineTransform& transform, const juce::Path& path,
                              const std::array<juce::ColourGradient, 4>& gradients)
{
    jassert (image.getFormat() == juce::Image::ARGB);
    // Clipping to the image keeps every recorded row and column inside the bitmap, as the filler
    // does no bounds checks when writing.
    const Recorded recorded (clip.getIntersection (image.getBounds()), transform, path, gradients);
    if (recorded.isEmpty())
        return;
    // Opened for reading as well as writing, because blending needs the pixels already there.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    recorded.fillRows (data, 0, recorded.getRows());
}
