/*
 * Holds the built-in drum patterns and turns a list of preset entries into the one pattern that is
 * active. Genre entries store only an index into the table, while user entries carry their own
 * steps, and drumPatternForEntry resolves both. The pattern and the metronome flag are derived
 * state: refreshActivePattern must run after the entries or the active index change, as the
 * default maker and the tree reader both do. Trees store steps as one 16-bit mask per row and bar.
 */
#include "plugin/state/DrumMachine.h"

#include "plugin/state/tree/StateTreeProperties.h"

namespace
{
// One bar per row; the lowest bit is the first step, so 0x1110 hits steps 4, 8 and 12.
struct Genre
{
    const char* name;
    std::array<std::uint16_t, numDrumRows> rows;
};

// A row mask sets bit i for a hit on step i of the bar.
const std::array<Genre, numDrumGenres> genreTable { {
    { "METRONOME", { 0x0001, 0x1110, 0x0000, 0x0000 } },
    { "BOOTSNCATS", { 0x4444, 0x1010, 0x1111, 0x0101 } },
    { "HIP HOP", { 0x4444, 0x1010, 0x0101, 0x0581 } },
    { "BR FUNK", { 0x0000, 0x1048, 0x0001, 0x0401 } },
    { "BR FUNK2", { 0x1048, 0x0000, 0x0401, 0x0001 } },
    { "BR MIAMI", { 0x6894, 0x1010, 0x0449, 0x0449 } },
    { "HOUSE", { 0x0000, 0x0000, 0x1111, 0x0000 } },
    { "REGGAETON", { 0x4848, 0x0000, 0x1111, 0x0101 } },
    { "SOCA", { 0x0000, 0x4848, 0x1111, 0x0101 } },
    { "AFRO", { 0x4C09, 0x4848, 0x1111, 0x4109 } },
    { "TRAP", { 0x7555, 0x0100, 0x0000, 0x1041 } },
    { "DANCE", { 0x4444, 0x1010, 0x1111, 0x1111 } },
    { "EURO", { 0x0000, 0x0000, 0x1111, 0x4444 } },
    { "TECHNO", { 0x0000, 0x0000, 0x1111, 0x1111 } },
    { "HEARTS", { 0xFFFF, 0xC610, 0x1089, 0x1089 } },
    { "HIP R&B", { 0x0000, 0x4900, 0x0000, 0x0049 } },
    { "POP", { 0x5555, 0x1010, 0x0941, 0x4949 } },
    { "90S HIPHOP", { 0x484A, 0x1210, 0x0401, 0x0401 } },
    { "UKDRILL", { 0x4949, 0x0100, 0x1001, 0x1001 } },
    { "SIMPLE", { 0x0000, 0x1010, 0x1111, 0x0000 } },
    { "CUSTOM", { 0x0000, 0x0000, 0x0000, 0x0000 } },
} };

// Entries refer to genres by table position, so reordering the table would change what stored
// presets play.
constexpr std::int32_t metronomeGenre = 0;
// Position 19 is SIMPLE, the last genre an entry may refer to; CUSTOM after it is reached through
// its own kind, with index -1.
constexpr std::int32_t lastStoredGenre = 19;

const juce::Identifier entryType { "DrumPresetEntry" };

juce::Identifier rowProperty (const char* base, int row)
{
    return juce::Identifier (juce::String (base) + juce::String (row));
}

// The inverse of setBar: hits on the first and fifth step of the bar give 1 + 16 = 17. firstStep
// is 0 or 16, for the first or second bar.
int barMask (const std::array<bool, numDrumSteps>& row, int firstStep)
{
    int mask = 0;
    for (int i = 0; i < 16; ++i)
        if (row[static_cast<size_t> (firstStep + i)])
            mask |= 1 << i;
    return mask;
}

// Overwrites all sixteen steps, clearing those whose bit is zero; higher bits of the mask are
// ignored.
void setBar (std::array<bool, numDrumSteps>& row, int firstStep, std::int64_t mask)
{
    for (int i = 0; i < 16; ++i)
        row[static_cast<size_t> (firstStep + i)] = ((mask >> i) & 1) != 0;
}
} // namespace

