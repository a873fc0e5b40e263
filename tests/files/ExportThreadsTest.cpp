/*
 * Drives the studio, chop and full export threads and judges them by what they leave on disk. Most
 * tests call doExport directly on the test's own thread; the one that stops an export goes through
 * startThread. Exports go to a folder under the temporary documents root, while decoded samples go
 * to the temporary root, so a listing of the documents can be compared with the exact set of files
 * expected. Results are read back with ffprobe, ffmpeg, unzip and zipinfo, which must be on the
 * path. Full exports take their stems from a fake source or a fake backend, whose switches have to
 * be set before doExport runs.
 */
#include "files/ExportTestSupport.h"
#include "plugin/files/export/BackendStemSource.h"
#include "plugin/files/export/ChopExportThread.h"
#include "plugin/files/export/FullExportZipThread.h"
#include "plugin/files/export/StudioExportingThread.h"

#include <atomic>

namespace korvo::test
{
namespace
{
class ExportThreadsTest : public ::testing::Test
{
protected:
    // The asserts sit in SetUp because a fatal failure there keeps the test body from running
    // against a missing folder.
    void SetUp() override { ASSERT_TRUE (folder().createDirectory()); }

    juce::File documents() const { return roots.roots.userDocuments; }
    juce::File folder() const { return documents().getChildFile ("Exports"); }
    juce::File scratch() const { return roots.roots.temporary; }

    // Every file the test's tree holds outside the temporary root: nothing may land elsewhere.
    juce::StringArray writtenFiles() const { return filesUnder (documents()); }

