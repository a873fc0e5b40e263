/*
 * Drives the settings store against a private folder tree, checking both the values read back
 * through the API and the file left on disk. In each test a TemporaryRoots object comes first,
 * because the path from getSettingsFile follows the folder roots in force at the time. A
 * SettingsManager is then made, written to and read, often beside a second one that has to see the
 * same values. Damaged, unreadable, empty and blocked files are put in place before the manager is
 * made. The notice for the user is static and is cleared by taking it, so it carries over between
 * objects and the tests check that it is empty when nothing is to be told.
 */
#include "plugin/core/SettingsManager.h"

#include "core/TemporaryRoots.h"
#include "plugin/state/tree/StateXml.h"
#include "state/ManyNamesDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using korvo::test::TemporaryRoots;

TEST (SettingsManager, FirstUseCreatesAnEmptyFileUnderApplicationData)
{
    TemporaryRoots temp;
    const auto file = SettingsManager::getSettingsFile();
    EXPECT_EQ (file.getParentDirectory(), temp.roots.userApplicationData.getChildFile ("Ambrel DSP"));
    // Asking for the path must not make the file; otherwise the check after construction would
    // prove nothing.
    ASSERT_FALSE (file.exists());

    SettingsManager settings;
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (settings.getValue ("neverWritten").isEmpty());
}

// Both managers exist before the first write, so each later read shows that a living object picks
// up what the other one stored.
TEST (SettingsManager, ValuesAreSharedAcrossObjectsAndKeysStayApart)
{
    TemporaryRoots temp;
    SettingsManager writer;
    SettingsManager reader;

    // The value holds line breaks and a space, which have to come back unchanged from the file.
    const juce::String recent = "/music/one.wav\n/music/two words.wav\n/music/three.aif";
    EXPECT_TRUE (writer.setValue (SettingsManager::recentImportsKey, recent));
    EXPECT_TRUE (writer.setValue (SettingsManager::fastResampleOnImportKey, "false"));
    EXPECT_EQ (reader.getValue (SettingsManager::recentImportsKey), recent);

    // The roles swap here: the object that has written nothing so far saves one key, and must not
    // drop the list the other object stored.
    EXPECT_TRUE (reader.setValue (SettingsManager::fastResampleOnImportKey, "true"));
    EXPECT_EQ (writer.getValue (SettingsManager::fastResampleOnImportKey), "true");
    EXPECT_EQ (writer.getValue (SettingsManager::recentImportsKey), recent) << "other keys are kept";
}

// Values set together are saved once and leave the file, byte for byte, that setting them one
// by one leaves, with what was stored before kept in its place.
TEST (SettingsManager, ValuesSetTogetherLeaveTheFileThatSettingThemOneByOneLeaves)
{
    // Each call works in its own folder tree, which goes away when the lambda returns, so the
    // file's text is handed back instead of its path.
    const auto fileAfter = [] (bool together)
    {
        TemporaryRoots temp;
        SettingsManager settings;
        // This key is stored first and changed to "2" further down, so the comparison covers
        // replacing an old value as well as adding new ones.
        EXPECT_TRUE (settings.setValue (SettingsManager::interfaceScaleKey, "1.25"));
        // Passing false makes the keys of the array case-sensitive.
        juce::StringPairArray values (false);
        values.set (SettingsManager::fastResampleOnImportKey, "false");
        values.set (SettingsManager::alwaysPromptOriginalTempoKey, "true");
        values.set (SettingsManager::interfaceScaleKey, "2");
        if (together)
        {
            EXPECT_TRUE (settings.setValues (values));
        }
        else
        {
            // The pairs are written in the order of the array, since a different order could
            // change the order of entries in the file and spoil the byte comparison.
            for (int i = 0; i < values.size(); ++i)
                EXPECT_TRUE (settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]));
        }
        EXPECT_EQ (settings.getValue (SettingsManager::alwaysPromptOriginalTempoKey), "true");
        EXPECT_EQ (settings.getValue (SettingsManager::interfaceScaleKey), "2");
        return SettingsManager::getSettingsFile().loadFileAsString();
    };
    const auto oneByOne = fileAfter (false);
    // Without this check two empty or missing files would compare equal and the test would pass.
    EXPECT_TRUE (oneByOne.contains (SettingsManager::fastResampleOnImportKey));
    EXPECT_EQ (fileAfter (true), oneByOne);
}

