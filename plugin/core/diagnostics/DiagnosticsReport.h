#pragma once

#include "plugin/state/effects/EffectsRack.h"
#include "plugin/state/chops/SavedChops.h"

#include <juce_core/juce_core.h>

class PluginProcessor;

// The plain-text report of the processor's whole state that a user pastes into a support
// request. Message thread only: it reads the settings file and the file system. It reads the
// model and the runtime status field by field, takes copies of the large records, changes
// nothing and never fails; a missing object or an empty value shows as a fixed placeholder.
class DiagnosticsReport
{
public:
    // What the report needs from the processor's private members and from the objects above this
    // layer; the processor fills it.
    struct Sources
    {
        juce::String lastExportDirectory;
        bool hasCaptureManager = false;
        bool captureRingMapped = false;
        int captureTakeState = 0;
        bool hasCaptureClient = false;
        juce::String captureErrorDetail;
        // The engine's own section, placed after the processor's.
        juce::String engineSection;
        // The open project's name and the moment of its last save, as its project file says;
        // the editor reads them, and "(none)" shows while no valid project is open.
        bool projectValid = false;
        juce::String projectName, projectSavedAt;
    };

    DiagnosticsReport (PluginProcessor& processor, Sources sources);

    juce::String create();

    // The 18 effects of the rack in its order joined by " > ", each enabled one followed by its
    // settings in parentheses after a "*".
    static juce::String effectsChainSummary (const Model::EffectsRack& rack);

    // One " [n: ...]" entry per saved chop that differs from a cleared slot. The engine's fades
    // decide whether a chop's own fades count as a difference.
    static juce::String savedChopPoolEntries (const Model::SavedChops& pool, float engineChopFadeInSeconds,
                                              float engineChopFadeOutSeconds);

private:
    void add (const char* label, const juce::String& value);

    void addBuildAndSystem();
    void addCapture();
    void addSessionAndProject();
    void addStemTracks();
    void addEngineSettingsAndDrums();
    void addMidiChopsAndPerformance();
    void addTracks();
    void addReelDialogsAndCounters();

    PluginProcessor& processor;
    Sources sources;
    juce::String text;
};
