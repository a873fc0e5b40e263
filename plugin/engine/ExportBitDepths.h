#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The bit depths an export format can write; quality-based formats have none to choose.
struct FormatBitDepths
{
    std::vector<int> possibleBitDepths;
    bool fixedDepth = false;
};

// By format key: "ogg", "mp3" and "opus" are quality based; "aiff" and "flac" offer their
// framework formats' depths; any other key is written as WAV.
FormatBitDepths exportFormatBitDepths (const juce::String& formatKey);

// The depth to write: the requested depth (or the fallback, or 16) when the format offers it,
// else the next larger depth it offers, else its largest. Quality-based formats report 24.
int chooseExportBitDepth (const juce::String& formatKey, int requestedDepth, int fallbackDepth);
