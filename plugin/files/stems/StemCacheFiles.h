#pragma once

#include "plugin/state/StemCacheTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// The files of a track's stem cache folder: one FLAC file per stem named by the folder, " - "
// and the stem (a WAV file of that name, and an older WAV named by the stem alone, are read too),
// each checked against its recorded length and digest before use. None of these throws for a
// missing or damaged file; they run on whichever thread calls them.
namespace StemCacheFiles
{
juce::File stemCacheFlacFile (const juce::File& trackFolder, const juce::String& stemName);
juce::File stemCacheWavFile (const juce::File& trackFolder, const juce::String& stemName);
juce::File legacyStemCacheFile (const juce::File& trackFolder, const juce::String& stemName);
// The FLAC file when it is a file, else the WAV file when it is one, else the legacy file.
juce::File findCachedStemFile (const juce::File& trackFolder, const juce::String& stemName);
void deleteCachedOriginalStem (const juce::File& trackFolder);

// The file's MD5 as 32 lowercase hexadecimal digits; empty on any failure.
juce::String computeFileDigest (const juce::File& file);

std::unique_ptr<juce::AudioFormatReader> openCachedStemReader (const juce::File& file);
// The file opens, holds exactly the recorded length, and its digest is the recorded one.
bool isCachedStemValid (const juce::File& file, const StemFileInfo& info);
// Reads the recorded length into destination and undoes the stored peak scale.
bool loadCachedStem (const juce::File& file, const StemFileInfo& info, juce::AudioBuffer<float>& destination);

// Writes the stem as 24-bit FLAC, scaled down first when its peak exceeds 0.999, and fills info.
// On any failure, or when shouldStop answers true between blocks, the file is deleted and the
// result is false; a failure says why in error (a full disk as such), a stop leaves it empty. The
// stem may be scaled in place.
bool writeCachedStem (const juce::File& file, juce::AudioBuffer<float>& stem, double sampleRate, StemFileInfo& info,
                      const std::function<bool()>& shouldStop, juce::String& error);
} // namespace StemCacheFiles
