/*
 * Renders synthetic audio through the offline export path and checks timing, length, pitch,
 * channels, effect tails, errors and files on disk. The tests of the sound itself go through
 * render(), which gathers the blocks handed to its sink into one buffer, while the file tests call
 * the functions that write WAV parts and then look at the folder. Chops have their own entry
 * point, which fills a buffer directly. Settings start from plain(), so a test changes just what
 * it is about. Length checks allow 4096 samples of slack, because a render may run past the exact
 * length.
 */
#include "files/ExportTestSupport.h"
#include "plugin/files/export/OfflineRender.h"

namespace korvo::test
{
namespace
{
constexpr float rate = 44100.0f;

// What one render gave: the joined audio, the progress values in the order they came, and the
// outcome with its error text.
struct Collected
{
    juce::AudioBuffer<float> audio;
    std::vector<int> progress;
    juce::String error;
    bool ok = false;
};

// The default range of 0 to 0 is empty, which stands for the whole source.
Collected render (const juce::AudioBuffer<float>& source, const OfflineRenderSettings& settings, int start = 0,
                  int end = 0, juce::Thread* owner = nullptr)
{
    Collected c;
    c.audio.setSize (1, 0);
    int written = 0;
    c.ok = renderTrackOfflineInto (
        source, settings, start, end, owner, [&] (int p) { c.progress.push_back (p); },
        [&] (const juce::AudioBuffer<float>& block) {
            // The channel count is not known before the first block, as an effect can turn mono
            // into stereo. Nothing is lost by emptying the buffer then, because no samples have
            // been written yet.
            if (c.audio.getNumChannels() != block.getNumChannels())
                c.audio.setSize (block.getNumChannels(), 0);
            // The first flag keeps the samples gathered so far while the buffer grows; without it
            // each block would wipe the ones before.
            c.audio.setSize (block.getNumChannels(), written + block.getNumSamples(), true, true);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                c.audio.copyFrom (ch, written, block, ch, 0, block.getNumSamples());
            written += block.getNumSamples();
            return true;
        },
        c.error);
    return c;
}

// Gain reduction is off so that levels can be compared with the source. The limiter stays at its
// default, and tests that need it off say so.
OfflineRenderSettings plain()
{
    OfflineRenderSettings s;
    s.sampleRate = rate;
    s.disableGainReduction = true;
    return s;
}

// Zero crossings per second of the first channel, over the middle of the buffer.
double crossingsPerSecond (const juce::AudioBuffer<float>& audio)
{
    // The outer quarters are left out, so the start and the end of a render do not distort the
    // count.
    const int from = audio.getNumSamples() / 4, to = audio.getNumSamples() * 3 / 4;
    int crossings = 0;
    // Counts changes of sign, with zero taken as positive. A sine changes sign twice a cycle, so
    // callers halve the result: 441 Hz over two seconds is measured across 44,100 samples and
    // gives about 882 crossings.
    for (int i = from + 1; i < to; ++i)
        crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f) ? 1 : 0;
    return crossings * (double) rate / (to - from);
}

// Every channel holds the same sine at a peak of 0.5, starting at phase zero.
juce::AudioBuffer<float> sine (int channels, int samples, double hz)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return b;
}

TEST (OfflineRender, TheFirstOutputSampleBelongsToTheFirstInputSample)
{
    const auto source = makeStereoMaterial (3 * (int) rate, rate);
    for (const bool limiter : { true, false })
    {
        SCOPED_TRACE (limiter ? "with the limiter" : "without the limiter");
        auto settings = plain();
        settings.disableLimiter = ! limiter;
        const auto out = render (source, settings);
        ASSERT_TRUE (out.ok) << out.error;
        EXPECT_GE (out.audio.getNumSamples(), source.getNumSamples());
        EXPECT_LE (out.audio.getNumSamples(), source.getNumSamples() + 4096);
        const auto match = bestMatch (source, out.audio, 256);
        // A lag of 0 means that the delay of the stretcher and the limiter has been taken out of
        // the output. The test runs with and without the limiter because a delay left by it would
        // show in one round alone.
        EXPECT_EQ (match.lag, 0);
        EXPECT_GT (match.snrDb, 20.0);
        EXPECT_EQ (out.progress.front(), 10);
        EXPECT_TRUE (std::is_sorted (out.progress.begin(), out.progress.end()));
    }
}

TEST (OfflineRender, TheLimiterKeepsEvenALoudRackWithinFullScale)
{
    // Hot input, three effects and their tails are combined, so the peak check below spans the
    // ring-out as well as the music.
    auto loud = makeStereoMaterial ((int) rate, rate, 3.0f);
    auto settings = plain();
    settings.rack.DistortionEnabled = settings.rack.DelayEnabled = settings.rack.ReverbEnabled = true;
    settings.rack.DelayMix = 0.9f;
    settings.includeEffectTails = true;
    const auto out = render (loud, settings);
    ASSERT_TRUE (out.ok);
    for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        EXPECT_LE (out.audio.getMagnitude (ch, 0, out.audio.getNumSamples()), 1.0f);
}

