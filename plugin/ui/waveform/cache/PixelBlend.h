#pragma once

#include <juce_graphics/juce_graphics.h>

#if defined(__SSE2__)
 #include <emmintrin.h>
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

// Blends a run of source pixels over a run of destination pixels.
inline void row (juce::uint32* __restrict dest, const juce::uint32* __restrict src, int width) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= width; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        // Clear source pixels leave the destination as it is.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, _mm_setzero_si128())) == 0xffff)
            continue;
        auto* d = reinterpret_cast<__m128i*> (dest + i);
        _mm_storeu_si128 (d, four (_mm_loadu_si128 (d), s));
    }
#endif
    for (; i < width; ++i)
        dest[i] = word (dest[i], src[i]);
}
} // namespace PixelBlend
