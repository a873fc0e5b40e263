#pragma once

#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/PluginProcessorEditor.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/RealtimeScreen.h"
#include "plugin/ui/screen/keyboard/ComputerKeyboard.h"
#include "ui/commands/EditorCommandsFixture.h"

#include <set>
#include <vector>

namespace korvo::test
{
// The real editor over a prepared processor, with its main screen. The screen's keyboard reads a
// key state the test sets and reports what it would play; the import hook records its requests.
class ScreenFixture : public EditorCommandsFixture
{
protected:
    struct Played
    {
        int track, index;
        bool saved;
        bool operator== (const Played& o) const { return track == o.track && index == o.index && saved == o.saved; }
    };
    struct Imported
    {
        juce::String path;
        int track;
    };

    void SetUp() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        EditorCommandsFixture::SetUp();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        makeEditor();
    }

    void TearDown() override
    {
        editorComponent.reset();
        EditorCommandsFixture::TearDown();
    }

    void makeEditor()
    {
        editorComponent = std::make_unique<PluginProcessorEditor> (*processor);
        screen = dynamic_cast<RealtimeScreen*> (&editorComponent->getRootInterface().getScreenArea());
        ASSERT_NE (screen, nullptr);
        screen->getKeyboard().setActions ({
            [this] (int track, int chop) { played.push_back ({ track, chop, false }); },
            [this] (int track, int savedChop) { played.push_back ({ track, savedChop, true }); },
            [this] (int chop) { released.push_back ({ -1, chop, false }); },
            [this] (int track, int savedChop) { released.push_back ({ track, savedChop, true }); },
            [this] (juce::juce_wchar c) { return down.count (c) > 0; },
            [this] { return modifiers; },
        });
        screenCommands().queries().queueFileImport = [this] (const juce::String& path, int track) {
            imported.push_back ({ path, track });
            return true;
        };
        // The application opens with the projects card; the user closes it.
        model().runtimeStatus.uiRequests.showProjects.store (false);
        screen->tick();
    }

    EditorCommands& screenCommands() { return editorComponent->getCommands(); }
    ComputerKeyboard& keys() { return screen->getKeyboard(); }

    void showPage (int page)
    {
        model().activePage.activePage.store (page);
        screen->tick();
    }

    void press (juce::juce_wchar c)
    {
        down.insert (c);
        keys().keyStateChanged();
    }
    void lift (juce::juce_wchar c)
    {
        down.erase (c);
        keys().keyStateChanged();
    }

    bool standalone = true;
    std::unique_ptr<PluginProcessorEditor> editorComponent;
    RealtimeScreen* screen = nullptr;
    std::vector<Played> played, released;
    std::vector<Imported> imported;
    std::set<juce::juce_wchar> down;
    juce::ModifierKeys modifiers;
};
} // namespace korvo::test
