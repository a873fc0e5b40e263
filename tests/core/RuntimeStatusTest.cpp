/*
 * Checks the start values and update rules of the runtime status, along with the override that
 * previews a chop parameter. reset puts fields back to their start values and also looks on disk
 * for the stem tools and the capture program, so tests that depend on those files set up temporary
 * folders first. Dialog requests are raised through calls that take the details along with the
 * flag, and an imported file's name and path are published as a pair. The last test makes the
 * writes an audio callback would make, under a guard that counts allocations and locks.
 */
#include "plugin/core/RuntimeStatus.h"

#include "core/TemporaryRoots.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <functional>

using korvo::test::TemporaryRoots;

TEST (RuntimeStatus, ResetStoresStartValuesAndKeepsTheTwoUnresetFields)
{
    // Must be there before reset, which looks for tools below the folder that temp supplies; the
    // machine's own installation then plays no part.
    TemporaryRoots temp;
    RuntimeStatus status;
    // Fields are moved away from their start values first, so that one reset passed over would
    // show. These first two are the ones it has to leave alone.
    status.alwaysPromptOriginalTempo = true;
    status.restoringSessionAudio = true;
    status.heldNotes[60] = true;
    status.voiceTrack[3] = 4;
    status.uiRequests.raiseDuplicateTrack (2, 5);
    status.uiRequests.raiseFileNotFound ("a.wav, b.wav");
    status.exploreOverride.arm (1, 2, ChopParameterOverride::pitchOffset, 3.0f);
    status.meterInputDb[8][511] = 0.0f;
    status.publishImportedFileInfo ("a.wav", "/x/a.wav");

    // The argument ends up in isStandalone, which is checked below.
    status.reset (true);

    EXPECT_TRUE (status.alwaysPromptOriginalTempo);
    EXPECT_TRUE (status.restoringSessionAudio);

    EXPECT_FALSE (status.ready);
    EXPECT_TRUE (status.startupPending);
    EXPECT_TRUE (status.tempoMismatch);
    EXPECT_EQ (status.numChannels, 2);
    EXPECT_EQ (status.sampleRate, 44100.0f);
    EXPECT_EQ (status.maxBlockSize, 512);
    EXPECT_TRUE (status.playbackStopped);
    EXPECT_TRUE (status.freePlaybackLoop);
    EXPECT_TRUE (status.hostPlaying);
    // The index fields start at -1, since 0 is a valid index and would look like a choice of the
    // first step, track or chop.
    EXPECT_EQ (status.drumCurrentStep, -1);
    EXPECT_EQ (status.activeTrackBitDepth, 16);
    EXPECT_TRUE (status.fastResampleOnImport);
    EXPECT_EQ (status.importingTrack, -1);
    EXPECT_EQ (status.captureMonitorVolume, 1.0f);
    EXPECT_FALSE (status.heldNotes[60]);
    EXPECT_EQ (status.voiceTrack[3], -1);
    EXPECT_EQ (status.voicePosition[7], -1.0f);
    EXPECT_EQ (status.nowPlayingChop, -1);
    EXPECT_EQ (status.mainPathSliceSaved, 0);
    // The input meters start at -60 and the gain reduction at 0, so the two arrays cannot be
    // cleared with one value.
    EXPECT_EQ (status.meterInputDb[8][511], -60.0f);
    EXPECT_EQ (status.meterGainReductionDb[0][0], 0.0f);
    EXPECT_EQ (status.meterColumnMs, 5.0f);
    EXPECT_EQ (status.midiLearnRequestedTarget, -1);
    EXPECT_EQ (status.midiLearnController, -1);
    EXPECT_TRUE (status.isStandalone);

    // A request is withdrawn together with its details, so no old track number or byte count is
    // left behind.
    EXPECT_FALSE (status.uiRequests.confirmDuplicateTrack);
    EXPECT_EQ (status.uiRequests.duplicateSourceTrack, -1);
    EXPECT_EQ (status.uiRequests.clearStemCacheBytes, 0);
    EXPECT_EQ (status.uiRequests.projectActionKind, 0);
    EXPECT_TRUE (status.uiRequests.getMissingFilesText().isEmpty());

    EXPECT_FALSE (status.exploreOverride.active);
    EXPECT_EQ (status.exploreOverride.track, -1);
    EXPECT_EQ (status.exploreOverride.kind, -1);

    const auto imported = status.copyImportedFileInfo();
    EXPECT_TRUE (imported.fileName.isEmpty());
    EXPECT_TRUE (imported.filePath.isEmpty());
}

TEST (RuntimeStatus, ImportedFileInfoReadsTheLatestPair)
{
    RuntimeStatus status;
    EXPECT_TRUE (status.copyImportedFileInfo().fileName.isEmpty());
    status.publishImportedFileInfo ("one.wav", "/a/one.wav");
    status.publishImportedFileInfo ("two.wav", "/a/two.wav");
    // The second pair replaces the first whole: the name and path read back belong to the same
    // file.
    const auto imported = status.copyImportedFileInfo();
    EXPECT_EQ (imported.fileName, "two.wav");
    EXPECT_EQ (imported.filePath, "/a/two.wav");
}

