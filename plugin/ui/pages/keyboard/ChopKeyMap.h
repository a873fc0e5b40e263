#pragma once

#include <array>
#include <vector>

// Which key of the chop keyboard plays what. From middle C upward, a track page's keys play its
// saved chops and then its chops; the record page's keys play the saved chops of all nine tracks,
// numbered across the tracks in track order, 64 to a bank. Pure arithmetic, any thread.
struct ChopKeyMap
{
    static constexpr int numTracks = 9;
    static constexpr int firstNote = 60;
    static constexpr int maxKeys = 64;
    static constexpr int keysPerBank = 64;

    using Counts = std::array<int, numTracks>;

    struct SavedChopKey
    {
        int track = -1;
        int savedChop = -1;
    };

    // A track page: its saved chops, then one key per chop segment (one more when the first
    // boundary is past the start), at most 64 keys.
    static int trackPageKeyCount (int savedCount, const std::vector<double>& boundaries) noexcept;
    // The record page's keys in bank b: what is left of the total after the earlier banks.
    static int recordPageKeyCount (const Counts& savedCounts, int bank) noexcept;
    // The saved chop that key index `key` of bank b plays on the record page; false for none.
    static bool bankKeyToSavedChop (const Counts& savedCounts, int bank, int key, SavedChopKey& out) noexcept;
    // The key index of a saved chop on the record page in bank b, or -1 outside it.
    static int recordPageKeyOf (const Counts& savedCounts, int bank, int track, int savedChop) noexcept;
    // The saved chops of the tracks before `track`.
    static int savedChopsBefore (const Counts& savedCounts, int track) noexcept;
};
