/*
 * Builds the state trees of the built-in presets from plain records. Each record is written to its
 * own tree and hung under "InternalState", which sits beside a "ParameterState" in the root. The
 * preset list calls the builder with default records and one shared name.
 */
#include "plugin/state/presets/DefaultPreset.h"

#include "plugin/state/tree/StateTreeProperties.h"

juce::ValueTree makeDefaultPluginState (const juce::String& presetName,
                                        const Model::Speed& speed,
                                        const Model::Pitch& pitch,
                                        const Model::Tempo& tempo,
                                        const Model::Reverb& reverb,
                                        const Model::Reverse& reverse,
                                        const Model::ChopMode& chopMode,
                                        const Model::ProcessingEffects& processingEffects)
{
    juce::ValueTree internal { "InternalState" };
    internal.setProperty (StateTree::version, 1, nullptr);
    internal.appendChild (writeSpeedTree (speed), nullptr);
    internal.appendChild (writePitchTree (pitch), nullptr);
    internal.appendChild (writeTempoTree (tempo), nullptr);
    internal.appendChild (writeReverbTree (reverb), nullptr);
    internal.appendChild (writeReverseTree (reverse), nullptr);
    internal.appendChild (writeChopModeTree (chopMode), nullptr);
    internal.appendChild (writeProcessingEffectsTree (processingEffects), nullptr);

    Model::Preset preset;
    // The new state carries its own preset name and starts without unsaved changes.
    preset.isPresetDirty = false;
    preset.presetName = presetName;
    internal.appendChild (writePresetTree (preset), nullptr);

    // Holds only its version and no parameter values.
    juce::ValueTree parameters { "ParameterState" };
    parameters.setProperty (StateTree::version, 1, nullptr);

    juce::ValueTree state { "PLUGINSTATE" };
    state.setProperty (StateTree::version, 1, nullptr);
    state.appendChild (internal, nullptr);
    state.appendChild (parameters, nullptr);
    return state;
}

std::vector<DefaultPreset> makeDefaultPresets()
{
    const juce::String name (Model::Preset::defaultPresetName);
    std::vector<DefaultPreset> presets;
    // Each {} is a default-constructed record. The name goes both into the entry and into the
    // tree, so the two agree. Copies of an entry share one underlying tree, as ValueTree is a
    // reference to its data.
    presets.push_back ({ name, makeDefaultPluginState (name, {}, {}, {}, {}, {}, {}, {}) });
    return presets;
}
