#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// One-byte requests that the interface raises to open a dialog or an overlay; the dialogs section
// and the main screen poll them, and the dialog's own buttons clear them. A request's parameters
// are stored before its flag is raised (the raise helpers below keep that order), so a poller
// that sees the flag also sees the parameters of that request.
struct UiRequestFlags
{
    std::atomic<bool> showAdvertisement {};
    std::atomic<bool> showAgreement {};
    std::atomic<bool> showSavePreset {};
    std::atomic<bool> showTempoDialog {};
    std::atomic<bool> showTargetTempo {};
    std::atomic<bool> showOfferLastImport {};
    std::atomic<bool> showFileNotFound {};
    std::atomic<bool> showDragToDaw {};

    std::atomic<bool> showChopSpeed {};
    std::atomic<bool> showChopPitch {};
    std::atomic<bool> showChopTempoAdjust {};
    std::atomic<std::int32_t> chopDialogTrack {};
    std::atomic<std::int32_t> chopDialogSavedChop {};

    std::atomic<bool> showTrackSpeed {};
    std::atomic<bool> showTrackPitch {};
    std::atomic<bool> showTrackTempoAdjust {};

    // The missing files joined by ", " for "File Not Found". Message thread only in practice; the
    // text is guarded by its own small lock because a text cannot be swapped as one atomic.
    void raiseFileNotFound (const juce::String& missingFiles)
    {
        {
            const std::lock_guard<std::mutex> guard (missingFilesLock);
            missingFilesText = missingFiles;
        }
        showFileNotFound.exchange (true);
    }

    juce::String getMissingFilesText() const
    {
        const std::lock_guard<std::mutex> guard (missingFilesLock);
        return missingFilesText;
    }

    std::atomic<bool> showReelRecorder {};
    std::atomic<bool> showSamplerSettings {};
    std::atomic<bool> showCapturePanel {};

    std::atomic<bool> confirmDuplicateTrack {};
    std::atomic<std::int32_t> duplicateSourceTrack {};
    std::atomic<std::int32_t> duplicateTargetTrack {};

    std::atomic<bool> confirmDeleteTrack {};
    std::atomic<std::int32_t> deleteTargetTrack {};

    std::atomic<bool> confirmClearChops {};
    std::atomic<std::int32_t> clearChopsTargetTrack {};

    std::atomic<bool> confirmClearStemCache {};
    std::atomic<std::int64_t> clearStemCacheBytes {};

    std::atomic<bool> confirmAutoRoundOff {};
    std::atomic<std::int32_t> autoRoundOffTargetTrack {};

    std::atomic<bool> showFixedLengthFrame {};
    std::atomic<std::int32_t> fixedLengthFrameTargetTrack {};

    std::atomic<bool> showProjects {};
    // The studio export dialog, asked for by the top bar's export button.
    std::atomic<bool> showStudioExport {};

    std::atomic<bool> confirmProjectAction {};
    std::atomic<std::int32_t> projectActionKind {};
    std::atomic<std::int32_t> projectActionSession {};

    // flag is one of showChopSpeed, showChopPitch and showChopTempoAdjust.
    void raiseChopDialog (std::atomic<bool>& flag, std::int32_t track, std::int32_t savedChop) noexcept
    {
        chopDialogTrack.exchange (track);
        chopDialogSavedChop.exchange (savedChop);
        flag.exchange (true);
    }

    void raiseDuplicateTrack (std::int32_t sourceTrack, std::int32_t targetTrack) noexcept
    {
        duplicateSourceTrack.exchange (sourceTrack);
        duplicateTargetTrack.exchange (targetTrack);
        confirmDuplicateTrack.exchange (true);
    }

    void raiseDeleteTrack (std::int32_t track) noexcept
    {
        deleteTargetTrack.exchange (track);
        confirmDeleteTrack.exchange (true);
    }

    void raiseClearChops (std::int32_t track) noexcept
    {
        clearChopsTargetTrack.exchange (track);
        confirmClearChops.exchange (true);
    }

    void raiseClearStemCache (std::int64_t bytes) noexcept
    {
        clearStemCacheBytes.exchange (bytes);
        confirmClearStemCache.exchange (true);
    }

    void raiseAutoRoundOff (std::int32_t track) noexcept
    {
        autoRoundOffTargetTrack.exchange (track);
        confirmAutoRoundOff.exchange (true);
    }

    void raiseFixedLengthFrame (std::int32_t track) noexcept
    {
        fixedLengthFrameTargetTrack.exchange (track);
        showFixedLengthFrame.exchange (true);
    }

    void raiseProjectAction (std::int32_t kind, std::int32_t session) noexcept
    {
        projectActionKind.exchange (kind);
        projectActionSession.exchange (session);
        confirmProjectAction.exchange (true);
    }

    // Every flag lowered, every parameter at its idle value.
    void reset() noexcept
    {
        for (auto* flag : { &showAdvertisement, &showAgreement, &showSavePreset, &showTempoDialog,
                            &showTargetTempo, &showOfferLastImport, &showFileNotFound, &showDragToDaw,
                            &showChopSpeed, &showChopPitch, &showChopTempoAdjust, &showTrackSpeed,
                            &showTrackPitch, &showTrackTempoAdjust, &showReelRecorder,
                            &showSamplerSettings, &showCapturePanel, &confirmDuplicateTrack,
                            &confirmDeleteTrack, &confirmClearChops, &confirmClearStemCache,
                            &confirmAutoRoundOff, &showFixedLengthFrame, &showProjects, &showStudioExport,
                            &confirmProjectAction })
            flag->exchange (false);

        for (auto* parameter : { &chopDialogTrack, &chopDialogSavedChop, &duplicateSourceTrack,
                                 &duplicateTargetTrack, &deleteTargetTrack, &clearChopsTargetTrack,
                                 &autoRoundOffTargetTrack, &fixedLengthFrameTargetTrack,
                                 &projectActionSession })
            parameter->exchange (-1);

        clearStemCacheBytes.exchange (0);
        projectActionKind.exchange (0);

        const std::lock_guard<std::mutex> guard (missingFilesLock);
        missingFilesText.clear();
    }

private:
    mutable std::mutex missingFilesLock;
    juce::String missingFilesText;
};