TEST (OfflineRender, SpeedAndTempoSetTheLengthAndPitch)
{
    const auto source = sine (1, 2 * (int) rate, 441.0);
    struct Case
    {
        // The last two fields are the expected output length relative to the source and the
        // expected frequency of the 441 Hz sine.
        float speed, pitch, tempoOffset;
        double lengthRatio, hz;
    };
    // +12 semitones of speed: twice the tempo, an octave up; a tempo offset of +120 BPM halves the
    // length at the same pitch; a pitch shift keeps the length.
    for (const auto& c : std::vector<Case> { { 12.0f, 0.0f, 0.0f, 0.5, 882.0 }, { 0.0f, 0.0f, 120.0f, 0.5, 441.0 },
                                             { 0.0f, -12.0f, 0.0f, 1.0, 220.5 }, { -12.0f, 0.0f, 0.0f, 2.0, 220.5 } })
    {
        SCOPED_TRACE (juce::String (c.speed) + " " + juce::String (c.pitch) + " " + juce::String (c.tempoOffset));
        auto settings = plain();
        settings.speedSemitones = c.speed;
        settings.pitchSemitones = c.pitch;
        settings.tempoOffset = c.tempoOffset;
        const auto out = render (source, settings);
        ASSERT_TRUE (out.ok) << out.error;
        // Twelve semitones are a factor of two: at speed +12 the 88,200 input samples become about
        // 44,100, at -12 about 176,400. The tempo case works from a base of 120 BPM, where (120 +
        // 120) / 120 is also 2.
        EXPECT_NEAR (out.audio.getNumSamples(), source.getNumSamples() * c.lengthRatio, 4096.0);
        // The 3% margin is about 26 Hz at 882 Hz, far less than the octave that separates the
        // cases, so a stretch that wrongly moved the pitch would fail.
        EXPECT_NEAR (crossingsPerSecond (out.audio) / 2.0, c.hz, c.hz * 0.03);
    }
}

TEST (OfflineRender, ChannelsRangeAndRepeats)
{
    const auto mono = sine (1, (int) rate, 300.0);
    auto settings = plain();
    EXPECT_EQ (render (mono, settings).audio.getNumChannels(), 1) << "an empty rack keeps a mono track mono";
    settings.rack.FilterEnabled = true;
    EXPECT_EQ (render (mono, settings).audio.getNumChannels(), 2) << "an enabled effect makes it stereo";

    const auto source = makeStereoMaterial ((int) rate, rate);
    const auto whole = render (source, plain());
    // Start and end are equal but not zero, so this shows that an empty range anywhere means the
    // whole track, not just the default 0 to 0.
    const auto emptyRange = render (source, plain(), 5000, 5000);
    ASSERT_EQ (whole.audio.getNumSamples(), emptyRange.audio.getNumSamples()) << "an empty range renders everything";
    const auto part = render (source, plain(), 10000, 30000);
    EXPECT_NEAR (part.audio.getNumSamples(), 20000, 4096);

    auto effected = plain();
    effected.speedSemitones = 3.0f;
    effected.pitchSemitones = -2.0f;
    effected.rack.ChorusEnabled = effected.rack.ReverbEnabled = true;
    effected.includeEffectTails = true;
    // Speed, pitch, chorus, reverb and tails are all in play, so state carried over from one
    // render to the next or a varying random seed would show up as a difference.
    const auto first = render (source, effected);
    const auto second = render (source, effected);
    ASSERT_EQ (first.audio.getNumSamples(), second.audio.getNumSamples());
    // Compares raw bytes, with no tolerance. The equal lengths asserted above keep the second read
    // within its buffer.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (first.audio.getReadPointer (ch), second.audio.getReadPointer (ch),
                                   sizeof (float) * (size_t) first.audio.getNumSamples()))
            << "renders repeat bit for bit";
}

