// The names of the documents the instrument reads and writes: a full session's documents use
// only names it knows, a full session comes back byte for byte, and names from outside never
// reach the framework's process-wide name pool, however many documents bring them.
#include "core/ProcessorFixture.h"
#include "core/RandomSession.h"
#include "plugin/core/FileLocations.h"
#include "plugin/core/SettingsManager.h"
#include "plugin/files/projects/ProjectFile.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/state/effects/EffectTypeTable.h"
#include "plugin/state/presets/DefaultPreset.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/state/tree/StateNames.h"
#include "state/ManyNamesDocument.h"
#include "support/AudioThreadGuard.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using korvo::test::ProcessorFixture;

namespace
{
const char* const importExtensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".opus" };

// A session with every record filled: nine tracks whose imports are files of every format the
// importer reads, each with most of its saved chops named and automated, and every effect the
// editor offers switched on. A restore keeps an import path only while its file is there; what
// the file holds is the import's concern, not the state's.
void fillFullSession (PluginProcessor& p, juce::Random& random, const juce::File& importFolder)
{
    korvo::test::fillRandomSession (p, random);
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto file = importFolder.getChildFile ("Track " + juce::String (t + 1) + importExtensions[t % 6]);
        ASSERT_TRUE (file.replaceWithText ("audio"));
        p.track (t).lastImport.lastImportPath = file.getFullPathName();

        Model::SavedChops saved;
        do
            korvo::test::fillRandom (random, saved);
        while (saved.count < Model::SavedChops::maxChops * 3 / 4);
        p.setSavedChops (t, saved);

        Model::EffectsRack rack;
        korvo::test::fillRandom (random, rack);
        for (EffectType type = 0; type < numEffectTypes; ++type)
        {
            rack.shown[(size_t) type] = ! isHiddenEffectType (type);
            rack.setEnabled (type, ! isHiddenEffectType (type));
        }
        p.setEffectsRack (t, rack);
    }
}

juce::MemoryBlock hostStateOf (PluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// The element and attribute names of a document as the framework itself reads them, unfiltered.
void collectNames (const juce::String& text, std::set<std::string>& names)
{
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& element) {
        names.insert (element.getTagName().toStdString());
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.insert (element.getAttributeName (i).toStdString());
        for (const auto* child : element.getChildIterator())
            walk (*child);
    };
    walk (*xml);
}

juce::String textOfBlob (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, static_cast<int> (blob.getSize()) - 9);
}

// The moment of a project's save, which differs between any two saves.
juce::String withoutSaveMoment (juce::String text)
{
    const auto at = text.indexOf ("projectSavedAt=\"");
    EXPECT_GE (at, 0);
    const auto end = text.indexOfChar (at + 16, '"');
    return text.replaceSection (at, end - at, "projectSavedAt=\"");
}

// Whether the framework's name pool holds a name. Asking the pool for a name it holds hands back
// the pooled string, shared; one it lacks is copied in. So asking tells, and adds the name: each
// name is asked about once.
bool poolHolds (const std::string& name)
{
    korvo::test::AudioThreadGuard guard;
    const auto pooled = juce::StringPool::getGlobalPool().getPooledString (name.c_str());
    return guard.allocations() == 0;
}

// A state of our own (track 1 at the given speed) with names that nothing we write has.
std::string stateWithForeignNames (float speed, int names, const std::string& prefix)
{
    Model::Speed record;
    record.speedSemitone = speed;
    juce::ValueTree track (PluginProcessor::trackStateChildName (0));
    track.appendChild (writeSpeedTree (record), nullptr);
    juce::ValueTree internal ("InternalState");
    internal.setProperty ("version", 1, nullptr);
    internal.appendChild (track, nullptr);
    juce::ValueTree state ("PLUGINSTATE");
    state.setProperty ("version", 1, nullptr);
    state.setProperty ("projectName", "Foreign " + juce::String (speed), nullptr);
    state.setProperty ("pluginVersion", "0.9", nullptr);
    state.appendChild (juce::ValueTree ("ParameterState"), nullptr);
    state.appendChild (internal, nullptr);
    const auto text = state.createXml()->toString().toStdString();
    // Half as attributes of the outer element, half as elements inside it.
    return korvo::test::withManyDistinctNames (korvo::test::withManyDistinctNames (text, names / 2, false, prefix + "a"),
                                               names / 2, true, prefix + "e");
}

} // namespace

