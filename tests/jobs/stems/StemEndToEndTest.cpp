// A track's stems made by the real stem program with our runtime, installed into a tools folder
// of the test's own folder roots: cached as FLAC in the session's "Stems" folder, loaded from
// there when the session is opened again without running the program, and every fault of the
// program or its runtime ending the job with a message.
#include "jobs/JobFixture.h"
#include "plugin/files/stems/StemCacheFiles.h"
#include "plugin/jobs/stems/StemJobState.h"
#include "plugin/jobs/stems/StemJobs.h"
#include "stem-separation/StandInTools.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace korvo::test;

namespace
{
class StemEndToEndTest : public JobFixture
{
protected:
    void SetUp() override {}

    // The tools folder as the set-up leaves it, then a processor that finds it at boot.
    void install (const juce::String& modelAttributes, StandInTools::Runtime runtime = StandInTools::Runtime::standard)
    {
        const auto tools = folders.toolsFolder();
        tools.deleteRecursively();
        tools.getParentDirectory().createDirectory();
        TemporaryRoots::makeFolder (tools);
        const auto openVino = TemporaryRoots::makeFolder (tools.getChildFile ("OpenVINO"));
        const auto ml = TemporaryRoots::makeFolder (tools.getChildFile ("ML"));
        program = openVino.getChildFile ("KorvoStemSeparation");
        ASSERT_TRUE (juce::File (KORVO_STEM_PROGRAM).copyFileTo (program));
        ::chmod (program.getFullPathName().toRawUTF8(), 0755);
        ASSERT_TRUE (StandInTools::runtimeFolder (runtime).getChildFile ("libopenvino_c.so").copyFileTo (openVino.getChildFile ("libopenvino_c.so")));
        TemporaryRoots::makeFile (ml.getChildFile ("htdemucs_fwd.xml"),
                                  "<?xml version=\"1.0\"?>\n<korvo-stand-in-model " + modelAttributes + "/>\n", 0644);
        TemporaryRoots::makeFile (ml.getChildFile ("htdemucs_fwd.bin"), "weights\n", 0644);

        prepare (44100.0);
        ASSERT_TRUE (status().stemSeparationAvailable.load()) << "the tools are found at boot";
    }

    void loadTrack()
    {
        source = files.writeWav ("Night Loop.wav", clickTrack (66150, 20000, 44100.0));
        ASSERT_TRUE (importAndWait (source, 0));
    }

    int stemState() { return status().stemJobState[0].load(); }

