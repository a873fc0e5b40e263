// Makes random session blobs and compares blobs record by record, for the round trip of a
// session through the VST3 bundle loaded in the test host:
//   korvo_session_blob_tool write <folder> <count>     writes session-<n>.blob, n = 0..count-1
//   korvo_session_blob_tool compare <folderA> <folderB> every blob of A equals its twin in B
#include "core/RandomSession.h"
#include "core/TemporaryRoots.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock blob;
    file.loadFileAsData (blob);
    return blob;
}

void restore (PluginProcessor& p, const juce::MemoryBlock& blob)
{
    // getSize() counts in size_t while the JUCE state call takes an int, hence the narrowing cast.
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

int write (const juce::File& folder, int count)
{
    if (! folder.createDirectory())
        return 2;
    for (int n = 0; n < count; ++n)
    {
        // A new processor for each session keeps state from session n out of session n + 1.
        auto p = std::make_unique<PluginProcessor>();
        // The seed depends on n alone, so session 7 is drawn from seed 1007 whatever the count is,
        // and a longer run begins with the same seeds as a shorter one.
        juce::Random random (1000 + n);
        korvo::test::fillRandomSession (*p, random);
        juce::MemoryBlock blob;
        p->getStateInformation (blob);
        if (! folder.getChildFile ("session-" + juce::String (n) + ".blob").replaceWithData (blob.getData(), blob.getSize()))
            return 2;
    }
    return 0;
}

// The expected folder drives the loop, without its subfolders, so a blob found only in the actual
// folder is not reported.
int compare (const juce::File& expectedFolder, const juce::File& actualFolder)
{
    int failures = 0, compared = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (expectedFolder, false, "*.blob"))
    {
        const auto actualFile = actualFolder.getChildFile (entry.getFile().getFileName());
        if (! actualFile.existsAsFile())
        {
            std::cerr << "missing " << actualFile.getFullPathName() << "\n";
            // A missing twin counts as a failure but not as compared: three blobs with one twin
            // missing and two equal print "2 sessions compared, 1 differ" and return 1.
            ++failures;
            continue;
        }
        auto expected = std::make_unique<PluginProcessor>();
        auto actual = std::make_unique<PluginProcessor>();
        // Both blobs go through a processor, so the check is on the sessions they restore to and
        // not on their bytes.
        restore (*expected, load (entry.getFile()));
        restore (*actual, load (actualFile));
        const auto same = korvo::test::sameSession (*expected, *actual);
        if (! same)
        {
            std::cerr << entry.getFile().getFileName() << ": " << same.message() << "\n";
            ++failures;
        }
        ++compared;
    }
    std::cout << compared << " sessions compared, " << failures << " differ\n";
    // Requiring at least one comparison makes an empty or mistyped folder fail instead of passing
    // with nothing checked.
    return failures == 0 && compared > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE has to be running before a processor is made and has to outlast the last one, so this
    // object lives until main returns.
    juce::ScopedJuceInitialiser_GUI framework;
    korvo::test::TemporaryRoots folders;

    const juce::String command (argc > 1 ? argv[1] : "");
    if (command == "write" && argc == 4)
        return write (juce::File (argv[2]), juce::String (argv[3]).getIntValue());
    if (command == "compare" && argc == 4)
        return compare (juce::File (argv[2]), juce::File (argv[3]));

    std::cerr << "usage: korvo_session_blob_tool write <folder> <count> | compare <expected> <actual>\n";
    return 2;
}
