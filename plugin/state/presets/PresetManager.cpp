/*
 * Stores each preset as one XML file in one of two folders below a root, and keeps the built-in
 * folder in step with a given version text. Names pass through sanitisePresetName on the way to a
 * file, so saving, looking up and installing arrive at the same path. A save checks the name,
 * makes the folder, converts the tree and then replaces the file as a whole. The object holds just
 * paths and the extension, fixed at construction; lists and version texts are read from disk at
 * each call.
 */
#include "plugin/state/presets/PresetManager.h"

#include "plugin/core/FileLocations.h"
#include "plugin/state/tree/StateXml.h"
#include "shared/platform/WholeFileWriter.h"

namespace
{
constexpr int maxNameBytes = 200;

void createWhenMissing (const juce::File& folder)
{
    if (folder.getFullPathName().isNotEmpty() && ! folder.exists())
        folder.createDirectory();
}

// Runs at each save because the folder may have gone since construction. A plain file at that path
// exists but is no directory, so the result is false.
bool ensureFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        return folder.createDirectory().wasOk() && folder.isDirectory();
    return folder.isDirectory();
}

// Cuts between whole characters, so the result stays valid UTF-8. With a limit of 4, "aéé" counts
// 1, then 3, and the next 2 would make 5, so "aé" remains.
juce::String cutToBytes (const juce::String& text, int maxBytes)
{
    juce::String result;
    int used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto bytes = static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (*p));
        if (used + bytes > maxBytes)
            break;
        result += juce::String::charToString (*p);
        used += bytes;
    }
    return result;
}

// A crash or a full disk during a save leaves the old preset whole and never shows a partial
// one as a preset.
bool writeWholeOrNothing (const juce::XmlElement& xml, const juce::File& file)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, juce::XmlElement::TextFormat());
    return WholeFileWriter::replace (file, text);
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder, const juce::String& extension)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*" + extension, juce::File::FollowSymlinks::no);
}
} // namespace

// The extension may come with or without its dot: "abc" and ".abc" both become ".abc".
PresetManager::PresetManager (const juce::File& presetsRoot, const juce::String& presetExtension)
    : root (presetsRoot),
      userPresetsDir (presetsRoot.getChildFile ("User Presets")),
      defaultPresetsDir (presetsRoot.getChildFile ("Default Presets")),
      extension (presetExtension.startsWithChar ('.') ? presetExtension : "." + presetExtension)
{
    createWhenMissing (root);
    createWhenMissing (userPresetsDir);
    createWhenMissing (defaultPresetsDir);
}

juce::File PresetManager::userPresetsRoot()
{
    return FileLocations::getSharedDataFolder();
}

const juce::File& PresetManager::folderOf (int kind) const noexcept
{
    return kind == defaultPresetKind ? defaultPresetsDir : userPresetsDir;
}

juce::File PresetManager::getPresetFile (const juce::String& name, int kind) const
{
    return folderOf (kind).getChildFile (sanitisePresetName (name) + extension);
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    for (const auto& file : presetFilesIn (userPresetsDir, extension))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

// Compares without case, since "kick" and "Kick" are one file on some file systems. With "kick"
// and "Kick 2" among the user presets, "Kick" becomes "Kick 3".
juce::String PresetManager::makeUniqueName (const juce::String& name) const
{
    const auto base = sanitisePresetName (name);
    if (base.isEmpty())
        return {};

    const auto existing = getUserPresetNames();
    auto candidate = base;
    for (int counter = 2; existing.contains (candidate, false); ++counter)
        candidate = base + " " + juce::String (counter);
    return candidate;
}

juce::Result PresetManager::savePreset (const juce::String& name, const juce::ValueTree& state, int kind) const
{
    if (name.isEmpty() || sanitisePresetName (name).isEmpty())
        return juce::Result::fail ("Preset name is empty");

    const auto& folder = folderOf (kind);
    if (! ensureFolder (folder))
        return juce::Result::fail ("Cannot create preset folder: " + folder.getFullPathName());

    // Conversion comes before the file is touched, so a tree that gives no XML leaves an existing
    // preset alone.
    const auto xml = StateXml::createDocument (state);
    if (xml == nullptr)
        return juce::Result::fail ("Could not convert ValueTree to XML");

    const auto file = getPresetFile (name, kind);
    if (! writeWholeOrNothing (*xml, file))
        return juce::Result::fail ("Failed to write preset file: " + file.getFullPathName());
    return juce::Result::ok();
}

// A missing or unreadable file reads as an empty version, which differs from versionText and so
// gets written; versionText must therefore not be empty.
void PresetManager::installDefaultPresets (const std::vector<DefaultPreset>& presets, const juce::String& versionText) const
{
    juce::StringArray shipped;
    for (const auto& preset : presets)
    {
        const auto name = sanitisePresetName (preset.name);
        // Noted before the version check, so that presets already up to date are also spared by
        // the clean-up below.
        shipped.add (name);
        if (readPresetPluginVersion (getPresetFile (preset.name, defaultPresetKind)) == versionText)
            continue;

        // A ValueTree is a handle to shared data; without the copy, the version would be written
        // into the caller's preset too.
        auto copy = preset.state.createCopy();
        copy.setProperty ("pluginVersion", versionText, nullptr);
        savePreset (preset.name, copy, defaultPresetKind);
    }

    for (const auto& file : presetFilesIn (defaultPresetsDir, extension))
    {
        if (shipped.contains (file.getFileNameWithoutExtension(), false))
            continue;
        // A file without a version, such as one put there by hand, stays.
        if (readPresetPluginVersion (file).isNotEmpty())
            file.deleteFile();
    }
}

juce::String sanitisePresetName (const juce::String& name)
{
    auto result = name.trim().removeCharacters ("<>:\"/\\|?*");
    juce::String printable;
    for (auto p = result.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            printable += juce::String::charToString (*p);
    // Runs after the removals, which can bring a dot to the front: "/.Kick" first becomes ".Kick",
    // then "Kick".
    while (printable.startsWithChar ('.'))
        printable = printable.substring (1);
    return cutToBytes (printable, maxNameBytes);
}

juce::String readPresetPluginVersion (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};
    juce::String error;
    const auto xml = StateXml::readDocumentFile (file, error);
    if (xml == nullptr)
        return {};
    return xml->getStringAttribute ("pluginVersion");
}

// Changes the caller's tree itself and records no undo step, so pass a copy when the full state is
// still needed. A tree without an "InternalState" child stays as it is.
void stripGlobalTreesFromPreset (juce::ValueTree& state)
{
    auto internal = state.getChildWithName ("InternalState");
    if (! internal.isValid())
        return;

    for (const auto* type : { "SamplerEngineConfigTree", "PerformancePolyphonyTree", "PerformanceForceMidiHoldTree",
                              "PerformancePlayWithDawTree", "PerformanceBypassSpacebarTree", "StopKeyTree", "ClickTrackTree",
                              "DrumMachineTree", "SessionTree", "StemCacheTree" })
    {
        const auto child = internal.getChildWithName (type);
        if (child.isValid())
            internal.removeChild (child, nullptr);
    }
}
