/*
 * Builds the settings popup anew each time it is shown, so its labels, ticks and greyed items
 * match the processor and editor at that moment. The popup runs asynchronously, so a choice may
 * arrive after the state has changed or this object has gone: actions that need the menu go
 * through guarded(), and those that depend on a file or folder look it up again. The actions
 * mostly hand work on, by raising request flags on the processor or calling the editor.
 */
#include "plugin/ui/editor/SettingsMenu.h"

#include "plugin/core/PluginProcessor.h"
#include "plugin/ui/editor/EditorTexts.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"

namespace
{
// Keep these ascending, because scaleChoices() inserts into them in sorted order, and in multiples
// of 10 within 50 to 400, because setPluginScale() rounds and clamps anything else to a different
// percent than the label shows.
constexpr int fixedScaleChoices[] = { 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 200, 250, 300, 350, 400 };

juce::File currentSessionFolder (PluginProcessor& processor) { return processor.getCurrentSessionFolder(); }

// A path that is empty or relative gives an empty File, for which existsAsFile() is false. The
// check comes first because juce::File expects an absolute path.
juce::File activeImportFile (PluginProcessor& processor)
{
    const auto path = processor.getTrackLastImportPath (processor.activeTrackIndex());
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

SettingsMenu::SettingsMenu (PluginProcessorEditor& owner) : editor (owner) {}

SettingsMenu::~SettingsMenu() = default;

// Wraps an action so that it runs only while this menu object exists. The action receives the menu
// as an argument when it is called, which is why the item lambdas take self and do not capture
// this.
std::function<void()> SettingsMenu::guarded (std::function<void (SettingsMenu&)> action)
{
    const juce::Component::SafePointer<SettingsMenu> menu (this);
    return [menu, action = std::move (action)] {
        if (menu != nullptr)
            action (*menu);
    };
}

void SettingsMenu::showMenu (juce::Component& target)
{
    auto menu = buildPopupMenu();
    menu.setLookAndFeel (&lookAndFeel);
    // Once the menus' windows are gone the whole editor paints again: a window that closes as a
    // choice starts an import is not always repainted under by the system, which would leave the
    // menu's picture on the screen.
    const juce::Component::SafePointer<juce::Component> shown (&editor);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&target)
                            .withMousePosition()
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards),
                        [shown] (int) {
                            if (shown != nullptr)
                                shown->repaint();
                        });
}

// Without a desktop session or a file browser nothing would show, so the info bar says so.
void SettingsMenu::reveal (const juce::File& target)
{
    if (! editor.revealInFileBrowser (target))
        editor.setInfoText (EditorTexts::noFileBrowser + target.getFullPathName());
}

juce::String SettingsMenu::recentImportLabel (const juce::String& path)
{
    // Only the name is wanted, so the path is not checked: a stored path that isn't valid on this
    // system can still be labelled. "/music/loop.wav" shows as "loop.wav".
    return juce::File::createFileWithoutCheckingPath (path).getFileName();
}

juce::Array<int> SettingsMenu::scaleChoices (int storedPercent, int currentPercent)
{
    juce::Array<int> choices;
    for (const auto percent : fixedScaleChoices)
        choices.add (percent);
    // A fixed scale limited by the display can fall between the listed choices: with 400 stored
    // and 160 the largest fit, 160 is inserted between 150 and 200 so that there is an item to
    // tick. Auto needs no such entry, as its own item shows its percent.
    if (storedPercent > 0 && ! choices.contains (currentPercent))
    {
        juce::DefaultElementComparator<int> ascending;
        choices.addSorted (ascending, currentPercent);
    }
    return choices;
}

