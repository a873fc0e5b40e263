// Linked into the plug-in module alone, with -Wl,--wrap=dlsym: the framework finds the display
// opener by name when its window system starts, and gets one that asks DisplayConnectionGate
// first. While the gate is shut it finds no display, as on a machine without one; the window
// system then runs without it until the gate drops it for the first editor.
#include "shared/platform/DisplayConnectionGate.h"

#include <atomic>
#include <cstring>

struct _XDisplay;

extern "C" void* __real_dlsym (void* handle, const char* name);
extern "C" void* __wrap_dlsym (void* handle, const char* name);

namespace
{
using OpenDisplay = _XDisplay* (*) (const char*);

std::atomic<OpenDisplay> systemOpenDisplay { nullptr };

_XDisplay* openDisplayOnceAnEditorIsWanted (const char* name)
{
    const auto open = systemOpenDisplay.load();
    return DisplayConnectionGate::isOpen() && open != nullptr ? open (name) : nullptr;
}
} // namespace

extern "C" void* __wrap_dlsym (void* handle, const char* name)
{
    auto* found = __real_dlsym (handle, name);
    if (found == nullptr || name == nullptr || std::strcmp (name, "XOpenDisplay") != 0)
        return found;
    systemOpenDisplay.store (reinterpret_cast<OpenDisplay> (found));
    return reinterpret_cast<void*> (&openDisplayOnceAnEditorIsWanted);
}