    TemporaryRoots roots;
};

// Reports failure at once and leaves the output buffer untouched, which lets a test check that the
// caller heeds the result.
ExportResampler failingResampler()
{
    return [] (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, double, double, const std::function<bool()>&) {
        return false;
    };
}

// Runs work on a thread that may be asked to stop from inside it.
struct WorkerThread final : juce::Thread
{
    explicit WorkerThread (std::function<void (juce::Thread&)> body) : juce::Thread ("worker"), work (std::move (body)) {}
    void run() override { work (*this); }
    std::function<void (juce::Thread&)> work;
};

// The range 44100 to 88200 is one second at the track's 44100 Hz, so the file at 48000 Hz should
// hold about 48000 frames. Had the range been taken unscaled, only 44100 would come out, just
// inside the tolerance, which is why the rate is checked separately.
TEST_F (ExportThreadsTest, AStudioExportAtAnotherRateRendersTheScaledRange)
{
    StudioExportingThread::Inputs in;
    in.audio = makeStereoMaterial (3 * 44100, 44100.0);
    in.settings.sampleRate = 44100.0f;
    in.target = folder().getChildFile ("Song.wav");
    in.formatKey = "wav";
    in.startSample = 44100;
    in.endSample = 88200;
    in.exportSampleRate = 48000;
    StudioExportingThread thread (in);
    ASSERT_TRUE (thread.doExport()) << thread.getErrorText();
    const auto decoded = decodeWithFfmpeg (in.target, scratch());
    EXPECT_EQ (decoded.sampleRate, 48000);
    EXPECT_NEAR (decoded.audio.getNumSamples(), 48000, 4096);

    // The same inputs are used again with only the resampler and the target changed, so the
    // failure can be put down to the conversion.
    in.resampler = failingResampler();
    in.target = folder().getChildFile ("Failed.wav");
    StudioExportingThread failing (in);
    EXPECT_FALSE (failing.doExport()) << "a file at a rate nobody asked for is no success";
    EXPECT_TRUE (failing.getErrorText().contains ("48000 Hz"));
    // Failed.wav must be absent: a failed conversion may not leave a partial file beside the
    // earlier good one.
    EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Song.wav" }));

    // The working resampler goes back in first, otherwise each target below would fail for the
    // conversion and prove nothing about paths.
    in.resampler = highQualityExportResampler();
    // Three ways a target can be refused: a folder that takes no new files, a name of 304 bytes
    // where common file systems allow 255, and a control character in the name. The first lies
    // outside the documents root, so the listing below does not cover it.
    for (const auto& target : { unwritableFolder (scratch()).getChildFile ("Song.wav"),
                                folder().getChildFile (juce::String::repeatedString ("n", 300) + ".wav"),
                                folder().getChildFile ("Tab\tName.wav") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        in.target = target;
        StudioExportingThread refused (in);
        EXPECT_FALSE (refused.doExport());
        EXPECT_TRUE (refused.getErrorText().isNotEmpty());
        EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Song.wav" }));
    }
}

// Builds a request without jobs. Track 0 is one second of stereo and track 1 a mono copy of its
// left channel; no other track gets audio, which the job on track 5 relies on.
ChopExport::ChopExportRequest chopRequest (const juce::File& target, ChopExport::ChopExportMode mode)
{
    ChopExport::ChopExportRequest request;
    request.target = target;
    request.mode = mode;
    request.formatKey = "wav";
    auto audio = std::make_shared<juce::AudioBuffer<float>> (makeStereoMaterial (44100, 44100.0));
    request.trackAudio[0] = audio;
    juce::AudioBuffer<float> mono (1, 44100);
    mono.copyFrom (0, 0, *audio, 0, 0, 44100);
    request.trackAudio[1] = std::make_shared<juce::AudioBuffer<float>> (mono);
    return request;
}

// The default range is 11000 samples, a quarter of a second, and lies well inside the 44100
// samples that chopRequest supplies.
ChopExport::ChopExportJob chopJob (const juce::String& name, int track = 0, int start = 1000, int end = 12000)
{
    ChopExport::ChopExportJob job;
    job.trackIndex = track;
    job.startSample = start;
    job.endSample = end;
    job.name = name;
    job.comment = "Speed: 0.00 semitones, Pitch: 0.00 semitones, Tempo: 0.00 BPM";
    return job;
}

// With "Night Loop.wav" already on disk, the first chop becomes (1). The second differs only in
// case and still becomes (2), so names must be compared without regard to case even where the file
// system would accept both.
TEST_F (ExportThreadsTest, ChopsInAFolderGetFreeNamesAndAChopWithEqualChannelsIsMono)
{
    TemporaryRoots::makeFile (folder().getChildFile ("Night Loop.wav"));
    auto request = chopRequest (folder(), ChopExport::ChopExportMode::folder);
    // Track 1 is mono and the filter is switched on, so this chop checks that asking for an effect
    // does not turn a one-channel source into a stereo file.
    auto effected = chopJob ("Mono Chop", 1);
    effected.rack.FilterEnabled = true;
    request.jobs = { chopJob ("Night Loop"), chopJob ("night loop"), effected };
    ChopExportThread thread (request);
    ASSERT_TRUE (thread.doExport()) << thread.getProblems().joinIntoString ("; ");
    // The listing is sorted case-sensitively: a space sorts before a dot, which puts "(1)" ahead
    // of the plain name, and capitals come before small letters.
    EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Mono Chop.wav", "Exports/Night Loop (1).wav",
                                                    "Exports/Night Loop.wav", "Exports/night loop (2).wav" }))
        << writtenFiles().joinIntoString (", ");
    EXPECT_EQ (decodeWithFfmpeg (folder().getChildFile ("Mono Chop.wav"), scratch()).channels, 1);
    EXPECT_EQ (decodeWithFfmpeg (folder().getChildFile ("Night Loop (1).wav"), scratch()).channels, 2);

    // The target folder does not exist beforehand, so the check below shows that an empty job list
    // creates nothing. It is tested by existence because writtenFiles lists files and would miss
    // an empty folder.
    ChopExportThread none (chopRequest (folder().getChildFile ("empty"), ChopExport::ChopExportMode::folder));
    EXPECT_TRUE (none.doExport()) << "no chops: success at once";
    EXPECT_FALSE (folder().getChildFile ("empty").exists());
}

