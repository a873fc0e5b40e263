#pragma once

#include <juce_core/juce_core.h>

// The file through which a running Korvo Audio Capture tells plug-ins its port and token. It lives
// in a folder only this user can enter and is itself readable by this user alone.
class CaptureRendezvous
{
public:
    // "<application data>/Korvo Audio Capture/rendezvous" under the installed folder roots.
    static juce::File defaultFile();

    // The two lines: the leading decimal digits of the first give the port (> 0), the second,
    // trimmed, the token (not empty).
    static bool parse (const juce::String& text, int& port, juce::String& token);

    // False unless the path is a file owned by this user that parses.
    static bool read (const juce::File& file, int& port, juce::String& token);

    // Creates the folder (0700) when missing and replaces the file as a whole (0600), never
    // writing through a link.
    static bool write (const juce::File& file, int port, const juce::String& token, juce::String& error);
};
