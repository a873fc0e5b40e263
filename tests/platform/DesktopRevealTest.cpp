/*
 * Checks what the desktop helpers start by putting a small script named xdg-open first in PATH and
 * reading what it wrote down. Each test sets DISPLAY and PATH for its own duration, calls the
 * helper and then waits for the record, or makes sure that none appears. The fixture makes the
 * script and the search path, but a test has to put that path in force itself.
 */
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Sets an environment variable for the life of the object (unset when value is null).
class ScopedEnvironment
{
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The old value is copied, since changing the variable may invalidate what getenv
    // returned.
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old), hadValue = true;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        // A variable that was set but empty comes back empty, and one that was missing is removed
        // again.
        if (hadValue)
            setenv (name, previous.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

class DesktopRevealTest : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (scratch.create ("korvo-reveal", error)) << error;
        // A stand-in file browser that writes down how many arguments it got and the first one.
        const auto tools = scratch.getFolder().getChildFile ("bin");
        ASSERT_TRUE (tools.createDirectory());
        const auto opener = tools.getChildFile ("xdg-open");
        // The script writes to a ".part" file and then renames it, so waitForRecord cannot find a
        // record that is half written.
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName() + ".part\"\n"
                                             "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        path = tools.getFullPathName() + ":" + juce::String (std::getenv ("PATH"));
    }

    juce::String waitForRecord()
    {
        // Waits up to 200 x 10 ms, about two seconds. If nothing was recorded the text comes back
        // empty and the caller's comparison fails.
        for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        return record.loadFileAsString();
    }

    PrivateTempFolder scratch;
    juce::File record = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("korvo-reveal", ".txt");
    juce::String path;
};
} // namespace

TEST_F (DesktopRevealTest, ShowsTheFoldersPathAsOneArgumentWithoutAShell)
{
    // A space, both kinds of quotes, a semicolon and a command substitution: a shell would split
    // this name or create a file called x.
    const auto folder = scratch.getFolder().getChildFile ("a b'c\"d;$(touch x)");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("take 1.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));

    const ScopedEnvironment display ("DISPLAY", ":71");
    const ScopedEnvironment tools ("PATH", path.toRawUTF8());
    ASSERT_TRUE (DesktopReveal::revealInFileBrowser (file));
    EXPECT_EQ (waitForRecord(), "1|" + folder.getFullPathName()) << "a file shows its folder";
    EXPECT_FALSE (folder.getChildFile ("x").exists());
    record.deleteFile();
}

TEST_F (DesktopRevealTest, StartsNothingWithoutADesktopOrAFile)
{
    const ScopedEnvironment tools ("PATH", path.toRawUTF8());
    {
        const ScopedEnvironment display ("DISPLAY", nullptr);
        const ScopedEnvironment wayland ("WAYLAND_DISPLAY", nullptr);
        EXPECT_FALSE (DesktopReveal::hasDesktopSession());
        EXPECT_FALSE (DesktopReveal::revealInFileBrowser (scratch.getFolder()));
    }
    // Now a desktop is announced, so the missing file is the only reason left to refuse.
    const ScopedEnvironment display ("DISPLAY", ":71");
    EXPECT_FALSE (DesktopReveal::revealInFileBrowser (scratch.getFolder().getChildFile ("gone")));
    // A program started by mistake would run on its own, so it gets a moment to leave its record.
    juce::Thread::sleep (100);
    EXPECT_FALSE (record.existsAsFile());
}

// A web address goes to the browser as one argument, whatever it holds; only https: addresses go.
TEST_F (DesktopRevealTest, OpensOnlyAnHttpsAddressAsOneArgument)
{
    const ScopedEnvironment display ("DISPLAY", ":71");
    const ScopedEnvironment tools ("PATH", path.toRawUTF8());
    for (const auto* refused : { "file:///etc/passwd", "javascript:alert(1)", "http://example.net/" })
        EXPECT_FALSE (DesktopReveal::openWebAddress (refused)) << refused;
    juce::Thread::sleep (100);
    EXPECT_FALSE (record.existsAsFile());

    // The ampersand, semicolon and substitution would each mean something to a shell, yet the
    // record must show one unchanged argument.
    const juce::String address ("https://www.ambreldsp.example/offer?a=1&b=2;$(touch x)");
    ASSERT_TRUE (DesktopReveal::openWebAddress (address));
    EXPECT_EQ (waitForRecord(), "1|" + address);
    record.deleteFile();
}
