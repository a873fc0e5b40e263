// libFuzzer target for the import's decoder: any bytes, as a file of any format an import reads,
// are refused with a message or decode into audio within the import's limits; never a crash, a
// hang or an allocation of what a header merely claims (the run's memory limit catches that).

#include "plugin/files/formats/GuardedAudioFileDecoder.h"
#include "plugin/files/formats/OpusAudioFormat.h"
#include "files/formats/CraftedMp3Frame.h"
#include "files/formats/FlacTestFrames.h"
#include "files/formats/OggTestPages.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <memory>

namespace
{
// The first byte of an input picks the file's extension, so that every format's reader is
// tried first as an import of such a file would.
const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".opus" };
constexpr int numExtensions = 6;

juce::AudioBuffer<float> shortTone (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * (c + 1) * i / rate));
    return audio;
}

juce::MemoryBlock encoded (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return {};
    }
    return bytes;
}

// MP3 through Debian's lame, as the import's tests make theirs; none when lame is missing.
juce::MemoryBlock encodedMp3 (const juce::MemoryBlock& wavBytes, const char* kbps)
{
    const auto wav = korvo::test::fuzzWorkFolder().getChildFile ("seed.wav");
    const auto mp3 = korvo::test::fuzzWorkFolder().getChildFile ("seed.mp3");
    juce::ChildProcess lame;
    juce::MemoryBlock bytes;
    if (wav.replaceWithData (wavBytes.getData(), wavBytes.getSize())
        && lame.start (juce::StringArray { "lame", "--silent", "-b", kbps, wav.getFullPathName(), mp3.getFullPathName() })
        && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0)
        mp3.loadFileAsData (bytes);
    wav.deleteFile();
    mp3.deleteFile();
    return bytes;
}

// A FLAC stream with a run of random bytes over its middle, where libFLAC loses sync, and one
// whose STREAMINFO signature has a byte changed, which only the check of the decoded audio finds.
juce::MemoryBlock damagedFlac (const juce::MemoryBlock& whole)
{
    auto bytes = whole;
    juce::Random random (37);
    auto* b = static_cast<std::uint8_t*> (bytes.getData());
    for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 1024 && i < bytes.getSize(); ++i)
        b[i] = (std::uint8_t) random.nextInt (256);
    return bytes;
}

juce::MemoryBlock flacWithAWrongSignature (const juce::MemoryBlock& whole)
{
    auto bytes = whole;
    if (bytes.getSize() > korvo::test::flacSignatureAt + 16)
        static_cast<std::uint8_t*> (bytes.getData())[korvo::test::flacSignatureAt + 3] ^= 0x10;
    return bytes;
}