// Nine jobs go in and seven are refused: one without audio, two with separators, one with a
// control character, one too long, one named "..", and one with an empty range. The result is
// false although the archive is written, so false here means that something was left out, not that
// there is no output.
TEST_F (ExportThreadsTest, AChopZipHoldsTheGoodChopsAndReportsTheOnesLeftOut)
{
    const auto target = folder().getChildFile ("Chops.zip");
    auto request = chopRequest (target, ChopExport::ChopExportMode::zipArchive);
    request.formatKey = "flac";
    const juce::String longName = juce::String::repeatedString ("x", 300);
    request.jobs = { chopJob ("First"),        chopJob ("No Audio", 5),   chopJob ("../../Escape"),
                     chopJob ("Folder/Name"),  chopJob ("Bell\x07"),      chopJob (longName),
                     chopJob (".."),           chopJob ("Empty", 0, 500, 500), chopJob ("Second") };
    ChopExportThread thread (request);
    EXPECT_FALSE (thread.doExport());
    EXPECT_EQ (thread.getProblems().size(), 7) << thread.getProblems().joinIntoString ("\n");

    EXPECT_EQ (runProgram ({ "unzip", "-t", target.getFullPathName() }).exitCode, 0);
    // zipinfo -1 prints one entry name per line in archive order. The trim drops the final line
    // break, which might otherwise add an empty entry to the list.
    const auto listing = runProgram ({ "zipinfo", "-1", target.getFullPathName() });
    EXPECT_EQ (juce::StringArray::fromLines (listing.output.trim()), juce::StringArray ({ "First.flac", "Second.flac" }));
    EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Chops.zip" }));
    EXPECT_TRUE (filesUnder (scratch()).isEmpty()) << "the work folder is gone";
}

TEST_F (ExportThreadsTest, AStoppedChopExportLeavesNoArchiveAndNoWorkFolder)
{
    const auto target = folder().getChildFile ("Chops.zip");
    auto request = chopRequest (target, ChopExport::ChopExportMode::zipArchive);
    request.jobs = { chopJob ("One"), chopJob ("Two"), chopJob ("Three") };
    std::atomic<bool> completed { false };
    request.onComplete = [&completed] (bool) { completed = true; };
    // The progress callback needs the thread, but the request holding the callback has to exist
    // before the thread does. The pointer is therefore captured by reference and filled in before
    // startThread; starting earlier would risk a null call.
    ChopExportThread* running = nullptr;
    // Asking to stop only from 40 on lets the export get under way first, so there is work to
    // clean up.
    request.onProgress = [&running] (int p) {
        if (p >= 40)
            running->signalThreadShouldExit();
    };
    ChopExportThread thread (request);
    running = &thread;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
    // Lets the message loop run for 50 ms so that a wrongly posted completion would have a chance
    // to arrive before the flag is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (completed) << "a stopped export posts no result";
    EXPECT_TRUE (writtenFiles().isEmpty()) << writtenFiles().joinIntoString (", ");
    EXPECT_TRUE (filesUnder (scratch()).isEmpty());
}

// Stems made from the source, at a chosen rate, from the cache or from a separation.
class FakeStems final : public FullExportStemSource
{
public:
    bool cached = false;
    bool separationFails = false;
    // Differs from the 48000 Hz source by default, so separated stems have to be converted before
    // they match the track.
    double separationRate = 44100.0;
    // Counts the calls, which lets a test prove that cached stems bypass the separation.
    int separations = 0;

    // Returning false leaves the stems alone and stands for a cache miss. A hit reads through the
    // source pointer, so inputs() must have set it.
    bool loadCachedStems (FullExportStems& stems, juce::Thread&) override
    {
        if (! cached)
            return false;
        stems = make (*source, sourceRate);
        return true;
    }

