/*
 * Builds and writes interface screenshots, clears old temporary files, and passes capture, reel
 * and settings requests on to the processor's runtime flags. Most members act at once, but two
 * defer work: the purge is posted to the message loop, and a capture retry waits on a timer. The
 * retry reopens the panel through openExternalRecord, so the same availability checks run again.
 * The recording requests set atomic flags or call the recorder and return without waiting for a
 * result.
 */
#include "plugin/ui/editor/commands/EditorServices.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/engine/RealtimeManager.h"
#include "plugin/reel/ReelRecordingManager.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/FolderRoots.h"

#include <atomic>
#include <cmath>

namespace
{
juce::String twoDecimals (float value) { return juce::String (value, 2); }

// A settings write that fails leaves the flag flipped for this run only.
void flipSetting (std::atomic<bool>& flag, const char* key)
{
    const auto on = ! flag.load();
    flag.exchange (on);
    SettingsManager().setValue (key, on ? "true" : "false");
}

// An entry whose modification time cannot be read reports 0 and counts as old. The comparison is
// strict, so an entry written exactly at the cutoff is kept.
bool isOlderThan (const juce::File& entry, juce::Time cutoff)
{
    const auto written = entry.getLastModificationTime().toMilliseconds();
    return written <= 0 || written < cutoff.toMilliseconds();
}
} // namespace

// The token holds a pointer to this object and is owned here alone, so a weak pointer taken from
// it expires when the object is destroyed. Delayed callbacks rely on that.
EditorServices::EditorServices (EditorCommands& root)
    : revealInFileBrowser (DesktopReveal::revealInFileBrowser), commands (root), aliveToken (std::make_shared<EditorServices*> (this))
{
}

EditorServices::~EditorServices() = default;

// Screenshot --------------------------------------------------------------------------------------

juce::String EditorServices::screenshotFileName (juce::Time now) const
{
    auto& processor = commands.getProcessor();
    const auto track = commands.currentTrack();
    const auto path = processor.getTrackLastImportPath (track);
    // createFileWithoutCheckingPath takes the stored text as it is, and only the file name is
    // needed, so the imported file does not have to exist any more.
    const auto base = path.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
    if (base.isEmpty())
        return "Screenshot " + now.formatted ("%Y-%m-%d") + " " + juce::String (now.toMilliseconds() / 1000) + ".png";

    double seconds = 0.0;
    if (const auto* engine = processor.getRealtimeManager())
    {
        const auto& state = engine->getTrackEngineState (engine->getActiveTrack());
        const auto rate = static_cast<double> (engine->sampleRate.load());
        const auto original = static_cast<double> (state.originalTempo.load());
        // Speed in semitones scales the tempo by a power of two, and the offset is added
        // afterwards. An original tempo of 120 at +12 semitones with no offset plays at 240, so a
        // playhead of 441000 samples at 44100 Hz is 10 s of source and 5 s as heard.
        const auto played = std::pow (2.0, state.speedSemitone.load() / 12.0) * original + state.bpmPlusMinus.load();
        if (rate > 0.0 && played > 0.0)
            seconds = state.playhead.load() / rate * original / played;
    }
    // Without an engine, a sample rate or a positive tempo the time stays 0 and prints as 0:00.
    // Fractions are cut off, so 75.9 s gives 1:15.
    const auto whole = static_cast<int> (std::max (0.0, seconds));
    return base + "(studio, s=" + twoDecimals (processor.trackSpeed (track).load()) + ", p=" + twoDecimals (processor.trackPitch (track).load())
           + ", t=" + twoDecimals (processor.trackTempoOffset (track).load())
           + ", time=" + juce::String::formatted ("%d:%02d", whole / 60, whole % 60) + ").png";
}

// Returns false for a component without area, a file that cannot be opened, or a failed write.
bool EditorServices::writeComponentSnapshot (juce::Component& component, const juce::File& target)
{
    const auto width = component.getWidth();
    const auto height = component.getHeight();
    if (width < 1 || height < 1)
        return false;

    auto scale = std::max (1.0f, 4.0f * component.getDesktopScaleFactor());
    // The side limit is applied last and wins over the minimum of 1. A component 1200 wide at
    // desktop scale 1 renders at 4x, or 4800 pixels; one 3000 wide is held to about 2.73x, or 8192
    // pixels.
    scale = std::min (scale, static_cast<float> (maxScreenshotSide) / static_cast<float> (std::max (width, height)));
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);

    // A FileOutputStream on an existing file appends to it, so the old picture has to go first or
    // the new one would land behind its bytes.
    target.deleteFile();
    juce::FileOutputStream stream (target);
    if (! stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    // The stream buffers its data, so a full disk may show only at the flush. The status is
    // therefore read after it.
    return png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
}

juce::File EditorServices::screenshotFile (juce::Time now) const
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (screenshotFileName (now));
}

bool EditorServices::saveInterfaceScreenshot (juce::Component& component)
{
    return writeComponentSnapshot (component, screenshotFile (juce::Time::getCurrentTime()));
}

// Temporary files ---------------------------------------------------------------------------------

void EditorServices::postStaleTemporaryFilePurgeOnce()
{
    static std::atomic<bool> posted { false };
    // The exchange tests and sets in one step, so two callers at the same moment cannot both post
    // the purge.
    if (posted.exchange (true))
        return;
    const auto folder = FolderRoots::installed().temporary;
    // The folder is copied into the callback, while the current time is read only when the
    // callback runs.
    juce::MessageManager::callAsync ([folder] { purgeStaleTemporaryFiles (folder, juce::Time::getCurrentTime()); });
}

