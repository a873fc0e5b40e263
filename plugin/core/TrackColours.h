#pragma once

#include <array>
#include <cstdint>

// Colours that identify the tracks and the reel tiles, packed ARGB (0xAARRGGBB). Columns of a
// row: dark base, two tints, opaque accent, opaque light tint. Index by track 0..8 after
// clamping.
struct TrackColours
{
    using Row = std::array<std::uint32_t, 5>;

    static constexpr std::array<Row, 9> trackColourTable { {
        { 0xE6282629, 0x8C174F6B, 0x8C125C80, 0xFF0088C7, 0xFFE1E1ED },
        { 0xE6282629, 0x8C6B4A17, 0x8C805C12, 0xFFC77F00, 0xFFEDE7E1 },
        { 0xE6282629, 0x8C4A176B, 0x8C5C1280, 0xFF9147C7, 0xFFE9E1ED },
        { 0xE6282629, 0x8C176B4C, 0x8C128058, 0xFF00C77E, 0xFFE1EDE7 },
        { 0xE6282629, 0x8C6B175D, 0x8C80126E, 0xFFC700A6, 0xFFEDE1E9 },
        { 0xE6282629, 0x8C526B17, 0x8C5F8012, 0xFF8BC700, 0xFFE7EDE1 },
        { 0xE6282629, 0x8C171A6B, 0x8C121680, 0xFF484CC7, 0xFFE1E3ED },
        { 0xE6282629, 0x8C6B172C, 0x8C80122E, 0xFFC74C6B, 0xFFEDE1E4 },
        { 0xE6282629, 0x8C1A6B17, 0x8C168012, 0xFF2DC728, 0xFFE3EDE1 },
    } };

    static constexpr std::array<std::uint32_t, 9> trackAccentColours {
        0xFF0088C7, 0xFFC77F00, 0xFF9147C7, 0xFF00C77E, 0xFFC700A6,
        0xFF8BC700, 0xFF484CC7, 0xFFC74C6B, 0xFF2DC728,
    };

    static constexpr Row reelTileColours { 0xE6282629, 0x8C6B5417, 0x8C805C12, 0xFFFEC67D, 0xFFFFF6E8 };

    // The two stops of a chop-pool tile's gradient.
    static constexpr std::uint32_t chopPoolTileTop = 0xE62A2723;
    static constexpr std::uint32_t chopPoolTileBottom = 0x6B8A8272;

    static constexpr const Row& rowForTrack (int track) noexcept
    {
        return trackColourTable[static_cast<std::size_t> (track < 0 ? 0 : (track > 8 ? 8 : track))];
    }
};