    bool separate (const juce::AudioBuffer<float>& audio, double rate, FullExportStems& stems,
                   const std::function<void (int)>& progress, const std::function<bool()>&, juce::String& error) override
    {
        ++separations;
        // Reported before the outcome is decided, so a failing separation also shows some progress
        // first.
        progress (50);
        if (separationFails)
        {
            error = "no model";
            return false;
        }
        // The length is scaled by the ratio of the rates: 24000 samples at 48000 Hz become 22050
        // at 44100 Hz.
        juce::AudioBuffer<float> at (2, (int) std::lround (audio.getNumSamples() * separationRate / rate));
        // Takes the source sample at or before each position, without interpolation: output 22049
        // reads source 23998. Both indices are clamped, so a mono source feeds both channels and
        // rounding cannot read past the end.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < at.getNumSamples(); ++i)
                at.setSample (c, i, audio.getSample (std::min (c, audio.getNumChannels() - 1),
                                                     std::min (audio.getNumSamples() - 1, (int) (i * rate / separationRate))));
        stems = make (at, separationRate);
        return true;
    }

    // Gives the four stems gains of 0.25, 0.5, 0.75 and 1.0 by index, so no two hold the same
    // samples.
    static FullExportStems make (const juce::AudioBuffer<float>& audio, double rate)
    {
        FullExportStems stems;
        for (size_t s = 0; s < 4; ++s)
        {
            stems.buffers[s].makeCopyOf (audio);
            stems.buffers[s].applyGain (0.25f * (float) (s + 1));
        }
        stems.sampleRate = rate;
        return stems;
    }

    // Not owned. It points at the fixture's own copy of the track, which has to stay alive for as
    // long as cached stems may be loaded.
    const juce::AudioBuffer<float>* source = nullptr;
    // Has to agree with the sourceSampleRate that inputs() sets, or cached stems would be labelled
    // with the wrong rate.
    double sourceRate = 48000.0;
};

class FullExportTest : public ExportThreadsTest
{
protected:
    // Half a second of stereo at 48000 Hz, 24000 samples. The fixture keeps a second copy in
    // source, so tests can still compare against the track after changing in.sourceAudio. The
    // stems object is shared, so its switches may be set before or after this call, as long as
    // doExport has not run.
    FullExportZipThread::Inputs inputs (FullExportMode mode, const juce::File& target)
    {
        FullExportZipThread::Inputs in;
        in.sourceAudio = makeStereoMaterial (24000, 48000.0);
        in.sourceSampleRate = 48000.0;
        in.mode = mode;
        in.target = target;
        in.baseName = "Song";
        in.formatKey = "wav";
        in.revealWhenDone = false;
        in.onProgress = [this] (int p) { progress.push_back (p); };
        stems->source = &source;
        source.makeCopyOf (in.sourceAudio);
        in.stems = stems;
        return in;
    }

    // The work folder object lives until doExport has returned, so its path is valid throughout
    // the export. A failed create is an EXPECT because gtest's fatal asserts cannot be used in a
    // function that returns a value.
    bool runZip (FullExportZipThread& thread)
    {
        PrivateTempFolder work;
        juce::String error;
        EXPECT_TRUE (work.create ("work", error));
        return thread.doExport (work.getFolder());
    }

    std::shared_ptr<FakeStems> stems = std::make_shared<FakeStems>();
    juce::AudioBuffer<float> source;
    std::vector<int> progress;
};

TEST_F (FullExportTest, AZipHoldsTheSixEntriesInOrderFromTheCache)
{
    stems->cached = true;
    const auto target = folder().getChildFile ("Song.zip");
    FullExportZipThread thread (inputs (FullExportMode::zipArchive, target));
    ASSERT_TRUE (runZip (thread)) << thread.getErrorText();
    EXPECT_EQ (stems->separations, 0);
    EXPECT_EQ (runProgram ({ "unzip", "-t", target.getFullPathName() }).exitCode, 0);
    const auto listing = runProgram ({ "zipinfo", "-1", target.getFullPathName() });
    EXPECT_EQ (juce::StringArray::fromLines (listing.output.trim()),
               juce::StringArray ({ "Song (Effected).wav", "Song (Original).wav", "Song (Vocals).wav", "Song (Drums).wav",
                                    "Song (Bass).wav", "Song (Other).wav" }));
    // With cached stems the first mark is 10; an export that has to separate starts at 2, as the
    // next test checks.
    EXPECT_EQ (progress.front(), 10);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    for (const int mark : { 65, 70, 95, 100 })
        EXPECT_NE (std::find (progress.begin(), progress.end(), mark), progress.end()) << mark;
    EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Song.zip" }));
}

