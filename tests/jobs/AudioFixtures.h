/*
 * Turns a buffer of samples into an audio file of a chosen format for import tests. writeFixture
 * takes the suffix from extensionOf, then either encodes through a JUCE writer or, for MP3 and
 * Opus, writes a WAV first and has runTool start a command-line encoder on it. An empty juce::File
 * comes back when the encoder fails or no writer can be made.
 */
#pragma once

#include "files/FileTestFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace korvo::test
{
// Test audio in every format an import reads: the lossless ones through the framework's writers,
// MP3 and Opus through Debian's encoders run on a WAV of the same audio.
enum class FixtureFormat
{
    wav,
    aiff,
    flac,
    ogg,
    mp3,
    opus
};

inline const char* extensionOf (FixtureFormat format)
{
    switch (format)
    {
        case FixtureFormat::wav: return ".wav";
        case FixtureFormat::aiff: return ".aiff";
        case FixtureFormat::flac: return ".flac";
        case FixtureFormat::ogg: return ".ogg";
        case FixtureFormat::mp3: return ".mp3";
        case FixtureFormat::opus: return ".opus";
    }
    return "";
}

inline bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // Reading to the end comes before waiting: it drains the pipe, so a tool with much to say
    // cannot block on a full one and never exit.
    const auto log = process.readAllProcessOutput();
    const auto finished = process.waitForProcessToFinish (60000);
    EXPECT_TRUE (finished && process.getExitCode() == 0) << command.joinIntoString (" ") << "\n" << log;
    return finished && process.getExitCode() == 0;
}

inline juce::File writeFixture (const FileTestFolder& folder, const juce::String& stem, FixtureFormat format,
                                const juce::AudioBuffer<float>& audio, double rate)
{
    const auto target = folder.file (stem + extensionOf (format));
    // JUCE's file stream appends to an existing file, so a leftover of the same name would stay in
    // front of the new data.
    target.deleteFile();
    std::unique_ptr<juce::AudioFormat> writerFormat;
    int bits = 24;
    switch (format)
    {
        case FixtureFormat::wav: writerFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case FixtureFormat::aiff: writerFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case FixtureFormat::flac: writerFormat = std::make_unique<juce::FlacAudioFormat>(); break;
        case FixtureFormat::ogg: writerFormat = std::make_unique<juce::OggVorbisAudioFormat>(); bits = 16; break;
        case FixtureFormat::mp3:
        case FixtureFormat::opus:
        {
            // The added "-source" keeps this WAV apart from a wav fixture written with the same
            // stem.
            const auto wav = folder.writeWav (stem + "-source.wav", audio, rate);
            const auto path = target.getFullPathName();
            const auto ok = format == FixtureFormat::mp3
                              ? runTool ({ "lame", "--silent", "-b", "256", wav.getFullPathName(), path })
                              : runTool ({ "opusenc", "--quiet", "--bitrate", "192", wav.getFullPathName(), path });
            // Both encoder formats leave here, so writerFormat is set for every enumerator that
            // reaches the code below.
            return ok ? target : juce::File();
        }
    }

    // An index into the format's own list of quality options, so the 8 has a meaning for Ogg
    // alone.
    const auto quality = format == FixtureFormat::ogg ? 8 : 0;
    // The writer takes over the released stream. It is destroyed on return, which completes and
    // closes the file before the caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer (writerFormat->createWriterFor (
        target.createOutputStream().release(), rate, (unsigned) audio.getNumChannels(), bits, {}, quality));
    EXPECT_NE (writer, nullptr) << extensionOf (format);
    if (writer == nullptr)
        return {};
    EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    return target;
}
} // namespace korvo::test