bool operator== (const DrumPresetEntry& a, const DrumPresetEntry& b)
{
    return a.kind == b.kind && a.genreIndex == b.genreIndex && a.name == b.name && a.steps == b.steps;
}

namespace Model
{
void DrumMachine::refreshActivePattern()
{
    if (entries.empty())
    {
        pattern = {};
        isMetronome = false;
        return;
    }
    // An index left too high by a shorter list falls back to the last entry: 25 with 21 entries
    // becomes 20.
    activeIndex = juce::jlimit (0, static_cast<int> (entries.size()) - 1, static_cast<int> (activeIndex));
    const auto& entry = entries[static_cast<size_t> (activeIndex)];
    pattern = drumPatternForEntry (entry);
    isMetronome = entry.kind == DrumPresetEntry::kindGenre && entry.genreIndex == metronomeGenre;
}

bool operator== (const DrumMachine& a, const DrumMachine& b)
{
    // The derived pattern and flag are compared too, so a machine that was not refreshed can
    // differ from one with the same entries.
    return a.activeIndex == b.activeIndex && a.entries == b.entries && a.pattern == b.pattern
           && a.selectionRevision == b.selectionRevision && a.swing == b.swing && a.snareIsClap == b.snareIsClap
           && a.stepCount == b.stepCount && a.syncToDaw == b.syncToDaw && a.isMetronome == b.isMetronome;
}

DrumMachine makeDefaultDrumMachine()
{
    DrumMachine drums;
    drums.entries = makeDefaultDrumPresetEntries();
    // Starts on the second entry, BOOTSNCATS, rather than the metronome.
    drums.activeIndex = std::min (1, static_cast<int> (drums.entries.size()) - 1);
    drums.refreshActivePattern();
    return drums;
}
} // namespace Model

std::vector<DrumPresetEntry> makeDefaultDrumPresetEntries()
{
    std::vector<DrumPresetEntry> list;
    list.reserve (numDrumGenres);
    // Twenty genres in table order, then the custom entry, so in this default list the entry index
    // equals the genre index.
    for (std::int32_t genre = 0; genre <= lastStoredGenre; ++genre)
        list.push_back ({ DrumPresetEntry::kindGenre, genre, {}, {} });
    list.push_back ({ DrumPresetEntry::kindCustom, -1, {}, {} });
    return list;
}

// A genre's single bar is repeated to fill both bars: the metronome's second row hits steps 4, 8,
// 12, 20, 24 and 28. Any other kind, or an index outside the table, gives an empty pattern
// whatever the entry's steps hold.
DrumPattern drumPatternForEntry (const DrumPresetEntry& entry)
{
    if (entry.kind == DrumPresetEntry::kindUser)
        return entry.steps;

    DrumPattern result {};
    if (entry.kind == DrumPresetEntry::kindGenre && entry.genreIndex >= 0 && entry.genreIndex < numDrumGenres)
    {
        const auto& genre = genreTable[static_cast<size_t> (entry.genreIndex)];
        for (size_t row = 0; row < numDrumRows; ++row)
        {
            setBar (result[row], 0, genre.rows[row]);
            setBar (result[row], 16, genre.rows[row]);
        }
    }
    return result;
}

juce::String drumGenreName (const DrumPresetEntry& entry)
{
    switch (entry.kind)
    {
        case DrumPresetEntry::kindUser: return entry.name;
        case DrumPresetEntry::kindCustom: return "CUSTOM";
        case DrumPresetEntry::kindGenre:
            if (entry.genreIndex >= 0 && entry.genreIndex < numDrumGenres)
                return genreTable[static_cast<size_t> (entry.genreIndex)].name;
            return {};
        default: return {};
    }
}

