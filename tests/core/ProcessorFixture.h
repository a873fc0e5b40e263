#pragma once

#include "core/TemporaryRoots.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/state/tree/StateXml.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvo::test
{
// A processor whose folders (settings, user data, tools) all live in a fresh private tree.
class ProcessorFixture : public testing::Test
{
protected:
    void TearDown() override { processor.reset(); }

    PluginProcessor& makeProcessor()
    {
        processor.reset();
        processor = std::make_unique<PluginProcessor>();
        return *processor;
    }

    TemporaryRoots folders;
    juce::File base = folders.roots.temporary;
    std::unique_ptr<PluginProcessor> processor;
};

// The document inside a host state blob, or null.
inline std::unique_ptr<juce::XmlElement> readBlob (const void* data, size_t size)
{
    juce::String error;
    return StateXml::readBlob (data, size, error);
}

// A play head that answers with whatever the test sets.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};
        return info;
    }

    bool answers = true;
    PositionInfo info;
};
} // namespace korvo::test
