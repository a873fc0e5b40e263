// The window system's class comes with the framework's X headers, which must be asked for before
// its interface header is first read: this file is kept out of the precompiled headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shared/platform/DisplayConnectionGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace
{
std::atomic<bool> gateOpen { false };
} // namespace

void DisplayConnectionGate::openForEditor()
{
    if (gateOpen.exchange (true))
        return;

    if (const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (! windowSystem->isX11Available())
            juce::XWindowSystem::deleteInstance();
}

bool DisplayConnectionGate::isOpen() noexcept
{
    return gateOpen.load();
}
