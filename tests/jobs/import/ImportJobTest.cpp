#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace korvo::test;

namespace
{
constexpr double fileRate = 48000.0;
constexpr double sessionRate = 44100.0;

class ImportJobTest : public JobFixture
{
protected:
    juce::File writeClickFile (const juce::String& stem, FixtureFormat format, double seconds = 1.5, double clickSeconds = 0.5)
    {
        const auto audio = clickTrack ((int) (seconds * fileRate), (int) (clickSeconds * fileRate), fileRate);
        return writeFixture (files, stem, format, audio, fileRate);
    }
};

TEST_F (ImportJobTest, EveryFormatLandsAtTheSessionRateWithItsClickInPlace)
{
    struct Case
    {
        FixtureFormat format;
        int lengthTolerance;   // lossy encoders pad their last frame
        int clickTolerance;
        float levelTolerance;
    };
    const Case cases[] = {
        { FixtureFormat::wav, 0, 1, 0.01f },  { FixtureFormat::aiff, 0, 1, 0.01f },     { FixtureFormat::flac, 0, 1, 0.01f },
        { FixtureFormat::ogg, 0, 1, 0.2f },   { FixtureFormat::mp3, 2, 2, 0.4f }, { FixtureFormat::opus, 0, 2, 0.2f },
    };

    const auto expectedLength = (int) std::ceil (1.5 * fileRate * sessionRate / fileRate);
    const auto expectedClick = (int) std::lround (0.5 * sessionRate);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto track = (int) i;
        SCOPED_TRACE (extensionOf (c.format));
        const auto file = writeClickFile ("click", c.format);
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (importAndWait (file, track)) << jobs().getLastFailure();

        const auto& state = trackState (track);
        EXPECT_EQ (state.sourceSampleRate, 48000.0f);
        if (c.format == FixtureFormat::wav || c.format == FixtureFormat::aiff || c.format == FixtureFormat::flac)
            EXPECT_EQ (state.sourceBitDepth.load(), 24) << "the depth an export as the source writes";
        EXPECT_NEAR (state.recordedLength.load(), expectedLength, c.lengthTolerance);
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), state.recordedLength.load());
        EXPECT_EQ (state.recordedBuffer.getNumChannels(), 2);
        EXPECT_NEAR (peakIndex (state.recordedBuffer), expectedClick, c.clickTolerance);
        EXPECT_NEAR (std::abs (state.recordedBuffer.getSample (0, peakIndex (state.recordedBuffer))), 0.9f, c.levelTolerance);
        EXPECT_EQ (processor->getTrackLastImportPath (track), file.getFullPathName());
        EXPECT_EQ (processor->trackDisplayName (track).get(), "click");
    }

    EXPECT_FALSE (status().importActive.load());
    EXPECT_EQ (status().importingTrack.load(), -1);

    // Every import was analysed into chops; the first chop of the click file sits on its click.
    ASSERT_TRUE (settle());
    const auto points = processor->copyChopPoints (0);
    ASSERT_TRUE (points.analysisValid);
    const auto first = std::min_element (points.transientRanking.begin(), points.transientRanking.end(),
                                         [] (const ChopPoint& a, const ChopPoint& b) { return a.priority < b.priority; });
    EXPECT_NEAR (first->positionPercent, 100.0 * 0.5 / 1.5, 2.0);
}

