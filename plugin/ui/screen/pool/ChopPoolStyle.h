#pragma once

// Layout numbers of a chop pool row, picked per rebuild and copied into each tile.
struct ChopPoolStyle
{
    float gap = 10.0f;
    float sideInset = 5.0f;
    float topInset = 3.0f;
    float titleHeight = 16.0f;
    float bottomBandHeight = 14.0f;
    float titleFontHeight = 12.0f;
    float nameFontHeight = 11.0f;
    float nameMargin = 4.0f;

    static ChopPoolStyle normal() noexcept { return {}; }
    static ChopPoolStyle narrow() noexcept { return { 6.0f, 3.0f, 2.0f, 14.0f, 13.0f, 11.0f, 9.0f, 3.0f }; }
};
