// libFuzzer target for the import's decoder: any bytes, as a file of any format an import reads,
// are refused with a message or decode into audio within the import's limits; never a crash, a
// hang or an allocation of what a header merely claims (the run's memory limit catches that).
// Every format but MP3 (see reachesTheMp3Decoder).

#include "plugin/files/GuardedAudioFileDecoder.h"
#include "plugin/files/OpusAudioFormat.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <memory>

namespace
{
// The first byte of an input picks the file's extension, so that every format's reader is
// tried first as an import of such a file would.
const char* const extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".opus" };
constexpr int numExtensions = 5;

bool opens (juce::AudioFormat& format, const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::FileInputStream (file), true)) != nullptr;
}

// The framework's MP3 decoder (JUCE 7.0.5) writes past its 576-value band arrays on crafted
// intensity-stereo frames, which this run would find at once and stop on. Until the import
// decodes MP3 through another decoder, inputs the import would hand that decoder are left out:
// those that no format tried before it (the ones claiming the extension, then the others in
// order) opens. Those formats' readers are the ones under test anyway.
bool reachesTheMp3Decoder (const juce::File& file)
{
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        GuardedAudioFileDecoder::registerImportFormats (formats);
    const auto isMp3 = [] (juce::AudioFormat& f) { return f.getFormatName() == juce::MP3AudioFormat().getFormatName(); };

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file) && ! isMp3 (*format) && opens (*format, file))
            return false;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (isMp3 (*format))
            return true;
        if (opens (*format, file))
            return false;
    }
    return false;
}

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
    seeds["ogg"] = withSelector (3, encoded (ogg, stereo, 44100.0, 16));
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

    if (reachesTheMp3Decoder (file))
        return 0;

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