TEST_F (ImportJobTest, BadFilesAreRefusedWithAMessageAndTheTrackKeepsItsAudio)
{
    constexpr int track = 2;
    ASSERT_TRUE (importAndWait (writeClickFile ("good", FixtureFormat::wav), track));
    const auto length = trackState (track).recordedLength.load();
    const auto generation = trackState (track).audioGeneration.load();

    // A valid WAV whose format chunk then claims something else.
    const auto patchedWav = [this] (const juce::String& name, int fieldOffset, std::uint32_t value, int bytes) {
        const auto file = files.writeWav (name, FileTestFolder::ramp (2, 4800), fileRate);
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        auto* bytesOfFile = static_cast<std::uint8_t*> (data.getData());
        const char tag[] = "fmt ";
        const auto fmt = (int) (std::search (bytesOfFile, bytesOfFile + data.getSize(), tag, tag + 4) - bytesOfFile);
        for (int b = 0; b < bytes; ++b)
            bytesOfFile[fmt + 8 + fieldOffset + b] = (std::uint8_t) (value >> (8 * b));
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };

    // An encoded file cut partway, as an interrupted copy leaves it.
    // An encoded file cut partway, as an interrupted copy leaves it: near its end, where the
    // decoders stop quietly, and halfway, where some of them fail to read.
    const auto cutEncoded = [this] (FixtureFormat format, int keptPercent) {
        const auto file = writeClickFile ("cut", format);
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) file.getSize() * (std::uintmax_t) keptPercent / 100);
        return file;
    };

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        const char* message;
    };
    const Case cases[] = {
        { "FLAC cut near its end", [&] { return cutEncoded (FixtureFormat::flac, 90); }, "cut short" },
        { "FLAC cut halfway", [&] { return cutEncoded (FixtureFormat::flac, 50); }, "cut short" },
        { "Ogg Vorbis cut near its end", [&] { return cutEncoded (FixtureFormat::ogg, 90); }, "cut short" },
        { "Ogg Vorbis cut halfway", [&] { return cutEncoded (FixtureFormat::ogg, 50); }, "cut short" },
        { "MP3 cut near its end", [&] { return cutEncoded (FixtureFormat::mp3, 90); }, "cut short" },
        { "MP3 cut halfway", [&] { return cutEncoded (FixtureFormat::mp3, 50); }, "cut short" },
        { "Opus cut near its end", [&] { return cutEncoded (FixtureFormat::opus, 90); }, "cut short" },
        { "Opus cut halfway", [&] { return cutEncoded (FixtureFormat::opus, 50); }, "cut short" },
        { "truncated", [this] {
              const auto file = files.writeWav ("cut.wav", FileTestFolder::ramp (2, 48000), fileRate);
              std::filesystem::resize_file (file.getFullPathName().toStdString(), 20000);
              return file;
          }, "cut short" },
        { "empty", [this] { const auto f = files.file ("empty.wav"); f.replaceWithText (""); return f; }, "is empty" },
        { "wrong content for its extension", [this] { const auto f = files.file ("text.wav"); f.replaceWithText ("not audio at all"); return f; },
          "not an audio file" },
        { "directory", [this] { const auto f = files.file ("folder.wav"); f.createDirectory(); return f; }, "is a folder" },
        { "missing", [this] { return files.file ("missing.flac"); }, "does not exist" },
        { "no channels", [&] { return patchedWav ("mute.wav", 2, 0, 2); }, "" },
        { "absurd rate", [&] { return patchedWav ("slow.wav", 4, 1, 4); }, "sample rate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto failures = jobs().getFailureCount();
        EXPECT_FALSE (importAndWait (c.make(), track));
        EXPECT_EQ (jobs().getFailureCount(), failures + 1);
        EXPECT_TRUE (jobs().getLastFailure().contains (c.message)) << jobs().getLastFailure();
        EXPECT_EQ (processor->getLastJobFailure(), jobs().getLastFailure()) << "the interface reads it through the processor";
        EXPECT_EQ (processor->getJobFailureCount(), jobs().getFailureCount());
        EXPECT_EQ (trackState (track).recordedLength.load(), length);
        EXPECT_EQ (trackState (track).audioGeneration.load(), generation);
        EXPECT_FALSE (status().importActive.load());
        EXPECT_EQ (status().importingTrack.load(), -1);
    }

    if (::geteuid() != 0)
    {
        const auto locked = files.writeWav ("locked.wav", FileTestFolder::ramp (2, 4800), fileRate);
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_FALSE (importAndWait (locked, track));
        EXPECT_TRUE (jobs().getLastFailure().contains ("cannot be opened")) << jobs().getLastFailure();
        EXPECT_EQ (trackState (track).audioGeneration.load(), generation);
    }
}

