#pragma once

#include <juce_core/juce_core.h>

// The names the export runner proposes and the comment it writes into a track's export.
namespace ExportTargetNames
{
constexpr const char* poolZipName = "Performance Pool Chops.zip";

// A remembered import path's file name without its extension, whichever separator the path was
// written with; empty for an empty path.
juce::String baseNameOfPath (const juce::String& path);
// "Loop (120[d]00 BPM, key C#)": the base name (or "Track n" when it is empty), the effective
// tempo (at least 0.01, its point written "[d]") and the key text ("/" written "-").
juce::String trackExportName (const juce::String& lastImportPath, int trackNumber, float effectiveTempo, const juce::String& keyText);
// ".wav" and "*.wav" for the known format keys; empty for any other.
juce::String extensionFor (const juce::String& formatKey);
juce::String patternFor (const juce::String& formatKey);
juce::String trackComment (float speed, float pitch, float tempoAdjustment);
} // namespace ExportTargetNames
