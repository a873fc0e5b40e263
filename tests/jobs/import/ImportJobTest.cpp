/*
 * Runs audio imports end to end and checks what they leave behind: the samples in the track, the
 * failure count and message, and the shared status flags. Most tests write a small generated file,
 * import it through the job queue, wait, then compare the track with values worked out from the
 * file's length and rates. Counters such as the failure count and a track's audio generation are
 * read before the import, so the checks see the change that one import made. Where a session is
 * reopened, the saved state goes into a newly made and prepared processor, and the file is then
 * found again by its stored path.
 */
#include "jobs/AudioFixtures.h"
#include "jobs/JobFixture.h"
#include "plugin/files/formats/GuardedAudioFileDecoder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvo::test;

namespace
{
// The file rate differs from the session rate so that imports of these files have to convert:
// 72000 samples at 48000 become 72000 * 44100 / 48000 = 66150.
constexpr double fileRate = 48000.0;
constexpr double sessionRate = 44100.0;

class ImportJobTest : public JobFixture
{
protected:
    // Both times are in seconds and are turned into samples at the file rate, so the defaults give
    // 72000 samples with the click at sample 24000. The click gives a test one position it can
    // look for after conversion.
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
        // Counted in samples at the session rate, because the peak is searched for in the
        // converted buffer.
        int clickTolerance;
        // Allowed distance from the 0.9 peak level, wider for the lossy formats, which do not give
        // back the exact sample values.
        float levelTolerance;
    };
    const Case cases[] = {
        { FixtureFormat::wav, 0, 1, 0.01f },  { FixtureFormat::aiff, 0, 1, 0.01f },     { FixtureFormat::flac, 0, 1, 0.01f },
        { FixtureFormat::ogg, 0, 1, 0.2f },   { FixtureFormat::mp3, 2, 2, 0.4f }, { FixtureFormat::opus, 0, 2, 0.2f },
    };

    // The length is rounded up, while the click goes to the nearest sample. Here both come out
    // whole: 66150 samples, with the click at 22050.
    const auto expectedLength = (int) std::ceil (1.5 * fileRate * sessionRate / fileRate);
    const auto expectedClick = (int) std::lround (0.5 * sessionRate);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // Each format gets its own track, so no import overwrites an earlier one. Track 0 holds
        // the WAV, which the chop check after the loop relies on.
        const auto track = (int) i;
        SCOPED_TRACE (extensionOf (c.format));
        const auto file = writeClickFile ("click", c.format);
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (importAndWait (file, track)) << jobs().getLastFailure();

        const auto& state = trackState (track);
        EXPECT_EQ (state.sourceSampleRate, 48000.0f);
        // The depth is checked just for the lossless formats, where a stored sample has a definite
        // number of bits.
        if (c.format == FixtureFormat::wav || c.format == FixtureFormat::aiff || c.format == FixtureFormat::flac)
        {
            EXPECT_EQ (state.sourceBitDepth.load(), 24) << "the depth an export as the source writes";
        }
        EXPECT_NEAR (state.recordedLength.load(), expectedLength, c.lengthTolerance);
        // The buffer must be exactly as long as the published length, with no spare samples at its
        // end.
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), state.recordedLength.load());
        EXPECT_EQ (state.recordedBuffer.getNumChannels(), 2);
        EXPECT_NEAR (peakIndex (state.recordedBuffer), expectedClick, c.clickTolerance);
        // The absolute value is taken because only the height of the peak matters here, not its
        // sign.
        EXPECT_NEAR (std::abs (state.recordedBuffer.getSample (0, peakIndex (state.recordedBuffer))), 0.9f, c.levelTolerance);
        EXPECT_EQ (processor->getTrackLastImportPath (track), file.getFullPathName());
        EXPECT_EQ (processor->trackDisplayName (track).get(), "click");
    }

    // Once the queue has run dry the status must read idle again, with -1 standing for no track.
    EXPECT_FALSE (status().importActive.load());
    EXPECT_EQ (status().importingTrack.load(), -1);

    // Every import was analysed into chops; the first chop of the click file sits on its click.
    ASSERT_TRUE (settle());
    const auto points = processor->copyChopPoints (0);
    ASSERT_TRUE (points.analysisValid);
    // The lowest priority number marks the leading chop, so it is searched for instead of trusting
    // the order of the array. Its position is a percentage of the whole track: 0.5 s of 1.5 s is
    // 33.3, give or take 2.
    const auto first = std::min_element (points.transientRanking.begin(), points.transientRanking.end(),
                                         [] (const ChopPoint& a, const ChopPoint& b) { return a.priority < b.priority; });
    EXPECT_NEAR (first->positionPercent, 100.0 * 0.5 / 1.5, 2.0);
}

