/*
 * Checks, by tables, which bit depths each export format offers and which one is chosen for a
 * request and a fallback.
 */
#include "plugin/engine/ExportBitDepths.h"

#include <gtest/gtest.h>

TEST (ExportBitDepths, eachFormatOffersItsFrameworkDepths)
{
    struct Case { const char* key; std::vector<int> depths; bool fixed; };
    // Fixed formats offer an empty list; caf gets the same depths as wav.
    const Case cases[] = {
        { "wav", { 8, 16, 24, 32 }, false },
        { "aiff", { 8, 16, 24 }, false },
        { "flac", { 16, 24 }, false },
        { "ogg", {}, true },
        { "mp3", {}, true },
        { "opus", {}, true },
        { "", { 8, 16, 24, 32 }, false },
        { "caf", { 8, 16, 24, 32 }, false },
    };
    for (const auto& c : cases)
    {
        const auto format = exportFormatBitDepths (c.key);
        EXPECT_EQ (format.possibleBitDepths, c.depths) << c.key;
        EXPECT_EQ (format.fixedDepth, c.fixed) << c.key;
    }
}

TEST (ExportBitDepths, theChosenDepthIsOfferedByTheFormat)
{
    struct Case { const char* key; int requested; int fallback; int chosen; };
    // A positive request comes first, then the fallback, then 16. The result is fitted to the
    // format: for flac 20 becomes 24 and 8 becomes 16, for wav 64 becomes 32. The fixed formats
    // here give 24 whatever is asked.
    const Case cases[] = {
        { "flac", 20, 0, 24 },
        { "wav", 0, 0, 16 },
        { "aiff", 32, 0, 24 },
        { "mp3", 16, 16, 24 },
        { "ogg", 0, 0, 24 },
        { "wav", 24, 8, 24 },
        { "wav", 0, 8, 8 },
        { "wav", -1, 32, 32 },
        { "flac", 8, 0, 16 },
        { "flac", 0, 32, 24 },
        { "aiff", 12, 0, 16 },
        { "wav", 64, 0, 32 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseExportBitDepth (c.key, c.requested, c.fallback), c.chosen)
            << c.key << " " << c.requested << " " << c.fallback;
}
