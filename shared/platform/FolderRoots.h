#pragma once

#include <juce_core/juce_core.h>

// The system folders that every folder of the product is derived from. The product takes them
// from the system once; a test installs its own roots (a temporary tree) in code, so nothing
// switches the product's folders through the environment.
class FolderRoots
{
public:
    juce::File userDocuments;
    juce::File userApplicationData;
    juce::File commonApplicationData;
    juce::File temporary;

    // The system's special folders.
    static FolderRoots fromSystem();

    // Every root a child folder of base ("Documents", "Application Data", "Common Data", "Temp"),
    // none created.
    static FolderRoots underFolder (const juce::File& base);

    // The roots in force: the installed override when one exists, else the system's.
    static FolderRoots installed();

    // Installs roots for its lifetime and puts the previous ones back when it ends.
    class ScopedOverride;
};

class FolderRoots::ScopedOverride
{
public:
    explicit ScopedOverride (const FolderRoots& roots);
    ~ScopedOverride();

    ScopedOverride (const ScopedOverride&) = delete;
    ScopedOverride& operator= (const ScopedOverride&) = delete;

private:
    bool hadPrevious = false;
    FolderRoots previous;
};