TEST_F (ImportJobTest, BadFilesAreRefusedWithAMessageAndTheTrackKeepsItsAudio)
{
    constexpr int track = 2;
    ASSERT_TRUE (importAndWait (writeClickFile ("good", FixtureFormat::wav), track));
    const auto length = trackState (track).recordedLength.load();
    // Length alone could not show that the audio was swapped for other audio of the same length,
    // so the generation is compared too.
    const auto generation = trackState (track).audioGeneration.load();

    // A valid WAV whose format chunk then claims something else.
    const auto patchedWav = [this] (const juce::String& name, int fieldOffset, std::uint32_t value, int bytes) {
        const auto file = files.writeWav (name, FileTestFolder::ramp (2, 4800), fileRate);
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        auto* bytesOfFile = static_cast<std::uint8_t*> (data.getData());
        const char tag[] = "fmt ";
        const auto fmt = (int) (std::search (bytesOfFile, bytesOfFile + data.getSize(), tag, tag + 4) - bytesOfFile);
        // WAV fields are little-endian, so the low byte goes first: the value 1 over four bytes is
        // written as 1, 0, 0, 0. The 8 skips the chunk's tag and size, which puts the channel
        // count at field offset 2 and the sample rate at 4.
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
        // The multiplication comes before the division so that the whole-number percentage is not
        // lost: 1000 bytes at 90 percent keep 900.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) file.getSize() * (std::uintmax_t) keptPercent / 100);
        return file;
    };

    struct Case
    {
        const char* what;
        // Called inside the loop, so each bad file is made just before its import. This matters
        // for the cut files, which share the stem "cut" and would otherwise be overwritten by a
        // later case of the same format.
        std::function<juce::File()> make;
        // A fragment the failure message has to contain, not the whole text.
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
              // The header still promises 48000 frames in two channels, at least 96000 bytes of
              // samples at any whole-byte depth, but only 20000 bytes remain.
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
        // A refusal counts exactly once. A higher count would mean that one bad file was reported
        // twice.
        EXPECT_EQ (jobs().getFailureCount(), failures + 1);
        EXPECT_TRUE (jobs().getLastFailure().contains (c.message)) << jobs().getLastFailure();
        EXPECT_EQ (processor->getLastJobFailure(), jobs().getLastFailure()) << "the interface reads it through the processor";
        EXPECT_EQ (processor->getJobFailureCount(), jobs().getFailureCount());
        EXPECT_EQ (trackState (track).recordedLength.load(), length);
        EXPECT_EQ (trackState (track).audioGeneration.load(), generation);
        EXPECT_FALSE (status().importActive.load());
        EXPECT_EQ (status().importingTrack.load(), -1);
    }

    // Root can open a file whatever its mode bits say, so removing the permissions proves nothing
    // when the tests run as root.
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
    // With the fast path off, the conversion takes the high-quality route, which gives the test a
    // stretch of time in which to cancel it.
    status().fastResampleOnImport.store (false);

    for (const auto moment : moments)
    {
        SCOPED_TRACE ((int) moment);
        constexpr int track = 1, otherTrack = 3;
        // Every pass starts from the short file again, because a cancel at completion may have let
        // the long one in during an earlier pass.
        ASSERT_TRUE (importAndWait (shortFile, track));
        const auto oldLength = trackState (track).recordedLength.load();
        const auto oldGeneration = trackState (track).audioGeneration.load();
        const auto otherDone = status().importCompletions.load();

        ASSERT_TRUE (processor->queueFileImport (longFile.getFullPathName(), track));
        // The second import waits behind the one to be cancelled. Its completion shows that a
        // cancel ends one job and not the queue.
        ASSERT_TRUE (processor->queueFileImport (shortFile.getFullPathName(), otherTrack));

        juce::MidiBuffer midi;
        if (moment == Moment::beforeLaunch)
        {
            processor->processBlock (output, midi); // starts the job and posts its launch
        }
        else
        {
            // The percentage tells the phases apart: below 60 is decoding, above it is resampling,
            // and 60 itself belongs to neither. The track is checked as well, so that progress of
            // the other import cannot match.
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
        // The request is only a flag, so a block has to run before the effect can be checked.
        status().importCancelRequested.store (true);
        processor->processBlock (output, midi);
        // The next import may already have started in that same block, so an active status is
        // acceptable as long as it belongs to the other track.
        EXPECT_FALSE (status().importActive.load() && status().importingTrack.load() == track);

        ASSERT_TRUE (runUntil ([&] { return status().importCompletions.load() > otherDone; }));
        ASSERT_TRUE (settle());

        const auto& state = trackState (track);
        const auto newLength = (int) std::ceil (40.0 * sessionRate);
        // A cancel at 100 percent may come too late, so both outcomes are allowed there: the old
        // audio at its old length, or the new audio at 40 * 44100 = 1764000 samples. A mix of the
        // two fails.
        const auto replaced = state.audioGeneration.load() != oldGeneration;
        EXPECT_EQ (state.recordedLength.load(), replaced ? newLength : oldLength);
        EXPECT_EQ (state.recordedBuffer.getNumSamples(), state.recordedLength.load());
        if (moment != Moment::atCompletion)
        {
            EXPECT_FALSE (replaced);
        }
        // Both tracks were given the short file, so the length measured on the first one also
        // holds here.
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
        // This path names a file that is never written, so track 6 has to stay empty without
        // holding up the restore of track 4.
        p.setTrackLastImportPath (6, files.file ("gone.wav").getFullPathName());
        auto points = p.copyChopPoints (4);
        points.analysisValid = true;
        // The click really sits at 33.3 percent, so a new analysis would replace 12.5 with
        // something clearly different. The value is exact in binary, which allows the plain
        // equality check at the end.
        points.transientRanking[0].positionPercent = 12.5;
        p.setChopPoints (4, points);
    }
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    prepare (sessionRate); // a fresh processor restored by the host
    makeProcessor();
    prepare (sessionRate);
    // Read from the new processor before the restore, since files brought back by a session must
    // not count as new imports.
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
// A name whose bytes are not UTF-8 (Latin-1, as older systems and some archives leave it) would
// import but be lost when the session opens again: it is refused with what to rename. Names in
// UTF-8, with accents or a newline, import and are found again.
TEST_F (ImportJobTest, ANameThatIsNotUtf8IsRefusedWithWhatToRenameAndOtherNamesReopen)
{
    struct Case
    {
        const char* what;
        // In these byte strings a hex escape runs on for as long as hex digits follow. The letter
        // or dot after each one ends it, which is worth checking when a name is changed.
        std::string folder; // below the test's folder; empty for none
        std::string name;
        const char* refusal; // null when the file imports
    };
    const Case cases[] = {
        { "a Latin-1 file name", "", "caf\xe9.wav",
          "\"caf\xef\xbf\xbd.wav\" cannot be imported: its name is not UTF-8 text, so a saved session could not find the file again. "
          "Rename the file and import it again." },
        { "a Latin-1 folder name", "Andr\xe9", "loop.wav",
          "\"loop.wav\" cannot be imported: the name of its folder \"Andr\xef\xbf\xbd\" is not UTF-8 text, so a saved session could not "
          "find the file again. Rename the folder and import the file again." },
        { "an accented name in UTF-8", "D\xc3\xa9mos", "caf\xc3\xa9.wav", nullptr },
        { "a newline in the name", "", "two\nlines.wav", nullptr },
        { "control characters in the name", "", "tab\tbell\x07.wav", nullptr },
    };

    constexpr int track = 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case leaves the track empty, so the zero length and empty path
        // expected after a refusal cannot be hidden by an earlier import.
        makeProcessor();
        prepare (sessionRate);
        const auto made = writeClickFile ("plain", FixtureFormat::wav);
        auto folder = std::string (files.file ("").getFullPathName().toRawUTF8());
        if (! c.folder.empty())
        {
            folder += "/" + c.folder;
            ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
        }
        const auto bytes = folder + "/" + c.name;
        // The file is written under a plain name first and then renamed with raw bytes, so the odd
        // name reaches the file system without passing through a string class.
        ASSERT_EQ (std::rename (made.getFullPathName().toRawUTF8(), bytes.c_str()), 0);
        // The path as the framework lists a folder: the file system's bytes taken as they are.
        const juce::File file (juce::String (juce::CharPointer_UTF8 (bytes.c_str())));
        // Shows that the path leads to the file. Otherwise a refusal could simply mean that the
        // file was missing.
        ASSERT_TRUE (file.existsAsFile());

        const auto failures = jobs().getFailureCount();
        const auto imported = importAndWait (file, track);
        if (c.refusal != nullptr)
        {
            EXPECT_FALSE (imported);
            EXPECT_EQ (jobs().getFailureCount(), failures + 1);
            // The expected text holds the bytes EF BF BD, the UTF-8 form of the replacement
            // character shown for the unreadable byte, so it has to be read as UTF-8.
            EXPECT_EQ (jobs().getLastFailure(), juce::String::fromUTF8 (c.refusal));
            EXPECT_EQ (trackState (track).recordedLength.load(), 0);
            EXPECT_TRUE (processor->getTrackLastImportPath (track).isEmpty()) << "nothing a reopen could not find is kept";
        }
        else
        {
            ASSERT_TRUE (imported) << jobs().getLastFailure();
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);
            makeProcessor();
            prepare (sessionRate);
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            ASSERT_TRUE (runUntil ([&] { return trackState (track).recordedLength.load() > 0; })) << "the reopened session finds the file";
            // Compared byte by byte, so a name that was altered on its way through the saved state
            // would show up.
            EXPECT_EQ (std::string (processor->getTrackLastImportPath (track).toRawUTF8()), bytes);
        }
        ASSERT_TRUE (settle());
        // The file goes first, because a folder can only be removed once it is empty.
        std::remove (bytes.c_str());
        if (! c.folder.empty())
            ::rmdir (folder.c_str());
    }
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
        // The flag is sampled on every poll and remembered, since looking at it only after the
        // import would miss a conversion that had come and gone.
        hdSeen = hdSeen || status().importHdResample.load();
        return trackState (0).recordedLength.load() > 0;
    }));
    EXPECT_FALSE (hdSeen);
    const auto& played = trackState (0).recordedBuffer;
    ASSERT_EQ (played.getNumSamples(), 44100);
    // Checks the first sample, the click and the last sample. One 24-bit step is about 1.2e-7, so
    // the tolerance of 1e-6 leaves room for rounding but not for a resampler.
    for (int i : { 0, 1000, 44099 })
        EXPECT_NEAR (played.getSample (1, i), audio.getSample (1, i), 1.0e-6f) << "24-bit FLAC keeps the samples";
}