TEST (OfflineRender, DelayAndReverbRingOutUntilTwoQuietSeconds)
{
    const auto source = makeStereoMaterial ((int) rate / 2, rate);
    auto settings = plain();
    // The length without effects is the baseline; the next two renders must match it exactly.
    const int dry = render (source, settings).audio.getNumSamples();

    settings.rack.DelayEnabled = true;
    settings.rack.DelayMix = 0.5f;
    EXPECT_EQ (render (source, settings).audio.getNumSamples(), dry) << "no ring-out unless asked";
    settings.includeEffectTails = true;
    // The delay is still enabled here, so it is the mix of zero that makes a ring-out pointless.
    settings.rack.DelayMix = 0.0f;
    EXPECT_EQ (render (source, settings).audio.getNumSamples(), dry) << "no ring-out for a silent delay";

    settings.rack.DelayMix = 0.5f;
    const auto rung = render (source, settings);
    ASSERT_TRUE (rung.ok);
    // Two seconds are 88,200 samples.
    const int quiet = (int) std::lround (2.0 * rate);
    EXPECT_GT (rung.audio.getNumSamples(), dry + quiet);
    EXPECT_LT (rung.audio.getNumSamples(), dry + (int) (30 * rate));
    // The last two seconds (before the limiter's tail) are below -60 dB, the block before them is not.
    const int end = rung.audio.getNumSamples() - 256;
    // Takes the louder channel, since sound in either one is enough to keep the tail going,
    // whereas the quiet stretch must be quiet in both.
    float lastLoud = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        // A peak of 0.001 is -60 dB relative to full scale.
        EXPECT_LT (rung.audio.getMagnitude (ch, end - quiet, quiet), 1.0e-3f);
        // Looks at a quarter of a second, 11,025 samples, that ends 256 samples before the quiet
        // stretch. If this were quiet too, the render would have run on longer than it had to.
        lastLoud = std::max (lastLoud, rung.audio.getMagnitude (ch, end - quiet - (int) rate / 4 - 256, (int) rate / 4));
    }
    EXPECT_GT (lastLoud, 1.0e-3f);
}

TEST (OfflineRender, RefusedInputGivesAClearErrorAndNoFile)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    const auto source = makeStereoMaterial ((int) rate, rate);

    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> audio;
        float tempoOffset;
        const char* error;
    };
    // With a base of 120 BPM, an offset of -119.99 leaves 0.01 BPM, and 120 / 0.01 is the 12,000
    // times stretch. The second case has an ordinary tempo, so the missing audio alone must cause
    // its error.
    const std::vector<Case> cases {
        { "a tempo offset asking for a 12,000 times stretch", source, -119.99f, "The render cannot stretch by" },
        { "a track without audio", juce::AudioBuffer<float> (2, 0), 0.0f, "The track holds no audio" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = plain();
        settings.tempoOffset = c.tempoOffset;
        juce::String error;
        EXPECT_FALSE (renderTrackOffline (c.audio, settings, 24, folder.getChildFile ("Song.wav"), "wav", "", 0, 0,
                                          nullptr, nullptr, false, error));
        EXPECT_TRUE (error.startsWith (c.error)) << error;
        // The refusal must come without an empty or temporary file being left in the folder.
        EXPECT_TRUE (filesUnder (folder).isEmpty());
    }
}

TEST (OfflineRender, AStopDuringATrackRenderLeavesNoPartBehind)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    const auto source = makeStereoMaterial (4 * (int) rate, rate);

    // The work is set after construction, because it needs the running thread itself as the owner
    // the render asks about stopping.
    struct Runner final : juce::Thread
    {
        Runner() : juce::Thread ("Studio Exporting Thread") {}
        void run() override { work (*this); }
        std::function<void (juce::Thread&)> work;
    } runner;
    // Starts as true, so the test also fails if the work does not run.
    bool ok = true;
    juce::String error;
    runner.work = [&] (juce::Thread& self) {
        // The last argument limits the bytes of a part. At 6 bytes for a 24-bit stereo frame,
        // 60,000 bytes hold at most 10,000 frames, so four seconds need many parts and the stop
        // has to clear away more than one file name.
        ok = renderTrackOffline (source, plain(), 24, folder.getChildFile ("Song.wav"), "wav", "", 0, 0, &self,
                                 [&] (int p) {
                                     // Asks for the stop from inside the progress callback, so it
                                     // lands in the middle of the render whatever the speed of the
                                     // machine.
                                     if (p >= 40)
                                         self.signalThreadShouldExit();
                                 },
                                 false, error, 60000);
    };
    runner.startThread();
    // Waits up to 20 seconds. The result and the error belong to the other thread until it has
    // ended, so they are read after this.
    ASSERT_TRUE (runner.waitForThreadToExit (20000));
    EXPECT_FALSE (ok);
    EXPECT_TRUE (filesUnder (folder).isEmpty()) << filesUnder (folder).joinIntoString (", ");
}

