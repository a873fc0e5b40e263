/*
 * Builds the info bar's settings menu without showing it, copies the items into plain entries and
 * runs their actions directly. A test sets state on the processor, in the settings or on the
 * fixture's editor, calls build(), finds items by text and checks the flags, stored values and
 * recorded calls that the actions leave behind. The entries are a snapshot, so a test builds again
 * after a change before it checks texts, ticks or enabled states.
 */
#include "plugin/core/SettingsManager.h"
#include "plugin/ui/editor/Infobar.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/SettingsMenu.h"
#include "ui/editor/EditorFixture.h"

using korvo::test::EditorFixture;

namespace
{
// Holds a menu item by value, with its submenu nested, so a test can keep and run it after the
// PopupMenu it came from is gone.
struct Entry
{
    juce::String text;
    bool enabled = false, ticked = false, separator = false;
    std::function<void()> action;
    std::vector<Entry> submenu;
};

// The iterator stays on one level of the menu, so submenus are read by recursion. An item without
// a submenu gets an empty list.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Entry entry { item.text, item.isEnabled, item.isTicked, item.isSeparator, item.action, {} };
        if (item.subMenu != nullptr)
            entry.submenu = entriesOf (*item.subMenu);
        entries.push_back (entry);
    }
    return entries;
}

// Returns the first match on this level only; submenus have to be searched on their own. The
// reference points into the given vector, so a result taken from a temporary build() must be used
// within the same statement or copied. Without a match the test is marked as failed but goes on
// with a static entry, whose empty action would throw if called.
const Entry& find (const std::vector<Entry>& entries, const juce::String& text)
{
    for (const auto& entry : entries)
        if (entry.text == text)
            return entry;
    static const Entry missing { "(missing)" };
    ADD_FAILURE() << "no item " << text;
    return missing;
}

// Separators become "---", so one comparison checks the grouping as well as the order of the
// items.
juce::StringArray textsOf (const std::vector<Entry>& entries)
{
    juce::StringArray texts;
    for (const auto& entry : entries)
        texts.add (entry.separator ? juce::String ("---") : entry.text);
    return texts;
}

class SettingsMenuTest : public EditorFixture
{
protected:
    // Needs makeEditor() first, because it goes through the fixture's editor.
    std::vector<Entry> build() { return entriesOf (editor->getRootInterface().getInfobar().getSettingsMenu().buildPopupMenu()); }
};
} // namespace

TEST_F (SettingsMenuTest, AFreshSessionOffersNothingThatNeedsFilesOrFolders)
{
    makeEditor();
    const auto menu = build();
    EXPECT_EQ (textsOf (menu), juce::StringArray ({ "View Licence Agreement", "View Manual", "---", "Recent Imports",
                                                    "Show Current Import In Folder", "Open Session Audio Folder",
                                                    "Clear Stem Cache", "---", "Enable HD Resample on Import",
                                                    "Enable Always Prompt Original Tempo", "---", "Choose Stopping Key",
                                                    "---", "Plugin Scale" }));
    const auto& recent = find (menu, "Recent Imports");
    EXPECT_FALSE (recent.enabled);
    ASSERT_EQ (recent.submenu.size(), 1u);
    EXPECT_EQ (recent.submenu[0].text, "Clear Recent Imports");
    EXPECT_FALSE (recent.submenu[0].enabled);
    for (const auto* text : { "Show Current Import In Folder", "Open Session Audio Folder", "Clear Stem Cache" })
        EXPECT_FALSE (find (menu, text).enabled) << text;

    // The item only has to raise a request flag on the processor, which can be read without a
    // window opening.
    find (menu, "View Licence Agreement").action();
    EXPECT_TRUE (processor->runtimeStatus.uiRequests.showAgreement.load());
}

