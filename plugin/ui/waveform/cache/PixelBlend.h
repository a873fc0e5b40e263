#pragma once

#include <juce_graphics/juce_graphics.h>

#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define KORVO_PIXEL_BLEND_AVX2 1
#endif

// The software renderer's blend of one premultiplied ARGB pixel over another
// (juce::PixelARGB::blend), on packed words, so runs of pixels can be blended in vector registers
// with exactly the renderer's results.
namespace PixelBlend
{
inline juce::uint32 word (juce::uint32 dest, juce::uint32 src) noexcept
{
    const auto clamp = [] (juce::uint32 v) { return (v | (0x01000100u - ((v >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };
    auto rb = src & 0x00ff00ffu;
    auto ag = (src >> 8) & 0x00ff00ffu;
    const auto alpha = 0x100u - (ag >> 16);
    rb += (((dest & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    ag += ((((dest >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    return clamp (rb) | (clamp (ag) << 8);
}

#if defined(__SSE2__)
// Four pixels at once. Each colour component times an alpha of at most 256 fits 16 bits, so the
// packed words' arithmetic runs in 16-bit lanes with the same results.
inline __m128i four (__m128i dest, __m128i src) noexcept
{
    const auto mask = _mm_set1_epi32 (0x00ff00ff);
    const auto rb = _mm_and_si128 (src, mask);
    const auto ag = _mm_and_si128 (_mm_srli_epi32 (src, 8), mask);
    const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (ag, _MM_SHUFFLE (3, 3, 1, 1)), _MM_SHUFFLE (3, 3, 1, 1));
    const auto alpha = _mm_sub_epi16 (_mm_set1_epi16 (0x100), alphas);
    const auto destRb = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (dest, mask), alpha), 8);
    const auto destAg = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_and_si128 (_mm_srli_epi32 (dest, 8), mask), alpha), 8);
    const auto top = _mm_set1_epi16 (0xff);
    const auto outRb = _mm_min_epi16 (_mm_add_epi16 (rb, destRb), top);
    const auto outAg = _mm_min_epi16 (_mm_add_epi16 (ag, destAg), top);
    return _mm_or_si128 (outRb, _mm_slli_epi32 (outAg, 8));
}
#endif

#if KORVO_PIXEL_BLEND_AVX2
// Eight pixels at once where the processor has 256-bit lanes: the same 16-bit lane arithmetic.
__attribute__ ((target ("avx2"))) inline __m256i eight (__m256i dest, __m256i src) noexcept
{
    const auto mask = _mm256_set1_epi32 (0x00ff00ff);
    const auto rb = _mm256_and_si256 (src, mask);
    const auto ag = _mm256_and_si256 (_mm256_srli_epi32 (src, 8), mask);
    const auto alphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (ag, _MM_SHUFFLE (3, 3, 1, 1)), _MM_SHUFFLE (3, 3, 1, 1));
    const auto alpha = _mm256_sub_epi16 (_mm256_set1_epi16 (0x100), alphas);
    const auto destRb = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_and_si256 (dest, mask), alpha), 8);
    const auto destAg = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_and_si256 (_mm256_srli_epi32 (dest, 8), mask), alpha), 8);
    const auto top = _mm256_set1_epi16 (0xff);
    const auto outRb = _mm256_min_epi16 (_mm256_add_epi16 (rb, destRb), top);
    const auto outAg = _mm256_min_epi16 (_mm256_add_epi16 (ag, destAg), top);
    return _mm256_or_si256 (outRb, _mm256_slli_epi32 (outAg, 8));
}

__attribute__ ((target ("avx2"))) inline bool allClear (__m256i v) noexcept
{
    return _mm256_testz_si256 (v, v) != 0;
}

// Blends the leading multiple of eight pixels of a run; returns how many it blended. A source
// of writable pixels is left clear where it held paint.
template <typename Source>
__attribute__ ((target ("avx2"))) inline int rowOfEights (juce::uint32* __restrict dest, Source* __restrict src, int width) noexcept
{
    int i = 0;
    for (; i + 8 <= width; i += 8)
    {
        auto* from = reinterpret_cast<Source*> (src + i);
        const auto s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from));
        if (allClear (s))
            continue;
        auto* d = reinterpret_cast<__m256i*> (dest + i);
        _mm256_storeu_si256 (d, eight (_mm256_loadu_si256 (d), s));
        if constexpr (! std::is_const_v<Source>)
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (from), _mm256_setzero_si256());
    }
    return i;
}

