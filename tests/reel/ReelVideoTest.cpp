/*
 * Records a two-second reel through the fixture's recorder, then checks the finished video from
 * outside with ffprobe and ffmpeg. The test feeds painted frames and slices of sound in step, asks
 * for the finish and runs the message loop until the recorder is idle; only after that does it
 * read the output files and status values. The helpers turn the video back into things that can be
 * compared: stream properties as JSON, a single picture, and the whole sound as samples.
 */
#include "reel/ReelTestSupport.h"

using korvo::test::ReelFixture;

namespace
{
// The reds differ by 182 (214 against 32), far beyond the tolerance of near(), so swapped halves
// cannot pass.
const juce::Colour topColour (0xffd64541), bottomColour (0xff2060f0);

juce::var probe (const juce::File& video)
{
    const auto run = korvo::test::runProgram ({ "ffprobe", "-v", "error", "-show_entries",
                                                "stream=codec_type,codec_name,width,height,r_frame_rate,duration:format=duration",
                                                "-of", "json", video.getFullPathName() },
                                              60000, false);
    return juce::JSON::parse (run.output);
}

// With no such stream, or when ffprobe's output was not JSON, the result is a void var; its
// properties read as void too, so the caller's expectations fail instead of crashing.
juce::var streamOfType (const juce::var& json, const juce::String& type)
{
    if (const auto* streams = json["streams"].getArray())
        for (const auto& stream : *streams)
            if (stream["codec_type"].toString() == type)
                return stream;
    return {};
}

// A failed grab gives an invalid image, which the caller has to check before reading pixels. The
// failure is an EXPECT because gtest's ASSERT macros need a function that returns void.
juce::Image frameAt (const juce::File& video, double seconds, const juce::File& scratch)
{
    const auto png = scratch.getChildFile ("frame.png");
    const auto run = korvo::test::runProgram ({ "ffmpeg", "-v", "error", "-y", "-ss", juce::String (seconds, 3), "-i",
                                                video.getFullPathName(), "-frames:v", "1", png.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return juce::ImageFileFormat::loadFrom (png);
}

// The video's sound as ffmpeg decodes it: stereo floats at 48 kHz.
juce::AudioBuffer<float> decodeSound (const juce::File& video, const juce::File& scratch)
{
    const auto raw = scratch.getChildFile ("sound.f32");
    const auto run = korvo::test::runProgram ({ "ffmpeg", "-v", "error", "-y", "-i", video.getFullPathName(), "-vn", "-ac", "2",
                                                "-ar", "48000", "-f", "f32le", "-c:a", "pcm_f32le", raw.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    // One stereo frame is 8 bytes, so two seconds come to 768000 bytes and 96000 frames. A failed
    // decode leaves no data and gives an empty buffer.
    const int frames = (int) (data.getSize() / (2 * sizeof (float)));
    juce::AudioBuffer<float> sound (2, frames);
    const auto* samples = static_cast<const float*> (data.getData());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            sound.setSample (c, i, samples[2 * (size_t) i + (size_t) c]);
    return sound;
}

// Compares each channel by itself, since lossy coding and the colour conversion shift values a
// little: a red of 214 accepts 190 to 238.
bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// ReelFixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ReelVideoTest : public ReelFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ReelVideoTest, AReelBecomesAPortraitVideoWithTheFramesAndTheSoundItRecorded)
{
    const bool hd = GetParam();
    installEncoder();
    ASSERT_TRUE (recorder->start (hd));

    const double rate = 48000.0;
    const auto sound = korvo::test::makeStereoMaterial (96000, rate);
    int pushed = 0;
    for (int frame = 0; pushed < sound.getNumSamples(); ++frame)
    {
        queueFrame (frame / 30.0, [] (juce::Graphics& g, int w, int h)
                    {
                        g.setColour (topColour);
                        g.fillRect (0, 0, w, h / 2);
                        g.setColour (bottomColour);
                        g.fillRect (0, h / 2, w, h - h / 2);
                    });
        // The end is worked out from the frame number, not by adding up slice lengths, so rounding
        // cannot build up. Each frame gets 1600 samples, pushed as three blocks of 480 and one of
        // 160, and the loop ends after 60 frames.
        const int until = std::min (sound.getNumSamples(), (int) std::lround ((frame + 1) / 30.0 * rate));
        juce::AudioBuffer<float> part (2, until - pushed);
        for (int c = 0; c < 2; ++c)
            part.copyFrom (c, 0, sound, c, pushed, until - pushed);
        pushAudio (part, 480);
        pushed = until;
    }
    recorder->requestFinish();
    ASSERT_TRUE (waitForIdle (180000));
    ASSERT_EQ (status.reelErrorCode.load(), 0) << recorder->getEncoderError();

    const auto video = recorder->getLastOutputFile();
    ASSERT_TRUE (video.existsAsFile());
    EXPECT_TRUE (video.withFileExtension (".wav").existsAsFile());
    EXPECT_TRUE (workFiles().isEmpty());
    EXPECT_EQ (status.reelExportPercent.load(), 100);
    EXPECT_GT (status.reelFrameEncodePeakMs.load(), 0.0f);

    const auto json = probe (video);
    const auto picture = streamOfType (json, "video");
    const auto audio = streamOfType (json, "audio");
    EXPECT_EQ (picture["codec_name"].toString(), "h264");
    EXPECT_EQ ((int) picture["width"], 1080);
    EXPECT_EQ ((int) picture["height"], 1920);
    EXPECT_EQ (picture["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ (audio["codec_name"].toString(), "aac");
    EXPECT_NEAR (picture["duration"].toString().getDoubleValue(), 2.0, 1.0 / 30.0);
    EXPECT_NEAR (audio["duration"].toString().getDoubleValue(), 2.0, 1.0 / 30.0);
    // The container also counts the audio coder's priming frame of 1024 samples.
    EXPECT_NEAR (json["format"]["duration"].toString().getDoubleValue(), 2.0, 1.0 / 30.0 + 1024.0 / 48000.0);

    // The sound in the video is the sound that was pushed, allowing for the coder's delay.
    const auto decoded = decodeSound (video, roots.roots.temporary);
    // The copy below reads up to sample 22976 + 28096 = 51072, so a shorter decode must stop the
    // test here.
    ASSERT_GE (decoded.getNumSamples(), 60000);
    const int from = 24000, length = 24000;
    // The decoded part starts 1024 samples early and is 4096 longer, so the expected sound still
    // lies wholly inside it when shifted by anything from 1024 samples early to 3072 late.
    juce::AudioBuffer<float> expected (2, length), actual (2, length + 4096);
    actual.clear();
    for (int c = 0; c < 2; ++c)
    {
        expected.copyFrom (c, 0, sound, c, from, length);
        actual.copyFrom (c, 0, decoded, c, from - 1024, length + 4096);
    }
    const auto match = korvo::test::bestMatch (expected, actual, 3072);
    // AAC is lossy, so samples cannot match exactly; 15 dB leaves the error at about 18 percent of
    // the signal's level.
    EXPECT_GT (match.snrDb, 15.0) << "lag " << match.lag;

    const auto image = frameAt (video, 1.0, roots.roots.temporary);
    ASSERT_TRUE (image.isValid());
    // Rows 480 and 1440 are the middles of the two halves of a 1920-row picture, well away from
    // the blurred edge at 960.
    EXPECT_TRUE (near (image.getPixelAt (540, 480), topColour)) << image.getPixelAt (540, 480).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (540, 1440), bottomColour)) << image.getPixelAt (540, 1440).toDisplayString (false);
}

INSTANTIATE_TEST_SUITE_P (Quality, ReelVideoTest, ::testing::Values (true, false),
                          [] (const auto& quality) { return quality.param ? "HD" : "Standard"; });
