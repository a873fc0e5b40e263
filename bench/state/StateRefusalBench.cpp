// How long a document with very many distinct names holds the thread that reads it before it is
// refused: the host state through setStateInformation on the message thread, a preset in the
// built-in folder when the editor installs the shipped presets, a project file when it is
// opened, and the settings file when a value is read. Each document is made once, outside the
// timing; the figures include reading the file where the product reads one. For comparison, the
// framework's own parse of such a document into a tree, which is what a restore did before the
// names were counted (names new to the process each time, as a hostile document's are).
//
// Then many documents of 4,000 names each that no document of ours carries, read one after
// another in one process as a user who collects such files has them read: 100 presets in the
// built-in presets folder when the editor installs the shipped ones, 100 projects in the project
// list, and 40 instances' states restored. Each beside the same documents with one set of names
// that they all share. The documents are written afresh, outside the timing, before every run,
// with names that no earlier run used.
#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/state/presets/DefaultPreset.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateXml.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/files/projects/ProjectStore.h"
#include "support/BenchFolders.h"
#include "tests/state/ManyNamesDocument.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

constexpr int foreignNamesEach = 4000;

// A state of ours with foreignNamesEach names added to its outer element: names no other
// document and no earlier run uses, or the one set that the shared documents all carry; both
// spelled at the same length. The prefixes are short, so that a project's outer element fits the
// head its summary reads.
std::string foreignNamesDocument (bool shared, int document)
{
    static std::uint32_t round = 0;
    if (document == 0)
        ++round;
    // Scrambled, so that the documents' names do not sort in the order they are read: a name pool
    // that is a sorted array takes names at its end far faster than anywhere else.
    const auto number = ((round * 1000u + (std::uint32_t) document) * 0x9e3779b1u) & 0xfffffu;
    const auto prefix = shared ? std::string ("s00000_")
                               : "u" + juce::String::toHexString ((int) number).paddedLeft ('0', 5).toStdString() + "_";
    return korvo::test::withManyDistinctNames (smallState, foreignNamesEach, false, prefix);
}

void countDocuments (benchmark::State& state, int documents, std::size_t bytes)
{
    state.counters["documents"] = documents;
    state.counters["MB"] = (double) bytes * documents / (1024.0 * 1024.0);
}

// Argument: 1 for the documents that share their names.
void BM_PresetsOfForeignNamesInstalled (benchmark::State& state)
{
    constexpr int documents = 100;
    BenchFolders folders ("korvo-foreign-presets-bench");
    const PresetManager presets (PresetManager::userPresetsRoot(), ".korvopreset");
    const auto list = makeDefaultPresets();
    presets.installDefaultPresets (list, "1.0");
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int n = 0; n < documents; ++n)
        {
            const auto text = foreignNamesDocument (state.range (0) != 0, n);
            presets.getPresetFile ("Collected " + juce::String (n), PresetManager::defaultPresetKind).replaceWithData (text.data(), text.size());
            bytes = text.size();
        }
        state.ResumeTiming();
        presets.installDefaultPresets (list, "1.0");
    }
    countDocuments (state, documents, bytes);
}

void BM_ProjectsOfForeignNamesListed (benchmark::State& state)
{
    constexpr int documents = 100;
    BenchFolders folders ("korvo-foreign-projects-bench");
    const auto root = FileLocations::getUserDataFolder();
    const ProjectStore store (root, ProjectStore::sessionFolderPrefix);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int n = 0; n < documents; ++n)
        {
            const auto text = foreignNamesDocument (state.range (0) != 0, n);
            const auto folder = root.getChildFile (ProjectStore::sessionFolderPrefix + juce::String (10000 + n));
            folder.createDirectory();
            ProjectFile::projectFileIn (folder).replaceWithData (text.data(), text.size());
            bytes = text.size();
        }
        state.ResumeTiming();
        const auto listed = store.listProjects();
        if (listed.size() != (size_t) documents)
            state.SkipWithError ("not every project was listed");
    }
    countDocuments (state, documents, bytes);
}

void BM_InstanceStatesOfForeignNamesRestored (benchmark::State& state)
{
    constexpr int instances = 40;
    BenchFolders folders ("korvo-foreign-states-bench");
    std::vector<std::unique_ptr<PluginProcessor>> processors;
    for (int n = 0; n < instances; ++n)
        processors.push_back (std::make_unique<PluginProcessor>());
    std::vector<juce::MemoryBlock> blobs ((size_t) instances);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int n = 0; n < instances; ++n)
        {
            const auto text = foreignNamesDocument (state.range (0) != 0, n);
            blobs[(size_t) n] = korvo::test::hostStateOfText (text);
            bytes = text.size();
        }
        state.ResumeTiming();
        for (int n = 0; n < instances; ++n)
            processors[(size_t) n]->setStateInformation (blobs[(size_t) n].getData(), (int) blobs[(size_t) n].getSize());
    }
    countDocuments (state, instances, bytes);
}
} // namespace

BENCHMARK (BM_FrameworkParseOfManyNames)->Arg (20000)->Arg (50000)->Arg (200000)->Iterations (1)->Unit (benchmark::kMillisecond);
// Arguments: distinct names, and 1 for names of elements rather than of attributes.
BENCHMARK (BM_HostStateRefusal)->Args ({ 200000, 0 })->Args ({ 1000000, 0 })->Args ({ 1000000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DefaultPresetRefusal)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectFileRefusal)->Args ({ 3500000, 0 })->Args ({ 1000000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SettingsFileRefusal)->Arg (1000000)->Unit (benchmark::kMillisecond);
// Argument: 1 for the documents that share their names.
BENCHMARK (BM_PresetsOfForeignNamesInstalled)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectsOfForeignNamesListed)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_InstanceStatesOfForeignNamesRestored)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