// The import's own decoder, which overwrites part of the file once a third of it is decoded: what
// another program writing into the file during an import does, at a moment the test chooses.
class DecoderThatChangesTheFile final : public AudioFileDecoder
{
public:
    bool decode (const juce::File& file, juce::AudioBuffer<float>& destination, DecodedAudioInfo& info,
                 const std::function<bool()>& shouldStop, const std::function<void (float)>& progress, juce::String& error) override
    {
        auto changed = false;
        return decoder.decode (file, destination, info, shouldStop, [&] (float fraction) {
            // Progress is reported many times, so the flag limits the damage to one write, made at
            // the first report of 0.3 or more.
            if (! changed && fraction >= 0.3f)
            {
                juce::FileOutputStream out (file);
                // The stream opens an existing file at its end, so it has to be moved back to
                // overwrite instead of append. Zeros then cover the second and third quarters,
                // bytes 250 to 749 of a 1000-byte file, and the size stays the same.
                out.setPosition (file.getSize() / 4);
                const std::vector<char> zeros ((size_t) file.getSize() / 2, 0);
                out.write (zeros.data(), zeros.size());
                changed = true;
            }
            // The caller may pass no progress function, and calling an empty one would throw.
            if (progress != nullptr)
                progress (fraction);
        }, error);
    }

private:
    GuardedAudioFileDecoder decoder;
};

