#include "plugin/ui/editor/commands/EditorHelpers.h"

#include <cmath>

juce::String formatDurationText (double seconds)
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        seconds = 0.0;
    const auto ms = static_cast<juce::int64> (std::llround (seconds * 1000.0));
    juce::String text;
    if (ms / 60000 >= 1)
        text << juce::String (ms / 60000) << "m ";
    text << juce::String ((ms / 1000) % 60) << "s " << juce::String (ms % 1000) << "ms";
    return text;
}

bool isDrumPatternNameUsed (const std::vector<DrumPresetEntry>& entries, const juce::String& name)
{
    for (const auto& entry : entries)
        if (drumGenreName (entry) == name)
            return true;
    return false;
}

juce::String makeUniqueDrumPatternName (const std::vector<DrumPresetEntry>& entries, int genreIndex)
{
    DrumPresetEntry genre;
    genre.kind = DrumPresetEntry::kindGenre;
    genre.genreIndex = genreIndex;
    const auto base = drumGenreName (genre) + "*";
    if (! isDrumPatternNameUsed (entries, base))
        return base;
    for (int n = 2;; ++n)
        if (const auto candidate = base + " " + juce::String (n); ! isDrumPatternNameUsed (entries, candidate))
            return candidate;
}

juce::String makeUniqueCustomDrumPatternName (const std::vector<DrumPresetEntry>& entries)
{
    for (int n = 1;; ++n)
        if (const auto candidate = "CUSTOM " + juce::String (n); ! isDrumPatternNameUsed (entries, candidate))
            return candidate;
}

bool isStemsFolderOf (const juce::File& folder, const juce::File& base, const juce::String& prefix)
{
    const auto session = folder.getParentDirectory();
    return base != juce::File() && folder.getFileName() == "Stems" && folder.isDirectory() && ! folder.isSymbolicLink()
           && session.getFileName().startsWith (prefix) && ! session.isSymbolicLink() && session.getParentDirectory() == base;
}

juce::Array<juce::File> listOtherSessionStemFolders (const juce::File& base, const juce::String& prefix,
                                                     const juce::File& currentSessionFolder)
{
    juce::Array<juce::File> folders;
    if (! base.isDirectory())
        return folders;

    for (const auto& session : base.findChildFiles (juce::File::findDirectories, false, prefix + "*"))
    {
        if (session == currentSessionFolder)
            continue;
        const auto stems = session.getChildFile ("Stems");
        if (isStemsFolderOf (stems, base, prefix))
            folders.add (stems);
    }
    return folders;
}

juce::int64 folderSizeInBytes (const juce::File& folder)
{
    juce::int64 total = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        total += file.getSize();
    return total;
}

TileRowFit fitTileRow (float width, int count, float maxTile, float maxGap, float minTile, float minGap)
{
    if (count <= 1 || static_cast<float> (count) * maxTile + static_cast<float> (count - 1) * maxGap <= width)
        return { maxTile, maxGap };

    const auto n = static_cast<float> (count);
    const auto gap = juce::jlimit (minGap, maxGap, (width - n * maxTile) / (n - 1.0f));
    const auto tile = juce::jlimit (minTile, maxTile, (width - (n - 1.0f) * gap) / n);
    return { tile, gap };
}
