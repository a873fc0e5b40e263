#pragma once

#include <cstddef>
#include <string>

// True for UTF-8 without zero bytes, truncated or overlong sequences, surrogates or code points
// past U+10FFFF. The framework's text assumes well-formed UTF-8 (its own check lets overlong
// sequences through, and its string copies then write past what they measured), so text that
// comes from another process or a file is checked here before it becomes framework text.
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;

// The same for text as the framework reads it from bytes: up to the first zero byte, if any.
bool isWellFormedUtf8Text (const void* data, std::size_t size) noexcept;

// The bytes with each one that starts no well-formed sequence (a zero byte among them) replaced by
// U+FFFD, so that text of unknown origin can be shown.
std::string withMalformedUtf8Replaced (const void* data, std::size_t size);
