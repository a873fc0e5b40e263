#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace korvo::test
{
// The tree as the host blob, preset and project files carry it: XML text, parsed back.
inline juce::ValueTree throughXmlText (const juce::ValueTree& tree)
{
    const auto text = tree.toXmlString();
    return juce::ValueTree::fromXml (text);
}

// A tree of the given type with "version" and the given properties, as a hand-edited file has it.
// A fresh folder that is removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (juce::File::createTempFile ("korvo-test"))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& getFile() const noexcept { return folder; }

private:
    juce::File folder;
};

inline juce::ValueTree makeTree (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties, bool withVersion = true)
{
    juce::ValueTree tree { juce::Identifier (type) };
    if (withVersion)
        tree.setProperty ("version", 1, nullptr);
    for (const auto& [name, value] : properties)
        tree.setProperty (juce::Identifier (name), value, nullptr);
    return tree;
}
} // namespace korvo::test