TEST_F (SettingsMenuTest, RecentImportsListFileNamesAndImportIntoTheActiveTrack)
{
    const auto song = folders.roots.temporary.getChildFile ("Songs/one.wav");
    ASSERT_TRUE (song.getParentDirectory().createDirectory() && song.replaceWithText ("RIFF"));
    // The setting holds one path per line. The blank line must yield no item, while the path under
    // /gone is still listed although this test creates no such file.
    SettingsManager().setValue (SettingsManager::recentImportsKey, song.getFullPathName() + "\n\n/gone/two.wav");
    auto& e = makeEditor();

    // This is a copy, not a reference: the vector from build() is gone at the end of the
    // statement, and the actions are run further down.
    auto recent = find (build(), "Recent Imports");
    EXPECT_TRUE (recent.enabled);
    EXPECT_EQ (textsOf (recent.submenu), juce::StringArray ({ "one.wav", "two.wav", "---", "Clear Recent Imports" }));

    // Page 0 is not a track page, so the import falls back to track 0 and the info text says so.
    // Page 4 below selects track 3, one less than the page number.
    processor->activePage.activePage.store (0);
    find (recent.submenu, "one.wav").action();
    ASSERT_EQ (e.imports.size(), 1u);
    EXPECT_EQ (e.imports[0].file, song);
    EXPECT_EQ (e.imports[0].track, 0);
    EXPECT_EQ (e.getInfoText(), "Imported into Audio Track A (open a track page to target it)");

    // Clears the earlier message, so the empty text checked below shows that an import from a
    // track page adds none.
    e.clearInfoText();
    processor->activePage.activePage.store (4);
    find (recent.submenu, "one.wav").action();
    find (recent.submenu, "two.wav").action();
    ASSERT_EQ (e.imports.size(), 3u);
    EXPECT_EQ (e.imports[1].track, 3);
    EXPECT_EQ (e.getInfoText(), "");
    EXPECT_EQ (e.imports[2].file, juce::File ("/gone/two.wav"));

    // Clearing empties the setting itself. The entries in hand do not change, so the disabled
    // state is read from a new build.
    find (recent.submenu, "Clear Recent Imports").action();
    EXPECT_EQ (SettingsManager().getValue (SettingsManager::recentImportsKey), "");
    EXPECT_FALSE (find (build(), "Recent Imports").enabled);
}

TEST_F (SettingsMenuTest, RecentImportLabelsAreThePlatformsFileNames)
{
    EXPECT_EQ (SettingsMenu::recentImportLabel ("/home/me/Music/Loop 1.wav"), "Loop 1.wav");
    EXPECT_EQ (SettingsMenu::recentImportLabel ("Loops/beat.flac"), "beat.flac");
    EXPECT_EQ (SettingsMenu::recentImportLabel ("beat.flac"), "beat.flac");
}

TEST_F (SettingsMenuTest, ImportFileAndFolderItemsFollowWhatExists)
{
    const auto song = folders.roots.temporary.getChildFile ("imported.wav");
    ASSERT_TRUE (song.replaceWithText ("RIFF"));
    makeEditor();
    // The three items depend on separate state: the active track's last import path, the current
    // session's folder and the list of stem folders from other sessions.
    processor->setTrackLastImportPath (processor->activeTrackIndex(), song.getFullPathName());
    processor->setSessionNumber (12345);
    ASSERT_TRUE (processor->getCurrentSessionFolder().createDirectory());
    editor->otherSessionStemFolders = { folders.roots.temporary.getChildFile ("a"), folders.roots.temporary.getChildFile ("b") };

    const auto menu = build();
    EXPECT_TRUE (find (menu, "Show Current Import In Folder").enabled);
    EXPECT_TRUE (find (menu, "Open Session Audio Folder").enabled);
    const auto& clear = find (menu, "Clear Stem Cache");
    EXPECT_TRUE (clear.enabled);
    clear.action();
    // Choosing the item raises a request to confirm and passes the byte count along with it.
    EXPECT_TRUE (processor->runtimeStatus.uiRequests.confirmClearStemCache.load());
    EXPECT_EQ (processor->runtimeStatus.uiRequests.clearStemCacheBytes.load(), 2000);

    // Each reveal asks the desktop; when no file browser can be started the info bar says so.
    for (const auto succeeds : { true, false })
    {
        SCOPED_TRACE (succeeds);
        editor->revealSucceeds = succeeds;
        editor->clearInfoText();
        editor->reveals.clear();
        const auto again = build();
        find (again, "Show Current Import In Folder").action();
        find (again, "Open Session Audio Folder").action();
        ASSERT_EQ (editor->reveals.size(), 2u);
        EXPECT_EQ (editor->reveals[0], song);
        EXPECT_EQ (editor->reveals[1], processor->getCurrentSessionFolder());
        // With revealSucceeds false both reveals fail, and the text names the session folder
        // because that was the later of the two.
        EXPECT_EQ (editor->getInfoText(),
                   succeeds ? juce::String() : "No file browser could be started to show " + processor->getCurrentSessionFolder().getFullPathName());
    }

    processor->setTrackLastImportPath (processor->activeTrackIndex(), folders.roots.temporary.getFullPathName());
    EXPECT_FALSE (find (build(), "Show Current Import In Folder").enabled) << "a folder is no import";
}