// A file left to the first write is made by it, byte for byte the file that making it empty and
// then writing leaves; before that, reads find nothing and no file is made.
TEST (SettingsManager, AFileLeftToTheFirstWriteIsTheFileMadeEmptyAndThenWritten)
{
    juce::StringPairArray values (false);
    values.set (SettingsManager::fastResampleOnImportKey, "true");
    values.set (SettingsManager::alwaysPromptOriginalTempoKey, "false");
    // Both ways of creation run the same steps; the file's presence before the write is the one
    // expected difference, and the returned texts must be equal.
    const auto fileAfter = [&values] (SettingsManager::Creation creation)
    {
        TemporaryRoots temp;
        SettingsManager settings (creation);
        const auto file = SettingsManager::getSettingsFile();
        // The comparison yields true for atOnce and false for onFirstWrite, so one line states the
        // expectation for both modes.
        EXPECT_EQ (file.exists(), creation == SettingsManager::Creation::atOnce);
        EXPECT_TRUE (settings.getValue (SettingsManager::fastResampleOnImportKey).isEmpty());
        EXPECT_EQ (file.exists(), creation == SettingsManager::Creation::atOnce) << "a read makes no file";
        EXPECT_TRUE (settings.setValues (values));
        // A second manager reads the value, so it does not come from the members of the object
        // that wrote it.
        EXPECT_EQ (SettingsManager().getValue (SettingsManager::fastResampleOnImportKey), "true");
        return file.loadFileAsString();
    };
    const auto madeAtOnce = fileAfter (SettingsManager::Creation::atOnce);
    EXPECT_TRUE (madeAtOnce.contains (SettingsManager::alwaysPromptOriginalTempoKey));
    EXPECT_EQ (fileAfter (SettingsManager::Creation::onFirstWrite), madeAtOnce);
}

// A file whose text cannot be read is kept aside byte for byte under a free name, never over one
// kept before; a fresh file takes writes at once, and the user is told once, not at every start.
TEST (SettingsManager, AnUnreadableSettingsFileIsKeptAsideAndRewritten)
{
    // This is a valid settings file. It serves as the base of the document with too many names
    // and, unchanged, as the control at the end.
    const std::string readable = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"interfaceScale\" val=\"1.5\"/>\n"
                                 "</PROPERTIES>\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason; // null: the checked reader's own
    };
    // The first three are turned down by StateXml::checkDocument, which supplies their reason. The
    // last is well-formed XML with another root element, so its reason is spelled out here.
    const Case cases[] = {
        { "cut short by another program", "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"interfaceScale\" val", nullptr },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"interfaceScale\" val=\"\xff\xfe\"/></PROPERTIES>", nullptr },
        { "a million distinct names", korvo::test::withManyDistinctNames (readable, 1000000, false), nullptr },
        { "another program's document", "<?xml version=\"1.0\"?>\n<SETTINGS interfaceScale=\"1.5\"/>", "The document is not a settings file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryRoots temp;
        const auto file = SettingsManager::getSettingsFile();
        const auto folder = file.getParentDirectory();
        // The first name for a file kept aside is already taken, which forces the manager to find
        // another one.
        const auto keptBefore = TemporaryRoots::makeFile (file.getSiblingFile (file.getFileName() + ".unreadable"), "kept before", 0600);
        // The bytes are written with their length and not as text, since one case is not valid
        // UTF-8 and would not survive a conversion to a string.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        juce::String reason = c.reason;
        if (c.reason == nullptr)
        {
            // The call does two jobs: it confirms that the checker rejects these bytes, and it
            // fills in the reason expected in the notice below.
            ASSERT_FALSE (StateXml::checkDocument (c.bytes.data(), c.bytes.size(), reason));
        }
        // The notice outlives the managers, so one left over from the previous case would be
        // mistaken for this one.
        ASSERT_TRUE (SettingsManager::takeNotice().isEmpty());

        {
            // The damaged file's values are gone from view, yet the same object accepts a write at
            // once; no restart is needed in between.
            SettingsManager settings;
            EXPECT_TRUE (settings.getValue (SettingsManager::interfaceScaleKey).isEmpty());
            EXPECT_TRUE (settings.setValue (SettingsManager::reelQualityKey, "true"));
            EXPECT_EQ (settings.getValue (SettingsManager::reelQualityKey), "true");
        }
        // The number goes before the added extension: with "<name>.unreadable" taken, the next
        // file is "<name> (2).unreadable".
        const auto aside = file.getSiblingFile (file.getFileName() + " (2).unreadable");
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.bytes);
        EXPECT_EQ (keptBefore.loadFileAsString(), "kept before") << "an earlier file kept aside is never written over";
        // The reason stands inside a sentence, so its first letter is lowered: "The document is
        // not a settings file" appears as "(the document is not a settings file)".
        EXPECT_EQ (SettingsManager::takeNotice(),
                   "The settings file could not be read (" + reason.substring (0, 1).toLowerCase() + reason.substring (1) + "), so it was kept as \""
                       + aside.getFileName() + "\" in " + folder.getFullPathName() + " and the settings start afresh.");
        EXPECT_TRUE (SettingsManager::takeNotice().isEmpty()) << "told once";

        // The next start finds the fresh file: it reads, and nothing more is kept aside or told.
        EXPECT_EQ (SettingsManager().getValue (SettingsManager::reelQualityKey), "true");
        EXPECT_TRUE (SettingsManager::takeNotice().isEmpty());
        // The three files are the fresh settings file, the one kept before and the one kept aside
        // now. A fourth would mean that the second start had set something aside again.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
    }

    // The same settings without the damage read as they are.
    TemporaryRoots temp;
    // This control shows that the cases above fail through their damage and not through the shape
    // of the settings document.
    TemporaryRoots::makeFile (SettingsManager::getSettingsFile(), readable, 0600);
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::interfaceScaleKey), "1.5");
    EXPECT_TRUE (SettingsManager::takeNotice().isEmpty());
}

