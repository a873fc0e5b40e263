#pragma once

#include <juce_core/juce_core.h>

#include "shared/platform/PrivateTempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace korvo::test
{
// A fuzz target's seed inputs are made when it starts, in code, rather than checked in: from
// LLVMFuzzerInitialize, the seeds are written into the first corpus folder on the command line
// (the run's own working corpus) unless a file of that name is there already. Runs that replay
// single files (no folder argument) get no seeds.
using FuzzSeeds = std::map<std::string, juce::MemoryBlock>;

inline void writeFuzzSeeds (int argc, char** argv, const std::function<FuzzSeeds()>& makeSeeds)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] == '-')
            continue;
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (! folder.isDirectory())
            return;
        for (const auto& [name, bytes] : makeSeeds())
        {
            const auto seed = folder.getChildFile (name);
            if (! seed.existsAsFile())
                seed.replaceWithData (bytes.getData(), bytes.getSize());
        }
        return;
    }
}

inline juce::MemoryBlock seedOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

// A fuzz target found a fault: said on the error stream, then the run stops there.
[[noreturn]] inline void fuzzFailure (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "%s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// A private folder for the files a fuzz target writes its inputs to, made on first use.
inline const juce::File& fuzzWorkFolder()
{
    static PrivateTempFolder folder;
    if (! folder.isValid())
    {
        juce::String error;
        if (! folder.create ("korvo-fuzz", error))
            fuzzFailure ("no work folder:", error);
    }
    return folder.getFolder();
}

// The selector byte that picks a fuzz target's door, then the door's own bytes.
inline juce::MemoryBlock withSelector (std::uint8_t selector, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock seed (&selector, 1);
    seed.append (bytes.getData(), bytes.getSize());
    return seed;
}
} // namespace korvo::test

// Defines the target's LLVMFuzzerInitialize: the seeds that makeSeeds returns go into the corpus.
#define KORVO_FUZZ_SEEDS(makeSeeds)                                 \
    extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)   \
    {                                                               \
        korvo::test::writeFuzzSeeds (*argc, *argv, makeSeeds);      \
        return 0;                                                   \
    }