// The pattern and metronome flag are left out because the reader rebuilds them from the entries.
juce::ValueTree writeDrumMachineTree (const Model::DrumMachine& drums)
{
    juce::ValueTree tree { "DrumMachineTree" };
    tree.setProperty (StateTree::version, 3, nullptr);
    tree.setProperty ("activeIndex", static_cast<int> (drums.activeIndex), nullptr);
    tree.setProperty ("selectionRevision", static_cast<int> (drums.selectionRevision), nullptr);
    tree.setProperty ("swing", static_cast<double> (drums.swing), nullptr);
    tree.setProperty ("snareIsClap", drums.snareIsClap, nullptr);
    tree.setProperty ("stepCount", static_cast<int> (drums.stepCount), nullptr);
    tree.setProperty ("syncToDaw", drums.syncToDaw, nullptr);

    for (const auto& entry : drums.entries)
    {
        juce::ValueTree child { entryType };
        child.setProperty ("kind", static_cast<int> (entry.kind), nullptr);
        child.setProperty ("genreIndex", static_cast<int> (entry.genreIndex), nullptr);
        child.setProperty ("name", entry.name, nullptr);
        for (int row = 0; row < numDrumRows; ++row)
        {
            const auto& steps = entry.steps[static_cast<size_t> (row)];
            child.setProperty (rowProperty ("row", row), barMask (steps, 0), nullptr);
            child.setProperty (rowProperty ("bar2Row", row), barMask (steps, 16), nullptr);
        }
        tree.appendChild (child, nullptr);
    }
    return tree;
}

bool readDrumMachineTree (const juce::ValueTree& tree, Model::DrumMachine& out)
{
    if (! StateTree::isVersionedTree (tree, "DrumMachineTree"))
        return false;

    // Filled as a local and moved out at the end, so a tree that is turned away leaves the
    // caller's machine untouched.
    Model::DrumMachine drums;
    const bool hasActiveIndex = readIntProperty (tree, "activeIndex", drums.activeIndex);
    readIntProperty (tree, "selectionRevision", drums.selectionRevision);
    readFloatProperty (tree, "swing", drums.swing);
    readBoolProperty (tree, "snareIsClap", drums.snareIsClap);
    readIntProperty (tree, "stepCount", drums.stepCount);
    readBoolProperty (tree, "syncToDaw", drums.syncToDaw);

    for (const auto& child : tree)
    {
        // Children beyond the limit are dropped, which bounds the list whatever the tree holds.
        if (static_cast<int> (drums.entries.size()) >= Model::DrumMachine::maxEntries)
            break;
        if (! child.hasType (entryType))
            continue;

        DrumPresetEntry entry;
        readIntProperty (child, "kind", entry.kind);
        readIntProperty (child, "genreIndex", entry.genreIndex);
        readStringProperty (child, "name", entry.name);
        for (int row = 0; row < numDrumRows; ++row)
        {
            auto& steps = entry.steps[static_cast<size_t> (row)];
            std::int64_t mask = 0;
            readInt64Property (child, rowProperty ("row", row), mask);
            setBar (steps, 0, mask);
            // Without this property the second bar keeps the entry's initial steps; the first bar
            // is not repeated into it.
            if (readInt64Property (child, rowProperty ("bar2Row", row), mask))
                setBar (steps, 16, mask);
        }
        // Out-of-range values are pulled in rather than refused: a genre index of 25 becomes 19.
        entry.kind = juce::jlimit (DrumPresetEntry::kindGenre, DrumPresetEntry::kindCustom, entry.kind);
        entry.genreIndex = juce::jlimit (-1, lastStoredGenre, entry.genreIndex);
        drums.entries.push_back (std::move (entry));
    }

    // Must come before the clamp below, which needs at least one entry for a valid upper bound.
    if (drums.entries.empty())
        drums.entries = makeDefaultDrumPresetEntries();

    drums.activeIndex = juce::jlimit (0, static_cast<int> (drums.entries.size()) - 1, static_cast<int> (drums.activeIndex));
    drums.swing = juce::jlimit (0.0f, 1.0f, drums.swing);
    // Only one or two full bars are possible: 12 becomes 16, and 17 becomes 32.
    drums.stepCount = drums.stepCount <= 16 ? 16 : 32;
    drums.refreshActivePattern();

    out = std::move (drums);
    // The active index alone decides the result; the other properties are optional, and out has
    // been replaced even when this is false.
    return hasActiveIndex;
}
