#pragma once

#include "shared/capture-protocol/CaptureProtocol.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace korvo::test
{
// A capture fuzz input is a run of messages, each a 16-bit little-endian length and then that
// many bytes of payload, as one side hands them to its message handler in turn. A payload that
// does not decode ends the run, as it ends the connection. Inputs past 64 KB are passed over:
// they reach nothing that smaller ones do not. Returns 0, as a fuzz target does.
inline int forEachCaptureMessage (const std::uint8_t* data, std::size_t size, const std::function<void (const juce::ValueTree&)>& handle)
{
    if (size > (1u << 16))
        return 0;
    std::size_t pos = 0;
    while (size - pos >= 2)
    {
        const std::size_t length = (std::size_t) data[pos] | ((std::size_t) data[pos + 1] << 8);
        pos += 2;
        if (length > size - pos)
            return 0;
        const auto message = KorvoCaptureIpc::decodeCaptureMessage (data + pos, length);
        pos += length;
        if (! message.isValid())
            return 0;
        handle (message);
    }
    return 0;
}

inline juce::MemoryBlock captureMessagesInput (std::initializer_list<juce::ValueTree> messages)
{
    juce::MemoryBlock input;
    for (const auto& message : messages)
    {
        const auto payload = KorvoCaptureIpc::encodeCaptureMessage (message);
        const std::uint8_t length[2] = { (std::uint8_t) (payload.getSize() & 0xff), (std::uint8_t) (payload.getSize() >> 8) };
        input.append (length, 2);
        input.append (payload.getData(), payload.getSize());
    }
    return input;
}

// A process list of count players, "app-0" onwards, the second of them sounding.
inline juce::ValueTree captureProcessList (int count)
{
    namespace ids = KorvoCaptureIpc::ids;
    auto list = KorvoCaptureIpc::makeCaptureMessage (ids::processList);
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree process (ids::process);
        process.setProperty (ids::processIdentifier, "app-" + juce::String (i), nullptr);
        process.setProperty (ids::processDisplayName, "Player " + juce::String (i), nullptr);
        process.setProperty (ids::processPid, 1000 + i, nullptr);
        process.setProperty (ids::processIsProducingAudio, i == 1, nullptr);
        list.appendChild (process, nullptr);
    }
    return list;
}

inline juce::ValueTree captureMessage (const juce::Identifier& type, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    auto message = KorvoCaptureIpc::makeCaptureMessage (type);
    for (const auto& [name, value] : properties)
        message.setProperty (name, value, nullptr);
    return message;
}
} // namespace korvo::test
