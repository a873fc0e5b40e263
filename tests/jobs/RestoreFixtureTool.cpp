// Writes, for each format an import reads, an audio file made by Debian's own encoder and a host
// state blob whose track 1 names that file as its last import, for the session-restore test of
// the VST3 bundle in the test host:
//   korvo_restore_fixture_tool <folder>     writes <format>.<ext> and <format>.blob
// Every source is 2 s of stereo at 48 kHz: a quiet 220 Hz tone, and from 0.5 s a loud 880 Hz hit
// that decays over 0.2 s.
#include "core/TemporaryRoots.h"
#include "plugin/core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> source()
{
    const auto samples = (int) (2.0 * rate);
    const auto hit = (int) (0.5 * rate);
    juce::AudioBuffer<float> audio (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / rate;
        auto value = 0.1 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        if (i >= hit)
            value += 0.7 * std::exp (-(t - 0.5) / 0.05) * std::sin (juce::MathConstants<double>::twoPi * 880.0 * (t - 0.5));
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (float) value);
    }
    return audio;
}

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
    {
        std::cerr << command.joinIntoString (" ") << " failed\n" << output << "\n";
        return false;
    }
    return true;
}

bool writeWav (const juce::File& file)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (source(), 0, (int) (2.0 * rate));
}

bool writeBlob (const juce::File& audio, const juce::File& blobFile)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->setTrackLastImportPath (0, audio.getFullPathName());
    processor->activePage.activePage.store (1);
    processor->refreshSerializedInternalState();
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return blobFile.replaceWithData (blob.getData(), blob.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc != 2)
    {
        std::cerr << "usage: korvo_restore_fixture_tool <folder>\n";
        return 2;
    }
    const juce::File folder (argv[1]);
    folder.deleteRecursively();
    if (! folder.createDirectory())
        return 2;

    const auto original = folder.getChildFile ("source.wav");
    if (! writeWav (original))
        return 1;
    const auto in = original.getFullPathName();
    const auto path = [&folder] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    struct Fixture
    {
        const char* name;
        juce::StringArray command;
    };
    const Fixture fixtures[] = {
        { "wav.wav", { "sox", in, "-b", "16", path ("wav.wav") } },
        { "aiff.aiff", { "sox", in, "-b", "16", path ("aiff.aiff") } },
        { "flac.flac", { "flac", "--silent", "-o", path ("flac.flac"), in } },
        { "ogg.ogg", { "oggenc", "--quiet", "-q", "8", "-o", path ("ogg.ogg"), in } },
        { "mp3.mp3", { "lame", "--silent", "-b", "256", in, path ("mp3.mp3") } },
        { "opus.opus", { "opusenc", "--quiet", "--bitrate", "192", in, path ("opus.opus") } },
    };

    // The sessions the blobs come from keep their folders away from the user's own.
    korvo::test::TemporaryRoots roots;
    for (const auto& fixture : fixtures)
    {
        const auto audio = folder.getChildFile (fixture.name);
        if (! run (fixture.command) || ! writeBlob (audio, audio.withFileExtension ("blob")))
            return 1;
    }
    std::cout << "6 restore fixtures in " << folder.getFullPathName() << "\n";
    return 0;
}
