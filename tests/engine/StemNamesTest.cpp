/*
 * Checks that one stem number picks the same stem in the name lookup and in the cached-file
 * lookup, and that numbers outside 1 to 4 give an empty name and a file of no samples.
 */
#include "plugin/engine/StemNames.h"
#include "plugin/state/StemCacheTable.h"

#include <gtest/gtest.h>

TEST (StemNames, namesAndCachedFilesFollowTheEngineNumbering)
{
    StemCacheTrack track;
    // A different length per file shows which one a lookup returned.
    for (int i = 0; i < StemCacheTrack::numFiles; ++i)
        track.files[static_cast<size_t> (i)].numSamples = 100 + i;

    struct Case { int type; const char* name; std::int64_t numSamples; };
    const Case cases[] = {
        { 1, "Vocals", 100 + StemCacheTrack::vocalsFile },
        { 2, "Drums", 100 + StemCacheTrack::drumsFile },
        { 3, "Other", 100 + StemCacheTrack::otherFile },
        { 4, "Bass", 100 + StemCacheTrack::bassFile },
        { 0, "", 0 },
        { 5, "", 0 },
        { -1, "", 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (stemNameForType (c.type), juce::String (c.name)) << c.type;
        EXPECT_EQ (track.fileForStemType (c.type).numSamples, c.numSamples) << c.type;
    }
}
