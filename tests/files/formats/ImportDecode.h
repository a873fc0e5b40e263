#pragma once

#include "plugin/files/formats/GuardedAudioFileDecoder.h"

namespace korvo::test
{
// What the import's decoder made of one file.
struct ImportDecode
{
    bool ok = false;
    juce::String error;
    DecodedAudioInfo info;
    juce::AudioBuffer<float> audio;
};

inline ImportDecode decodeForImport (const juce::File& file)
{
    ImportDecode outcome;
    GuardedAudioFileDecoder decoder;
    outcome.ok = decoder.decode (file, outcome.audio, outcome.info, nullptr, nullptr, outcome.error);
    return outcome;
}
} // namespace korvo::test