// A file this user may not read is not judged by its text: it stays as it is and is never written.
TEST (SettingsManager, ASettingsFileThisUserMayNotReadIsNeverOverwritten)
{
    // Mode 0 does not stop the superuser from reading, so the condition under test cannot be set
    // up for that user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    TemporaryRoots temp;
    const auto file = SettingsManager::getSettingsFile();
    TemporaryRoots::makeFile (file, "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", 0600);
    // The text has to be taken now, because after the mode change this user cannot read the file
    // either.
    const auto before = file.loadFileAsString();
    ::chmod (file.getFullPathName().toRawUTF8(), 0);
    {
        // The manager is destroyed while the file is still unreadable, so anything it did to the
        // file at the end of its life would show in the checks below.
        SettingsManager settings;
        EXPECT_TRUE (settings.getValue ("a").isEmpty());
        EXPECT_FALSE (settings.setValue ("b", "2"));
    }
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (SettingsManager().getValue ("a"), "1");
    // A single file means that no copy was put aside, unlike the case of damaged text.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (SettingsManager::takeNotice().isEmpty());
}

// A file of zero length holds no XML document at all, yet it must not block writing; the value is
// read back through the same object.
TEST (SettingsManager, AnEmptyFileTakesNewValues)
{
    TemporaryRoots temp;
    const auto file = SettingsManager::getSettingsFile();
    TemporaryRoots::makeFile (file, "", 0600);

    SettingsManager settings;
    EXPECT_TRUE (settings.setValue ("a", "1"));
    EXPECT_EQ (settings.getValue ("a"), "1");
}

// With a plain file in the folder's place the directory cannot be created. Construction still
// succeeds, and the failure shows in setValue returning false.
TEST (SettingsManager, AFolderThatCannotBeMadeReadsEmptyAndRefusesWrites)
{
    TemporaryRoots temp;
    // A file where the settings folder should be.
    TemporaryRoots::makeFile (temp.roots.userApplicationData.getChildFile ("Ambrel DSP"), "in the way", 0600);

    SettingsManager settings;
    EXPECT_FALSE (SettingsManager::getSettingsFile().exists());
    EXPECT_FALSE (settings.setValue ("a", "1"));
    EXPECT_TRUE (settings.getValue ("a").isEmpty());
}
