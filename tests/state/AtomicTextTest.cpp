/*
 * Checks that a text can be read on one thread while another replaces it, and that copies of it do
 * not follow each other's changes.
 */
#include "plugin/state/AtomicText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (AtomicText, readersSeeWholeTextsWhileTheWriterReplacesThem)
{
    // Length and letter both differ, so a mix of the two equals neither.
    const juce::String first = juce::String::repeatedString ("a", 200);
    const juce::String second = juce::String::repeatedString ("b", 300);
    AtomicText text (first);
    std::atomic<bool> writing { true };
    std::atomic<int> torn { 0 };

    std::thread reader ([&] {
        while (writing.load())
        {
            const auto seen = text.get();
            if (seen != first && seen != second)
                torn.fetch_add (1);
        }
    });

    // Building the string from raw characters gives it storage of its own, where a plain copy
    // would share first's buffer.
    for (int i = 0; i < 20000; ++i)
        text.set ((i % 2) == 0 ? second : juce::String (first.toRawUTF8()));
    writing = false;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}

TEST (AtomicText, copiesShareTheTextAndStayIndependent)
{
    AtomicText original ("Loop");
    AtomicText copy (original);
    copy = "Other";
    EXPECT_EQ (original.get(), "Loop");
    EXPECT_EQ (copy.get(), "Other");
    original = copy;
    EXPECT_TRUE (original == copy);
}