// Each missing or unsafe tool makes the stems unavailable, with the reason naming it and, for a
// tool other users could change, how to make it safe.
TEST (RuntimeStatus, StemSeparationNeedsEveryToolInPlace)
{
    struct Case
    {
        const char* name;
        // Run on a complete installation, so what it does is the case's one defect.
        std::function<void (const juce::File& tools)> damage;
        const char* named; // below the tools folder; null when available
        bool untrusted;
    };

    // An empty file, and a folder in a file's place, are reported as missing just like no file at
    // all. Mode 0777 lets the group and others write, 0775 the group alone, and either is enough
    // for a refusal. If a whole folder is gone, the reason names the folder and not a file in it.
    const Case cases[] = {
        { "complete", [] (const juce::File&) {}, nullptr, false },
        { "no model description", [] (const juce::File& t) { t.getChildFile ("ML/htdemucs_fwd.xml").deleteFile(); }, "ML/htdemucs_fwd.xml", false },
        { "empty model weights", [] (const juce::File& t) { t.getChildFile ("ML/htdemucs_fwd.bin").replaceWithText (""); }, "ML/htdemucs_fwd.bin", false },
        { "no program", [] (const juce::File& t) { t.getChildFile ("OpenVINO/KorvoStemSeparation").deleteFile(); },
          "OpenVINO/KorvoStemSeparation", false },
        { "no runtime library", [] (const juce::File& t) { t.getChildFile ("OpenVINO/libopenvino_c.so").deleteFile(); },
          "OpenVINO/libopenvino_c.so", false },
        { "runtime library is a folder",
          [] (const juce::File& t)
          {
              t.getChildFile ("OpenVINO/libopenvino_c.so").deleteFile();
              TemporaryRoots::makeFolder (t.getChildFile ("OpenVINO/libopenvino_c.so"));
          },
          "OpenVINO/libopenvino_c.so", false },
        { "no runtime folder", [] (const juce::File& t) { t.getChildFile ("OpenVINO").deleteRecursively(); }, "OpenVINO", false },
        { "runtime folder writable by others",
          [] (const juce::File& t) { ::chmod (t.getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0777); }, "OpenVINO", true },
        { "program writable by the group",
          [] (const juce::File& t) { ::chmod (t.getChildFile ("OpenVINO/KorvoStemSeparation").getFullPathName().toRawUTF8(), 0775); },
          "OpenVINO/KorvoStemSeparation", true },
        { "tools folder writable by others", [] (const juce::File& t) { ::chmod (t.getFullPathName().toRawUTF8(), 0777); }, "", true },
        { "no model folder", [] (const juce::File& t) { t.getChildFile ("ML").deleteRecursively(); }, "ML", false },
        { "model folder writable by others", [] (const juce::File& t) { ::chmod (t.getChildFile ("ML").getFullPathName().toRawUTF8(), 0777); },
          "ML", true },
        { "model weights writable by the group",
          [] (const juce::File& t) { ::chmod (t.getChildFile ("ML/htdemucs_fwd.bin").getFullPathName().toRawUTF8(), 0775); },
          "ML/htdemucs_fwd.bin", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // New folders for each case, so the damage does not carry over.
        TemporaryRoots temp;
        temp.installStemTools();
        c.damage (temp.toolsFolder());

        RuntimeStatus status;
        status.reset (false);
        EXPECT_EQ (status.stemSeparationAvailable, c.named == nullptr);
        // This looks at the disk without a status object, and its answer has to agree with the
        // flag that reset has just stored.
        const auto check = RuntimeStatus::checkStemTools();
        EXPECT_EQ (check.untrusted, c.untrusted);
        if (c.named == nullptr)
        {
            EXPECT_TRUE (check.reason.isEmpty()) << check.reason;
            continue;
        }
        const auto path = temp.toolsFolder().getChildFile (c.named).getFullPathName();
        // Paths that start with ML are called the model and the rest the engine. Only the text
        // about access uses this word; the one about a missing part says engine for model files
        // too.
        const juce::String part = juce::String (c.named).startsWith ("ML") ? "model" : "engine";
        if (c.untrusted)
            EXPECT_EQ (check.reason, "The stem separation " + part + " at " + path
                                         + " is not used, because other users can change it. Make it owned by root and not writable by "
                                           "others (sudo chown root:root \"" + path + "\" && sudo chmod go-w \"" + path + "\"), then try again.");
        else
            EXPECT_EQ (check.reason, "The stem separation engine is not installed (" + path
                                         + " is missing). Install the tools (scripts/korvo run) and try again.");
    }

    // Mended, the tools are taken at the next look.
    TemporaryRoots temp;
    temp.installStemTools();
    ::chmod (temp.toolsFolder().getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0777);
    RuntimeStatus status;
    status.reset (false);
    ASSERT_FALSE (status.stemSeparationAvailable);
    ::chmod (temp.toolsFolder().getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0755);
    // The flag holds what the last look found, so mending the folder does not change it by itself.
    // This call looks again without a full reset.
    EXPECT_TRUE (status.refreshStemSeparationAvailability().reason.isEmpty());
    EXPECT_TRUE (status.stemSeparationAvailable);
}

TEST (RuntimeStatus, CaptureNeedsTheCompanionProgram)
{
    TemporaryRoots temp;
    const auto tools = TemporaryRoots::makeFolder (temp.toolsFolder());

    RuntimeStatus status;
    status.reset (false);
    EXPECT_TRUE (status.captureSystemSupported) << "the system check passes outside Windows";
    EXPECT_FALSE (status.captureCompanionAvailable);

    // The folder and the program in it have the same name, so the path holds it twice. The status
    // has to be reset again because reset is what looks for the program.
    TemporaryRoots::makeFolder (tools.getChildFile ("Korvo Audio Capture"));
    TemporaryRoots::makeFile (tools.getChildFile ("Korvo Audio Capture").getChildFile ("Korvo Audio Capture"));
    status.reset (false);
    EXPECT_TRUE (status.captureCompanionAvailable);
}

TEST (RuntimeStatus, RequestParametersAreInPlaceWhenTheFlagIsSeen)
{
    RuntimeStatus status;
    status.reset (false);
    auto& requests = status.uiRequests;

    // The flag to raise is an argument, so one call serves several dialogs; showChopSpeed shows
    // that the others stay down.
    requests.raiseChopDialog (requests.showChopPitch, 4, 11);
    EXPECT_TRUE (requests.showChopPitch);
    EXPECT_FALSE (requests.showChopSpeed);
    EXPECT_EQ (requests.chopDialogTrack, 4);
    EXPECT_EQ (requests.chopDialogSavedChop, 11);

    // More than 32 bits can hold, as their largest unsigned value is 4,294,967,295, so the byte
    // count has to be passed and kept in a wider type.
    requests.raiseClearStemCache (5'000'000'000LL);
    EXPECT_TRUE (requests.confirmClearStemCache);
    EXPECT_EQ (requests.clearStemCacheBytes, 5'000'000'000LL);

    requests.raiseFileNotFound ("a.wav, b.wav");
    EXPECT_TRUE (requests.showFileNotFound);
    EXPECT_EQ (requests.getMissingFilesText(), "a.wav, b.wav");
}

TEST (ChopParameterOverride, AppliesOnlyToItsArmedTarget)
{
    ChopParameterOverride preview;
    preview.clear();
    // -1 is what an idle override holds for its track, so equal numbers must not be enough:
    // nothing applies until it is armed.
    EXPECT_FALSE (preview.appliesTo (-1, -1));

    preview.arm (2, 7, ChopParameterOverride::tempoOffset, -30.0f);
    // Track and saved chop must both match; the two checks after this one each get one of them
    // wrong.
    EXPECT_TRUE (preview.appliesTo (2, 7));
    EXPECT_FALSE (preview.appliesTo (2, 6));
    EXPECT_FALSE (preview.appliesTo (3, 7));

    preview.disarm();
    EXPECT_FALSE (preview.appliesTo (2, 7));
    EXPECT_EQ (preview.value, -30.0f) << "disarming leaves the rest for the writer to change";
}

TEST (RuntimeStatus, AudioThreadWritesNeitherAllocateNorLock)
{
    RuntimeStatus status;
    // reset looks at files and may allocate, so it has to run before the guard starts counting.
    status.reset (false);

    korvo::test::AudioThreadGuard guard;
    for (int block = 0; block < 4; ++block)
    {
        status.currentBlockSize.exchange (256);
        status.hostPlaying.exchange (block % 2 == 0);
        status.heldNotes[static_cast<std::size_t> (60 + block)].exchange (true);
        status.voiceTrack[static_cast<std::size_t> (block)].exchange (block);
        status.voicePosition[static_cast<std::size_t> (block)].exchange (0.5f);
        status.lastGapStart[0].exchange (1.5);
        status.meterInputDb[2][static_cast<std::size_t> (block)].exchange (-12.0f);
        status.meterWriteIndex[2].exchange (block + 1);
        status.playStartSerial.fetch_add (1);
        status.drumCurrentStep.exchange (block);
        status.exploreCandidateSeq.fetch_add (1);
        // Neither override has been armed here, so both are asked in turn and the write behind
        // them is skipped. The queries themselves are held to the same rule as the writes.
        if (status.exploreOverride.appliesTo (0, 0) || status.liveEditOverride.appliesTo (0, 0))
            status.effectsRacksRendered.exchange (block);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