korvo::test::FuzzSeeds makeSeeds()
{
    using korvo::test::withSelector;
    korvo::test::FuzzSeeds seeds;
    const auto mono = shortTone (1, 2400, 48000.0);
    const auto stereo = shortTone (2, 1200, 44100.0);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    OpusAudioFormat opus;
    seeds["wav-16"] = withSelector (0, encoded (wav, mono, 48000.0, 16));
    seeds["wav-24-stereo"] = withSelector (0, encoded (wav, stereo, 44100.0, 24));
    seeds["wav-float"] = withSelector (0, encoded (wav, stereo, 44100.0, 32));
    seeds["aiff-16"] = withSelector (1, encoded (aiff, stereo, 44100.0, 16));
    seeds["flac-16"] = withSelector (2, encoded (flac, mono, 48000.0, 16));
    const auto longerFlac = encoded (flac, shortTone (2, 22050, 44100.0), 44100.0, 24);
    seeds["flac-damaged"] = withSelector (2, damagedFlac (longerFlac));
    seeds["flac-wrong-signature"] = withSelector (2, flacWithAWrongSignature (longerFlac));
    // Frames left out, out of order or copied out of the stream, and a stream that announces no
    // length: a quiet tone, so that its frames fit the inputs' size.
    auto quiet = shortTone (1, 36 * 4096, 48000.0);
    quiet.applyGain (0.01f);
    const auto framed = encoded (flac, quiet, 48000.0, 16);
    seeds["flac-missing-frame"] = withSelector (2, korvo::test::withoutSignature (korvo::test::withFramesLeftOut (framed, 3, 1)));
    seeds["flac-thirty-missing"] = withSelector (2, korvo::test::withoutSignature (korvo::test::withFramesLeftOut (framed, 3, 30)));
    seeds["flac-swapped"] = withSelector (2, korvo::test::withFramesSwapped (framed, 3));
    seeds["flac-unknown-length"] = withSelector (2, korvo::test::withUnknownLength (framed));
    seeds["flac-stream-copy"] = withSelector (2, korvo::test::withFrames (framed, korvo::test::flacFrameRange (4, 20)));
    seeds["ogg"] = withSelector (3, encoded (ogg, stereo, 44100.0, 16));
    // Two links, so that a later link's headers are read as well.
    auto chained = encoded (ogg, stereo, 44100.0, 16);
    const auto secondLink = korvo::test::withSerial (encoded (ogg, shortTone (2, 600, 44100.0), 44100.0, 16),
                                                     korvo::test::firstSerialOf (chained) + 1);
    chained.append (secondLink.getData(), secondLink.getSize());
    seeds["ogg-chained"] = withSelector (3, chained);
    seeds["mp3-stereo"] = withSelector (4, encodedMp3 (encoded (wav, stereo, 44100.0, 16), "128"));
    seeds["mp3-mpeg25"] = withSelector (4, encodedMp3 (encoded (wav, shortTone (1, 1600, 8000.0), 8000.0, 16), "32"));
    const auto frame = korvo::test::intensityStereoFrame();
    juce::MemoryBlock intensityStereo;
    for (int i = 0; i < 4; ++i)
        intensityStereo.append (frame.getData(), frame.getSize());
    seeds["mp3-intensity-stereo"] = withSelector (4, intensityStereo);
    seeds["opus"] = withSelector (5, encoded (opus, mono, 48000.0, 16));
    for (auto it = seeds.begin(); it != seeds.end();)
        it = it->second.getSize() > 1 ? std::next (it) : seeds.erase (it);
    return seeds;
}
} // namespace

KORVO_FUZZ_SEEDS (makeSeeds)

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Larger inputs reach no reader path that small ones do not, and slow the search down.
    if (size < 2 || size > (1u << 17))
        return 0;

    const auto file = korvo::test::fuzzWorkFolder().getChildFile (juce::String ("input") + extensions[data[0] % numExtensions]);
    if (! file.replaceWithData (data + 1, size - 1))
        korvo::test::fuzzFailure ("cannot write the input", file.getFullPathName());

    static GuardedAudioFileDecoder decoder;
    juce::AudioBuffer<float> audio;
    DecodedAudioInfo info;
    juce::String error;
    const auto ok = decoder.decode (file, audio, info, nullptr, nullptr, error);

    if (! ok && error.isEmpty())
        korvo::test::fuzzFailure ("refused without a message", file.getFileName());
    if (ok)
    {
        if (error.isNotEmpty())
            korvo::test::fuzzFailure ("decoded with a message", error);
        if (audio.getNumChannels() < 1 || audio.getNumChannels() > GuardedAudioFileDecoder::maxChannels)
            korvo::test::fuzzFailure ("decoded channels out of range", juce::String (audio.getNumChannels()));
        if (audio.getNumSamples() < 0 || (juce::int64) audio.getNumSamples() > info.length)
            korvo::test::fuzzFailure ("decoded more than the file announced", juce::String (audio.getNumSamples()));
        if (! (info.sampleRate >= GuardedAudioFileDecoder::minSampleRate && info.sampleRate <= GuardedAudioFileDecoder::maxSampleRate))
            korvo::test::fuzzFailure ("decoded rate out of range", juce::String (info.sampleRate));
    }
    return 0;
}
