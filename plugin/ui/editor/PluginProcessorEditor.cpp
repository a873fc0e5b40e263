/*
 * Ties the shell together: it builds the editor commands, then the interface that relies on them,
 * derives the window size from the scale and holds the info text. Scale changes go through
 * applyScale(), which limits the stored percent to the display, sizes the editor and tells the
 * interface to take the new transform. The constructor applies a first scale before the editor has
 * a place on screen, and a delayed refit corrects it once the real display can be found. The
 * commands at the end pass their calls on.
 */
#include "plugin/ui/editor/PluginProcessorEditor.h"

#include "plugin/core/FileLocations.h"
#include "plugin/core/PluginProcessor.h"
#include "plugin/files/projects/ProjectStore.h"
#include "plugin/state/presets/DefaultPreset.h"
#include "plugin/state/presets/PresetManager.h"
#include "plugin/ui/editor/EditorTexts.h"
#include "plugin/ui/editor/PluginInterface.h"
#include "plugin/ui/editor/ScaleMath.h"
#include "plugin/ui/editor/commands/EditorCommands.h"
#include "plugin/ui/editor/commands/EditorHelpers.h"
#include "plugin/ui/editor/commands/EditorServices.h"
#include "plugin/ui/editor/commands/EditorStateCommands.h"
#include "plugin/ui/editor/commands/tracks/TrackQueries.h"
#include "plugin/ui/screen/widgets/EmbeddedFonts.h"
#include "shared/platform/DesktopReveal.h"
#include "shared/platform/FolderRoots.h"

#include <atomic>
#include <cmath>

namespace
{
// Shared by every editor in the process. It goes from 0 to 1 once and is not put back, so later
// editors find it taken and post nothing.
std::atomic<int> cleanUpPosts { 0 };

// Gives the display's area without taskbars and the like, or nothing when no display is found;
// ScaleMath has a fallback for that case.
std::optional<juce::Rectangle<int>> usableAreaFor (juce::Component& component)
{
    if (const auto* display = PluginProcessorEditor::findDisplayForComponent (component))
        return display->userArea;
    return std::nullopt;
}

constexpr int refitDelayMs = 300;
} // namespace

PluginProcessorEditor::PluginProcessorEditor (PluginProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    EmbeddedFonts::installAsDefault();

    // Under the standalone wrapper the commands adopt the current session's project and ask the
    // screen for the projects card.
    commands = std::make_unique<EditorCommands> (p, [this] (const juce::String& text) { setInfoText (text); });

    // rootInterface stays null until this assignment completes, so nothing built inside the
    // interface may call getRootInterface() from its constructor.
    rootInterface = std::make_unique<PluginInterface> (*this);
    addAndMakeVisible (*rootInterface);

    getPresetManager().installDefaultPresets (makeDefaultPresets(), JucePlugin_VersionString);

    int expected = 0;
    if (cleanUpPosts.compare_exchange_strong (expected, 1))
    {
        // Posting lets the constructor finish before the purge runs, so the virtual call also
        // reaches an override in a derived class. The weak pointer covers an editor closed before
        // the message arrives.
        const juce::Component::SafePointer<PluginProcessorEditor> editor (this);
        juce::MessageManager::callAsync ([editor] {
            if (editor != nullptr)
                editor->purgeStaleTemporaryFiles();
        });
    }

    // Gives the editor the size the framework expects by the end of construction. It comes after
    // the interface is built so that resized() can place it and scaleChanged() can reach it.
    applyScale();
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    // Resetting here, not in the implicit member destruction, keeps the info text, its lock and
    // the cached lines alive while the interface is torn down: they are declared after it and
    // would otherwise be destroyed first.
    rootInterface.reset();
    commands.reset();
}

PresetManager& PluginProcessorEditor::getPresetManager() noexcept { return commands->getPresetManager(); }

int PluginProcessorEditor::temporaryCleanUpPostCount() noexcept { return cleanUpPosts.load(); }

