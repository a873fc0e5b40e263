#pragma once

#include <juce_core/juce_core.h>

// Shows a file or a folder in the desktop's file browser, or a web address in its browser,
// through xdg-open started with an argument vector and never through a shell. A file shows its
// folder. Nothing is started when no desktop session is running. Any thread; the child is reaped in the background.
struct DesktopReveal
{
    static bool hasDesktopSession();
    // False when nothing was started (no session, nothing at that path, xdg-open missing).
    static bool revealInFileBrowser (const juce::File& target);
    // Opens an https: address in the desktop's browser, the address passed as one argument.
    static bool openWebAddress (const juce::String& address);
};
