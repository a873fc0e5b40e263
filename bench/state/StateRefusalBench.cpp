// How long a document with very many distinct names holds the thread that reads it before it is
// refused: the host state through setStateInformation on the message thread, a preset in the
// built-in folder when the editor installs the shipped presets, a project file when it is
// opened, and the settings file when a value is read. Each document is made once, outside the
// timing; the figures include reading the file where the product reads one. For comparison, the
// framework's own parse of such a document into a tree, which is what a restore did before the
// names were counted (names new to the process each time, as a hostile document's are).
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/state/presets/DefaultPreset.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateXml.h"
#include "plugin/files/projects/ProjectFile.h"
#include "support/BenchFolders.h"
#include "tests/state/ManyNamesDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
const std::string smallState = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGINSTATE version=\"1\" pluginVersion=\"1.0\">"
                               "<ParameterState version=\"1\"/><InternalState version=\"1\"/></PLUGINSTATE>\n";

void countBytes (benchmark::State& state, const std::string& text)
{
    state.counters["MB"] = (double) text.size() / (1024.0 * 1024.0);
}

void BM_FrameworkParseOfManyNames (benchmark::State& state)
{
    static int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = korvo::test::withManyDistinctNames (smallState, (int) state.range (0), false, "r" + std::to_string (++round) + "n");
        const auto parsedText = juce::String::fromUTF8 (text.data(), (int) text.size());
        state.ResumeTiming();
        juce::XmlDocument parser (parsedText);
        const auto xml = parser.getDocumentElement();
        benchmark::DoNotOptimize (juce::ValueTree::fromXml (*xml));
    }
}

void BM_HostStateRefusal (benchmark::State& state)
{
    BenchFolders folders ("korvo-state-refusal-bench");
    const auto text = korvo::test::withManyDistinctNames (smallState, (int) state.range (0), state.range (1) != 0);
    juce::MemoryBlock blob;
    StateXml::writeBlob (juce::XmlElement ("PLUGINSTATE"), blob);
    blob.setSize (8);
    blob.append (text.data(), text.size());
    const auto length = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) text.size());
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);

    PluginProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    countBytes (state, text);
}

void BM_DefaultPresetRefusal (benchmark::State& state)
{
    BenchFolders folders ("korvo-preset-refusal-bench");
    const PresetManager presets (folders.roots.temporary.getChildFile ("Presets"), "kvp");
    const auto list = makeDefaultPresets();
    const auto text = korvo::test::withManyDistinctNames (smallState, (int) state.range (0), false);
    const auto file = presets.getPresetFile ("Hostile", PresetManager::defaultPresetKind);
    file.replaceWithData (text.data(), text.size());
    presets.installDefaultPresets (list, "1.0");
    for (auto _ : state)
        presets.installDefaultPresets (list, "1.0");
    countBytes (state, text);
}

void BM_ProjectFileRefusal (benchmark::State& state)
{
    BenchFolders folders ("korvo-project-refusal-bench");
    const auto session = folders.roots.temporary.getChildFile ("Session 12345");
    session.createDirectory();
    const auto text = korvo::test::withManyDistinctNames (smallState, (int) state.range (0), state.range (1) != 0);
    ProjectFile::projectFileIn (session).replaceWithData (text.data(), text.size());
    for (auto _ : state)
    {
        juce::ValueTree tree;
        benchmark::DoNotOptimize (ProjectFile::readProjectFile (session, tree));
    }
    countBytes (state, text);
}

void BM_SettingsFileRefusal (benchmark::State& state)
{
    BenchFolders folders ("korvo-settings-refusal-bench");
    const auto text = korvo::test::withManyDistinctNames ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n</PROPERTIES>\n",
                                                          (int) state.range (0), false);
    const auto file = SettingsManager::getSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (text.data(), text.size());
    const SettingsManager settings;
    for (auto _ : state)
        benchmark::DoNotOptimize (settings.getValue (SettingsManager::interfaceScaleKey));
    countBytes (state, text);
}
} // namespace

BENCHMARK (BM_FrameworkParseOfManyNames)->Arg (20000)->Arg (50000)->Arg (200000)->Iterations (1)->Unit (benchmark::kMillisecond);
// Arguments: distinct names, and 1 for names of elements rather than of attributes.
BENCHMARK (BM_HostStateRefusal)->Args ({ 200000, 0 })->Args ({ 1000000, 0 })->Args ({ 1000000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DefaultPresetRefusal)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectFileRefusal)->Args ({ 3500000, 0 })->Args ({ 1000000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SettingsFileRefusal)->Arg (1000000)->Unit (benchmark::kMillisecond);
