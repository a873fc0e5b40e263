/*
 * Converts between the host's state bytes and XML. The read side checks size, then magic, then
 * length, so the header is only touched once eight bytes are known to exist.
 */
#include "plugin/core/StateBlob.h"

std::unique_ptr<juce::XmlElement> StateBlob::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return nullptr;

    // With 20 bytes given and a length field of 100, only the 12 bytes after the header are
    // parsed.
    const auto textBytes = juce::jmin (static_cast<size_t> (length), static_cast<size_t> (sizeInBytes - 8));
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (textBytes)));
}

void StateBlob::write (const juce::XmlElement& xml, juce::MemoryBlock& dest)
{
    juce::AudioProcessor::copyXmlToBinary (xml, dest);
}
