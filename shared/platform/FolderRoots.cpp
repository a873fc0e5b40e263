/*
 * Hands out the base folders in force: an override kept in one mutex-guarded slot when there is
 * one, else a set read from the system at first need. ScopedOverride saves the slot's content and
 * puts it back, so overrides nest as long as they end in the reverse order of their creation.
 * Callers get a copy, which does not follow later overrides.
 */
#include "shared/platform/FolderRoots.h"

#include <mutex>
#include <optional>

namespace
{
struct InstalledRoots
{
    std::mutex lock;
    std::optional<FolderRoots> roots;
};

InstalledRoots& installedRoots()
{
    static InstalledRoots instance;
    return instance;
}

const FolderRoots& systemRoots()
{
    // Resolving the documents folder reads the user's folder configuration, so it is done once.
    static const FolderRoots roots = FolderRoots::fromSystem();
    return roots;
}
} // namespace

FolderRoots FolderRoots::fromSystem()
{
    FolderRoots roots;
    roots.userDocuments = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    roots.userApplicationData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    roots.commonApplicationData = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    roots.temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    return roots;
}

FolderRoots FolderRoots::underFolder (const juce::File& base)
{
    FolderRoots roots;
    roots.userDocuments = base.getChildFile ("Documents");
    roots.userApplicationData = base.getChildFile ("Application Data");
    roots.commonApplicationData = base.getChildFile ("Common Data");
    roots.temporary = base.getChildFile ("Temp");
    return roots;
}

FolderRoots FolderRoots::installed()
{
    auto& installed = installedRoots();
    {
        // The lock covers only the test and the copy; it is released before systemRoots, whose
        // first call queries the system.
        const std::lock_guard<std::mutex> guard (installed.lock);
        if (installed.roots.has_value())
            return *installed.roots;
    }
    return systemRoots();
}

FolderRoots::ScopedOverride::ScopedOverride (const FolderRoots& roots)
{
    auto& installed = installedRoots();
    const std::lock_guard<std::mutex> guard (installed.lock);
    hadPrevious = installed.roots.has_value();
    if (hadPrevious)
        previous = *installed.roots;
    installed.roots = roots;
}

FolderRoots::ScopedOverride::~ScopedOverride()
{
    auto& installed = installedRoots();
    const std::lock_guard<std::mutex> guard (installed.lock);
    // An empty slot has to become empty again: assigning the default-made previous would install
    // four empty paths as an override.
    if (hadPrevious)
        installed.roots = previous;
    else
        installed.roots.reset();
}
