/*
 * Turns the table of track slots into a ValueTree and back, and decides whether a recorded cache
 * folder may be used. Writing skips empty slots and stores the slot index with each remaining one,
 * so reading can put an entry back whatever the order of the children. The folder path goes
 * through the tree as plain text. It is tested only when trustedFolder calls
 * isTrustedStemCacheFolder, which compares link-resolved paths.
 */
#include "plugin/state/StemCacheTable.h"

#include "plugin/state/tree/StateTreeProperties.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
const juce::Identifier trackType { "StemCacheTrack" };
const juce::Identifier trackIndexId { "trackIndex" };
const juce::Identifier stemsSavedId { "stemsSaved" };
const juce::Identifier folderPathId { "folderPath" };
const juce::Identifier identityKeyId { "identityKey" };
const juce::Identifier numSamplesId { "numSamples" };
const juce::Identifier md5Id { "md5" };
const juce::Identifier sampleRateId { "sampleRate" };
const juce::Identifier peakScaleId { "peakScale" };

// Indexed by the file constants of StemCacheTrack, so the order here must stay original, vocals,
// drums, bass, other. Both the writer and the reader walk this array to pair a child type with an
// entry of files.
const std::array<juce::Identifier, StemCacheTrack::numFiles> fileTypes {
    juce::Identifier ("OriginalFile"), juce::Identifier ("VocalsFile"), juce::Identifier ("DrumsFile"),
    juce::Identifier ("BassFile"), juce::Identifier ("OtherFile")
};

// The path with every link resolved; for a path that does not exist yet, its existing part
// resolved and the rest appended. Empty when the path is not absolute or cannot be resolved.
std::filesystem::path resolvedPath (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    const std::filesystem::path path (text.toStdString());
    if (! path.is_absolute())
        return {};
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical (path, error);
    if (error)
        return {};
    return resolved;
}

// Slots count from 0 and folder names from 1. For track 0 the prefix is "Track 1", so "Track 1"
// and "Track 1 - Intro" pass, while "Track 10" fails because " - " does not follow the prefix.
bool isTrackFolderName (const juce::String& name, int track)
{
    const auto prefix = "Track " + juce::String (track + 1);
    return name == prefix || name.startsWith (prefix + " - ");
}
} // namespace

bool operator== (const StemFileInfo& a, const StemFileInfo& b)
{
    return a.numSamples == b.numSamples && a.md5 == b.md5 && a.sampleRate == b.sampleRate && a.peakScale == b.peakScale;
}

// Compares with a default record, so a single field that differs, even one file's peakScale, makes
// the slot count as filled and get written.
bool StemCacheTrack::isEmpty() const
{
    return *this == StemCacheTrack();
}

// Types 3 and 4 cross over: stem type 3 is other, stored at index 4, and type 4 is bass, stored at
// index 3. Apart from the fallback, the reference points into this record and lasts only as long
// as it does.
const StemFileInfo& StemCacheTrack::fileForStemType (int stemType) const noexcept
{
    static const StemFileInfo none;
    switch (stemType)
    {
        case 1: return files[vocalsFile];
        case 2: return files[drumsFile];
        case 3: return files[otherFile];
        case 4: return files[bassFile];
        default: return none;
    }
}

juce::File StemCacheTrack::trustedFolder (const juce::File& sessionStemsFolder, int track) const
{
    if (! isTrustedStemCacheFolder (folderPath, sessionStemsFolder, track))
        return {};
    // Hands out the resolved path instead of the recorded text, so callers work on the same form
    // of path that the test compared.
    return juce::File (juce::String (resolvedPath (folderPath).string()));
}

bool operator== (const StemCacheTrack& a, const StemCacheTrack& b)
{
    return a.stemsSaved == b.stemsSaved && a.folderPath == b.folderPath && a.identityKey == b.identityKey
           && a.files == b.files;
}

bool operator== (const StemCacheTable& a, const StemCacheTable& b)
{
    return a.tracks == b.tracks;
}

