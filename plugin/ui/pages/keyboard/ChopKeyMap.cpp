/*
 * Treats the saved chops of the nine tracks as one row in track order and converts between a place
 * in that row and a bank and key, with each bank starting 64 places after the one before.
 */
#include "plugin/ui/pages/keyboard/ChopKeyMap.h"

#include <algorithm>

namespace
{
int positive (int count) noexcept { return std::max (0, count); }
} // namespace

int ChopKeyMap::trackPageKeyCount (int savedCount, const std::vector<double>& boundaries) noexcept
{
    const auto saved = positive (savedCount);
    if (boundaries.empty())
        return std::min (saved, maxKeys);
    // Boundaries 0.5 and 1.0 with 3 saved chops give 2 + 1 + 3 = 6 keys.
    const auto leadIn = boundaries.front() > 0.01 ? 1 : 0;
    return std::min ((int) boundaries.size() + leadIn + saved, maxKeys);
}

int ChopKeyMap::savedChopsBefore (const Counts& savedCounts, int track) noexcept
{
    int sum = 0;
    for (int t = 0; t < std::min (track, numTracks); ++t)
        sum += positive (savedCounts[(size_t) t]);
    return sum;
}

int ChopKeyMap::recordPageKeyCount (const Counts& savedCounts, int bank) noexcept
{
    // With 150 saved chops bank 2 gets 150 - 128 = 22 keys, and bank 3 clamps to 0.
    return std::clamp (savedChopsBefore (savedCounts, numTracks) - keysPerBank * bank, 0, maxKeys);
}

bool ChopKeyMap::bankKeyToSavedChop (const Counts& savedCounts, int bank, int key, SavedChopKey& out) noexcept
{
    if (key < 0 || bank < 0)
        return false;
    auto position = key + keysPerBank * bank;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto count = positive (savedCounts[(size_t) t]);
        if (position < count)
        {
            out = { t, position };
            return true;
        }
        // With counts 5 and 3, key 6 leaves position 1, so it is track 1, saved chop 1.
        position -= count;
    }
    return false;
}

int ChopKeyMap::recordPageKeyOf (const Counts& savedCounts, int bank, int track, int savedChop) noexcept
{
    if (track < 0 || track >= numTracks || savedChop < 0 || savedChop >= positive (savedCounts[(size_t) track]))
        return -1;
    const auto key = savedChop + savedChopsBefore (savedCounts, track) - keysPerBank * bank;
    return key >= 0 && key < keysPerBank ? key : -1;
}