void PluginProcessorEditor::resized()
{
    // The bounds are the full canvas whatever size the editor has, because the interface scales
    // itself by its transform.
    if (rootInterface != nullptr)
        rootInterface->setBounds (0, 0, ScaleMath::canvasWidth, ScaleMath::canvasHeight);
}

// Schedules a refit whenever the editor has a parent or a desktop window and none has succeeded
// yet. Several may be pending at once; the first to find real bounds sets refitDone, and the rest
// return early.
void PluginProcessorEditor::parentHierarchyChanged()
{
    if (refitDone || (getParentComponent() == nullptr && ! isOnDesktop()))
        return;

    const juce::Component::SafePointer<PluginProcessorEditor> editor (this);
    juce::Timer::callAfterDelay (refitDelayMs, [editor] {
        if (editor != nullptr)
            editor->refitToDisplay();
    });
}

void PluginProcessorEditor::refitToDisplay()
{
    if (refitDone)
        return;
    const auto screenBounds = getScreenBounds();
    // Without a size on screen the display can't be told. refitDone stays false, so the next
    // hierarchy change tries again.
    if (screenBounds.getWidth() < 1 || screenBounds.getHeight() < 1)
        return;

    refitDone = true;
    // Works out the percent this display calls for, as applyScale() would, so that the window is
    // resized only if it differs. With 200 stored and 130 the largest fit, the result is 130.
    const auto effective = scaling.getStoredPercent() > 0
                               ? juce::jmin (computeAutoScalePercent (*this), scaling.getStoredPercent())
                               : computeDefaultScalePercent (*this);
    if (effective != scaling.getCurrentPercent())
        applyScale();
}

// Scale ---------------------------------------------------------------------------------------

const juce::Displays::Display* PluginProcessorEditor::findDisplayForComponent (juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto bounds = component.getScreenBounds();
    // A component with no parent and no desktop window, or with empty bounds, has no position to
    // look up, so the primary display stands in. This is the path taken from the editor's
    // constructor.
    if ((component.isOnDesktop() || component.getParentComponent() != nullptr) && ! bounds.isEmpty())
        if (const auto* display = displays.getDisplayForRect (bounds))
            return display;
    return displays.getPrimaryDisplay();
}

// Gives the ceiling for any scale on this display, not the percent that the Auto setting shows;
// that comes from computeDefaultScalePercent().
int PluginProcessorEditor::computeAutoScalePercent (juce::Component& component)
{
    return ScaleMath::largestFittingPercent (usableAreaFor (component));
}

int PluginProcessorEditor::computeDefaultScalePercent (juce::Component& component)
{
    return ScaleMath::defaultPercent (usableAreaFor (component));
}

void PluginProcessorEditor::applyScale()
{
    const auto percent = ScaleMath::effectivePercent (scaling.getStoredPercent(), usableAreaFor (*this));
    // The current percent must be set before scaleChanged(), because the interface reads it back
    // from the editor to build its transform.
    scaling.setCurrentPercent (percent);
    const auto size = ScaleMath::editorSize (percent);
    setSize (size.x, size.y);
    if (rootInterface != nullptr)
        rootInterface->scaleChanged();
}

void PluginProcessorEditor::setPluginScale (int percent)
{
    // Compares with the stored percent, not the shown one: picking 100 while Auto happens to show
    // 100 must still be stored as a fixed choice. A percent of 0 does not select Auto here, since
    // it would be clamped to 50.
    if (scaling.getStoredPercent() > 0 && scaling.getStoredPercent() == percent)
        return;
    scaling.store (ScaleMath::roundAndClamp (percent));
    applyScale();
}

void PluginProcessorEditor::setPluginScaleAuto()
{
    if (scaling.getStoredPercent() == 0)
        return;
    scaling.store (0);
    applyScale();
}

// Info text -----------------------------------------------------------------------------------

void PluginProcessorEditor::setInfoText (const juce::String& text)
{
    const juce::SpinLock::ScopedLockType lock (infoTextLock);
    infoText = text;
}

void PluginProcessorEditor::clearInfoText() { setInfoText ({}); }