    bool settled (std::int32_t wanted)
    {
        return runUntil ([&] { return stemState() == wanted && engine->stems().isIdle(); }, 30000) && settle();
    }

    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 1.0e9f;
        auto worst = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    juce::File program;
    juce::File source;
};

TEST_F (StemEndToEndTest, StemsAreCachedAsFlacAndComeBackFromTheCacheWhenTheSessionOpensAgain)
{
    install ("segment=\"4096\" mode=\"oracle\"");
    loadTrack();
    juce::AudioBuffer<float> mix;
    mix.makeCopyOf (trackState (0).recordedBuffer);

    processor->trackStemMode (0).store (StemModes::drums);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    auto highestWhileProcessing = 0;
    ASSERT_TRUE (runUntil ([&] {
        if (stemState() == StemJobState::processing)
            highestWhileProcessing = std::max (highestWhileProcessing, status().stemProgress[0].load());
        return stemState() == StemJobState::complete;
    }, 30000));
    ASSERT_TRUE (settled (StemJobState::complete)) << jobs().getLastFailure();
    EXPECT_GT (highestWhileProcessing, 0) << "the program's progress reaches the track";
    EXPECT_LE (highestWhileProcessing, 98) << "100 only once the stems are in place";
    EXPECT_EQ (status().stemProgress[0].load(), 100);

    // The oracle runtime gives the network's sources 0.1, 0.2, 0.3 and 0.4 of the mix: the stems
    // are scaled copies of the track and sum to it.
    auto& state = trackState (0);
    ASSERT_EQ (state.playingStemMode, StemModes::drums);
    juce::AudioBuffer<float> drums, sum;
    drums.makeCopyOf (state.recordedBuffer);
    sum.makeCopyOf (drums);
    for (const auto slot : { StemSlot::vocals, StemSlot::other, StemSlot::bass })
        for (int c = 0; c < sum.getNumChannels(); ++c)
            sum.addFrom (c, 0, state.stemSources[(size_t) slot], c, 0, sum.getNumSamples());
    EXPECT_LT (largestDifference (sum, mix), 1.0e-4f);
    EXPECT_GT (drums.getMagnitude (0, 0, drums.getNumSamples()), 0.05f);

    const auto entry = processor->copyStemCacheTable().tracks[0];
    ASSERT_TRUE (entry.stemsSaved);
    const auto stems = processor->getSessionChild ("Stems");
    const juce::File folder (entry.folderPath);
    EXPECT_EQ (folder, stems.getChildFile ("Track 1 - Night Loop"));
    EXPECT_EQ (entry.files[StemCacheTrack::originalFile].numSamples, 66150);
    for (const auto& [name, file] : { std::pair { "Vocals", StemCacheTrack::vocalsFile }, std::pair { "Drums", StemCacheTrack::drumsFile },
                                      std::pair { "Bass", StemCacheTrack::bassFile }, std::pair { "Other", StemCacheTrack::otherFile } })
    {
        const auto flac = folder.getChildFile (juce::String ("Track 1 - Night Loop - ") + name + ".flac");
        EXPECT_TRUE (flac.existsAsFile()) << name;
        EXPECT_TRUE (StemCacheFiles::isCachedStemValid (flac, entry.files[(size_t) file])) << name;
    }

    // The session opens again in a fresh instance whose stem program would fail if it ran.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    program.replaceWithText ("#!/bin/sh\nexit 3\n");
    makeProcessor();
    prepare (44100.0);
    const auto failures = jobs().getFailureCount();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (runUntil ([&] { return trackState (0).recordedLength.load() > 0; }));
    ASSERT_TRUE (settled (StemJobState::complete)) << jobs().getLastFailure();
    EXPECT_EQ (jobs().getFailureCount(), failures);
    EXPECT_EQ (trackState (0).playingStemMode, StemModes::drums);
    EXPECT_LT (largestDifference (trackState (0).recordedBuffer, drums), 1.0e-5f) << "the drums, read back from the cache";
    EXPECT_EQ (processor->copyStemCacheTable().tracks[0], entry) << "the cache was served, not rewritten";

    // A cached file changed on disk is refused: the cache is cleared and the stems are made again,
    // here by the failing program.
    juce::MemoryBlock bytes;
    const auto vocals = folder.getChildFile ("Track 1 - Night Loop - Vocals.flac");
    vocals.loadFileAsData (bytes);
    static_cast<char*> (bytes.getData())[bytes.getSize() - 10] ^= 0x11;
    vocals.replaceWithData (bytes.getData(), bytes.getSize());
    makeProcessor();
    prepare (44100.0);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (settled (StemJobState::failed));
    EXPECT_FALSE (processor->copyStemCacheTable().tracks[0].stemsSaved);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (jobs().getLastFailure().startsWith ("The stems of Audio Track A could not be made: ")) << jobs().getLastFailure();
}

TEST_F (StemEndToEndTest, EveryFaultOfTheProgramEndsTheJobWithAMessageAndLeavesTheTrackWhole)
{
    const struct
    {
        const char* name;
        const char* model;
        StandInTools::Runtime runtime;
        bool removeProgram;
        const char* expected;
    } cases[] = {
        { "program missing", "segment=\"4096\"", StandInTools::Runtime::standard, true, "not found at" },
        { "crash mid-job", "segment=\"4096\" mode=\"crash\"", StandInTools::Runtime::standard, false, "during the separation" },
        { "runtime of another version", "segment=\"4096\"", StandInTools::Runtime::version2025, false, "2025.0.0" },
        { "runtime missing a symbol", "segment=\"4096\"", StandInTools::Runtime::withoutFree, false, "ov_free" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        install (c.model, c.runtime);
        loadTrack();
        if (c.removeProgram)
            program.deleteFile();
        juce::AudioBuffer<float> before;
        before.makeCopyOf (trackState (0).recordedBuffer);
        const auto chops = processor->copyChopPoints (0);

        ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
        ASSERT_TRUE (settled (StemJobState::failed));
        EXPECT_EQ (status().stemProgress[0].load(), 0);
        EXPECT_EQ (engine->stems().getCurrentStemSeparationTrack(), -1);
        EXPECT_FALSE (status().stemCacheWriteActive.load());
        const auto message = jobs().getLastFailure();
        EXPECT_TRUE (message.startsWith ("The stems of Audio Track A could not be made: ")) << message;
        EXPECT_TRUE (message.contains (c.expected)) << message;
        EXPECT_EQ (largestDifference (trackState (0).recordedBuffer, before), 0.0f);
        EXPECT_TRUE (processor->copyChopPoints (0) == chops);
        EXPECT_FALSE (processor->copyStemCacheTable().tracks[0].stemsSaved);
    }
}
// A request on a runtime folder other users could change is refused at once with what to do,
// where it once was taken and then nothing happened; mended, the next request makes the stems.
TEST_F (StemEndToEndTest, ARequestOnAnUntrustedRuntimeFolderSaysWhyAndWhatToDo)
{
    install ("segment=\"4096\" mode=\"oracle\"");
    const auto runtime = folders.toolsFolder().getChildFile ("OpenVINO");
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0777);
    makeProcessor();
    prepare (44100.0);
    ASSERT_FALSE (status().stemSeparationAvailable.load());
    loadTrack();

    const auto failures = jobs().getFailureCount();
    EXPECT_FALSE (processor->requestStemSeparationFromUi (0));
    EXPECT_EQ (jobs().getFailureCount(), failures + 1);
    EXPECT_EQ (jobs().getLastFailure(), "Stems cannot be made. The stem separation engine at " + runtime.getFullPathName()
                                            + " is not used, because other users can change it. Make it owned by root and not writable by "
                                              "others (sudo chown root:root \"" + runtime.getFullPathName() + "\" && sudo chmod go-w \""
                                            + runtime.getFullPathName() + "\"), then try again.");
    ASSERT_TRUE (settle());
    EXPECT_EQ (stemState(), StemJobState::idle);

    ::chmod (runtime.getFullPathName().toRawUTF8(), 0755);
    processor->trackStemMode (0).store (StemModes::drums);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (settled (StemJobState::complete)) << jobs().getLastFailure();
}
} // namespace

