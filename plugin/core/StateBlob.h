#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The host state blob: the framework's binary XML form ("VC2!" magic, a 32-bit length, the UTF-8
// text and a closing zero byte). Reading never trusts the length field beyond the bytes given.
class StateBlob
{
public:
    static constexpr std::uint32_t magic = 0x21324356;

    // The largest blob accepted; anything larger is refused before any copy is made.
    static constexpr int maxBytes = 256 * 1024 * 1024;

    // Null when the bytes are not a blob or its text is not XML.
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    static void write (const juce::XmlElement& xml, juce::MemoryBlock& dest);
};