juce::String PluginProcessorEditor::getInfoText() const
{
    // The returned copy is made before the lock is released, so a caller never sees a string that
    // is being replaced.
    const juce::SpinLock::ScopedLockType lock (infoTextLock);
    return infoText;
}

juce::String PluginProcessorEditor::getDefaultInfoText() const
{
    // A kept refused state comes before the playback line. Both texts are cached in mutable
    // members without a lock, so calls have to stay on one thread.
    const auto& refused = processor.getRefusedHostState();
    if (refused.kept)
    {
        // The emptiness test makes the text get built the first time even if the reason is empty
        // and so equals the initial seen value. Lowering the first letter lets the reason run on
        // after the prefix: "File is damaged" becomes "file is damaged".
        if (refused.reason != refusedStateReasonSeen || refusedStateText.isEmpty())
        {
            refusedStateReasonSeen = refused.reason;
            refusedStateText = EditorTexts::refusedStatePrefix + refused.reason.substring (0, 1).toLowerCase()
                               + refused.reason.substring (1) + EditorTexts::refusedStateSuffix;
        }
        return refusedStateText;
    }

    const auto track = processor.activeTrackIndex();
    const auto originalTempo = processor.track (track).originalTempo.originalTempo.load();
    // The negated comparison also turns away NaN, so the division further down has a positive
    // divisor.
    if (! processor.trackHasAudio (track) || processor.runtimeStatus.playbackStopped.load() || ! (originalTempo > 0.0f))
        return {};

    const PlaybackLine line { originalTempo, processor.runtimeStatus.effectiveTempo.load(), processor.runtimeStatus.totalPitch.load() };
    if (line == playbackLineSeen && playbackLineText.isNotEmpty())
        return playbackLineText;

    const auto tempo = static_cast<double> (line.tempo);
    const auto pitch = static_cast<double> (line.pitch);
    playbackLineSeen = line;
    // With an original tempo of 120, an effective tempo of 150 and a pitch of -2, this reads
    // 1.25x, 150.00 BPM, pitched down 2.00 semitones. The sign is carried by the word, and a pitch
    // of 0 counts as up.
    playbackLineText = "The current playback speed is " + juce::String (tempo / originalTempo, 2) + "x, with tempo "
                       + juce::String (tempo, 2) + " BPM, pitched " + (pitch >= 0.0 ? "up" : "down") + " "
                       + juce::String (std::abs (pitch), 2) + " semitones.";
    return playbackLineText;
}

void PluginProcessorEditor::notifyHostStateChanged() { commands->notifyHostStateChanged(); }

// Commands of the editor commands -------------------------------------------------------------

bool PluginProcessorEditor::saveInterfaceScreenshot() { return commands->services().saveInterfaceScreenshot (*this); }
void PluginProcessorEditor::toggleHdResample() { commands->services().toggleHdResample(); }
void PluginProcessorEditor::toggleAlwaysPromptOriginalTempo() { commands->services().toggleAlwaysPromptOriginalTempo(); }
void PluginProcessorEditor::setStopKey (int stopKey) { commands->state().setStopKey (stopKey); }
void PluginProcessorEditor::importRecentFile (const juce::File& file, int track) { commands->queries().rememberImportFolder (file, track); }

juce::Array<juce::File> PluginProcessorEditor::listOtherSessionStemFolders()
{
    return ::listOtherSessionStemFolders (FileLocations::getUserDataFolder(), ProjectStore::sessionFolderPrefix,
                                          processor.getCurrentSessionFolder());
}

// The leading :: selects the free function; without it this method would call itself without end.
std::int64_t PluginProcessorEditor::folderSizeInBytes (const juce::File& folder) { return ::folderSizeInBytes (folder); }

bool PluginProcessorEditor::revealInFileBrowser (const juce::File& target) { return DesktopReveal::revealInFileBrowser (target); }

void PluginProcessorEditor::purgeStaleTemporaryFiles()
{
    EditorServices::purgeStaleTemporaryFiles (FolderRoots::installed().temporary, juce::Time::getCurrentTime());
}