inline bool hasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2") != 0;
    return has;
}

// Sixteen pixels at once where the processor has 512-bit lanes with 16-bit arithmetic: the same
// lane arithmetic again, with half the instructions of two eights.
__attribute__ ((target ("avx512bw"))) inline __m512i sixteen (__m512i dest, __m512i src) noexcept
{
    const auto mask = _mm512_set1_epi32 (0x00ff00ff);
    const auto rb = _mm512_and_si512 (src, mask);
    const auto ag = _mm512_and_si512 (_mm512_srli_epi32 (src, 8), mask);
    const auto alphas = _mm512_shufflehi_epi16 (_mm512_shufflelo_epi16 (ag, _MM_SHUFFLE (3, 3, 1, 1)), _MM_SHUFFLE (3, 3, 1, 1));
    const auto alpha = _mm512_sub_epi16 (_mm512_set1_epi16 (0x100), alphas);
    const auto destRb = _mm512_srli_epi16 (_mm512_mullo_epi16 (_mm512_and_si512 (dest, mask), alpha), 8);
    const auto destAg = _mm512_srli_epi16 (_mm512_mullo_epi16 (_mm512_and_si512 (_mm512_srli_epi32 (dest, 8), mask), alpha), 8);
    const auto top = _mm512_set1_epi16 (0xff);
    const auto outRb = _mm512_min_epi16 (_mm512_add_epi16 (rb, destRb), top);
    const auto outAg = _mm512_min_epi16 (_mm512_add_epi16 (ag, destAg), top);
    return _mm512_or_si512 (outRb, _mm512_slli_epi32 (outAg, 8));
}

// As rowOfEights, sixteen pixels at a time.
template <typename Source>
__attribute__ ((target ("avx512bw"))) inline int rowOfSixteens (juce::uint32* __restrict dest, Source* __restrict src, int width) noexcept
{
    int i = 0;
    for (; i + 16 <= width; i += 16)
    {
        auto* from = reinterpret_cast<Source*> (src + i);
        const auto s = _mm512_loadu_si512 (from);
        if (_mm512_test_epi32_mask (s, s) == 0)
            continue;
        auto* d = dest + i;
        _mm512_storeu_si512 (d, sixteen (_mm512_loadu_si512 (d), s));
        if constexpr (! std::is_const_v<Source>)
            _mm512_storeu_si512 (from, _mm512_setzero_si512());
    }
    return i;
}

inline bool hasAvx512() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx512bw") != 0;
    return has;
}
#endif

// Blends a run of source pixels over a run of destination pixels; a source of writable pixels is
// left clear, so a buffer of rows is clear again for the next rows without a pass of its own.
template <typename Source>
inline void blendRun (juce::uint32* __restrict dest, Source* __restrict src, int width) noexcept
{
    static_assert (std::is_same_v<std::remove_const_t<Source>, juce::uint32>);
    constexpr auto clears = ! std::is_const_v<Source>;
    int i = 0;
#if KORVO_PIXEL_BLEND_AVX2
    if (hasAvx512())
        i = rowOfSixteens (dest, src, width);
    if (hasAvx2())
        i += rowOfEights (dest + i, src + i, width - i);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= width; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        // Clear source pixels leave the destination as it is.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, _mm_setzero_si128())) == 0xffff)
            continue;
        auto* d = reinterpret_cast<__m128i*> (dest + i);
        _mm_storeu_si128 (d, four (_mm_loadu_si128 (d), s));
        if constexpr (clears)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (src + i), _mm_setzero_si128());
    }
#endif
    for (; i < width; ++i)
    {
        dest[i] = word (dest[i], src[i]);
        if constexpr (clears)
            src[i] = 0;
    }
}

inline void row (juce::uint32* __restrict dest, const juce::uint32* __restrict src, int width) noexcept
{
    blendRun (dest, src, width);
}

inline void takeRow (juce::uint32* __restrict dest, juce::uint32* __restrict src, int width) noexcept
{
    blendRun (dest, src, width);
}
} // namespace PixelBlend
