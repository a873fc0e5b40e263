// A DAW keeps an X error handler of its own, and so does this host: Xlib's default one ends the
// process at the first error, and the framework installs its own only in a stand-alone program.
// The host and the plug-in each hold a display connection, so a window the plug-in has just
// destroyed can still be named in a request on the host's connection (the framework's focus
// checks walk the window tree); a host reports such an error and goes on.
#include <gtest/gtest.h>

#include <cstdio>

// After the test framework: Xlib's macros (None, Bool) would rename its words.
#include <X11/Xlib.h>

namespace
{
int reportXError (Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error, reported and passed over as a host does: %s (request %d, resource 0x%lx)\n", text,
                  (int) event->request_code, event->resourceid);
    return 0;
}

class HostXErrors : public ::testing::Environment
{
public:
    void SetUp() override { XSetErrorHandler (reportXError); }
};

const auto* registered = ::testing::AddGlobalTestEnvironment (new HostXErrors());
} // namespace