using DocumentNamesTest = ProcessorFixture;

// Every name a full session's documents carry is known, and every known name is one they carry:
// the list of known names is exactly what the instrument writes.
TEST_F (DocumentNamesTest, TheKnownNamesAreExactlyThoseTheInstrumentWrites)
{
    std::set<std::string> written;
    for (const auto seed : { 3, 17, 91 })
    {
        auto& p = makeProcessor();
        juce::Random random (seed);
        fillFullSession (p, random, base);
        collectNames (textOfBlob (hostStateOf (p)), written);

        const auto session = base.getChildFile ("Session " + juce::String (20000 + seed));
        ASSERT_TRUE (session.createDirectory());
        ASSERT_TRUE (ProjectFile::writeProjectFile (session, "Full", "1, 2", p.createStateTree()).wasOk());
        collectNames (ProjectFile::projectFileIn (session).loadFileAsString(), written);

        const PresetManager presets (PresetManager::userPresetsRoot(), ".korvopreset");
        ASSERT_TRUE (presets.savePreset ("Full " + juce::String (seed), p.createStateTree(), PresetManager::userPresetKind).wasOk());
        collectNames (presets.getPresetFile ("Full " + juce::String (seed), PresetManager::userPresetKind).loadFileAsString(), written);
    }

    const PresetManager presets (PresetManager::userPresetsRoot(), ".korvopreset");
    presets.installDefaultPresets (makeDefaultPresets(), "1.0");
    for (const auto& file : presets.getDefaultPresetsFolder().findChildFiles (juce::File::findFiles, false))
        collectNames (file.loadFileAsString(), written);

    ASSERT_TRUE (SettingsManager().setValue (SettingsManager::interfaceScaleKey, "1.5"));
    collectNames (SettingsManager::getSettingsFile().loadFileAsString(), written);

    for (const auto& name : written)
        EXPECT_TRUE (StateNames::isKnown (name)) << name << " is written but not known";
    const std::set<std::string> known (StateNames::all().begin(), StateNames::all().end());
    for (const auto& name : known)
        EXPECT_EQ (written.count (name), 1u) << name << " is known but never written";
    EXPECT_EQ (known.size(), StateNames::all().size()) << "each name is listed once";
}

TEST_F (DocumentNamesTest, AFullSessionSavesAndReopensByteIdenticalAsAHostStateAndAsAProject)
{
    auto& source = makeProcessor();
    juce::Random random (2024);
    fillFullSession (source, random, base);
    int namedAutomatedChops = 0;
    for (int t = 0; t < PluginProcessor::numTracks; ++t)
    {
        const auto saved = source.copySavedChops (t);
        for (int c = 0; c < saved.count; ++c)
            if (saved.chops[(size_t) c].name[0] != 0 && saved.chops[(size_t) c].speedLane.count > 2)
                ++namedAutomatedChops;
    }
    ASSERT_GT (namedAutomatedChops, 40) << "the session has many named chops with automation";
    const auto saved = hostStateOf (source);

    // As a host state, into a fresh instance.
    auto reopened = std::make_unique<PluginProcessor>();
    reopened->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (korvo::test::sameSession (source, *reopened));
    EXPECT_EQ (hostStateOf (*reopened), saved) << "the host state is saved again byte for byte";

    // As a project, opened by another instance and saved again.
    const auto first = base.getChildFile ("Session 30001");
    const auto second = base.getChildFile ("Session 30002");
    ASSERT_TRUE (first.createDirectory() && second.createDirectory());
    ASSERT_TRUE (ProjectFile::writeProjectFile (first, "Full Session", "Drums, Bass", source.createStateTree()).wasOk());
    juce::ValueTree tree;
    ASSERT_TRUE (ProjectFile::readProjectFile (first, tree).wasOk());
    auto opened = std::make_unique<PluginProcessor>();
    opened->applyStateTree (tree);
    EXPECT_TRUE (korvo::test::sameSession (source, *opened));
    ASSERT_TRUE (ProjectFile::writeProjectFile (second, "Full Session", "Drums, Bass", opened->createStateTree()).wasOk());
    EXPECT_TRUE (withoutSaveMoment (ProjectFile::projectFileIn (second).loadFileAsString())
                 == withoutSaveMoment (ProjectFile::projectFileIn (first).loadFileAsString()))
        << "the project is saved again byte for byte, but for the moment of the save";
    EXPECT_EQ (hostStateOf (*opened), saved) << "the opened project gives the host the same state";
}