juce::PopupMenu SettingsMenu::buildPopupMenu()
{
    auto& processor = editor.getProcessor();
    juce::PopupMenu menu;

    menu.addItem ("View Licence Agreement", true, false, guarded ([] (SettingsMenu& self) {
        self.editor.getProcessor().runtimeStatus.uiRequests.showAgreement.exchange (true);
    }));
    // Needs no guard, since the action uses neither the menu nor the editor.
    menu.addItem ("View Manual", true, false, [] {
        const juce::String address (EditorTexts::manualAddress);
        if (address.isNotEmpty())
            juce::URL (address).launchInDefaultBrowser();
    });
    menu.addSeparator();

    const auto recent = processor.getRecentImports();
    menu.addSubMenu ("Recent Imports", buildRecentImportsMenu (recent), ! recent.isEmpty());

    menu.addItem ("Show Current Import In Folder", activeImportFile (processor).existsAsFile(), false,
                  guarded ([] (SettingsMenu& self) {
                      // Looked up again because the file may have been removed, or another track
                      // made active, while the menu was open.
                      const auto file = activeImportFile (self.editor.getProcessor());
                      if (file.existsAsFile())
                          self.reveal (file);
                  }));
    menu.addItem ("Open Session Audio Folder", currentSessionFolder (processor).isDirectory(), false,
                  guarded ([] (SettingsMenu& self) {
                      const auto folder = currentSessionFolder (self.editor.getProcessor());
                      if (folder.isDirectory())
                          self.reveal (folder);
                  }));
    menu.addItem ("Clear Stem Cache", ! editor.listOtherSessionStemFolders().isEmpty(), false,
                  guarded ([] (SettingsMenu& self) {
                      // The folders are listed and measured only when the item is chosen. Nothing
                      // is deleted here: the total is passed along with the request, so folders of
                      // 30 and 50 bytes raise it with 80.
                      std::int64_t bytes = 0;
                      for (const auto& folder : self.editor.listOtherSessionStemFolders())
                          bytes += self.editor.folderSizeInBytes (folder);
                      self.editor.getProcessor().runtimeStatus.uiRequests.raiseClearStemCache (bytes);
                  }));
    menu.addSeparator();

    // The label names what a click will do, so it is the opposite of the present state: with fast
    // resampling on, the item offers HD.
    const auto fastResample = processor.runtimeStatus.fastResampleOnImport.load();
    menu.addItem (fastResample ? "Enable HD Resample on Import" : "Enable Fast Resample on Import", true, false,
                  guarded ([] (SettingsMenu& self) { self.editor.toggleHdResample(); }));
    const auto alwaysPrompt = processor.runtimeStatus.alwaysPromptOriginalTempo.load();
    menu.addItem (alwaysPrompt ? "Disable Always Prompt Original Tempo" : "Enable Always Prompt Original Tempo", true, false,
                  guarded ([] (SettingsMenu& self) { self.editor.toggleAlwaysPromptOriginalTempo(); }));
    menu.addSeparator();

    menu.addSubMenu ("Choose Stopping Key", buildStopKeyMenu());
    menu.addSeparator();
    menu.addSubMenu ("Plugin Scale", buildScaleMenu());
    return menu;
}

juce::PopupMenu SettingsMenu::buildRecentImportsMenu (const juce::StringArray& recent)
{
    juce::PopupMenu submenu;
    for (const auto& path : recent)
    {
        if (path.isEmpty())
            continue;
        // The path is captured by value because the list it comes from is gone by the time an item
        // is chosen.
        submenu.addItem (recentImportLabel (path), true, false, guarded ([path] (SettingsMenu& self) {
            auto& processor = self.editor.getProcessor();
            const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
            self.editor.importRecentFile (file, processor.activeTrackIndex());
            if (file.existsAsFile() && processor.activePage.activePage.load() == 0)
                self.editor.setInfoText (EditorTexts::importedIntoFirstTrack);
        }));
    }

    if (! recent.isEmpty())
        submenu.addSeparator();
    // Added even for an empty list, but greyed then. Choosing it overwrites the setting with an
    // empty value.
    submenu.addItem ("Clear Recent Imports", ! recent.isEmpty(), false, guarded ([] (SettingsMenu& self) {
        self.settings.setValue (SettingsManager::recentImportsKey, {});
    }));
    return submenu;
}

juce::PopupMenu SettingsMenu::buildStopKeyMenu()
{
    // The tick follows the stored code, 0 or 1; any other value would leave both items unticked.
    const auto stopKey = editor.getProcessor().stopKey.key.load();
    juce::PopupMenu submenu;
    submenu.addItem ("Spacebar", true, stopKey == 0, guarded ([] (SettingsMenu& self) { self.editor.setStopKey (0); }));
    submenu.addItem ("Shift+Spacebar", true, stopKey == 1, guarded ([] (SettingsMenu& self) { self.editor.setStopKey (1); }));
    return submenu;
}

juce::PopupMenu SettingsMenu::buildScaleMenu()
{
    const auto stored = editor.getStoredScalePercent();
    const auto current = editor.getCurrentScalePercent();
    // This is the largest percent that fits, used to grey out bigger choices; the percent Auto
    // would use is computed separately for its label, even while a fixed scale is set.
    const auto largestFit = PluginProcessorEditor::computeAutoScalePercent (editor);

    juce::PopupMenu submenu;
    submenu.addItem ("Auto (" + juce::String (PluginProcessorEditor::computeDefaultScalePercent (editor)) + "%)", true,
                     stored == 0, guarded ([] (SettingsMenu& self) { self.editor.setPluginScaleAuto(); }));
    submenu.addSeparator();
    // The tick marks the percent in effect, not the stored one. With 400 stored and 160 the
    // largest fit, 160 is ticked and 200 upwards are greyed; choosing 160 then replaces the stored
    // 400.
    for (const auto percent : scaleChoices (stored, current))
        submenu.addItem (juce::String (percent) + "%", percent <= largestFit, stored > 0 && percent == current,
                         guarded ([percent] (SettingsMenu& self) { self.editor.setPluginScale (percent); }));
    return submenu;
}
