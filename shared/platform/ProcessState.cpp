#include "shared/platform/ProcessState.h"

#include <juce_core/juce_core.h>

bool ProcessState::isStopped (pid_t pid)
{
    if (pid <= 0)
        return false;
    // The state follows the command name, which is in parentheses and may hold any character.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return state.startsWithChar ('T') || state.startsWithChar ('t');
}