// A track renamed after its import keeps the name when the session opens again and the editor
// opens over it, and with the name the stem cache folder named after it: the stems come back from
// that folder and nothing is separated again.
TEST_F (StemEndToEndTest, DisplayNameSurvivesReopenWithTheStemsCachedUnderIt)
{
    install ("segment=\"4096\" mode=\"oracle\"");
    loadTrack();
    processor->setTrackDisplayName (0, "Drum Loop");
    processor->trackStemMode (0).store (StemModes::drums);
    ASSERT_TRUE (processor->requestStemSeparationFromUi (0));
    ASSERT_TRUE (runUntil ([&] { return stemState() == StemJobState::complete; }, 30000));
    ASSERT_TRUE (settled (StemJobState::complete)) << jobs().getLastFailure();
    const auto entry = processor->copyStemCacheTable().tracks[0];
    ASSERT_TRUE (entry.stemsSaved);
    const auto stems = processor->getSessionChild ("Stems");
    const juce::File folder (entry.folderPath);
    ASSERT_EQ (folder, stems.getChildFile ("Track 1 - Drum Loop"));
    const auto drums = folder.getChildFile ("Track 1 - Drum Loop - Drums.flac");
    ASSERT_TRUE (drums.existsAsFile());
    const auto written = drums.getLastModificationTime();

    // A fresh instance whose stem program would fail if it ran, given the state before its audio
    // starts, as the Standalone gives it; its editor opens as the window shows.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    program.replaceWithText ("#!/bin/sh\nexit 3\n");
    makeProcessor();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    prepare (44100.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    const auto failures = jobs().getFailureCount();
    ASSERT_TRUE (runUntil ([&] { return trackState (0).recordedLength.load() > 0; }));
    ASSERT_TRUE (settled (StemJobState::complete)) << jobs().getLastFailure();

    EXPECT_EQ (processor->trackDisplayName (0).get(), juce::String ("Drum Loop"));
    EXPECT_EQ (jobs().getFailureCount(), failures) << jobs().getLastFailure();
    EXPECT_EQ (trackState (0).playingStemMode, StemModes::drums);
    EXPECT_EQ (processor->copyStemCacheTable().tracks[0], entry) << "the cache was served, not rewritten";
    EXPECT_EQ (drums.getLastModificationTime(), written);
    EXPECT_FALSE (stems.getChildFile ("Track 1 - Night Loop").exists()) << "no folder under the file's name";

    // Opened and closed again in the same session, the editor leaves the name as it is.
    editor.reset();
    editor.reset (processor->createEditor());
    editor.reset();
    EXPECT_EQ (processor->trackDisplayName (0).get(), juce::String ("Drum Loop"));
}