TEST_F (ImportJobTest, ACancelAtAnyMomentLeavesTheTrackWholeAndTheNextImportRuns)
{
    enum class Moment
    {
        beforeLaunch,
        whileDecoding,
        whileResampling,
        atCompletion
    };
    const Moment moments[] = { Moment::beforeLaunch, Moment::whileDecoding, Moment::whileResampling, Moment::atCompletion };

    // Long enough that decoding and the high-quality conversion each take several blocks.
    const auto longFile = writeClickFile ("long", FixtureFormat::flac, 40.0, 1.0);
    const auto shortFile = writeClickFile ("short", FixtureFormat::wav, 0.5, 0.1);
    status().fastResampleOnImport.store (false);

    for (const auto moment : moments)
    {
        SCOPED_TRACE ((int) moment);
        constexpr int track = 1, otherTrack = 3;
        ASSERT_TRUE (importAndWait (shortFile, track));
        const auto oldLength = trackState (track).recordedLength.load();
        const auto oldGeneration = trackState (track).audioGeneration.load();
        const auto otherDone = status().importCompletions.load();

        ASSERT_TRUE (processor->queueFileImport (longFile.getFullPathName(), track));
        ASSERT_TRUE (processor->queueFileImport (shortFile.getFullPathName(), otherTrack));

        juce::MidiBuffer midi;
        if (moment == Moment::beforeLaunch)
        {
            processor->processBlock (output, midi); // starts the job and posts its launch
        }
        else
        {
            const auto reached = [&] {
                const auto percent = status().importPercent.load();
                if (status().importingTrack.load() != track)
                    return false;
                switch (moment)
                {
                    case Moment::whileDecoding: return percent > 10 && percent < 60;
                    case Moment::whileResampling: return percent > 60 && percent < 100;
                    default: return percent == 100;
                }
            };
            ASSERT_TRUE (runUntil (reached));
        }
        status().importCancelRequested.store (true);
        processor->processBlock (output, midi);
        EXPECT_FALSE (status().importActive.load() && status().importingTrack.load() == track);

        ASSERT_TRUE (runUntil ([&] { return status().importCompletions.load() > otherDone; }));
        ASSERT_TRUE (settle());

        const auto& state = trackState (track);
        const auto newLength = (int) std::ceil (40.0 * sessionRate);
        const auto replaced = state.audioGeneration.load() != oldGeneration;
        EXPECT_EQ (state.recordedLength.load(), replaced ? newLength : oldLength);
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), state.recordedLength.load());
        if (moment != Moment::atCompletion)
        {
            EXPECT_FALSE (replaced);
        }
        EXPECT_EQ (trackState (otherTrack).recordedLength.load(), oldLength);
        EXPECT_FALSE (status().importActive.load());
        EXPECT_FALSE (status().importCancelRequested.load());
        EXPECT_FALSE (status().importHdResample.load());
        EXPECT_EQ (status().importingTrack.load(), -1);
    }
}

TEST_F (ImportJobTest, ASessionRestoreReimportsItsFilesKeepingTheirChops)
{
    const auto file = writeClickFile ("restored", FixtureFormat::flac);
    {
        auto& p = *processor;
        p.setTrackLastImportPath (4, file.getFullPathName());
        p.setTrackLastImportPath (6, files.file ("gone.wav").getFullPathName());
        auto points = p.copyChopPoints (4);
        points.analysisValid = true;
        points.transientRanking[0].positionPercent = 12.5;
        p.setChopPoints (4, points);
    }
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    prepare (sessionRate); // a fresh processor restored by the host
    makeProcessor();
    prepare (sessionRate);
    const auto userImports = status().newAudioImportCompletions.load();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    ASSERT_TRUE (runUntil ([&] { return trackState (4).recordedLength.load() > 0; }));
    ASSERT_TRUE (settle());
    EXPECT_EQ (trackState (6).recordedLength.load(), 0);
    EXPECT_EQ (status().newAudioImportCompletions.load(), userImports);
    const auto points = processor->copyChopPoints (4);
    EXPECT_TRUE (points.analysisValid);
    EXPECT_EQ (points.transientRanking[0].positionPercent, 12.5) << "a valid restored analysis is kept";
}
// A file already at the session's rate is taken as it is: no conversion, sample for sample.
TEST_F (ImportJobTest, AFileAtTheSessionRateIsCopiedNotConverted)
{
    const auto audio = clickTrack (44100, 1000, sessionRate);
    const auto file = writeFixture (files, "same-rate", FixtureFormat::flac, audio, sessionRate);
    status().fastResampleOnImport.store (false);
    ASSERT_TRUE (processor->queueFileImport (file.getFullPathName(), 0));
    bool hdSeen = false;
    ASSERT_TRUE (runUntil ([&] {
        hdSeen = hdSeen || status().importHdResample.load();
        return trackState (0).recordedLength.load() > 0;
    }));
    EXPECT_FALSE (hdSeen);
    const auto& played = trackState (0).recordedBuffer;
    ASSERT_EQ (played.getNumSamples(), 44100);
    for (int i : { 0, 1000, 44099 })
        EXPECT_NEAR (played.getSample (1, i), audio.getSample (1, i), 1.0e-6f) << "24-bit FLAC keeps the samples";
}

TEST (ImportJobNames, ATrackIsNamedAfterItsFileWithoutTheLastExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        { "/music/Break.beat.wav", "Break.beat" }, { "/music/loop", "loop" }, { "/music/.hidden", ".hidden" },
        { "relative/take 3.opus", "take 3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImportJob::displayNameFor (c.path), juce::String (c.name)) << c.path;
}
} // namespace
