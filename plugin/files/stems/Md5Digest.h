#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// An incremental MD5 digest (RFC 1321) of a byte stream, for the integrity checks of cached files.
class Md5Digest
{
public:
    Md5Digest();

    void add (const void* data, size_t size) noexcept;
    // The digest as 32 lowercase hexadecimal digits; the object is spent afterwards.
    juce::String finishAsHex();

private:
    void processBlock (const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 4> state;
    std::array<std::uint8_t, 64> buffer {};
    std::uint64_t totalBytes = 0;
};
