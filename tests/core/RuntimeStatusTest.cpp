#include "plugin/core/RuntimeStatus.h"

#include "core/TemporaryRoots.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <functional>

using korvo::test::TemporaryRoots;

TEST (RuntimeStatus, ResetStoresStartValuesAndKeepsTheTwoUnresetFields)
{
    TemporaryRoots temp;
    RuntimeStatus status;
    status.alwaysPromptOriginalTempo = true;
    status.restoringSessionAudio = true;
    status.heldNotes[60] = true;
    status.voiceTrack[3] = 4;
    status.uiRequests.raiseDuplicateTrack (2, 5);
    status.uiRequests.raiseFileNotFound ("a.wav, b.wav");
    status.exploreOverride.arm (1, 2, ChopParameterOverride::pitchOffset, 3.0f);
    status.meterInputDb[8][511] = 0.0f;
    status.publishImportedFileInfo ("a.wav", "/x/a.wav");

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
    EXPECT_EQ (status.meterInputDb[8][511], -60.0f);
    EXPECT_EQ (status.meterGainReductionDb[0][0], 0.0f);
    EXPECT_EQ (status.meterColumnMs, 5.0f);
    EXPECT_EQ (status.midiLearnRequestedTarget, -1);
    EXPECT_EQ (status.midiLearnController, -1);
    EXPECT_TRUE (status.isStandalone);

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
    const auto imported = status.copyImportedFileInfo();
    EXPECT_EQ (imported.fileName, "two.wav");
    EXPECT_EQ (imported.filePath, "/a/two.wav");
}

namespace
{
// A complete tools tree as the installer leaves it.
void installStemTools (const juce::File& tools)
{
    TemporaryRoots::makeFolder (tools);
    TemporaryRoots::makeFile (tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.xml"), "<net/>");
    TemporaryRoots::makeFile (tools.getChildFile ("ML").getChildFile ("htdemucs_fwd.bin"), "weights");
    TemporaryRoots::makeFile (tools.getChildFile ("OpenVINO").getChildFile ("libopenvino_c.so"), "library");
    TemporaryRoots::makeFile (tools.getChildFile ("OpenVINO").getChildFile ("KorvoStemSeparation"), "program");
    ::chmod (tools.getChildFile ("ML").getFullPathName().toRawUTF8(), 0755);
    ::chmod (tools.getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0755);
}
} // namespace

TEST (RuntimeStatus, StemSeparationNeedsEveryToolInPlace)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& tools)> damage;
        bool available;
    };

    const Case cases[] = {
        { "complete", [] (const juce::File&) {}, true },
        { "no model description", [] (const juce::File& t) { t.getChildFile ("ML/htdemucs_fwd.xml").deleteFile(); }, false },
        { "empty model weights", [] (const juce::File& t) { t.getChildFile ("ML/htdemucs_fwd.bin").replaceWithText (""); }, false },
        { "no program", [] (const juce::File& t) { t.getChildFile ("OpenVINO/KorvoStemSeparation").deleteFile(); }, false },
        { "no runtime library", [] (const juce::File& t) { t.getChildFile ("OpenVINO/libopenvino_c.so").deleteFile(); }, false },
        { "runtime library is a folder",
          [] (const juce::File& t)
          {
              t.getChildFile ("OpenVINO/libopenvino_c.so").deleteFile();
              TemporaryRoots::makeFolder (t.getChildFile ("OpenVINO/libopenvino_c.so"));
          },
          false },
        { "runtime folder writable by others",
          [] (const juce::File& t) { ::chmod (t.getChildFile ("OpenVINO").getFullPathName().toRawUTF8(), 0777); },
          false },
        { "program writable by the group",
          [] (const juce::File& t) { ::chmod (t.getChildFile ("OpenVINO/KorvoStemSeparation").getFullPathName().toRawUTF8(), 0775); },
          false },
    };

    for (const auto& c : cases)
    {
        TemporaryRoots temp;
        installStemTools (temp.toolsFolder());
        c.damage (temp.toolsFolder());

        RuntimeStatus status;
        status.reset (false);
        EXPECT_EQ (status.stemSeparationAvailable, c.available) << c.name;
    }
}

TEST (RuntimeStatus, CaptureNeedsTheCompanionProgram)
{
    TemporaryRoots temp;
    const auto tools = TemporaryRoots::makeFolder (temp.toolsFolder());

    RuntimeStatus status;
    status.reset (false);
    EXPECT_TRUE (status.captureSystemSupported) << "the system check passes outside Windows";
    EXPECT_FALSE (status.captureCompanionAvailable);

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

    requests.raiseChopDialog (requests.showChopPitch, 4, 11);
    EXPECT_TRUE (requests.showChopPitch);
    EXPECT_FALSE (requests.showChopSpeed);
    EXPECT_EQ (requests.chopDialogTrack, 4);
    EXPECT_EQ (requests.chopDialogSavedChop, 11);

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
    EXPECT_FALSE (preview.appliesTo (-1, -1));

    preview.arm (2, 7, ChopParameterOverride::tempoOffset, -30.0f);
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
        if (status.exploreOverride.appliesTo (0, 0) || status.liveEditOverride.appliesTo (0, 0))
            status.effectsRacksRendered.exchange (block);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
