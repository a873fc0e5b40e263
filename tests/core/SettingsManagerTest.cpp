#include "plugin/core/SettingsManager.h"

#include "core/TemporaryRoots.h"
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
    ASSERT_FALSE (file.exists());

    SettingsManager settings;
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (settings.getValue ("neverWritten").isEmpty());
}

TEST (SettingsManager, ValuesAreSharedAcrossObjectsAndKeysStayApart)
{
    TemporaryRoots temp;
    SettingsManager writer;
    SettingsManager reader;

    const juce::String recent = "/music/one.wav\n/music/two words.wav\n/music/three.aif";
    EXPECT_TRUE (writer.setValue (SettingsManager::recentImportsKey, recent));
    EXPECT_TRUE (writer.setValue (SettingsManager::fastResampleOnImportKey, "false"));
    EXPECT_EQ (reader.getValue (SettingsManager::recentImportsKey), recent);

    EXPECT_TRUE (reader.setValue (SettingsManager::fastResampleOnImportKey, "true"));
    EXPECT_EQ (writer.getValue (SettingsManager::fastResampleOnImportKey), "true");
    EXPECT_EQ (writer.getValue (SettingsManager::recentImportsKey), recent) << "other keys are kept";
}

// Values set together are saved once and leave the file, byte for byte, that setting them one
// by one leaves, with what was stored before kept in its place.
TEST (SettingsManager, ValuesSetTogetherLeaveTheFileThatSettingThemOneByOneLeaves)
{
    const auto fileAfter = [] (bool together)
    {
        TemporaryRoots temp;
        SettingsManager settings;
        EXPECT_TRUE (settings.setValue (SettingsManager::interfaceScaleKey, "1.25"));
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
            for (int i = 0; i < values.size(); ++i)
                EXPECT_TRUE (settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]));
        }
        EXPECT_EQ (settings.getValue (SettingsManager::alwaysPromptOriginalTempoKey), "true");
        EXPECT_EQ (settings.getValue (SettingsManager::interfaceScaleKey), "2");
        return SettingsManager::getSettingsFile().loadFileAsString();
    };
    const auto oneByOne = fileAfter (false);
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
    const auto fileAfter = [&values] (SettingsManager::Creation creation)
    {
        TemporaryRoots temp;
        SettingsManager settings (creation);
        const auto file = SettingsManager::getSettingsFile();
        EXPECT_EQ (file.exists(), creation == SettingsManager::Creation::atOnce);
        EXPECT_TRUE (settings.getValue (SettingsManager::fastResampleOnImportKey).isEmpty());
        EXPECT_EQ (file.exists(), creation == SettingsManager::Creation::atOnce) << "a read makes no file";
        EXPECT_TRUE (settings.setValues (values));
        EXPECT_EQ (SettingsManager().getValue (SettingsManager::fastResampleOnImportKey), "true");
        return file.loadFileAsString();
    };
    const auto madeAtOnce = fileAfter (SettingsManager::Creation::atOnce);
    EXPECT_TRUE (madeAtOnce.contains (SettingsManager::alwaysPromptOriginalTempoKey));
    EXPECT_EQ (fileAfter (SettingsManager::Creation::onFirstWrite), madeAtOnce);
}

TEST (SettingsManager, ASettingsFileThatCannotBeReadIsNeverOverwritten)
{
    TemporaryRoots temp;
    {
        SettingsManager settings;
        ASSERT_TRUE (settings.setValue (SettingsManager::interfaceScaleKey, "1.5"));
    }
    const auto file = SettingsManager::getSettingsFile();

    // Not a settings file any more, e.g. cut short or damaged by another program.
    const juce::String corrupt = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"interfaceScale\" val";
    ASSERT_TRUE (file.replaceWithText (corrupt));
    const auto corruptOnDisk = file.loadFileAsString();
    {
        SettingsManager settings;
        EXPECT_TRUE (settings.getValue (SettingsManager::interfaceScaleKey).isEmpty());
        EXPECT_FALSE (settings.setValue (SettingsManager::reelQualityKey, "true"));
    }
    EXPECT_EQ (file.loadFileAsString(), corruptOnDisk);

    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>"));
    if (::geteuid() != 0)
    {
        const auto before = file.loadFileAsString();
        ::chmod (file.getFullPathName().toRawUTF8(), 0);
        {
            SettingsManager settings;
            EXPECT_TRUE (settings.getValue ("a").isEmpty());
            EXPECT_FALSE (settings.setValue ("b", "2"));
        }
        ::chmod (file.getFullPathName().toRawUTF8(), 0600);
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (SettingsManager().getValue ("a"), "1");
    }
}

TEST (SettingsManager, TooManyDistinctNamesMakeTheFileUnreadAndItIsNeverOverwritten)
{
    TemporaryRoots temp;
    const auto file = SettingsManager::getSettingsFile();
    const auto text = korvo::test::withManyDistinctNames (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"interfaceScale\" val=\"1.5\"/>\n</PROPERTIES>\n", 1000000, false);
    TemporaryRoots::makeFile (file, text, 0600);
    const auto onDisk = file.loadFileAsString();
    {
        SettingsManager settings;
        EXPECT_TRUE (settings.getValue (SettingsManager::interfaceScaleKey).isEmpty());
        EXPECT_FALSE (settings.setValue (SettingsManager::reelQualityKey, "true"));
    }
    EXPECT_EQ (file.loadFileAsString(), onDisk);

    // The same file without the names reads as before.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"interfaceScale\" val=\"1.5\"/>\n</PROPERTIES>\n"));
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::interfaceScaleKey), "1.5");
}

TEST (SettingsManager, AnEmptyFileTakesNewValues)
{
    TemporaryRoots temp;
    const auto file = SettingsManager::getSettingsFile();
    TemporaryRoots::makeFile (file, "", 0600);

    SettingsManager settings;
    EXPECT_TRUE (settings.setValue ("a", "1"));
    EXPECT_EQ (settings.getValue ("a"), "1");
}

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
