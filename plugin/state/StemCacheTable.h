#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

// One cached audio file of a track's stem set.
struct StemFileInfo
{
    std::int64_t numSamples = 0;
    juce::String md5;
    double sampleRate = 0.0;
    float peakScale = 1.0f;
};

bool operator== (const StemFileInfo&, const StemFileInfo&);

// What the stem cache on disk holds for one track slot.
struct StemCacheTrack
{
    static constexpr int numFiles = 5;
    static constexpr int originalFile = 0;
    static constexpr int vocalsFile = 1;
    static constexpr int drumsFile = 2;
    static constexpr int bassFile = 3;
    static constexpr int otherFile = 4;

    bool stemsSaved = false;
    juce::String folderPath;   // as recorded; never trusted on its own, see trustedFolder
    juce::String identityKey;
    std::array<StemFileInfo, numFiles> files {};

    bool isEmpty() const;

    // The cached file of a stem by the engine's numbering (1 vocals, 2 drums, 3 other, 4 bass); one
    // shared empty record for any other type.
    const StemFileInfo& fileForStemType (int stemType) const noexcept;

    // The track's cache folder, or an empty file when the recorded path cannot be trusted. A stored
    // state or preset is outside input, so the recorded path decides nothing by itself: it counts
    // only when, with every link resolved, it is a folder named "Track " and the track's number
    // (optionally followed by " - " and a name) directly inside the current session's "Stems"
    // folder (itself resolved the same way). Everything that reads or deletes cached stems goes
    // through here.
    juce::File trustedFolder (const juce::File& sessionStemsFolder, int track) const;
};

bool operator== (const StemCacheTrack&, const StemCacheTrack&);

// The stem cache of the nine track slots; index 0..8 = tracks 1..9. Read and replaced on the
// message thread only.
struct StemCacheTable
{
    static constexpr int numTracks = 9;
    std::array<StemCacheTrack, numTracks> tracks {};
};

bool operator== (const StemCacheTable&, const StemCacheTable&);

// The name test behind StemCacheTrack::trustedFolder, on the link-resolved paths.
bool isTrustedStemCacheFolder (const juce::String& folderPath, const juce::File& sessionStemsFolder, int track);

juce::ValueTree writeStemCacheTree (const StemCacheTable&);
bool readStemCacheTree (const juce::ValueTree&, StemCacheTable&);

juce::ValueTree writeStemFileInfo (const juce::Identifier& type, const StemFileInfo&);
void readStemFileInfo (const juce::ValueTree& parent, const juce::Identifier& type, StemFileInfo& out);