// The fake returns 22050 samples at 44100 Hz for a track of 24000 at 48000 Hz. The files must be
// back at exactly 24000 frames, so a rounding slip of one sample in the conversion fails the test.
TEST_F (FullExportTest, SeparatedStemsComeOutAtTheTracksRateAndLength)
{
    stems->separationRate = 44100.0;
    FullExportZipThread thread (inputs (FullExportMode::folder, folder()));
    ASSERT_TRUE (thread.doExport ({})) << thread.getErrorText();
    EXPECT_EQ (stems->separations, 1);
    for (const juce::String stem : { "Vocals", "Drums", "Bass", "Other" })
    {
        const auto decoded = decodeWithFfmpeg (folder().getChildFile ("Song (" + stem + ").wav"), scratch());
        EXPECT_EQ (decoded.sampleRate, 48000) << stem;
        EXPECT_EQ (decoded.audio.getNumSamples(), 24000) << stem;
    }
    EXPECT_EQ (progress.front(), 2);
    // The fake reports 50 percent of its own work, which has to appear as 31 on the scale of the
    // whole export.
    EXPECT_NE (std::find (progress.begin(), progress.end(), 31), progress.end()) << "half the separation";
    for (const int mark : { 80, 85, 95, 100 })
        EXPECT_NE (std::find (progress.begin(), progress.end(), mark), progress.end()) << mark;
}

TEST_F (FullExportTest, FolderAndFilesModesNameAndChooseTheirEntries)
{
    stems->cached = true;
    // Only the Bass name is taken, yet all six files must move to "Song 2", so one export's files
    // keep a common base name.
    TemporaryRoots::makeFile (folder().getChildFile ("Song (Bass).wav"));
    {
        auto in = inputs (FullExportMode::folder, folder());
        in.reversed = true;
        // bestMatch counts any change of level as noise, so gain reduction is turned off before
        // the render is compared with a plain reversal.
        in.settings.disableGainReduction = true;
        FullExportZipThread thread (in);
        ASSERT_TRUE (thread.doExport ({})) << thread.getErrorText();
    }
    EXPECT_TRUE (folder().getChildFile ("Song 2 (Effected).wav").existsAsFile()) << "one taken name moves all six on";
    const auto effected = decodeWithFfmpeg (folder().getChildFile ("Song 2 (Effected).wav"), scratch());
    const auto original = decodeWithFfmpeg (folder().getChildFile ("Song 2 (Original).wav"), scratch());
    juce::AudioBuffer<float> backwards;
    backwards.makeCopyOf (original.audio);
    backwards.reverse (0, backwards.getNumSamples());
    // The rendered file may be shifted by up to 64 samples and needs only 15 dB, noise at about a
    // thirtieth of the signal's power. The Original gets no shift and must reach 60 dB, a
    // millionth.
    EXPECT_GT (bestMatch (backwards, effected.audio, 64).snrDb, 15.0) << "the Effected file plays reversed";
    EXPECT_GT (bestMatch (source, original.audio, 0).snrDb, 60.0) << "the Original plays forwards";

    // Files mode has no target folder; each entry goes to its own path. Only indices 1 and 3 are
    // filled, so exactly two files may appear and the entries with empty paths are skipped.
    auto in = inputs (FullExportMode::files, {});
    in.paths[1] = folder().getChildFile ("files/A.wav").getFullPathName();
    in.paths[3] = folder().getChildFile ("files/B.wav").getFullPathName();
    folder().getChildFile ("files").createDirectory();
    FullExportZipThread thread (in);
    ASSERT_TRUE (thread.doExport ({})) << thread.getErrorText();
    EXPECT_EQ (filesUnder (folder().getChildFile ("files")), juce::StringArray ({ "A.wav", "B.wav" }));
}