void EditorServices::deleteFoldersOlderThan (const juce::File& folder, const juce::String& prefix, juce::Time cutoff)
{
    if (! folder.isDirectory())
        return;
    // Looks at direct children only, and an empty prefix matches each of them. Links are skipped,
    // and the recursive delete does not follow links inside a folder either, so content that lives
    // elsewhere is not touched.
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, prefix + "*"))
        if (! child.isSymbolicLink() && isOlderThan (child, cutoff))
            child.deleteRecursively (false);
}

void EditorServices::purgeStaleTemporaryFiles (const juce::File& temporaryFolder, juce::Time now)
{
    if (! temporaryFolder.isDirectory())
        return;
    const auto cutoff = now - juce::RelativeTime::milliseconds (staleAfterMs);
    deleteFoldersOlderThan (temporaryFolder, "KorvoChopExport_", cutoff);
    deleteFoldersOlderThan (temporaryFolder, "KorvoFullExport_", cutoff);
    // The empty prefix makes each folder in the reel sessions folder a candidate, whatever its
    // name; age alone decides.
    deleteFoldersOlderThan (temporaryFolder.getChildFile (FileLocations::getReelSessionsFolderName()), {}, cutoff);
    for (const auto& file : temporaryFolder.findChildFiles (juce::File::findFiles, false, "KorvoMp3Stage_*"))
        if (isOlderThan (file, cutoff))
            file.deleteFile();
}

// Capture and reels -------------------------------------------------------------------------------

void EditorServices::openExternalRecord()
{
    auto& status = commands.getProcessor().runtimeStatus;
    if (! status.captureSystemSupported.load())
    {
        commands.setInfoText ("Audio capture unavailable: this system does not meet the minimum requirements ("
                              + FileLocations::getMinimumCaptureSystemName() + " or later)");
        return;
    }
    if (! status.captureCompanionAvailable.load())
    {
        commands.setInfoText ("Audio capture unavailable: the Korvo Audio Capture component is not installed (reinstall the plugin to add it)");
        return;
    }
    // The panel is requested even when no callback is set, so opening it does not prove that a
    // session has begun.
    if (beginCaptureSession)
        beginCaptureSession();
    status.uiRequests.showCapturePanel.exchange (true);
}

// A choice made while no session is connected is dropped, not queued, so it has to be sent again
// after connecting.
void EditorServices::selectCaptureProcess (const juce::String& processIdentifier)
{
    if (commands.getProcessor().runtimeStatus.captureSessionConnected.load() && sendSelectProcess)
        sendSelectProcess (processIdentifier);
}

void EditorServices::retryCaptureSession()
{
    // A take that the lost session left behind stays ready to import.
    commands.getProcessor().stopCaptureSession (PluginProcessor::HeldTake::keep);
    // The old session gets 1.2 s before a new one is requested. The editor may be gone by then, so
    // the callback holds only a weak pointer and does nothing once that has expired.
    juce::Timer::callAfterDelay (1200, [weak = std::weak_ptr<EditorServices*> (aliveToken)]
                                 {
                                     // A panel closed meanwhile, by an import or by the user, stays closed.
                                     if (const auto self = weak.lock())
                                         if ((*self)->commands.getProcessor().runtimeStatus.uiRequests.showCapturePanel.load())
                                             (*self)->openExternalRecord();
                                 });
}

void EditorServices::stopPlayback()
{
    auto& status = commands.getProcessor().runtimeStatus;
    status.playbackStopped.exchange (true);
    status.stopRequested.exchange (true);
}

// Playback stops even when there is no recorder. Cancelling follows the same path and differs only
// in the request sent to the recorder.
void EditorServices::stopReelRecording()
{
    if (auto* recorder = commands.getProcessor().getReelRecordingManager())
        recorder->requestFinish();
    stopPlayback();
}

void EditorServices::cancelReelRecording()
{
    if (auto* recorder = commands.getProcessor().getReelRecordingManager())
        recorder->requestCancel();
    stopPlayback();
}

juce::File EditorServices::reelsFolderToOpen() const
{
    const auto session = commands.getProcessor().getCurrentSessionFolder();
    auto folder = session == juce::File() ? FileLocations::getUserDataFolder() : session.getChildFile ("Reels");
    // A session without a "Reels" folder yields the session folder itself, one step up. The parent
    // of a root is the root again, so the step limit is what ends the loop when nothing on the
    // path exists; the result is then an empty File.
    for (int climb = 0; climb < 8 && ! folder.isDirectory(); ++climb)
        folder = folder.getParentDirectory();
    return folder.isDirectory() ? folder : juce::File();
}

void EditorServices::openReelsFolder()
{
    if (const auto folder = reelsFolderToOpen(); folder != juce::File() && revealInFileBrowser)
        revealInFileBrowser (folder);
}

bool EditorServices::readReelHdQualitySetting() const
{
    const auto value = SettingsManager().getValue (SettingsManager::reelQualityKey);
    // A setting that was never stored reads as on. Once stored, any text other than "true" reads
    // as off.
    return value.isEmpty() || value == "true";
}

void EditorServices::toggleHdResample()
{
    flipSetting (commands.getProcessor().runtimeStatus.fastResampleOnImport, SettingsManager::fastResampleOnImportKey);
}

void EditorServices::toggleAlwaysPromptOriginalTempo()
{
    flipSetting (commands.getProcessor().runtimeStatus.alwaysPromptOriginalTempo, SettingsManager::alwaysPromptOriginalTempoKey);
}