TEST_F (SettingsMenuTest, TogglesAndStopKeysNameTheirStateAndAskTheEditor)
{
    auto& e = makeEditor();
    auto& status = processor->runtimeStatus;
    // A toggle's text names what a click will do, not the current state: with fast resampling off
    // the item reads "Enable Fast", and with the prompt on it reads "Disable".
    status.fastResampleOnImport.exchange (false);
    status.alwaysPromptOriginalTempo.exchange (true);
    processor->stopKey.key.store (1);

    const auto menu = build();
    find (menu, "Enable Fast Resample on Import").action();
    find (menu, "Disable Always Prompt Original Tempo").action();
    EXPECT_EQ (e.hdResampleToggles, 1);
    EXPECT_EQ (e.promptTempoToggles, 1);

    // Key 1 is Shift+Spacebar and key 0 is Spacebar, so the tick sits on the second and choosing
    // the first passes 0 to the editor.
    const auto& keys = find (menu, "Choose Stopping Key").submenu;
    EXPECT_FALSE (find (keys, "Spacebar").ticked);
    EXPECT_TRUE (find (keys, "Shift+Spacebar").ticked);
    find (keys, "Spacebar").action();
    EXPECT_EQ (e.stopKeys, std::vector<int> { 0 });
}

TEST_F (SettingsMenuTest, TheScaleListTicksTheStoredPercentAndDisablesWhatDoesNotFit)
{
    // The Auto percent and the enabled states below depend on the display's size, so they hold on
    // the test screen only.
    if (! onTheTestScreen())
        GTEST_SKIP() << "needs the 1600 x 1200 test screen";
    auto& e = makeEditor();

    auto scales = find (build(), "Plugin Scale").submenu;
    EXPECT_EQ (scales.size(), 18u);
    EXPECT_EQ (scales[0].text, "Auto (90%)");
    EXPECT_TRUE (scales[0].ticked);
    // The percents start at index 2: of the 18 entries, Auto is at 0 and 16 are scale choices.
    for (size_t i = 2; i < scales.size(); ++i)
    {
        EXPECT_FALSE (scales[i].ticked) << scales[i].text;
        // getIntValue() reads the leading digits, so "80%" gives 80. At 110 percent the editor
        // would be about 1632 wide, more than the screen's 1600.
        EXPECT_EQ (scales[i].enabled, scales[i].text.getIntValue() <= 100) << scales[i].text;
    }

    find (scales, "80%").action();
    EXPECT_EQ (e.getStoredScalePercent(), 80);
    scales = find (build(), "Plugin Scale").submenu;
    EXPECT_FALSE (scales[0].ticked);
    EXPECT_TRUE (find (scales, "80%").ticked);
    // Auto is stored as 0, the same value that unreadable settings give.
    scales[0].action();
    EXPECT_EQ (e.getStoredScalePercent(), 0);
}

TEST (SettingsMenuScaleChoicesTest, AStoredPercentOffTheListIsInsertedInOrder)
{
    // 170 is not on the standard list of 16, so it is added between 150 and 200 and makes 17. A
    // stored 200 is already there and adds nothing, and neither does 0, even with 170 as the
    // second argument.
    const auto withStored = SettingsMenu::scaleChoices (170, 170);
    EXPECT_EQ (withStored.size(), 17);
    EXPECT_EQ (withStored.indexOf (170), withStored.indexOf (150) + 1);
    EXPECT_EQ (withStored[withStored.indexOf (170) + 1], 200);
    EXPECT_EQ (SettingsMenu::scaleChoices (0, 170).size(), 16) << "Auto inserts nothing";
    EXPECT_EQ (SettingsMenu::scaleChoices (200, 200).size(), 16);
}

TEST_F (SettingsMenuTest, AnItemChosenAfterTheEditorClosedDoesNothing)
{
    makeEditor();
    const auto menu = build();
    // The entries hold copies of the actions, which therefore outlive the editor. They must notice
    // that it is gone: the processor is still alive, yet its flag has to stay down.
    editor.reset();
    find (menu, "View Licence Agreement").action();
    find (menu, "Plugin Scale").submenu[0].action();
    EXPECT_FALSE (processor->runtimeStatus.uiRequests.showAgreement.load());
}
