#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// Every input of the fuzz corpus, the ones that once broke the framework's parser among them,
// runs through the fuzz target's checks in the ordinary test build too; a failed check aborts.
TEST (FuzzCorpusReplay, everyCorpusInputReadsIntoSoundRecords)
{
    const juce::File corpus (KORVO_STATE_FUZZ_CORPUS);
    const auto inputs = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (inputs.size(), 7);
    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes)) << input.getFullPathName();
        EXPECT_EQ (LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}
