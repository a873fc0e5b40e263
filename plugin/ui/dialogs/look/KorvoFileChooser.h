#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The asynchronous chooser of the open and export dialogs: the framework's own browser, never a
// desktop portal, so it looks and behaves the same on every system. It keeps what it was made with
// so that its owner (and a test) can tell which chooser is open.
class KorvoFileChooser : public juce::FileChooser
{
public:
    KorvoFileChooser (const juce::String& titleText, const juce::File& initial, const juce::String& patterns)
        : juce::FileChooser (titleText, initial, patterns, false), chooserTitle (titleText), initialLocation (initial),
          filePatterns (patterns)
    {
    }

    // The callback runs on the message thread when the user closes the chooser; its results are
    // empty when the user cancelled. The owner keeps the chooser alive until then.
    void launchAsync (int flags, std::function<void (const juce::FileChooser&)> callback)
    {
        launchFlags = flags;
        juce::FileChooser::launchAsync (flags, std::move (callback));
    }

    const juce::String chooserTitle;
    const juce::File initialLocation;
    const juce::String filePatterns;
    int launchFlags = 0;
};