// Many documents, each full of names nothing we write, through every path that reads one: the
// host state, the built-in presets the editor installs, the project list and a project opened,
// the settings file. What the instrument knows in them is read; their other names are left out
// before the framework sees them, so none of those names is in the framework's pool afterwards.
TEST_F (DocumentNamesTest, NamesDoNotAddUpAcrossDocuments)
{
    constexpr int documents = 12;
    constexpr int namesEach = 1000;
    // A collection now puts the pool's next one 30 s away, so that a name a reader let in would
    // still be there to find (the pool drops names nothing holds when it is collected).
    juce::StringPool::getGlobalPool().garbageCollect();

    // Each family of foreign names a document brings: its prefix and how many it numbers.
    std::vector<std::pair<std::string, int>> families;
    const auto document = [&families] (const char* path, int n, float speed) {
        const auto prefix = std::string ("zqForeign") + path + std::to_string (n) + "_";
        families.emplace_back (prefix + "a", namesEach / 2);
        families.emplace_back (prefix + "e", namesEach / 2);
        return stateWithForeignNames (speed, namesEach, prefix);
    };

    auto& p = makeProcessor();
    for (int n = 0; n < documents; ++n)
    {
        const auto blob = korvo::test::hostStateOfText (document ("State", n, static_cast<float> (n + 1)));
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (p.track (0).speed.speedSemitone.load(), static_cast<float> (n + 1)) << "what is known is read";
    }

    const PresetManager presets (PresetManager::userPresetsRoot(), ".korvopreset");
    for (int n = 0; n < documents; ++n)
    {
        const auto text = document ("Preset", n, 1.0f);
        const auto file = presets.getPresetFile ("Stale " + juce::String (n), PresetManager::defaultPresetKind);
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithData (text.data(), text.size()));
    }
    presets.installDefaultPresets (makeDefaultPresets(), "1.0");
    EXPECT_FALSE (presets.getPresetFile ("Stale 0", PresetManager::defaultPresetKind).exists())
        << "a built-in preset of another version that is no longer shipped goes";

    const auto root = FileLocations::getUserDataFolder();
    for (int n = 0; n < documents; ++n)
    {
        const auto text = document ("Project", n, 2.0f);
        const auto folder = root.getChildFile (ProjectStore::sessionFolderPrefix + juce::String (40000 + n));
        ASSERT_TRUE (folder.createDirectory() && ProjectFile::projectFileIn (folder).replaceWithData (text.data(), text.size()));
    }
    const auto listed = ProjectStore (root, ProjectStore::sessionFolderPrefix).listProjects();
    ASSERT_EQ (listed.size(), static_cast<size_t> (documents));
    for (const auto& project : listed)
    {
        EXPECT_TRUE (project.projectName.startsWith ("Foreign")) << project.projectName;
        EXPECT_TRUE (project.unreadableReason.isEmpty()) << project.unreadableReason;
    }
    juce::ValueTree opened;
    EXPECT_TRUE (ProjectFile::readProjectFile (root.getChildFile ("Session 40000"), opened).wasOk());

    const auto settingsFile = SettingsManager::getSettingsFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    for (int n = 0; n < documents; ++n)
    {
        families.emplace_back ("zqForeignSettings" + std::to_string (n) + "_", namesEach);
        const auto text = korvo::test::withManyDistinctNames ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n</PROPERTIES>\n",
                                                              namesEach, n % 2 == 0, families.back().first);
        ASSERT_TRUE (settingsFile.replaceWithData (text.data(), text.size()));
        SettingsManager (SettingsManager::Creation::onFirstWrite).getValue (SettingsManager::interfaceScaleKey);
    }

    // The first, a middle and the last name of every family.
    for (const auto& [prefix, count] : families)
        for (const auto i : { 0, count / 2, count - 1 })
        {
            const auto name = prefix + std::to_string (i);
            EXPECT_FALSE (poolHolds (name)) << name;
        }

    // The probe itself tells a held name apart: one of ours, which a declaration holds.
    juce::StringPool::getGlobalPool().garbageCollect();
    EXPECT_TRUE (poolHolds ("version"));
}
