#pragma once

// Keeps a plug-in instance off the display server until its editor is wanted. The framework's
// plug-in message thread starts the window system, and with it a display connection, as soon
// as an instance is made (falling back to ":0.0" without DISPLAY), so a host run without a
// display would come to depend on a server it never asked for. The plug-in module hands the
// framework a display opener that asks this gate first; every other build leaves the opener as
// it is.
class DisplayConnectionGate
{
public:
    // Message thread, before an editor is made: lets the display open from now on. A window system
    // that started while the gate was shut holds no display and is dropped, so that the editor's
    // first use of it connects.
    static void openForEditor();
    static bool isOpen() noexcept;
};
