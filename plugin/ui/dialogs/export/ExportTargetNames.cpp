/*
 * Builds file names, extensions and a comment text from plain values, keeping no state of its own;
 * the track name starts from the base name of a path, and the file pattern from the extension
 * lookup.
 */
#include "plugin/ui/dialogs/export/ExportTargetNames.h"

namespace ExportTargetNames
{
juce::String baseNameOfPath (const juce::String& path)
{
    // A missing separator gives -1, so the start becomes 0 and the whole text counts as the name.
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    const auto dot = name.lastIndexOfChar ('.');
    // Only the last dot cuts: "a.b.wav" gives "a.b", while ".wav" gives an empty name, which
    // trackExportName replaces with the track number.
    return dot < 0 ? name : name.substring (0, dot);
}

juce::String trackExportName (const juce::String& lastImportPath, int trackNumber, float effectiveTempo, const juce::String& keyText)
{
    auto base = baseNameOfPath (lastImportPath);
    if (base.isEmpty())
        base = "Track " + juce::String (trackNumber);
    const auto tempo = juce::String (juce::jmax (0.01f, effectiveTempo), 2).replace (".", "[d]");
    return base + " (" + tempo + " BPM, key " + keyText.replace ("/", "-") + ")";
}

juce::String extensionFor (const juce::String& formatKey)
{
    for (const auto* key : { "wav", "mp3", "ogg", "flac", "aiff", "opus" })
        if (formatKey == key)
            return "." + formatKey;
    return {};
}

juce::String patternFor (const juce::String& formatKey)
{
    const auto extension = extensionFor (formatKey);
    return extension.isEmpty() ? juce::String() : "*" + extension;
}

juce::String trackComment (float speed, float pitch, float tempoAdjustment)
{
    return "Speed: " + juce::String (speed, 2) + " semitones, Pitch: " + juce::String (pitch, 2) + " semitones, Tempo: "
           + juce::String (tempoAdjustment, 2) + " BPM";
}
} // namespace ExportTargetNames