// The old archive holds the text "old", so any write to the target before the export has succeeded
// would show. The cases after the failed separation each break one input and expect the same
// untouched file.
TEST_F (FullExportTest, AFailedZipExportLeavesTheOldArchiveAndNothingElse)
{
    const auto target = folder().getChildFile ("Song.zip");
    ASSERT_TRUE (target.replaceWithText ("old"));
    stems->separationFails = true;
    FullExportZipThread thread (inputs (FullExportMode::zipArchive, target));
    EXPECT_FALSE (runZip (thread));
    EXPECT_EQ (thread.getErrorText(), "The separation failed: no model");
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Song.zip" }));

    struct Case
    {
        const char* what;
        std::function<void (FullExportZipThread::Inputs&)> change;
        // Compared as a prefix, since a message may go on with details such as a folder path.
        const char* error;
    };
    // The base name cases switch to folder mode because a zip's entries are named after the
    // archive: a target of Long.zip gives "Long (Effected).wav" though the base name is "Song".
    const std::vector<Case> cases {
        { "a track without audio", [] (auto& in) { in.sourceAudio.setSize (2, 0); }, "The track holds no audio" },
        { "a rate of 0", [] (auto& in) { in.sourceSampleRate = 0.0; }, "The track holds no audio" },
        { "a base name with a separator", [] (auto& in) { in.mode = FullExportMode::folder; in.baseName = "../Song"; },
          "The file name \"../Song (Other)\" holds a path separator" },
        { "a base name with a control character", [] (auto& in) { in.mode = FullExportMode::folder; in.baseName = "So\x01ng"; },
          "The file name holds a control character" },
        { "a base name of 300 bytes",
          [] (auto& in) { in.mode = FullExportMode::folder; in.baseName = juce::String::repeatedString ("s", 300); },
          "The file name is longer than 255 bytes" },
        { "an unknown format", [] (auto& in) { in.formatKey = "exe"; }, "Unknown format: exe" },
        { "an archive in a missing folder", [this] (auto& in) { in.target = folder().getChildFile ("missing/Song.zip"); },
          "The zip cannot be written in" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cached stems and a working separation are set again for each case, so the one changed
        // input is the only reason left to fail.
        stems->separationFails = false;
        stems->cached = true;
        auto in = inputs (FullExportMode::zipArchive, target);
        c.change (in);
        FullExportZipThread failing (in);
        EXPECT_FALSE (runZip (failing));
        EXPECT_TRUE (failing.getErrorText().startsWith (c.error)) << failing.getErrorText();
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (writtenFiles(), juce::StringArray ({ "Exports/Song.zip" }));
    }
}

TEST_F (FullExportTest, EveryPartOfASplitEffectedRenderGoesIntoTheArchive)
{
    stems->cached = true;
    const auto target = folder().getChildFile ("Long.zip");
    auto in = inputs (FullExportMode::zipArchive, target);
    // The limit is 48000 bytes, room for 8000 stereo frames at three bytes a sample, so the 24000
    // frames of the track need at least three parts.
    in.maxPartBytes = 8000 * 2 * 3;
    FullExportZipThread thread (in);
    ASSERT_TRUE (runZip (thread)) << thread.getErrorText();
    const auto names = juce::StringArray::fromLines (runProgram ({ "zipinfo", "-1", target.getFullPathName() }).output.trim());
    // The first part keeps the plain name and numbering starts at _p2. A StringArray index out of
    // range yields an empty string, so a short listing fails these checks instead of crashing.
    EXPECT_EQ (names[0], "Long (Effected).wav");
    EXPECT_EQ (names[1], "Long (Effected)_p2.wav");
    EXPECT_TRUE (names.contains ("Long (Effected)_p3.wav"));
    // The extra parts belong directly after the first one, so the last stem still closes the
    // archive.
    EXPECT_EQ (names[names.size() - 1], "Long (Other).wav");
}
// A separation backend whose stems are the source's first channel at four levels, in the order the
// interface gives them, or a failure with its text.
class LevelBackend final : public StemSeparation::StemSeparationBackend
{
public:
    explicit LevelBackend (bool failing) : fails (failing) {}
    bool checkInstalled (juce::String&) override { return true; }
    StemSeparation::StemModelInfo modelInfo() const override { return {}; }
    bool separate (juce::AudioBuffer<float>& source, double rate, StemSeparation::StemSeparationResult& result,
                   const std::function<void (int)>& progress, const std::function<bool()>&) override
    {
        // On failure the result stays untouched and the reason is left in lastError, the text the
        // export is expected to pass on.
        if (fails)
        {
            lastError = "the stem program ended early (exit 7)";
            return false;
        }
        for (auto [stem, level] : { std::pair { &result.vocals, 0.1f }, { &result.drums, 0.2f }, { &result.bass, 0.3f },
                                    { &result.other, 0.4f } })
        {
            stem->setSize (2, source.getNumSamples());
            // Equal start and end gains make the ramp a plain scaled copy. Both channels read
            // source channel 0, so a stem's peak is the left channel's peak times its level.
            for (int c = 0; c < 2; ++c)
                stem->copyFromWithRamp (c, 0, source.getReadPointer (0), source.getNumSamples(), level, level);
        }
        result.sampleRate = rate;
        progress (100);
        return true;
    }
    // Empties the caller's buffer after the separation, whether it succeeded or not, so the audio
    // must not be read from it afterwards.
    bool separateAndRelease (juce::AudioBuffer<float>& source, double rate, StemSeparation::StemSeparationResult& result,
                             const std::function<void (int)>& progress, const std::function<bool()>& cancel) override
    {
        const bool ok = separate (source, rate, result, progress, cancel);
        source.setSize (0, 0);
        return ok;
    }

private:
    bool fails;
};

TEST_F (FullExportTest, StemsFromASeparationBackendKeepTheirOrderAndItsFailureText)
{
    for (const bool failing : { false, true })
    {
        SCOPED_TRACE (failing ? "a failing backend" : "a working backend");
        // The working pass leaves six files behind, so the folder is emptied before the failing
        // pass checks that nothing was written.
        folder().deleteRecursively();
        folder().createDirectory();
        // A failed export into folders it made takes them away again.
        const auto target = failing ? folder().getChildFile ("New").getChildFile ("Export") : folder();
        auto in = inputs (FullExportMode::folder, target);
        in.stems = std::make_shared<BackendStemSource> ([failing] { return std::make_unique<LevelBackend> (failing); });
        FullExportZipThread thread (in);
        EXPECT_EQ (thread.doExport ({}), ! failing) << thread.getErrorText();
        if (failing)
        {
            EXPECT_EQ (thread.getErrorText(), "The separation failed: the stem program ended early (exit 7)");
            EXPECT_TRUE (filesUnder (folder()).isEmpty());
            // filesUnder lists only files, so an empty folder left behind needs its own check.
            // Exports itself existed before the export and has to stay.
            EXPECT_FALSE (folder().getChildFile ("New").exists()) << "the folders the export made are gone";
            EXPECT_TRUE (folder().isDirectory());
            continue;
        }
        float level = 0.1f;
        for (const juce::String stem : { "Vocals", "Drums", "Bass", "Other" })
        {
            const auto decoded = decodeWithFfmpeg (folder().getChildFile ("Song (" + stem + ").wav"), scratch());
            // The left peak is about 0.5, so the stems should peak near 0.05, 0.10, 0.15 and 0.20.
            // Neighbours lie far more than the 0.001 tolerance apart, and any swapped pair fails.
            EXPECT_NEAR (decoded.audio.getMagnitude (0, 0, decoded.audio.getNumSamples()),
                         level * source.getMagnitude (0, 0, source.getNumSamples()), 1e-3f)
                << stem;
            level += 0.1f;
        }
    }
}
} // namespace
} // namespace korvo::test
