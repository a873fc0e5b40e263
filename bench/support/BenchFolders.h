#pragma once

#include "shared/platform/FolderRoots.h"
#include "shared/platform/PrivateTempFolder.h"

#include <memory>

// Every folder root of a benchmark in a private scratch tree, so that no real settings, sessions
// or presets are touched; the tree goes with the object.
class BenchFolders
{
public:
    explicit BenchFolders (const char* name)
    {
        juce::String error;
        base.create (name, error);
        roots = FolderRoots::underFolder (base.getFolder());
        roots.temporary.createDirectory();
        installed = std::make_unique<FolderRoots::ScopedOverride> (roots);
    }

    PrivateTempFolder base;
    FolderRoots roots;
    std::unique_ptr<FolderRoots::ScopedOverride> installed;
};