bool isTrustedStemCacheFolder (const juce::String& folderPath, const juce::File& sessionStemsFolder, int track)
{
    if (track < 0 || track >= StemCacheTable::numTracks || sessionStemsFolder == juce::File())
        return false;

    const auto stems = resolvedPath (sessionStemsFolder.getFullPathName());
    const auto folder = resolvedPath (folderPath);
    // The parent must equal the stems folder exactly, so a deeper path such as Stems/Old/Track 2
    // fails, and so does the stems folder itself. An empty path means that resolving failed, which
    // counts as a refusal.
    if (stems.empty() || folder.empty() || folder.parent_path() != stems)
        return false;

    return isTrackFolderName (juce::String (folder.filename().string()), track);
}

juce::ValueTree writeStemFileInfo (const juce::Identifier& type, const StemFileInfo& info)
{
    juce::ValueTree tree { type };
    tree.setProperty (numSamplesId, static_cast<juce::int64> (info.numSamples), nullptr);
    tree.setProperty (md5Id, info.md5, nullptr);
    tree.setProperty (sampleRateId, info.sampleRate, nullptr);
    tree.setProperty (peakScaleId, static_cast<double> (info.peakScale), nullptr);
    return tree;
}

void readStemFileInfo (const juce::ValueTree& parent, const juce::Identifier& type, StemFileInfo& out)
{
    // Without a child of this type, out keeps the values it came with.
    const auto child = parent.getChildWithName (type);
    if (! child.isValid())
        return;
    readInt64Property (child, numSamplesId, out.numSamples);
    readStringProperty (child, md5Id, out.md5);
    readDoubleProperty (child, sampleRateId, out.sampleRate);
    readFloatProperty (child, peakScaleId, out.peakScale);
}

juce::ValueTree writeStemCacheTree (const StemCacheTable& table)
{
    juce::ValueTree tree { "StemCacheTree" };
    tree.setProperty (StateTree::version, 3, nullptr);
    for (int slot = 0; slot < StemCacheTable::numTracks; ++slot)
    {
        const auto& entry = table.tracks[static_cast<size_t> (slot)];
        if (entry.isEmpty())
            continue;
        juce::ValueTree child { trackType };
        // Empty slots leave no gap in the tree, so the index has to be stored: with only slots 0
        // and 4 filled, there are two children, marked 0 and 4.
        child.setProperty (trackIndexId, slot, nullptr);
        child.setProperty (stemsSavedId, entry.stemsSaved, nullptr);
        child.setProperty (folderPathId, entry.folderPath, nullptr);
        child.setProperty (identityKeyId, entry.identityKey, nullptr);
        for (size_t f = 0; f < fileTypes.size(); ++f)
            child.appendChild (writeStemFileInfo (fileTypes[f], entry.files[f]), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

bool readStemCacheTree (const juce::ValueTree& tree, StemCacheTable& table)
{
    if (! StateTree::isVersionedTree (tree, "StemCacheTree"))
        return false;

    // Done only after the version check, so a refused tree leaves the caller's table as it was.
    // Slots without a child then end up empty instead of keeping old entries.
    table = StemCacheTable();
    for (const auto& child : tree)
    {
        if (! child.hasType (trackType))
            continue;
        std::int32_t slot = -1;
        // A child with a missing or out-of-range index is skipped by itself; the other children
        // are still read.
        if (! readIntProperty (child, trackIndexId, slot) || slot < 0 || slot >= StemCacheTable::numTracks)
            continue;

        auto& entry = table.tracks[static_cast<size_t> (slot)];
        readBoolProperty (child, stemsSavedId, entry.stemsSaved);
        readStringProperty (child, folderPathId, entry.folderPath);
        readStringProperty (child, identityKeyId, entry.identityKey);
        for (size_t f = 0; f < fileTypes.size(); ++f)
            readStemFileInfo (child, fileTypes[f], entry.files[f]);
    }
    return true;
}
