// libFuzzer target for project and preset files: any bytes, saved as a session's project file
// or as a preset, are opened and listed (the projects card reads only the outer element) without
// a crash or a hang; what opens is a valid tree, and a summary names its project.

#include "plugin/files/projects/ProjectFile.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateXml.h"
#include "support/FuzzSupport.h"


namespace
{
juce::File sessionFolder()
{
    const auto folder = korvo::test::fuzzWorkFolder().getChildFile ("Session 12345");
    folder.createDirectory();
    return folder;
}

korvo::test::FuzzSeeds makeSeeds()
{
    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    state.appendChild (juce::ValueTree ("ParameterState"), nullptr);
    juce::ValueTree internal ("InternalState");
    internal.appendChild (juce::ValueTree ("PresetTree").setProperty ("presetName", "Dusty & \"Warm\"", nullptr), nullptr);
    state.appendChild (internal, nullptr);

    korvo::test::FuzzSeeds seeds;
    if (ProjectFile::writeProjectFile (sessionFolder(), "Beat tape", "A: loop.wav; B: vox.flac", state).wasOk())
        ProjectFile::projectFileIn (sessionFolder()).loadFileAsData (seeds["project"]);
    seeds["outer-element-only"] = korvo::test::seedOf ("<?xml version=\"1.0\"?>\n<!-- saved -->\n<PLUGINSTATE projectName=\"x\" a='>'>");
    return seeds;
}
} // namespace

KORVO_FUZZ_SEEDS (makeSeeds)

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    const auto session = sessionFolder();
    const auto project = ProjectFile::projectFileIn (session);
    if (! project.replaceWithData (data, size))
        korvo::test::fuzzFailure ("cannot write the input");

    juce::ValueTree tree;
    if (ProjectFile::readProjectFile (session, tree).wasOk() && ! tree.isValid())
        korvo::test::fuzzFailure ("a project opened into an invalid tree");

    const auto info = ProjectFile::readProjectInfo (project);
    if (info.valid && info.file != project)
        korvo::test::fuzzFailure ("a summary names another file");
    const auto listed = ProjectFile::readListedProjectInfo (project);
    if (project.existsAsFile() && ! listed.valid && listed.unreadableReason.isEmpty())
        korvo::test::fuzzFailure ("a listed project with neither a summary nor a reason");

    // A preset is the same document under another name; its reader takes its version.
    const auto preset = korvo::test::fuzzWorkFolder().getChildFile ("Input.korvopreset");
    if (! preset.replaceWithData (data, size))
        korvo::test::fuzzFailure ("cannot write the input");
    juce::ignoreUnused (readPresetPluginVersion (preset));

    juce::String error;
    if (StateXml::parseOuterElement (data, size, error) == nullptr && error.isEmpty())
        korvo::test::fuzzFailure ("an outer element refused without a reason");
    return 0;
}