TEST (OfflineRender, ASplitRenderConcatenatesToTheUnsplitFile)
{
    TemporaryRoots roots;
    const auto folder = roots.roots.userDocuments;
    folder.createDirectory();
    const auto source = makeStereoMaterial (2 * (int) rate, rate);
    juce::String error;
    ASSERT_TRUE (renderTrackOfflineWithProgress (source, plain(), 24, folder.getChildFile ("Whole.wav"), "wav", "", 0, 0,
                                                 nullptr, nullptr, false, error));
    std::vector<int> progress;
    // The limit is written as 30,000 frames times 6 bytes. The 88,200 or more frames of this
    // render therefore need at least three parts.
    ASSERT_TRUE (renderTrackOfflineWithProgress (source, plain(), 24, folder.getChildFile ("Song.wav"), "wav", "", 0, 0,
                                                 nullptr, [&] (int p) { progress.push_back (p); }, false, error,
                                                 30000 * 6));
    EXPECT_EQ (progress.back(), 100);
    // The first part keeps the plain name and the numbering goes on from _p2, so the next number
    // is the count of parts found plus one.
    juce::StringArray parts { "Song.wav" };
    while (folder.getChildFile ("Song_p" + juce::String (parts.size() + 1) + ".wav").existsAsFile())
        parts.add ("Song_p" + juce::String (parts.size() + 1) + ".wav");
    EXPECT_GE (parts.size(), 3);
    // The extra one is Whole.wav. A gap in the numbering or a leftover temporary file would make
    // the counts differ.
    EXPECT_EQ (filesUnder (folder).size(), parts.size() + 1);

    const auto whole = decodeWithFfmpeg (folder.getChildFile ("Whole.wav"), roots.roots.temporary);
    int position = 0;
    for (const auto& name : parts)
    {
        const auto part = decodeWithFfmpeg (folder.getChildFile (name), roots.roots.temporary);
        EXPECT_LE (part.audio.getNumSamples(), 30000);
        // Both files are decoded before the comparison, so WAV headers play no part and a sample
        // lost or repeated at a seam shifts everything after it.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (part.audio.getReadPointer (ch), whole.audio.getReadPointer (ch, position),
                                       sizeof (float) * (size_t) part.audio.getNumSamples()));
        position += part.audio.getNumSamples();
    }
    // The bytes matching is not enough on its own: missing frames at the end would show up only in
    // this total.
    EXPECT_EQ (position, whole.audio.getNumSamples());
}

TEST (OfflineRender, AChopComesOutStereoWithItsFadeInAndAutomatedVolume)
{
    const auto mono = sine (1, (int) rate / 2, 300.0);
    auto settings = plain();
    settings.disableLimiter = true;
    juce::AudioBuffer<float> out;
    juce::String error;
    ChopRenderAutomation none;
    ASSERT_TRUE (renderChopOffline (mono, settings, false, none, 0.01f, out, nullptr, nullptr, error)) << error;
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_NEAR (out.getNumSamples(), mono.getNumSamples(), 4096);
    // 0.01 seconds are 441 samples. The first check covers the opening 44, where a straight ramp
    // to a peak of 0.5 would reach about 0.05; the second covers the 441 after the fade, three
    // full cycles of 300 Hz, so the peak is certain to be met.
    const int fade = (int) std::lround (0.01 * rate);
    EXPECT_LT (out.getMagnitude (0, 0, fade / 10), 0.1f) << "the declick fade starts from silence";
    EXPECT_GT (out.getMagnitude (0, fade, fade), 0.4f);
    // The source is mono and no effect is on, so both channels must be identical.
    EXPECT_EQ (0, std::memcmp (out.getReadPointer (0), out.getReadPointer (1), sizeof (float) * (size_t) out.getNumSamples()));

    ChopRenderAutomation fadeOut;
    fadeOut.active = true;
    fadeOut.volume.points[0] = { 0.0f, 0.0f, 0.0f };
    // The lane runs from 0 dB at the start to -100 dB at 100 percent of the chop.
    fadeOut.volume.points[1] = { 100.0f, -100.0f, 0.0f };
    juce::AudioBuffer<float> automated;
    // The declick fade is zero here, so the levels measured below come from the volume lane.
    ASSERT_TRUE (renderChopOffline (mono, settings, false, fadeOut, 0.0f, automated, nullptr, nullptr, error)) << error;
    const int n = automated.getNumSamples();
    // -10 dB brings the peak of 0.5 down to about 0.16, above the bound; by the end of this
    // window, at -20 dB, it is near 0.05.
    EXPECT_GT (automated.getMagnitude (0, n / 10, n / 10), 0.1f) << "-10 dB a tenth of the way in";
    // Placed by the length of the source, because the output may be longer and its last samples
    // could be silent anyway. The window starts about 91 percent of the way in.
    EXPECT_LT (automated.getMagnitude (0, mono.getNumSamples() - 2048, 1024), 0.05f) << "the volume lane falls to silence";

    juce::AudioBuffer<float> empty;
    EXPECT_FALSE (renderChopOffline (juce::AudioBuffer<float> (1, 0), settings, false, none, 0.0f, empty, nullptr, nullptr, error));
}
} // namespace
} // namespace korvo::test