// A file changed during its import is refused with a message that says so; the track keeps the
// audio it had, is not left busy, and the next import runs.
TEST_F (ImportJobTest, AFileChangedWhileImportingIsRefusedAndTheTrackIsFreeAgain)
{
    constexpr int track = 5;
    ASSERT_TRUE (importAndWait (writeClickFile ("before", FixtureFormat::wav), track));
    const auto length = trackState (track).recordedLength.load();

    // Kept so that each pass can put it back. The imports after the refusal need a decoder that
    // leaves the file alone.
    const auto realDecoder = jobs().getDecoder();
    for (const auto format : { FixtureFormat::flac, FixtureFormat::ogg, FixtureFormat::wav })
    {
        SCOPED_TRACE (extensionOf (format));
        // Read again on each pass, because the imports at the end of the previous one replaced the
        // track's audio.
        const auto generation = trackState (track).audioGeneration.load();
        jobs().setDecoder (std::make_shared<DecoderThatChangesTheFile>());
        const auto failures = jobs().getFailureCount();
        EXPECT_FALSE (importAndWait (writeClickFile ("changing", format, 30.0, 1.0), track));
        EXPECT_EQ (jobs().getFailureCount(), failures + 1);
        EXPECT_TRUE (jobs().getLastFailure().contains ("changed while it was being imported")) << jobs().getLastFailure();
        EXPECT_EQ (trackState (track).recordedLength.load(), length);
        EXPECT_EQ (trackState (track).audioGeneration.load(), generation);
        EXPECT_FALSE (status().importActive.load());
        EXPECT_EQ (status().importingTrack.load(), -1);

        jobs().setDecoder (realDecoder);
        // Importing the same format with the normal decoder shows that the change to the file
        // caused the refusal, not the format.
        ASSERT_TRUE (importAndWait (writeClickFile ("after", format), track)) << jobs().getLastFailure();
        // Puts the first file back, so the length taken before the loop also holds for the next
        // format.
        ASSERT_TRUE (importAndWait (writeClickFile ("before", FixtureFormat::wav), track));
        ASSERT_EQ (trackState (track).recordedLength.load(), length);
    }
}

TEST (ImportJobNames, ATrackIsNamedAfterItsFileWithoutTheLastExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // Only the part after the last dot is dropped, so "Break.beat.wav" keeps its first dot, and a
    // leading dot as in ".hidden" does not start an extension. The paths are handled as text, so
    // none of these files has to exist.
    const Case cases[] = {
        { "/music/Break.beat.wav", "Break.beat" }, { "/music/loop", "loop" }, { "/music/.hidden", ".hidden" },
        { "relative/take 3.opus", "take 3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImportJob::displayNameFor (c.path), juce::String (c.name)) << c.path;
}
} // namespace
